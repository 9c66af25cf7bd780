#include "HostEditorTestSupport.h"

#include "support/GuiTestSupport.h"

namespace
{
    /** Help mode of the editor through the bundle. The editor opens folded at 940 x 406
        with the help button at (789, 9, 28, 28); a click on the "Gain" label (785, 124,
        155, 19) leaves the pointer resting there. The popup (450 units: 357 px) then sits
        pushed back from the right edge at x = 575, 14 px below the pointer. */
    class HostEditorHelpTest : public HostEditorTest
    {
    protected:
        /** Runs the host with the steps, the editor painting for editorTime ms after
            them, and returns its picture. */
        juce::Image screenshotAfter (std::vector<std::string> arguments, const juce::String& name, const char* editorTime)
        {
            arguments.insert (arguments.end(), { "--editor-time", editorTime, "--screenshot", path (name + ".png") });
            const auto result = runEditor (arguments);
            EXPECT_TRUE (result.err.empty()) << result.err;

            auto picture = juce::ImageFileFormat::loadFrom (file (name + ".png")).convertedToFormat (juce::Image::ARGB);
            EXPECT_TRUE (showsAPaintedEditor (picture));
            GuiTest::writePng (picture, "host-editor-" + name);
            return picture;
        }

        juce::Image screenshotAfterClicks (const std::vector<std::string>& clicks, const juce::String& name)
        {
            std::vector<std::string> arguments;

            for (const auto& click : clicks)
                arguments.insert (arguments.end(), { "--editor-click", click });

            return screenshotAfter (arguments, name, "1200");
        }

        /** The user steps in help mode when helpOn, over the open options panel. */
        juce::Image screenshotAfterSteps (bool helpOn, const std::vector<std::string>& steps, const juce::String& name)
        {
            std::vector<std::string> arguments;

            if (helpOn)
                arguments.insert (arguments.end(), { "--editor-click", "803,23" });

            arguments.insert (arguments.end(), { "--editor-click", "851,23" });
            arguments.insert (arguments.end(), steps.begin(), steps.end());
            return screenshotAfter (arguments, name, "300");
        }

        static int brightIn (const juce::Image& picture, juce::Rectangle<int> area)
        {
            return GuiTest::countWhere (picture.getClippedImage (area), [] (juce::Colour c) { return c.getBrightness() > 0.3f; });
        }

        static int accentIn (const juce::Image& picture, juce::Rectangle<int> area)
        {
            return GuiTest::countWhere (picture.getClippedImage (area), [] (juce::Colour c)
            {
                return c.getRed() > 120 && c.getRed() > c.getBlue() + 60;
            });
        }
    };

    TEST_F (HostEditorHelpTest, HelpModeShowsThePopupOfTheControlUnderTheMouse)
    {
        const auto plain = screenshotAfterClicks ({ "862,133" }, "help-off");
        const auto help = screenshotAfterClicks ({ "803,23", "862,133" }, "help-popup");

        // The question mark turns to the accent.
        const juce::Rectangle<int> button (789, 9, 28, 28);
        EXPECT_EQ (accentIn (plain, button), 0);
        EXPECT_GT (accentIn (help, button), 60);

        // The popup's title row ("Output Gain" in the accent) and its body change the
        // picture below and left of the pointer.
        const juce::Rectangle<int> titleRow (591, 162, 200, 29);
        EXPECT_GT (accentIn (help, titleRow), accentIn (plain, titleRow) + 100);

        const juce::Rectangle<int> body (591, 200, 320, 60);
        EXPECT_GT (GuiTest::maxDifference (plain.getClippedImage (body), help.getClippedImage (body)), 80);
    }
}

namespace
{
    // Over the options panel, the pointer resting on the "FRAME RATE" caption (which
    // ignores clicks) shows its help: the card (357 px wide at 940) sits right of and
    // below the pointer (its top edge at y 258), its title "Frame Rate" in the accent
    // inside it, and from its top edge on it hides what lies behind ("Auto (monitor)"
    // below the caption).
    TEST_F (HostEditorHelpTest, ACaptionThatIgnoresClicksShowsItsHelpOnAnOpaqueCard)
    {
        const std::vector<std::string> rest { "--editor-hover", "72,249", "--editor-wait", "800" };
        const auto plain = screenshotAfterSteps (false, rest, "help-caption-off");
        const auto help = screenshotAfterSteps (true, rest, "help-caption");

        const juce::Rectangle<int> titleRow (100, 278, 110, 29);
        EXPECT_GT (accentIn (help, titleRow), accentIn (plain, titleRow) + 100);

        const juce::Rectangle<int> cardTop (100, 260, 70, 11);
        EXPECT_GT (brightIn (plain, cardTop), 10) << "the text behind the card's top";
        EXPECT_EQ (brightIn (help, cardTop), 0);
    }

    // From the options button's help the pointer jumps onto the "GUI BRIGHTNESS" caption:
    // the card that follows is the caption's, "GUI Brightness" (twice as long a title as
    // "Options"), below and right of the new position.
    TEST_F (HostEditorHelpTest, AJumpToAnotherControlShowsThatControlsHelp)
    {
        const auto help = screenshotAfterSteps (true, { "--editor-wait", "700", "--editor-hover", "100,148", "--editor-wait", "800" },
                                                "help-jump");

        EXPECT_GT (accentIn (help, { 128, 177, 60, 29 }), 60) << "the start of the title";
        EXPECT_GT (accentIn (help, { 230, 177, 45, 29 }), 30) << "the end of \"GUI Brightness\"";
    }
}
