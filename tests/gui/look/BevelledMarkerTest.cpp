/*
 * Paints a small triangular marker offscreen and checks its pixels: a grey body, a shadow under
 * it, a bevel lit from above, a lighter body on hover, and nothing at all for a shape without
 * area. The tests share one geometry, in unscaled units, and one helper that paints it on a dark
 * background. Sample points are therefore multiplied by the display scale before a pixel is read.
 */
#include "gui/look/BevelledMarker.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    // A limit marker pointing left, as beside the meter.
    struct Marker
    {
        juce::Point<float> tip { 12.0f, 20.0f }, base1 { 26.0f, 12.0f }, base2 { 26.0f, 28.0f };

        // The rounded corners pull the outline inside the three points, so the tests sample away
        // from the tips.
        juce::Path shape() const
        {
            juce::Path triangle;
            triangle.addTriangle (tip, base1, base2);
            return triangle.createPathWithRoundedCorners (1.5f);
        }
    };

    // The shape is passed apart from the marker's points so that a test can give a degenerate path
    // with valid points. A null grain draws the body without texture.
    juce::Image drawMarker (float scale, bool hover, GrainTexture* grain, const juce::Path& shape, const Marker& m)
    {
        return GuiTest::render (40, 40, scale, [&] (juce::Graphics& g)
        {
            drawBevelledMarker (g, shape, m.tip, m.base1, m.base2, grain, hover);
        }, juce::Colour (0xff1e1f22));
    }

    TEST (BevelledMarker, DrawsAGreyBodyWithItsShadowBelow)
    {
        GrainTexture grain;
        initGrainTexture (grain, 128, 91, 3.0f, 1, 1.0f, false);
        const Marker m;

        for (const float scale : { 1.0f, 2.0f })
        {
            const auto image = drawMarker (scale, false, &grain, m.shape(), m);
            GuiTest::writePng (image, "bevelled-marker-x" + juce::String (scale, 0));

            const auto centroid = ((m.tip + m.base1 + m.base2) / 3.0f) * scale;
            // The centroid is (21.33, 20), so pixel (42, 40) at scale 2. The tolerance of 6 leaves
            // room for the grain on the body.
            EXPECT_LE (GuiTest::channelDistance (image.getPixelAt ((int) centroid.x, (int) centroid.y), juce::Colour (0xff5e6165)), 6);

            // Below the lower edge lies the shadow, darker than the background.
            const auto belowBase = image.getPixelAt ((int) (24 * scale), (int) (30 * scale));
            // At x = 24 the lower edge runs at y = 26.9, so y = 30 is about 3 units outside the
            // body. 0x1f is the background's green.
            EXPECT_LT (belowBase.getGreen(), 0x1f);

            // The upper edge faces the light, the lower one faces away.
            const auto upperFacet = image.getPixelAt ((int) (20 * scale), (int) (16.5f * scale));
            const auto lowerFacet = image.getPixelAt ((int) (20 * scale), (int) (23.5f * scale));
            EXPECT_GT (upperFacet.getGreen(), lowerFacet.getGreen());
        }
    }

    TEST (BevelledMarker, HoverLightensTheBody)
    {
        const Marker m;
        const auto normal = drawMarker (2.0f, false, nullptr, m.shape(), m);
        const auto hovered = drawMarker (2.0f, true, nullptr, m.shape(), m);
        GuiTest::writePng (hovered, "bevelled-marker-hover-x2");

        // The centroid again, at scale 2: x = 64 / 3 * 2 = 42 after truncation, y = 20 * 2.
        const int cx = (int) ((m.tip.x + m.base1.x + m.base2.x) / 3.0f * 2.0f), cy = 40;
        EXPECT_NEAR (normal.getPixelAt (cx, cy).getRed(), 0x5e, 1);
        // Hover scales the distance to white by 0.926: red 94 is 161 below 255, which becomes 149
        // and gives about 106.
        EXPECT_NEAR (hovered.getPixelAt (cx, cy).getRed(), (int) (255 - (255 - 0x5e) * 0.9259259f), 1);
    }

    TEST (BevelledMarker, AShapeWithoutExtentDrawsNothing)
    {
        const Marker m;
        juce::Path line;
        line.startNewSubPath (10, 20);
        line.lineTo (30, 20);

        const auto background = juce::Colour (0xff1e1f22);
        // An empty path has no bounds and the line has bounds of zero height; both must leave the
        // background untouched.
        for (const auto& shape : { juce::Path(), line })
        {
            const auto image = drawMarker (1.0f, false, nullptr, shape, m);
            EXPECT_EQ (GuiTest::countWhere (image, [background] (juce::Colour c) { return c != background; }), 0);
        }
    }
}
