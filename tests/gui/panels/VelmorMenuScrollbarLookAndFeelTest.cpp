/*
 * Calls drawScrollbar directly on a 10 by 200 area, with a thumb that starts at 40 and is 60 long,
 * and compares single pixels of the track and the thumb at rest and pressed. The mouse state comes
 * from the arguments, not from the ScrollBar object.
 */
#include "gui/panels/VelmorMenuScrollbarLookAndFeel.h"

#include "gui/EditorPalette.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

TEST (VelmorMenuScrollbarLookAndFeel, ThumbIsLighterThanTheTrackAndWarmsWithTheMouse)
{
    VelmorMenuScrollbarLookAndFeel look;
    look.accentColour = editorAccent;
    look.trackColour = editorBackground;
    juce::ScrollBar bar (true);

    const auto renderBar = [&] (bool over, bool down)
    {
        return GuiTest::render (10, 200, 2.0f, [&] (juce::Graphics& g)
        {
            look.drawScrollbar (g, bar, 0, 0, 10, 200, true, 40, 60, over, down);
        });
    };

    const auto rest = renderBar (false, false);
    const auto down = renderBar (true, true);
    GuiTest::writePng (rest, "menu-scrollbar-rest-x2");
    GuiTest::writePng (down, "menu-scrollbar-down-x2");

    // Track: narrowed by 1.8 on each side and 0.75 at the ends, in the track colour darkened.
    const auto track = rest.getPixelAt (10, 300);
    EXPECT_LE (GuiTest::channelDistance (track, editorBackground.darker (0.48f)), 2);
    // At scale 2, pixel 1 is unit 0.5, inside the 1.8 gap beside the track.
    EXPECT_EQ (rest.getPixelAt (1, 300).getAlpha(), 0);

    // Thumb between 40 and 100.
    const auto thumb = rest.getPixelAt (10, 140);
    EXPECT_GT ((int) thumb.getGreen(), (int) track.getGreen() + 30);
    // Pixel 220 is unit 110, past the thumb's end at 100, so the brightness must be back to the
    // track's.
    EXPECT_LT ((int) rest.getPixelAt (10, 220).getGreen(), (int) track.getGreen() + 3);

    const auto pressed = down.getPixelAt (10, 140);
    // Warmth is red minus blue, so a thumb that only got evenly lighter would not pass.
    EXPECT_GT ((int) pressed.getRed() - (int) pressed.getBlue(), (int) thumb.getRed() - (int) thumb.getBlue() + 10);
}
