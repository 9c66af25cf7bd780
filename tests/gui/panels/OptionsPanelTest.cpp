/*
 * Drives an OptionsPanel held in a host and checks its layout, hooks, drop-down lists and
 * painting. The fixture turns hook calls into texts in events, which takeEvents() hands out and
 * clears. Tests act on the panel in two ways: through its setters, which must move controls
 * without leaving an event, and through its controls, which must report what the panel then shows.
 * Clicks made with triggerClick() are posted, so messages have to be pumped before the result is
 * checked. Expected bounds rest on a panel of 940 x 361 unless a test resizes it.
 */
#include "OptionsPanelTestAccess.h"

#include "PanelTestHost.h"

#include "support/GuiTestSupport.h"
#include "support/HeadlessWindow.h"

#include <gtest/gtest.h>

namespace
{
    using Access = OptionsPanelTestAccess;

    /** An options panel as the editor holds it: inside a parent with the editor's look,
        940 x 361 (the overlay area of a 940-wide editor), every hook recorded as text. */
    class OptionsPanelTest : public ::testing::Test
    {
    protected:
        OptionsPanelTest()
        {
            host.hold (panel);

            panel.onGraphicsChanged = [this] (const VelmorGraphicsSettings& s, bool all)
            {
                record ("graphics " + describe (s) + (all ? " all" : ""));
            };
            panel.onGraphicsSetAsDefault = [this] (const VelmorGraphicsSettings& s) { record ("graphics default " + describe (s)); };
            panel.onQualityChanged = [this] (int q, bool all) { record ("quality " + juce::String (q) + (all ? " all" : "")); };
            panel.onQualitySetAsDefault = [this] (int q) { record ("quality default " + juce::String (q)); };
            panel.onFilterPhaseChanged = [this] (int phase) { record ("phase " + juce::String (phase)); };
            panel.onRandomnessChanged = [this] (float r) { record ("randomness " + juce::String (r, 1)); };
            panel.onAutoGainAtStartupChanged = [this] (bool on) { record (on ? "autogain on" : "autogain off"); };
            panel.onClose = [this] { record ("close"); };
        }

        // Two decimals hide float noise, so 0.87f reads "0.87". Editor size and value mode are
        // included because the hook passes the whole settings: a field that the panel drops or
        // resets shows up in the text even if its control was not touched.
        static juce::String describe (const VelmorGraphicsSettings& s)
        {
            return juce::String (s.brightness, 2) + " " + juce::String (s.contrast, 2) + (s.automaticFps ? " auto " : " manual ")
                   + juce::String (s.manualFps) + " mode " + juce::String (s.knobValuesMode) + " "
                   + juce::String (s.editorWidth) + "x" + juce::String (s.editorHeight);
        }

        void record (const juce::String& event)
        {
            events.add (event);

            // A hook never sees the panel in the middle of a pushed-in update.
            EXPECT_FALSE (Access::syncing (panel)) << event;
        }

        // The other fields keep the defaults of VelmorGraphicsSettings, which is where "1.10
        // 0.96", "mode 0" and "940x416" in the expected texts come from.
        static VelmorGraphicsSettings settings (bool automatic, int manualFps)
        {
            VelmorGraphicsSettings s;
            s.automaticFps = automatic;
            s.manualFps = manualFps;
            return s;
        }

        static void click (juce::Button& b)
        {
            // triggerClick() only posts a message; without pumping, the button's callback would
            // not have run when the caller looks at the result.
            b.triggerClick();
            GuiTest::pumpMessages (5);
        }

        juce::String takeEvents()
        {
            // Joining matters when one action fires twice: the text becomes "a, b" and no longer
            // equals the single expected event. Clearing makes the next check see only what
            // happened after this one.
            const auto text = events.joinIntoString (", ");
            events.clear();
            return text;
        }

        // Declared before the panel, which takes host.look in its initialiser: the host is built
        // first and, as members go in reverse order, destroyed after the panel.
        PanelTestHost host;
        OptionsPanel panel { editorBackground, editorAccent, PanelTestHost::font(), PanelTestHost::font(), host.look };
        juce::StringArray events;
    };

    //==============================================================================
    // At 940 the content is 872 wide; the columns are 414 wide with controls 396 wide from
    // x 9 and x 467, the divider between them at 436; the rows stand where the layout puts
    // them, each section closed by its two buttons.
    TEST_F (OptionsPanelTest, LaysOutBothColumnsAt940)
    {
        // The content's 872 split into 414 + 44 + 414, which puts the divider in the middle of the
        // gap. The right column starts at 458 and its controls 9 further in, at 467, ending at
        // 863, again 9 from the edge.
        EXPECT_EQ (panel.viewport.getBounds(), juce::Rectangle<int> (28, 8, 907, 345));
        EXPECT_EQ (panel.closeButton.getBounds(), juce::Rectangle<int> (901, 3, 28, 28));
        EXPECT_EQ (panel.content.getWidth(), 872);
        EXPECT_EQ (panel.content.getHeight(), 345) << "the viewport's height: nothing to scroll";
        EXPECT_FLOAT_EQ (panel.content.dividerX, 436.0f);
        EXPECT_FLOAT_EQ (panel.content.dividerTop, 3.0f);
        EXPECT_FLOAT_EQ (panel.content.dividerBottom, 341.0f);

        // Bounds are relative to the content, not to the panel. Rows shared by two buttons are 196
        // + 4 + 196 = 396 wide, and the switch ends at 364 + 41 = 405, the right edge of the
        // controls in its column. The closing button pairs stand at 275 and 309 in both columns,
        // so the last one ends at 341, where the divider stops.
        const std::pair<juce::Component*, juce::Rectangle<int>> rows[] {
            { &panel.graphicsTitle, { 9, 3, 396, 26 } },
            { &panel.showValuesLabel, { 9, 28, 396, 19 } },
            { &panel.showValuesButton, { 9, 49, 396, 32 } },
            { &panel.brightnessLabel, { 9, 86, 396, 19 } },
            { &panel.brightnessSlider, { 9, 107, 396, 28 } },
            { &panel.contrastLabel, { 9, 137, 396, 19 } },
            { &panel.contrastSlider, { 9, 158, 396, 27 } },
            { &panel.frameRateLabel, { 9, 187, 396, 19 } },
            { &panel.autoFrameRateLabel, { 9, 208, 343, 24 } },
            { &panel.autoFrameRateSwitch, { 364, 209, 41, 21 } },
            { &panel.frameRateSlider, { 9, 237, 396, 27 } },
            { &panel.graphicsDefaultButton, { 9, 275, 396, 32 } },
            { &panel.graphicsApplyAllButton, { 9, 309, 396, 32 } },
            { &panel.processingTitle, { 467, 3, 396, 26 } },
            { &panel.qualityLabel, { 467, 28, 396, 19 } },
            { &panel.qualityButton, { 467, 50, 396, 32 } },
            { &panel.filterPhaseLabel, { 467, 94, 396, 19 } },
            { &panel.linearPhaseButton, { 467, 117, 196, 32 } },
            { &panel.minimumPhaseButton, { 667, 117, 196, 32 } },
            { &panel.randomnessLabel, { 467, 161, 396, 19 } },
            { &panel.randomnessSlider, { 467, 184, 396, 28 } },
            { &panel.autoGainLabel, { 467, 214, 396, 19 } },
            { &panel.autoGainOnButton, { 467, 237, 196, 27 } },
            { &panel.autoGainOffButton, { 667, 237, 196, 27 } },
            { &panel.processingDefaultButton, { 467, 275, 396, 32 } },
            { &panel.processingApplyAllButton, { 467, 309, 396, 32 } },
        };

        for (const auto& [control, bounds] : rows)
        {
            EXPECT_EQ (control->getBounds(), bounds) << control->getName() << " " << bounds.toString();
            EXPECT_EQ (control->getParentComponent(), &panel.content);
        }

        EXPECT_EQ (panel.brightnessSlider.getTextBoxWidth(), 76);
        EXPECT_EQ (panel.brightnessSlider.getTextBoxHeight(), 25);
        // Both lists already cover the whole panel while closed; the drop-down tests depend on
        // that cover to catch clicks beside the rows.
        EXPECT_EQ (panel.qualityPopup.getBounds(), panel.getLocalBounds());
        EXPECT_EQ (panel.showValuesPopup.getBounds(), panel.getLocalBounds());
    }

    // Twice as wide, everything is twice as large (within the rounding of each step), and
    // the fonts grow with it.
    TEST_F (OptionsPanelTest, ScalesWithItsWidth)
    {
        std::vector<std::pair<juce::Component*, juce::Rectangle<int>>> at940;

        for (auto* c : panel.content.getChildren())
            at940.emplace_back (c, c->getBounds());

        const auto titleHeight = panel.graphicsTitle.getFont().getHeight();
        panel.setBounds (0, 90, 1880, 722);

        for (const auto& [c, bounds] : at940)
        {
            // Positions are rounded at each size, so doubling a rounded number is not exact: a 9
            // may stand for 8.6, which doubles to 17 instead of 18. The font height and the look's
            // scale below are not rounded and must double exactly.
            const auto now = c->getBounds();
            EXPECT_NEAR (now.getX(), 2 * bounds.getX(), 2) << c->getName();
            EXPECT_NEAR (now.getY(), 2 * bounds.getY(), 3) << c->getName();
            EXPECT_NEAR (now.getWidth(), 2 * bounds.getWidth(), 3) << c->getName();
            EXPECT_NEAR (now.getHeight(), 2 * bounds.getHeight(), 2) << c->getName();
        }

        EXPECT_FLOAT_EQ (panel.graphicsTitle.getFont().getHeight(), 2.0f * titleHeight);
        EXPECT_FLOAT_EQ (Access::optionsLook (panel).scale, 2.0f);
        EXPECT_EQ (panel.brightnessSlider.getTextBoxWidth(), 152);
    }

    // A short panel scrolls: the content keeps its full height below the viewport.
    TEST_F (OptionsPanelTest, AShortPanelScrollsItsContent)
    {
        panel.setBounds (0, 45, 940, 200);
        // 344 is what the rows need by themselves, one less than the 345 at full height, where the
        // content was stretched to fill the viewport.
        EXPECT_EQ (panel.content.getHeight(), 344);
        EXPECT_GT (panel.content.getHeight(), panel.viewport.getHeight());
        EXPECT_TRUE (panel.viewport.getVerticalScrollBar().isVisible());
        EXPECT_FALSE (panel.viewport.getHorizontalScrollBar().isVisible());
    }

    //==============================================================================
    struct MonitorCase
    {
        int hz;
        bool automatic;
        int stored;
        // Top of the slider's range, 360 unless Auto shows a higher monitor rate.
        double sliderTop;
        double sliderValue;
    };

    // gtest prints the parameter through this operator when a case fails; it has to stay in
    // MonitorCase's namespace to be found by argument-dependent lookup.
    std::ostream& operator<< (std::ostream& os, const MonitorCase& c)
    {
        return os << c.hz << " Hz, Auto " << (c.automatic ? "on" : "off");
    }

    // WithParamInterface adds only the parameter. Deriving from TestWithParam as well as the
    // fixture would give the class two ::testing::Test bases.
    struct OptionsPanelMonitor : OptionsPanelTest, ::testing::WithParamInterface<MonitorCase> {};

    // The monitor rate is clamped to 30..1000 (0 for none); with Auto on the slider shows
    // it, its range reaching up to it; with Auto off the slider keeps the manual rate.
    TEST_P (OptionsPanelMonitor, ShowsTheMonitorRateOnlyWithAuto)
    {
        const auto& c = GetParam();
        panel.setGraphicsSettings (settings (c.automatic, 90));
        panel.setMonitorRefreshRate (c.hz);

        EXPECT_EQ (Access::knownMonitorRate (panel), c.stored);
        EXPECT_EQ (panel.frameRateSlider.getMaximum(), c.sliderTop);
        EXPECT_EQ (panel.frameRateSlider.getValue(), c.sliderValue);
        EXPECT_EQ (panel.frameRateSlider.isEnabled(), ! c.automatic);
        EXPECT_EQ (panel.getGraphicsSettings().manualFps, (int) c.sliderValue) << "what the slider shows";
        EXPECT_TRUE (events.isEmpty()) << "pushed-in values fire nothing: " << takeEvents();
    }

    // 20 is raised to 30 and 2000 cut to 1000, while -5 counts as no rate, so the manual 90 is
    // shown even with Auto on. 144 lies within the normal range and leaves its top at 360; 480
    // stretches it. With Auto off, 480 is only remembered.
    INSTANTIATE_TEST_SUITE_P (OptionsPanel, OptionsPanelMonitor,
                              ::testing::Values (MonitorCase { 20, true, 30, 360, 30 },
                                                 MonitorCase { -5, true, 0, 360, 90 },
                                                 MonitorCase { 2000, true, 1000, 1000, 1000 },
                                                 MonitorCase { 480, true, 480, 480, 480 },
                                                 MonitorCase { 144, true, 144, 360, 144 },
                                                 MonitorCase { 480, false, 480, 360, 90 }));

    // Settings pushed in with a known monitor rate show that rate at once; switching Auto
    // off keeps the shown rate where it fits (480 becomes 360) and reports the change.
    TEST_F (OptionsPanelTest, TheAutoSwitchKeepsTheShownRateAndReports)
    {
        panel.setMonitorRefreshRate (480);
        panel.setGraphicsSettings (settings (true, 90));
        EXPECT_EQ (panel.frameRateSlider.getValue(), 480.0);
        EXPECT_EQ (panel.getGraphicsSettings().manualFps, 480) << "with Auto on, the monitor rate";
        EXPECT_TRUE (events.isEmpty());

        // The click lowers the range's top from 480 to 360 and with it the value, turns the switch
        // and enables the slider, yet only one event may come of it. A slider callback let through
        // during the change would add a second text.
        click (panel.autoFrameRateSwitch);
        EXPECT_FALSE (panel.autoFrameRateSwitch.getToggleState());
        EXPECT_EQ (panel.frameRateSlider.getMaximum(), 360.0);
        EXPECT_EQ (panel.frameRateSlider.getValue(), 360.0);
        EXPECT_TRUE (panel.frameRateSlider.isEnabled());
        EXPECT_EQ (takeEvents(), "graphics 1.10 0.96 manual 360 mode 0 940x416");

        click (panel.autoFrameRateSwitch);
        EXPECT_EQ (panel.frameRateSlider.getValue(), 480.0);
        EXPECT_FALSE (panel.frameRateSlider.isEnabled());
        EXPECT_EQ (takeEvents(), "graphics 1.10 0.96 auto 480 mode 0 940x416");
    }

    //==============================================================================
    // Every user action reaches its hook with what the panel shows; the buttons fire on
    // every click, also for the option already chosen; pushed-in values fire nothing.
    TEST_F (OptionsPanelTest, EveryActionReachesItsHook)
    {
        // Quality 2, phase 0 and AutoGain on are chosen here so that "quality 2", "phase 0" and
        // "autogain on" below come from clicks on the option already chosen.
        panel.setGraphicsSettings (settings (false, 120));
        panel.setQuality (2);
        panel.setFilterPhaseAndRandomness (0, 40.0f);
        panel.setAutoGainAtStartup (true);
        EXPECT_TRUE (events.isEmpty()) << takeEvents();

        // The order matters: each step starts from what the earlier ones left, so the 0.87 set
        // first is still in the later graphics texts. Brightness and contrast sliders work in
        // percent, 87 giving 0.87. sendNotificationSync runs the callback inside setValue.
        const std::pair<std::function<void()>, const char*> actions[] {
            { [&] { panel.brightnessSlider.setValue (87.0, juce::sendNotificationSync); }, "graphics 0.87 0.96 manual 120 mode 0 940x416" },
            { [&] { panel.contrastSlider.setValue (125.0, juce::sendNotificationSync); }, "graphics 0.87 1.25 manual 120 mode 0 940x416" },
            { [&] { panel.frameRateSlider.setValue (75.0, juce::sendNotificationSync); }, "graphics 0.87 1.25 manual 75 mode 0 940x416" },
            { [&] { panel.showValuesPopup.getRow (2).triggerClick(); }, "graphics 0.87 1.25 manual 75 mode 2 940x416" },
            { [&] { click (panel.graphicsApplyAllButton); }, "graphics 0.87 1.25 manual 75 mode 2 940x416 all" },
            { [&] { click (panel.graphicsDefaultButton); }, "graphics default 0.87 1.25 manual 75 mode 2 940x416" },
            { [&] { panel.qualityPopup.getRow (2).triggerClick(); }, "quality 2" },
            { [&] { panel.qualityPopup.getRow (3).triggerClick(); }, "quality 3" },
            { [&] { click (panel.processingApplyAllButton); }, "quality 3 all" },
            { [&] { click (panel.processingDefaultButton); }, "quality default 3" },
            { [&] { click (panel.linearPhaseButton); }, "phase 0" },
            { [&] { click (panel.minimumPhaseButton); }, "phase 1" },
            { [&] { panel.randomnessSlider.setValue (12.5, juce::sendNotificationSync); }, "randomness 12.5" },
            { [&] { click (panel.autoGainOnButton); }, "autogain on" },
            { [&] { click (panel.autoGainOffButton); }, "autogain off" },
            { [&] { click (panel.closeButton); }, "close" },
        };

        for (const auto& [action, expected] : actions)
        {
            action();
            // The rows are clicked without click(), so their posted messages are delivered here.
            GuiTest::pumpMessages (5);
            EXPECT_EQ (takeEvents(), expected);
        }

        EXPECT_EQ (panel.showValuesButton.getButtonText(), "Never");
        EXPECT_EQ (panel.qualityButton.getButtonText(), "Ultra");
        EXPECT_TRUE (panel.qualityPopup.getRow (3).selected);
        EXPECT_FALSE (panel.linearPhaseButton.selected);
        EXPECT_TRUE (panel.minimumPhaseButton.selected);
        EXPECT_TRUE (panel.autoGainOffButton.selected);
        EXPECT_FALSE (panel.autoGainOnButton.selected);
    }

    // Values pushed in move the controls without a hook: the randomness only for a change
    // above 0.05, the phase and AutoGain buttons as marks.
    TEST_F (OptionsPanelTest, PushedInValuesMoveTheControlsSilently)
    {
        panel.setFilterPhaseAndRandomness (0, 25.0f);
        panel.setFilterPhaseAndRandomness (1, 25.04f);
        EXPECT_EQ (panel.randomnessSlider.getValue(), 25.0) << "25.04 leaves 25 alone";
        EXPECT_TRUE (panel.minimumPhaseButton.selected);
        EXPECT_FALSE (panel.linearPhaseButton.selected);

        // The distance is taken from the shown 25, not from the 25.04 pushed before: 0.06 is
        // enough, while 0.02 would have been ignored.
        panel.setFilterPhaseAndRandomness (1, 25.06f);
        EXPECT_NEAR (panel.randomnessSlider.getValue(), 25.1, 1e-9) << "25.06 moves it (to the 0.1 step)";
        panel.setFilterPhaseAndRandomness (0, 250.0f);
        EXPECT_EQ (panel.randomnessSlider.getValue(), 100.0);

        VelmorGraphicsSettings s;
        s.brightness = 0.7f;
        s.contrast = 1.3f;
        // An index outside the list lands on the nearest end: mode 7 on 2, and quality -3 further
        // down on the lowest one.
        s.knobValuesMode = 7;
        panel.setGraphicsSettings (s);
        EXPECT_EQ (panel.brightnessSlider.getValue(), 70.0);
        EXPECT_EQ (panel.contrastSlider.getValue(), 130.0);
        EXPECT_EQ (panel.showValuesButton.getButtonText(), "Never") << "mode clamped to 2";

        panel.setQuality (-3);
        EXPECT_EQ (panel.qualityButton.getButtonText(), "Eco");
        panel.setAutoGainAtStartup (false);
        EXPECT_TRUE (panel.autoGainOffButton.selected);
        EXPECT_TRUE (events.isEmpty()) << takeEvents();
    }

    //==============================================================================
    // A click on a drop-down's button opens its list under it. An open list covers the
    // panel, so a click elsewhere closes it; a click on the other drop-down's button, under
    // that cover, opens the other list at once, and one on its own button closes it. The
    // clicks land where the pointer is, as in a window.
    TEST_F (OptionsPanelTest, TheDropDownsOpenOneAtATime)
    {
        GuiTest::HeadlessWindow window (host.parent);
        // Converts to the coordinates of host.parent, which the window shows. A window click goes
        // to whatever lies in front at that point; triggerClick() would bypass the cover of an
        // open list.
        const auto centreOf = [this] (juce::Component& c) { return host.parent.getLocalPoint (&c, c.getLocalBounds().getCentre()); };
        // Visibility and the buttons' open marks are told together, so a list left open, two lists
        // open at once or a button still marked after its list closed each give a different text.
        const auto shown = [this]
        {
            return juce::String (panel.showValuesPopup.isVisible() ? "show values" : "")
                   + (panel.qualityPopup.isVisible() ? "quality" : "")
                   + (panel.showValuesButton.menuOpen ? " (show values open)" : "")
                   + (panel.qualityButton.menuOpen ? " (quality open)" : "");
        };

        window.click (centreOf (panel.showValuesButton));
        EXPECT_EQ (shown(), "show values (show values open)");
        // The popup fills the panel from 0, 0, so a row's position in it can be compared directly
        // with the button's area in panel coordinates.
        const auto anchor = panel.getLocalArea (&panel.showValuesButton, panel.showValuesButton.getLocalBounds());
        EXPECT_EQ (panel.showValuesPopup.getRow (0).getY(), anchor.getBottom()) << "the rows open under the button";

        window.click (centreOf (panel.qualityButton));
        EXPECT_EQ (shown(), "quality (quality open)") << "one click from one list to the other";
        GuiTest::writePng (GuiTest::renderComponent (host.parent, 1.0f), "options-quality-list-after-show-values");
        // The last child is painted in front and is hit first, so the close button stays reachable
        // while a list covers the panel.
        EXPECT_EQ (panel.getIndexOfChildComponent (&panel.closeButton), panel.getNumChildComponents() - 1)
            << "the close button stays in front of the list";

        window.click (centreOf (panel.showValuesButton));
        EXPECT_EQ (shown(), "show values (show values open)") << "and back";

        window.click (centreOf (panel.showValuesButton));
        EXPECT_EQ (shown(), "") << "the open list's own button closes it";

        window.click (centreOf (panel.qualityButton));
        window.click (centreOf (panel.brightnessLabel));
        EXPECT_EQ (shown(), "") << "a click beside the lists closes them";

        window.click (centreOf (panel.qualityButton));
        // Hiding a component leaves the visible flags of its children alone, so the popup reads as
        // hidden only if the panel closed it.
        panel.setVisible (false);
        EXPECT_EQ (shown(), "");
        EXPECT_TRUE (events.isEmpty()) << takeEvents();
    }

    // An open list follows its button when the panel is laid out again.
    TEST_F (OptionsPanelTest, AnOpenListFollowsItsButton)
    {
        click (panel.qualityButton);
        panel.setBounds (0, 90, 1880, 722);
        const auto anchor = panel.getLocalArea (&panel.qualityButton, panel.qualityButton.getLocalBounds());
        EXPECT_EQ (panel.qualityPopup.getBounds(), panel.getLocalBounds());
        EXPECT_NEAR (panel.qualityPopup.getRow (0).getY(), anchor.getBottom(), 1);
        EXPECT_NEAR (panel.qualityPopup.getRow (0).getX(), anchor.getX() + 8, 1);
    }

    //==============================================================================
    // The brightness offset is clamped to 0.05, and the panel's brightness to 1.3; the veil
    // lightens by 9 % at 1.3, darkens by 40 % at 0.6 and is absent at 1.
    TEST_F (OptionsPanelTest, TheBrightnessVeilFollowsTheSettingAndTheOffset)
    {
        const auto backdropLevel = [this]
        {
            // The sampled point is valid only at the fixture's size: the viewport ends at 8 + 345
            // = 353, the panel at 361.
            const auto image = GuiTest::renderComponent (panel, 1.0f);
            return (int) image.getPixelAt (450, 357).getGreen();   // below the viewport, clear of every control
        };

        VelmorGraphicsSettings s;
        s.brightness = 1.0f;
        panel.setGraphicsSettings (s);
        EXPECT_FLOAT_EQ (Access::brightnessFactor (panel), 1.0f);
        const auto neutral = backdropLevel();

        panel.setBrightnessOffset (0.2f);
        EXPECT_FLOAT_EQ (Access::brightnessFactor (panel), 1.05f) << "the offset is at most 0.05";

        // The offset of 0.05 is still set, so the sum is 1.35 before clamping.
        s.brightness = 1.3f;
        panel.setGraphicsSettings (s);
        EXPECT_FLOAT_EQ (Access::brightnessFactor (panel), 1.3f) << "1.3 plus the offset still paints with 1.3";
        // The lightening moves the level 9 % of the way to white: 20 would become 20 + 235 x 0.09,
        // about 41. The tolerance of 1.5 takes up rounding in the painting.
        EXPECT_NEAR (backdropLevel(), neutral + (255 - neutral) * 0.09, 1.5);

        // The offset goes back to 0 first, otherwise the factor would be 0.65 and not 0.6.
        panel.setBrightnessOffset (0.0f);
        s.brightness = 0.6f;
        panel.setGraphicsSettings (s);
        EXPECT_NEAR (backdropLevel(), neutral * 0.6, 1.5);
    }

    // A new accent reaches the buttons, the list rows, the close button, the slider look
    // and the scroll bar; the same accent changes nothing.
    TEST_F (OptionsPanelTest, ANewAccentRecoloursEveryAccentedPart)
    {
        const juce::Colour grey (0xff5a5a5a);
        panel.setAccentColour (grey);

        for (auto* b : { &panel.graphicsDefaultButton, &panel.qualityButton, &panel.linearPhaseButton, &panel.autoGainOnButton,
                         &panel.qualityPopup.getRow (3), &panel.showValuesPopup.getRow (1) })
            EXPECT_EQ (b->accentColour, grey);

        EXPECT_EQ (panel.closeButton.accentColour, grey);
        EXPECT_EQ (Access::optionsLook (panel).accentColour, grey);
        EXPECT_EQ (Access::scrollbarLook (panel).accentColour, grey);
        EXPECT_EQ (Access::scrollbarLook (panel).trackColour, editorBackground);

        // A different colour is planted directly in one button: if the second call went through
        // the parts again, it would be overwritten with grey.
        panel.linearPhaseButton.accentColour = editorAccent;
        panel.setAccentColour (grey);
        EXPECT_EQ (panel.linearPhaseButton.accentColour, editorAccent) << "nothing for the current accent";
    }

    // The panel as it is shown, at 940 and at twice that, kept for looking at: the titles
    // in light text, the chosen options in the accent, the rest on the dark backdrop.
    TEST_F (OptionsPanelTest, RendersBothColumns)
    {
        panel.setMonitorRefreshRate (144);
        panel.setGraphicsSettings (settings (true, 144));

        // Only the render scale changes; the layout stays that of 940, so bounds are multiplied by
        // the scale and pixel counts by its square.
        for (const auto scale : { 1.0f, 2.0f })
        {
            const auto image = GuiTest::renderComponent (panel, scale);
            GuiTest::writePng (image, "options-panel-x" + juce::String (scale));

            const auto at = [&] (juce::Component& c) { return (panel.getLocalArea (&c, c.getLocalBounds()).toFloat() * scale).toNearestInt(); };
            const auto light = [] (juce::Colour c) { return c.getGreen() > 150; };
            // The required gap of 40 between red and blue keeps out light greyish text, which is
            // bright in both, so only warm pixels count.
            const auto accentish = [] (juce::Colour c) { return c.getRed() > 90 && c.getRed() > c.getBlue() + 40; };

            for (auto* title : { &panel.graphicsTitle, &panel.processingTitle })
                EXPECT_GT (GuiTest::countWhere (image.getClippedImage (at (*title)), light), 150 * scale * scale);

            // No phase is pushed in, so this counts on the panel starting with linear phase. The
            // button has 196 x 32 = 6272 pixels at scale 1, so 2500 asks for about 40 % of them,
            // more than a thin outline would give.
            EXPECT_GT (GuiTest::countWhere (image.getClippedImage (at (panel.linearPhaseButton)), accentish), 2500 * scale * scale)
                << "the chosen phase";
            EXPECT_LT (GuiTest::countWhere (image.getClippedImage (at (panel.minimumPhaseButton)), accentish), 100 * scale * scale);
            EXPECT_GT (GuiTest::countWhere (image.getClippedImage (at (panel.autoFrameRateSwitch)), accentish), 100 * scale * scale)
                << "Auto is on";
        }
    }
}
