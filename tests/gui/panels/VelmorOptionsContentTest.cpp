/*
 * Renders the options content before and after a divider is set, then reads single pixels to tell
 * the dark groove, the light edge and the faded end apart from the plain background.
 */
#include "gui/panels/VelmorOptionsContent.h"

#include "gui/EditorPalette.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

TEST (VelmorOptionsContent, DividerIsADarkGrooveWithALightEdgeFadingAtTheEnds)
{
    VelmorOptionsContent content;
    content.setSize (200, 300);
    const auto plain = GuiTest::renderComponent (content, 1.0f, editorBackground);
    EXPECT_EQ (GuiTest::maxDifference (plain, GuiTest::render (200, 300, 1.0f, [] (juce::Graphics&) {}, editorBackground)), 0)
        << "no divider at x 0";

    // With x = 100 and k = 2 the groove covers 97.6 to 101 and the edge 102 to 103.6, so pixel
    // columns 98 and 102 lie wholly inside them.
    content.dividerX = 100.0f;
    content.dividerTop = 20.0f;
    content.dividerBottom = 280.0f;
    content.dividerUnit = 2.0f;
    const auto image = GuiTest::renderComponent (content, 1.0f, editorBackground);
    GuiTest::writePng (GuiTest::renderComponent (content, 2.0f, editorBackground), "options-divider-x2");

    const auto groove = image.getPixelAt (98, 150); // x - 1.2 k .. x + 0.5 k
    const auto edge = image.getPixelAt (102, 150);  // x + k .. x + 1.8 k
    EXPECT_LT ((int) groove.getGreen(), (int) editorBackground.getGreen() - 5);
    EXPECT_GT ((int) edge.getGreen(), (int) editorBackground.getGreen() + 5);
    // Row 21 is just below dividerTop, where the fade still leaves up to one step per channel; row
    // 10 is above it and must match exactly.
    EXPECT_LE (GuiTest::channelDistance (image.getPixelAt (98, 21), editorBackground), 1) << "faded out at the top";
    EXPECT_EQ (image.getPixelAt (98, 10), editorBackground);
}
