#include "EditorBindTestAccess.h"

#include "gui/BandEditWatch.h"
#include "gui/HostEventLog.h"
#include "presets/VelmorPreferences.h"
#include "processor/NewProjectAudioProcessor.h"

#include "support/GuiTestSupport.h"
#include "support/HostGestureRecorder.h"
#include "support/PresetTestSupport.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

namespace
{
    using Access = EditorTestAccess;
    using Bind = EditorBindTestAccess;
    using Editor = NewProjectAudioProcessorEditor;

    template <typename Panel>
    Panel& panelOf (Editor& editor)
    {
        for (auto* child : editor.getChildren())
            if (auto* panel = dynamic_cast<Panel*> (child))
                return *panel;

        throw std::runtime_error ("the editor holds no such panel");
    }

    /** Open editors of processors created in a fresh home, so the preferences start from
        a settings file of their own; each editor runs on a clock that only the test moves
        and sees a 60 Hz display. */
    class EditorPanels : public ::testing::Test
    {
    protected:
        struct Instance
        {
            std::unique_ptr<NewProjectAudioProcessor> processor = std::make_unique<NewProjectAudioProcessor>();
            std::unique_ptr<Editor> editor;
            double now = 100.0;

            Instance()
            {
                editor.reset (dynamic_cast<Editor*> (processor->createEditorIfNeeded()));
                Access::setClock (*editor, [this] { return now; });
                Access::setDisplayRefreshRate (*editor, [] { return 60; });
            }

            ~Instance()
            {
                editor.reset();
                processor.reset();
            }

            OptionsPanel& options() { return panelOf<OptionsPanel> (*editor); }
            AboutPanel& about() { return panelOf<AboutPanel> (*editor); }

            void runFrames (double seconds)
            {
                for (const auto end = now + seconds; now < end;)
                {
                    now += 1.0 / 60.0;
                    Access::runFrame (*editor, now, now);
                }
            }

            void click (juce::Component& c)
            {
                dynamic_cast<juce::Button&> (c).triggerClick();
                GuiTest::pumpMessages (5);
                runFrames (0.5);
            }

            float value (const char* id) { return plainValue (*processor, id); }
        };

        /** The settings file as stored on disk, key by key. */
        juce::String stored (const juce::String& key) const
        {
            if (auto xml = juce::parseXML (home.getSettingsFile()))
                for (auto* entry : xml->getChildIterator())
                    if (entry->getStringAttribute ("name") == key)
                        return entry->getStringAttribute ("val");

            return {};
        }

        ScopedTestHome home;
    };

    //==============================================================================
    // Both panels are hidden children at the overlay area; the options button and the
    // about area show them over the folded editor, their close buttons hide them again.
    TEST_F (EditorPanels, TheButtonsShowThePanelsAndTheirCrossesHideThem)
    {
        Instance a;
        auto& options = a.options();
        auto& about = a.about();
        const juce::Rectangle<int> overlay (0, 45, 940, 361);

        for (auto* panel : { (juce::Component*) &options, (juce::Component*) &about })
        {
            EXPECT_FALSE (panel->isVisible());
            EXPECT_EQ (panel->getBounds(), overlay);
            EXPECT_TRUE (panel->getWantsKeyboardFocus());
        }

        a.click (Access::child (*a.editor, "optionsButton"));
        EXPECT_TRUE (options.isVisible());
        EXPECT_EQ (options.getAlpha(), 1.0f);
        EXPECT_EQ (options.getBounds(), overlay);
        EXPECT_TRUE (Bind::optionsWanted (*a.editor));

        a.click (options.closeButton);
        EXPECT_FALSE (options.isVisible());
        EXPECT_FALSE (Bind::optionsWanted (*a.editor));

        a.click (Access::child (*a.editor, "aboutArea"));
        EXPECT_TRUE (about.isVisible());
        EXPECT_TRUE (Bind::aboutWanted (*a.editor));

        // The about panel's cross: the editor's Escape does the same.
        a.editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        a.runFrames (0.5);
        EXPECT_FALSE (about.isVisible());
    }

    // The options panel shows what the processor and the preferences hold: at its
    // construction, and while it is shown also what a host changes; the monitor's rate
    // reaches its Auto frame rate.
    TEST_F (EditorPanels, TheOptionsPanelShowsTheCurrentValues)
    {
        Instance a;
        auto& options = a.options();
        EXPECT_EQ (options.qualityButton.getButtonText(), "Good");
        EXPECT_TRUE (options.linearPhaseButton.selected);
        EXPECT_EQ (options.randomnessSlider.getValue(), a.value ("analogRandomness"));
        EXPECT_TRUE (options.autoGainOnButton.selected);
        EXPECT_EQ (options.brightnessSlider.getValue(), 110.0);

        a.click (Access::child (*a.editor, "optionsButton"));
        setPlainValue (*a.processor, "oversampling", 3.0f);
        setPlainValue (*a.processor, "filterPhase", 1.0f);
        setPlainValue (*a.processor, "analogRandomness", 60.0f);
        a.processor->preferences->setAutoGainAtStartup (false);
        Bind::sync (*a.editor, 16, a.now += 0.02);

        EXPECT_EQ (options.qualityButton.getButtonText(), "Ultra");
        EXPECT_TRUE (options.minimumPhaseButton.selected);
        EXPECT_EQ (options.randomnessSlider.getValue(), 60.0);
        EXPECT_TRUE (options.autoGainOffButton.selected);

        EXPECT_TRUE (options.autoFrameRateSwitch.getToggleState());
        EXPECT_EQ (options.frameRateSlider.getValue(), 60.0) << "the display's 60 Hz";
    }

    // The panel's controls change this instance: the quality and the filter phase as one
    // host gesture each, the randomness, and the graphics of this editor (with the about
    // panel's brightness).
    TEST_F (EditorPanels, ThePanelsControlsChangeThisInstance)
    {
        Instance a, b;
        GuiTest::HostGestureRecorder host { *a.processor };
        auto& options = a.options();

        options.qualityPopup.getRow (2).triggerClick();
        a.click (options.minimumPhaseButton);
        EXPECT_EQ (HostEventLog::gestures (*a.processor, host), "begin oversampling, end oversampling, begin filterPhase, end filterPhase");
        EXPECT_EQ (a.value ("oversampling"), 2.0f);
        EXPECT_EQ (a.value ("filterPhase"), 1.0f);
        EXPECT_NE (b.value ("oversampling"), 2.0f) << "only this instance";

        options.randomnessSlider.setValue (40.0, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (a.value ("analogRandomness"), 40.0f);

        options.brightnessSlider.setValue (80.0, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (a.editor->getGraphicsSettings().brightness, 0.8f);
        EXPECT_FLOAT_EQ (a.processor->graphicsSettings.brightness, 0.8f);
        EXPECT_NEAR (a.about().getBrightness(), 0.8f + Access::timeOfDayOffset (*a.editor), 1.0e-6);
        EXPECT_NE (b.editor->getGraphicsSettings().brightness, 0.8f);
    }

    // "Apply to all instances" changes every open editor of the process, its panel too,
    // and writes nothing; the processing column's does the same for the quality.
    TEST_F (EditorPanels, ApplyToAllInstancesChangesEveryOpenEditor)
    {
        Instance a, b;
        const auto fileBefore = home.getSettingsFile().loadFileAsString();
        auto& options = a.options();

        options.contrastSlider.setValue (120.0, juce::sendNotificationSync);
        options.showValuesPopup.getRow (1).triggerClick();
        GuiTest::pumpMessages (5);
        EXPECT_FLOAT_EQ (a.editor->getGraphicsSettings().contrast, 1.2f);
        EXPECT_NE (b.editor->getGraphicsSettings().contrast, 1.2f) << "a change alone stays in its instance";

        a.click (options.graphicsApplyAllButton);

        for (auto* i : { &a, &b })
        {
            EXPECT_FLOAT_EQ (i->editor->getGraphicsSettings().contrast, 1.2f);
            EXPECT_EQ (i->editor->getGraphicsSettings().knobValuesMode, 1);
            EXPECT_FLOAT_EQ (i->processor->graphicsSettings.contrast, 1.2f);
            EXPECT_NE (i->editor->getComponentEffect(), nullptr) << "the contrast filter";
            EXPECT_EQ (i->options().contrastSlider.getValue(), 120.0);
            EXPECT_EQ (i->options().showValuesButton.getButtonText(), "Always");
        }

        options.qualityPopup.getRow (0).triggerClick();
        GuiTest::pumpMessages (5);
        EXPECT_EQ (a.value ("oversampling"), 0.0f);
        EXPECT_NE (b.value ("oversampling"), 0.0f);

        a.click (options.processingApplyAllButton);
        EXPECT_EQ (b.value ("oversampling"), 0.0f);
        EXPECT_EQ (home.getSettingsFile().loadFileAsString(), fileBefore) << "nothing written";
    }

    // "Set as default" writes the settings file at once (graphics with the editor's own
    // size) and changes no open editor; a new instance, once every old one is gone, starts
    // with the stored values, and its panel shows them.
    TEST_F (EditorPanels, SetAsDefaultWritesTheFileAndANewInstanceStartsWithIt)
    {
        {
            Instance a, b;
            a.editor->setSize (1200, 518);
            auto& options = a.options();

            options.brightnessSlider.setValue (80.0, juce::sendNotificationSync);
            options.contrastSlider.setValue (120.0, juce::sendNotificationSync);
            a.click (options.autoFrameRateSwitch);
            options.frameRateSlider.setValue (90.0, juce::sendNotificationSync);
            options.showValuesPopup.getRow (2).triggerClick();
            a.click (options.graphicsDefaultButton);

            EXPECT_NEAR (stored ("graphics.brightness").getDoubleValue(), 0.8, 1.0e-6);
            EXPECT_NEAR (stored ("graphics.contrast").getDoubleValue(), 1.2, 1.0e-6);
            EXPECT_EQ (stored ("graphics.automaticFps"), "0");
            EXPECT_EQ (stored ("graphics.manualFps"), "90");
            EXPECT_EQ (stored ("graphics.knobValuesMode"), "2");
            EXPECT_EQ (stored ("graphics.editorWidth"), "1200");
            EXPECT_EQ (stored ("graphics.editorHeight"), "518");
            EXPECT_NE (b.editor->getGraphicsSettings().brightness, 0.8f) << "no open editor changes";

            options.qualityPopup.getRow (3).triggerClick();
            a.click (options.processingDefaultButton);
            EXPECT_EQ (stored ("processing.defaultQuality"), "3");
            EXPECT_NE (b.value ("oversampling"), 3.0f);

            a.click (options.autoGainOffButton);
            EXPECT_EQ (stored ("processing.autoGainAtStartup"), "0");
            EXPECT_EQ (b.value ("auto"), 1.0f) << "existing instances keep their \"auto\"";
        }

        Instance c;
        EXPECT_EQ (c.editor->getWidth(), 1200);
        EXPECT_FLOAT_EQ (c.editor->getGraphicsSettings().brightness, 0.8f);
        EXPECT_FLOAT_EQ (c.editor->getGraphicsSettings().contrast, 1.2f);
        EXPECT_EQ (c.value ("oversampling"), 3.0f);
        EXPECT_EQ (c.value ("auto"), 0.0f);

        auto& options = c.options();
        EXPECT_EQ (options.brightnessSlider.getValue(), 80.0);
        EXPECT_EQ (options.contrastSlider.getValue(), 120.0);
        EXPECT_FALSE (options.autoFrameRateSwitch.getToggleState());
        EXPECT_EQ (options.frameRateSlider.getValue(), 90.0);
        EXPECT_EQ (options.showValuesButton.getButtonText(), "Never");
        EXPECT_EQ (options.qualityButton.getButtonText(), "Ultra");
        EXPECT_TRUE (options.autoGainOffButton.selected);
    }

    // Turning the power off fades both panels' accents to grey with the rest of the editor.
    TEST_F (EditorPanels, ThePowerFadeReachesBothPanels)
    {
        Instance a;
        setPlainValue (*a.processor, "power", 0.0f);
        a.runFrames (0.4);

        const juce::Colour grey (0xff5a5a5a);
        EXPECT_EQ (a.options().accentColour, grey);
        EXPECT_EQ (a.options().linearPhaseButton.accentColour, grey);
        EXPECT_EQ (a.options().closeButton.accentColour, grey);

        int links = 0;

        for (auto* child : a.about().getChildren())
        {
            if (auto* viewport = dynamic_cast<juce::Viewport*> (child))
            {
                for (auto* item : viewport->getViewedComponent()->getChildren())
                {
                    if (auto* link = dynamic_cast<VelmorOptionsActionButton*> (item))
                    {
                        EXPECT_EQ (link->accentColour, grey) << link->getButtonText();
                        ++links;
                    }
                }
            }
        }

        EXPECT_EQ (links, 7);
    }

    // Closing the editor with the panel shown and a list open leaves nothing behind and
    // fires no hook.
    TEST_F (EditorPanels, ClosingWithAnOpenListIsSafe)
    {
        Instance a;
        GuiTest::HostGestureRecorder host { *a.processor };
        a.click (Access::child (*a.editor, "optionsButton"));
        a.click (a.options().qualityButton);
        ASSERT_TRUE (a.options().qualityPopup.isVisible());

        a.editor.reset();
        EXPECT_TRUE (host.events.empty());
    }
}
