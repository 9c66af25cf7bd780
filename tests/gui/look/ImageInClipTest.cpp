#include "gui/look/ImageInClip.h"

#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    struct Case
    {
        const char* name;
        juce::Image::PixelFormat source, target;
        float contextScale;     ///< the device scale of the target context
        float imageScale;       ///< image pixels per logical unit
        juce::Point<float> origin;
        float opacity;
    };

    /** The target under a clip of three rectangles, as a window's repaint of several areas. */
    juce::Image drawn (const Case& c, const juce::Image& source, bool inClip)
    {
        juce::Image target (c.target, 90, 70, true, juce::SoftwareImageType());
        target.clear (target.getBounds(), juce::Colour (0xff405060));
        juce::Graphics g (target);
        g.addTransform (juce::AffineTransform::scale (c.contextScale));

        juce::RectangleList<int> clip;
        clip.add ({ 3, 4, 17, 9 });
        clip.add ({ 25, 30, 9, 21 });
        clip.add ({ 41, 2, 30, 5 });
        g.reduceClipRegion (clip);

        const auto placement = juce::AffineTransform::scale (1.0f / c.imageScale).translated (c.origin);

        if (inClip)
        {
            drawImageInClip (g, source, placement, c.opacity);
        }
        else
        {
            g.setOpacity (c.opacity);
            g.drawImageTransformed (source, placement);
        }

        return target;
    }
}

// The copy within the clip is the framework's draw, byte for byte: one to one on the
// device (at display scales 1, 2 and 1.5, placed at whole device pixels), and the
// framework's own draw where the picture is translucent or not on the device's grid.
TEST (ImageInClip, DrawsTheSamePixelsAsTheFrameworksImageDraw)
{
    const Case cases[] {
        { "rgb-on-argb-1x", juce::Image::RGB, juce::Image::ARGB, 1.0f, 1.0f, { 0.0f, 0.0f }, 1.0f },
        { "rgb-on-rgb-offset", juce::Image::RGB, juce::Image::RGB, 1.0f, 1.0f, { 5.0f, 7.0f }, 1.0f },
        { "argb-on-rgb", juce::Image::ARGB, juce::Image::RGB, 1.0f, 1.0f, { 2.0f, 3.0f }, 1.0f },
        { "argb-translucent", juce::Image::ARGB, juce::Image::RGB, 1.0f, 1.0f, { 2.0f, 3.0f }, 0.6f },
        { "rgb-2x-on-2x", juce::Image::RGB, juce::Image::ARGB, 2.0f, 2.0f, { 0.0f, 0.0f }, 1.0f },
        { "rgb-1.5x-on-1.5x", juce::Image::RGB, juce::Image::RGB, 1.5f, 1.5f, { 0.0f, 0.0f }, 1.0f },
        { "resampled-2x-on-1x", juce::Image::RGB, juce::Image::ARGB, 1.0f, 2.0f, { 1.0f, 0.0f }, 1.0f },
        { "resampled-1x-on-1.25x", juce::Image::ARGB, juce::Image::RGB, 1.25f, 1.0f, { 0.0f, 0.0f }, 0.8f },
        { "half-pixel-offset", juce::Image::RGB, juce::Image::RGB, 1.0f, 1.0f, { 0.5f, 0.0f }, 1.0f },
        { "half-unit-offset-2x", juce::Image::RGB, juce::Image::ARGB, 2.0f, 2.0f, { 0.5f, 1.5f }, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto source = GuiTest::noiseImage (c.source, juce::roundToInt (60.0f * c.imageScale), juce::roundToInt (50.0f * c.imageScale), 31);
        const auto expected = drawn (c, source, false);
        const auto actual = drawn (c, source, true);

        EXPECT_GT (GuiTest::countWhere (expected, [] (juce::Colour p) { return p != juce::Colour (0xff405060); }), 0);
        EXPECT_EQ (GuiTest::maxDifference (actual, expected), 0);
    }
}
