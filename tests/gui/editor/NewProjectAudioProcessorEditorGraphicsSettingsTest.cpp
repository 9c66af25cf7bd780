/*
 * Checks what the graphics, quality and AutoGain start-up settings do to an open editor, its
 * processor, other plug-in instances and the stored preferences. Most tests build their settings
 * with settingsWith and pass them either to applyGraphicsSettings, for one editor, or to the
 * editor's handle... callbacks, which can also reach other instances or the settings file. The
 * picture tests render the editor and compare the pixels with a lookup table or a second
 * rendering, within a few colour levels. Preferences outlive a single test, so a test that writes
 * them has to use EditorGraphicsSettings, which takes a snapshot before the body and puts it back
 * afterwards.
 */
#include "EditorFixture.h"

#include "gui/EditorPalette.h"
#include "gui/editor/ContrastCachedImage.h"

namespace
{
    // Fields not set here, editorWidth and editorHeight among them, keep the struct's own
    // defaults; tests about the size set them on the returned copy.
    VelmorGraphicsSettings settingsWith (float brightness, float contrast, int mode = 0)
    {
        VelmorGraphicsSettings s;
        s.brightness = brightness;
        s.contrast = contrast;
        s.knobValuesMode = mode;
        s.automaticFps = false;
        s.manualFps = 90;
        return s;
    }

    /** The editor fixture, with the shared preferences put back as they were afterwards
        (the preference of AutoGain at start-up is the default of "auto" in later tests). */
    class EditorGraphicsSettings : public EditorFixture
    {
    protected:
        // Preferences exist twice, as text in the settings file and as plain fields in memory.
        // Both are recorded, since the callbacks under test can change either.
        void SetUp() override
        {
            EditorFixture::SetUp();
            saved = processor.preferences->settingsFile.getAllProperties();
            savedGraphics = processor.preferences->graphics;
            savedQuality = processor.preferences->defaultQuality;
            savedAutoGain = processor.preferences->autoGainAtStartup;
        }

        // The base teardown runs first, so anything it changes in the preferences is overwritten
        // by the restore as well.
        void TearDown() override
        {
            EditorFixture::TearDown();
            auto& prefs = *processor.preferences;
            // Clearing first removes keys that the test added; writing the saved values back alone
            // would leave those behind.
            prefs.settingsFile.clear();

            for (const auto& k : saved.getAllKeys())
                prefs.settingsFile.setValue (k, saved[k]);

            // Writes the restored values to disk now, so a later reader of the file does not find
            // the test's values.
            prefs.settingsFile.saveIfNeeded();
            prefs.graphics = savedGraphics;
            prefs.defaultQuality = savedQuality;
            prefs.autoGainAtStartup = savedAutoGain;
        }

        // Returns the stored text, which is empty when the key does not exist, so comparisons
        // against it are string comparisons unless converted.
        juce::String key (const char* name) { return processor.preferences->settingsFile.getValue (name); }

        juce::StringPairArray saved;
        VelmorGraphicsSettings savedGraphics;
        int savedQuality = 1;
        bool savedAutoGain = true;
    };

    // The requested contrast goes in, applied is what the editor's settings report afterwards, and
    // installed tells whether a component effect should be present.
    struct ContrastCase
    {
        float requested;
        bool installed;
        float applied;
    };

    // Lets GoogleTest name the failing case by its contrast instead of dumping the struct's bytes.
    std::ostream& operator<< (std::ostream& os, const ContrastCase& c) { return os << "contrast " << c.requested; }

    struct EditorContrast : EditorFixture, ::testing::WithParamInterface<ContrastCase> {};

    // The filter is installed only where it changes the picture, with the contrast clamped.
    TEST_P (EditorContrast, InstallsTheFilterOnlyAwayFromOne)
    {
        const auto c = GetParam();
        open();
        editor->applyGraphicsSettings (settingsWith (1.0f, c.requested));

        EXPECT_EQ (editor->getComponentEffect() != nullptr, c.installed);
        EXPECT_FLOAT_EQ (editor->getGraphicsSettings().contrast, c.applied);

        EXPECT_EQ (editor->getCachedComponentImage() != nullptr, c.installed) << "the filtered picture goes with the filter";

        if (c.installed)
        {
            // The effect has to carry the clamped value too, not the requested one: a request of
            // 2.0 must give 1.4 here.
            EXPECT_FLOAT_EQ (Bind::contrastEffect (*editor).getContrast(), c.applied);
        }
    }

    // 0.5 and 2.0 lie outside the range and come back as its ends, 0.6 and 1.4. 1.0005 is kept as
    // it is but installs nothing, so the filter's condition is a tolerance around 1 and not an
    // exact comparison; 0.96 is already far enough away.
    INSTANTIATE_TEST_SUITE_P (EditorGraphicsSettings, EditorContrast,
                              ::testing::Values (ContrastCase { 1.0f, false, 1.0f }, ContrastCase { 1.0005f, false, 1.0005f },
                                                 ContrastCase { 0.96f, true, 0.96f }, ContrastCase { 1.2f, true, 1.2f },
                                                 ContrastCase { 0.5f, true, 0.6f }, ContrastCase { 2.0f, true, 1.4f }));

    // The rendered editor: the contrast stretches its colours about mid-grey (the dark
    // background darker, the light text lighter); at 1 the picture is the editor's own.
    TEST_F (EditorGraphicsSettings, TheContrastFilterStretchesTheRenderedEditor)
    {
        open();
        editor->applyGraphicsSettings (settingsWith (1.0f, 1.0f));
        const auto plain = GuiTest::renderComponent (*editor, 1.0f);
        editor->applyGraphicsSettings (settingsWith (1.0f, 1.4f));
        const auto stretched = GuiTest::renderComponent (*editor, 1.0f);
        GuiTest::writePng (stretched, "editor-940-contrast-1.4");

        // The effect maps each colour channel through one table, so the expected colour of a pixel
        // is found by looking up the red, green and blue of the unfiltered picture separately.
        const auto& table = Bind::contrastEffect (*editor).getTable();
        int checked = 0;

        for (const auto at : { juce::Point<int> (470, 395), juce::Point<int> (60, 150), juce::Point<int> (130, 23) })
        {
            const auto before = plain.getPixelAt (at.x, at.y);
            const auto after = stretched.getPixelAt (at.x, at.y);
            EXPECT_LE (GuiTest::channelDistance (after, juce::Colour (table[before.getRed()], table[before.getGreen()],
                                                                      table[before.getBlue()])), 1) << at.toString();
            ++checked;
        }

        EXPECT_EQ (checked, 3);
        // The table comparison alone would also pass if neither the table nor the picture changed
        // anything. This point is darker than mid-grey, so a real stretch must make it darker
        // still.
        EXPECT_LT (stretched.getPixelAt (470, 395).getBrightness(), plain.getPixelAt (470, 395).getBrightness());
    }

    // Inside a host's window the filtered editor re-renders only what changed: a knob
    // that moves re-renders the knob, and the window then shows what the filter gives
    // over the whole editor.
    TEST_F (EditorGraphicsSettings, ASmallRepaintOfTheFilteredEditorMatchesAFullOne)
    {
        open();
        editor->applyGraphicsSettings (settingsWith (1.0f, 1.2f));
        auto* cache = dynamic_cast<ContrastCachedImage*> (editor->getCachedComponentImage());
        ASSERT_NE (cache, nullptr);

        // JUCE uses a component's cached image when its parent paints it, not when
        // paintEntireComponent is called on the component itself. The editor therefore needs a
        // parent here for the cache to take part.
        juce::Component window;
        window.setSize (editor->getWidth(), editor->getHeight());
        window.addAndMakeVisible (*editor);
        juce::Image shown (juce::Image::RGB, editor->getWidth(), editor->getHeight(), false, juce::SoftwareImageType());

        // The image is kept between calls, so pixels outside the area are those of the previous
        // paint, as in a window that repaints only a part.
        const auto paintWindow = [&] (juce::Rectangle<int> area)
        {
            juce::Graphics g (shown);
            g.reduceClipRegion (area);
            window.paintEntireComponent (g, false);
        };

        // The image was created without clearing, so a whole paint has to come first; it also
        // gives the cache a complete picture for the small repaint to build on.
        paintWindow (window.getLocalBounds());
        EXPECT_LE (GuiTest::maxDifference (shown, GuiTest::renderComponent (*editor, 1.0f)), 1);

        auto& threshold = knob ("thresholdKnob");
        setPlainValue (processor, "threshold", 30.0f);
        // The knob must have taken the new value before the next paint, otherwise the small
        // repaint would have nothing new to show.
        ASSERT_NEAR (threshold.getValue(), 30.0, 1e-3);
        paintWindow (threshold.getBounds());

        // Shows that the cache re-rendered no more than the knob; the picture comparison below
        // would pass just as well after a full re-render.
        EXPECT_TRUE (threshold.getBounds().contains (cache->getLastRenderedArea().getBounds()))
            << cache->getLastRenderedArea().getBounds().toString();
        GuiTest::writePng (shown, "editor-940-contrast-1.2-small-repaint");

        // The framework's resampled image fills step along the clip's spans, so a pixel at
        // the edge of a clipped paint may come out a few levels off a whole paint.
        EXPECT_LE (GuiTest::maxDifference (shown, GuiTest::renderComponent (*editor, 1.0f)), 3);

        // The window does not own the editor, which belongs to the fixture, so it is taken out
        // before the window goes out of scope.
        window.removeChildComponent (editor.get());
    }

    // folded is the expected way of painting: true when the paint should build a table that
    // includes the shade and the tint, false when these should be painted as layers.
    struct FoldedLayersCase
    {
        const char* name;
        float scale, brightness;
        bool overlayShown, folded;
    };

    class EditorFoldedLayers : public EditorGraphicsSettings,
                               public ::testing::WithParamInterface<FoldedLayersCase> {};

    // The filtered picture of the open editor in a host's window, with the lower panel's
    // shade and the brightness tint applied by the contrast mapping (whole device pixels,
    // no panel over the editor) or painted (otherwise), is the picture of the framework's
    // filter over the whole editor.
    TEST_P (EditorFoldedLayers, TheWindowShowsTheWholeFiltersPicture)
    {
        const auto c = GetParam();
        // Set before open() so that the editor comes up with its lower panel and the shade
        // belonging to it.
        processor.sidechainPanelOpen = true;
        open();
        editor->applyGraphicsSettings (settingsWith (c.brightness, 0.96f));
        ASSERT_NE (editor->getCachedComponentImage(), nullptr);

        juce::Component options, about;
        // Two bare components serve as the overlay panels; for this test only their bounds and
        // visibility matter.
        Bind::setOverlayPanels (*editor, options, about);
        options.setBounds (100, 100, 300, 200);
        options.setVisible (c.overlayShown);

        juce::Component window;
        window.setSize (editor->getWidth(), editor->getHeight());
        window.addAndMakeVisible (*editor);
        // The image is measured in device pixels: at scale 1.5 an editor of 940 by 698 needs 1410
        // by 1047.
        juce::Image shown (juce::Image::RGB, juce::roundToInt ((float) editor->getWidth() * c.scale),
                           juce::roundToInt ((float) editor->getHeight() * c.scale), false, juce::SoftwareImageType());
        // Read after the settings are applied and just before the paint, so that only tables built
        // by this paint count.
        const auto builds = Bind::foldedLayerTableBuilds (*editor);
        {
            juce::Graphics g (shown);
            g.addTransform (juce::AffineTransform::scale (c.scale));
            window.paintEntireComponent (g, false);
        }

        // The picture has to be the same either way, so only the build counter can tell which way
        // was taken.
        EXPECT_EQ (Bind::foldedLayerTableBuilds (*editor) > builds, c.folded);
        EXPECT_LE (GuiTest::maxDifference (shown, GuiTest::renderComponent (*editor, c.scale)), 1);

        window.removeChildComponent (editor.get());
        // The panels are locals while the editor lives on in the fixture, so the editor must let
        // go of them before they are destroyed.
        Bind::clearOverlayPanels (*editor);
    }

    // Scales 1 and 2 fold; a visible panel at scale 1 and the fractional scale 1.5 each rule
    // folding out on their own. The name becomes part of the test's name, where GoogleTest accepts
    // only letters, digits and underscores.
    INSTANTIATE_TEST_SUITE_P (EditorGraphicsSettings, EditorFoldedLayers,
                              ::testing::Values (FoldedLayersCase { "Brighter", 1.0f, 1.1f, false, true },
                                                 FoldedLayersCase { "DarkerAtDoubleScale", 2.0f, 0.8f, false, true },
                                                 FoldedLayersCase { "PanelOverTheEditor", 1.0f, 0.8f, true, false },
                                                 FoldedLayersCase { "FractionalScale", 1.5f, 1.1f, false, false }),
                              [] (const ::testing::TestParamInfo<FoldedLayersCase>& p) { return std::string (p.param.name); });

    TEST_F (EditorGraphicsSettings, EveryKnobTakesTheValueDisplayMode)
    {
        open();

        struct ModeCase { int requested, stored; };
        // The mode is clamped to 0 to 2, so 7 is stored as 2 and -1 as 0. Each knob's look is
        // checked besides the stored setting, because the knobs draw from their look.
        for (const auto c : { ModeCase { 1, 1 }, ModeCase { 2, 2 }, ModeCase { 7, 2 }, ModeCase { -1, 0 } })
        {
            editor->applyGraphicsSettings (settingsWith (1.1f, 1.0f, c.requested));
            EXPECT_EQ (editor->getGraphicsSettings().knobValuesMode, c.stored);

            for (auto* k : Access::knobs (*editor))
                EXPECT_EQ (k->getKnobLookAndFeel().valueDisplayMode, c.stored) << c.requested;
        }
    }

    // The width is clamped and the height follows it; the width the editor has already
    // does not resize it.
    TEST_F (EditorGraphicsSettings, TheWidthResizesTheEditorAndTheHeightFollows)
    {
        processor.sidechainPanelOpen = true;
        open();
        ASSERT_EQ (editor->getHeight(), 698);

        struct SizeCase { int width, expectedWidth, expectedHeight; };
        // The width is clamped to 500 to 6400 and the height is 0.743 times the result, rounded:
        // 300 becomes 500 and 371.5 gives 372, while 9000 becomes 6400 and 4755.2 gives 4755.
        for (const auto c : { SizeCase { 300, 500, 372 }, SizeCase { 1880, 1880, 1397 }, SizeCase { 9000, 6400, 4755 } })
        {
            auto s = settingsWith (1.1f, 1.0f);
            s.editorWidth = c.width;
            // A height that none of the cases expects, which shows that the requested height is
            // ignored.
            s.editorHeight = 50;
            editor->applyGraphicsSettings (s);
            EXPECT_EQ (editor->getWidth(), c.expectedWidth) << c.width;
            EXPECT_EQ (editor->getHeight(), c.expectedHeight) << c.width;
        }

        // 4000 is deliberately off the ratio, which would give 4755 at this width, so an unwanted
        // resize would show in the height.
        editor->setSize (6400, 4000);
        auto s = settingsWith (1.1f, 1.0f);
        s.editorWidth = 6400;
        editor->applyGraphicsSettings (s);
        EXPECT_EQ (editor->getHeight(), 4000) << "no resize for the width it has";
    }

    // "Apply to all instances" reaches every open editor of the process (this one too) and
    // writes no preference; without it only this instance changes.
    TEST_F (EditorGraphicsSettings, ApplyToAllReachesEveryOpenEditor)
    {
        NewProjectAudioProcessor other;
        std::unique_ptr<NewProjectAudioProcessorEditor> otherEditor (
            dynamic_cast<NewProjectAudioProcessorEditor*> (other.createEditorIfNeeded()));
        open();
        const auto storedBrightness = key ("graphics.brightness");

        // Without "apply to all" the change reaches this editor and its processor's copy, and that
        // copy records the editor's real width rather than the one in the settings passed in.
        editor->handleGraphicsChanged (settingsWith (0.8f, 1.2f, 1), false);
        EXPECT_FLOAT_EQ (editor->getGraphicsSettings().brightness, 0.8f);
        EXPECT_FLOAT_EQ (processor.graphicsSettings.brightness, 0.8f);
        EXPECT_EQ (processor.graphicsSettings.editorWidth, editor->getWidth());
        EXPECT_NE (otherEditor->getGraphicsSettings().brightness, 0.8f);

        // All values differ from those of the first call, so the checks below cannot be met by
        // what that call left behind.
        editor->handleGraphicsChanged (settingsWith (0.7f, 1.3f, 2), true);

        for (auto* e : { editor.get(), otherEditor.get() })
        {
            EXPECT_FLOAT_EQ (e->getGraphicsSettings().brightness, 0.7f);
            EXPECT_FLOAT_EQ (e->getGraphicsSettings().contrast, 1.3f);
            EXPECT_EQ (e->getGraphicsSettings().knobValuesMode, 2);
            EXPECT_NE (e->getComponentEffect(), nullptr);
        }

        EXPECT_FLOAT_EQ (other.graphicsSettings.brightness, 0.7f);
        EXPECT_EQ (key ("graphics.brightness"), storedBrightness) << "nothing written";
        // In JUCE an editor has to be deleted before its processor; the reset makes that order
        // explicit.
        otherEditor.reset();
    }

    // "Set as default" writes the seven graphics keys (with the editor's current size) and
    // changes no open editor.
    TEST_F (EditorGraphicsSettings, SetAsDefaultWritesThePreferencesOnly)
    {
        open();
        const auto before = editor->getGraphicsSettings();
        auto s = settingsWith (1.25f, 0.7f, 1);
        // Above the limit on purpose: the stored value is expected to be clamped to 360.
        s.manualFps = 500;
        editor->handleGraphicsSetAsDefault (s);

        EXPECT_NEAR (key ("graphics.brightness").getDoubleValue(), 1.25, 1e-6);
        EXPECT_NEAR (key ("graphics.contrast").getDoubleValue(), 0.7, 1e-6);
        // The fallback is true, so a missing key would fail here instead of passing as false.
        EXPECT_FALSE (processor.preferences->settingsFile.getBoolValue ("graphics.automaticFps", true));
        EXPECT_EQ (key ("graphics.manualFps"), "360");
        EXPECT_EQ (key ("graphics.knobValuesMode"), "1");
        // The settings passed in set no size; 940 by 406 is the open editor's own, with the lower
        // panel folded.
        EXPECT_EQ (key ("graphics.editorWidth"), "940");
        EXPECT_EQ (key ("graphics.editorHeight"), "406");
        EXPECT_FALSE (processor.preferences->settingsFile.needsToBeSaved()) << "saved at once";

        EXPECT_FLOAT_EQ (editor->getGraphicsSettings().brightness, before.brightness);
        EXPECT_FLOAT_EQ (editor->getGraphicsSettings().contrast, before.contrast);
    }

    TEST_F (EditorGraphicsSettings, QualityAppliesHereOrEverywhereAndCanBeTheDefault)
    {
        // This instance has no editor, so a quality applied everywhere must reach the processors
        // themselves and not just open editors.
        NewProjectAudioProcessor other;
        open();
        const auto quality = [] (NewProjectAudioProcessor& p) { return juce::roundToInt (plainValue (p, "oversampling")); };

        editor->handleQualityChanged (2, false);
        EXPECT_EQ (quality (processor), 2);
        EXPECT_EQ (gestures(), "begin oversampling, end oversampling");
        EXPECT_NE (quality (other), 2);

        // 7 is clamped to 3, the highest quality, in both instances.
        editor->handleQualityChanged (7, true);
        EXPECT_EQ (quality (processor), 3) << "\"Ultra\"";
        EXPECT_EQ (quality (other), 3);

        // -4 is clamped to 0 and goes to the file and the field in memory, while the parameter
        // stays at 3.
        editor->handleQualitySetAsDefault (-4);
        EXPECT_EQ (key ("processing.defaultQuality"), "0");
        EXPECT_EQ (processor.preferences->defaultQuality, 0);
        EXPECT_EQ (quality (processor), 3) << "the instance keeps its quality";

        const auto autoBefore = plainValue (processor, "auto");
        // Passing the opposite of the current preference makes this a real change whatever the
        // stored value was; the file and the field in memory must then agree.
        editor->handleAutoGainAtStartupChanged (! processor.preferences->autoGainAtStartup);
        EXPECT_EQ (processor.preferences->settingsFile.getBoolValue ("processing.autoGainAtStartup", true),
                   processor.preferences->autoGainAtStartup);
        EXPECT_EQ (plainValue (processor, "auto"), autoBefore) << "existing instances keep their \"auto\"";
    }
}
