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
        juce::Image screenshotAfterClicks (const std::vector<std::string>& clicks, const juce::String& name)
        {
            std::vector<std::string> arguments;

            for (const auto& click : clicks)
                arguments.insert (arguments.end(), { "--editor-click", click });

            arguments.insert (arguments.end(), { "--editor-time", "1200", "--screenshot", path (name + ".png") });
            const auto result = runEditor (arguments);

            auto picture = juce::ImageFileFormat::loadFrom (file (name + ".png")).convertedToFormat (juce::Image::ARGB);
            EXPECT_TRUE (showsAPaintedEditor (picture));
            GuiTest::writePng (picture, "host-editor-" + name);
            return picture;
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
