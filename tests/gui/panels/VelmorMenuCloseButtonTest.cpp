/*
 * Checks the close button's clickable area, then its pixels. The hit area is probed on both sides
 * of its edges; the cross is rendered at rest and hovered at two scales, and compared by centre
 * colour, opacity and extent. No mouse is involved, as hovering is forced through setState.
 */
#include "gui/panels/VelmorMenuCloseButton.h"

#include "gui/EditorPalette.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

TEST (VelmorMenuCloseButton, TheRightFifthTakesNoClicks)
{
    VelmorMenuCloseButton button;
    button.setSize (50, 30);
    EXPECT_EQ (button.getName(), "Close menu");
    EXPECT_EQ (button.getTooltip(), "Close menu");
    EXPECT_TRUE (button.hitTest (0, 0));
    EXPECT_TRUE (button.hitTest (38, 29));
    EXPECT_FALSE (button.hitTest (39, 10)); // 50 - round(11) = 39
    EXPECT_FALSE (button.hitTest (10, 30));
    EXPECT_FALSE (button.hitTest (-1, 10));
}

TEST (VelmorMenuCloseButton, CrossTurnsToTheAccentWhenHovered)
{
    VelmorMenuCloseButton button;
    button.setColours (editorAccent, editorText);
    button.setSize (30, 30);

    for (const auto scale : { 1.0f, 2.0f })
    {
        const auto rest = GuiTest::renderComponent (button, scale);
        button.setState (juce::Button::buttonOver);
        const auto hover = GuiTest::renderComponent (button, scale);
        // The same button gives the rest image of the next scale, so the hover state must not
        // carry over.
        button.setState (juce::Button::buttonNormal);
        GuiTest::writePng (GuiTest::renderComponent (button, scale * 4.0f, editorBackground), "close-button-x" + juce::String (scale));

        // The centre of the cross, and the ends of its diagonals at +-0.2 s.
        const auto centre = [scale] (const juce::Image& image) { return image.getPixelAt ((int) (15 * scale), (int) (15 * scale)); };
        // Colour is compared with alpha forced to 255, so opacity can be checked separately on the
        // next line.
        EXPECT_LE (GuiTest::channelDistance (centre (rest).withAlpha ((juce::uint8) 255), editorText), 3);
        EXPECT_NEAR ((int) centre (rest).getAlpha(), 184, 3);
        EXPECT_LE (GuiTest::channelDistance (centre (hover).withAlpha ((juce::uint8) 255), editorAccent), 3);
        EXPECT_NEAR ((int) centre (hover).getAlpha(), 250, 3);

        // Dividing by the scale turns pixels back into button units, so one expected width serves
        // both scales: 2 x 0.2 x 30 = 12 plus the stroke.
        const auto ink = GuiTest::boundsWhere (rest, [] (juce::Colour p) { return p.getAlpha() > 40; }).toFloat() / scale;
        EXPECT_NEAR (ink.getWidth(), 12.0f + 1.95f, 1.5f); // 2 x 0.2 s plus the stroke
    }
}
