/*
 * Draws display panels into off-screen images and checks their shape, their shading and how the
 * cache behind them is reused. The panel helper passes a caller's PanelCache to drawDisplayPanel,
 * and the cache's build counter shows whether a call made a new picture. A parameterised test then
 * compares the normal drawing, which may copy an opaque middle part, with the whole cached picture
 * blended over the same background, under various scales, clips and pixel formats.
 */
#include "gui/look/DisplayPanel.h"
#include "gui/look/GrainRecord.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    const juce::Colour panelTop (0xff17181b), panelBottom (0xff222327);

    // Defaults for the shape arguments. Tests fill this by position, so the field order matters;
    // drawDisplayPanel takes the grain between radius and edgeShade, which the helper below sorts
    // out.
    struct Shape
    {
        float radius = 8.0f, edgeShade = 1.0f, rim = 0.6f, depth = 1.0f, topSpan = 3.0f, bottomShade = 1.0f;
    };

    // The cache belongs to the caller, so repeated calls with one cache show reuse, while a new
    // cache forces a build.
    juce::Image panel (PanelCache& cache, juce::Rectangle<float> area, float scale, Shape s = {},
                       juce::Colour top = panelTop, juce::Colour bottom = panelBottom, GrainTexture* grain = nullptr)
    {
        return GuiTest::render (140, 100, scale, [&] (juce::Graphics& g)
        {
            drawDisplayPanel (cache, g, area, top, bottom, s.radius, grain, s.edgeShade, s.rim, s.depth, s.topSpan, s.bottomShade);
        });
    }

    TEST (DisplayPanel, IsOpaqueInsideItsRoundedArea)
    {
        for (const float scale : { 1.0f, 2.0f })
        {
            PanelCache cache;
            const auto image = panel (cache, { 10, 10, 120, 80 }, scale);
            GuiTest::writePng (image, "display-panel-x" + juce::String (scale, 0));

            const auto at = [&] (float x, float y) { return image.getPixelAt ((int) (x * scale), (int) (y * scale)); };
            EXPECT_EQ (at (70, 50).getAlpha(), 255);
            // 10.2 falls in the first pixel column inside the left edge at both scales, and 9.5 in
            // the last one outside.
            EXPECT_EQ (at (10.2f, 50).getAlpha(), 255);
            EXPECT_EQ (at (10.2f, 10.2f).getAlpha(), 0) << "rounded corner";
            EXPECT_EQ (at (9.5f, 50).getAlpha(), 0);
            // The cached picture is 120 wide plus one logical pixel on each side, so 122 pixels at
            // 1x and 244 at 2x.
            EXPECT_EQ (cache.image.getWidth(), (int) std::ceil (scale * 122));
        }
    }

    // Without depth there are no walls and no bottom shade, and without a top-shade span
    // the panel is the plain dithered gradient; with both it is darker along the walls
    // and the top, and lit along the bottom rim.
    TEST (DisplayPanel, ShadesItsWallsAndLightsItsRim)
    {
        // The same colour at top and bottom removes the gradient, so a changed pixel can only come
        // from shading.
        const juce::Colour flat (0xff606060);
        PanelCache plainCache, shadedCache;
        // The values are radius, edgeShade, rim, depth, topSpan and bottomShade. Zero radius keeps
        // the corners square.
        const auto plain = panel (plainCache, { 10, 10, 120, 80 }, 1.0f, { 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f }, flat, flat);
        const auto shaded = panel (shadedCache, { 10, 10, 120, 80 }, 1.0f, { 0.0f, 1.0f, 1.0f, 1.0f, 3.0f, 1.0f }, flat, flat);
        GuiTest::writePng (shaded, "display-panel-walls-rim");

        EXPECT_EQ (plain.getPixelAt (11, 50), flat);
        EXPECT_EQ (plain.getPixelAt (70, 11), flat);
        // The limit is 0.8 x 96 = 76.8, far above what a shade of 0.23 leaves, so exact wall
        // values may vary.
        EXPECT_LT (shaded.getPixelAt (10, 50).getGreen(), 0x60 * 0.8) << "left wall, shade 0.23";
        EXPECT_LT (shaded.getPixelAt (129, 50).getGreen(), 0x60 * 0.8) << "right wall";
        EXPECT_LT (shaded.getPixelAt (70, 10).getGreen(), 0x60 * 0.75) << "top lip, shade 0.3";
        EXPECT_EQ (shaded.getPixelAt (70, 50), flat) << "the middle is untouched";
        EXPECT_GT (shaded.getPixelAt (70, 89).getGreen(), 0x60 + 20) << "bottom rim highlight";
    }

    TEST (DisplayPanel, AnEmptyAreaDrawsNothing)
    {
        PanelCache cache;
        // A height of zero must return before the cache is touched, so the build counter stays at
        // 0.
        const auto image = panel (cache, { 10, 10, 120, 0 }, 1.0f);
        EXPECT_EQ (GuiTest::countWhere (image, [] (juce::Colour c) { return c.getAlpha() != 0; }), 0);
        EXPECT_EQ (cache.builds, 0);
    }

    TEST (DisplayPanel, RebuildsOnlyWhenAKeyChanges)
    {
        GrainTexture grain;
        initGrainTexture (grain, 128, 3, 4.0f, 1, 1.0f, false);

        PanelCache cache;
        juce::Rectangle<float> area (10, 10, 120, 80);
        Shape shape;
        juce::Colour top = panelTop, bottom = panelBottom;
        float scale = 1.0f;
        GrainTexture* grainPointer = nullptr;
        int expected = 0;

        // The first paint may rebuild after a change; the second has the same arguments and must
        // be served from the cache.
        const auto paintTwice = [&] { panel (cache, area, scale, shape, top, bottom, grainPointer); panel (cache, area, scale, shape, top, bottom, grainPointer); };

        paintTwice();
        EXPECT_EQ (cache.builds, ++expected);

        // Each entry changes one argument and leaves it changed, so the steps pile up. Twelve
        // changes after the first paint bring the count to 13. A new argument that affects the
        // picture needs an entry here.
        const std::function<void()> changes[] = {
            [&] { area = area.translated (1, 0); },     [&] { area.setHeight (70); },
            [&] { top = top.brighter (0.1f); },          [&] { bottom = bottom.darker (0.1f); },
            [&] { scale = 2.0f; },                       [&] { shape.radius = 4.0f; },
            [&] { shape.edgeShade = 0.5f; },             [&] { shape.rim = 0.2f; },
            [&] { shape.depth = 0.5f; },                 [&] { shape.topSpan = 2.0f; },
            [&] { shape.bottomShade = 0.5f; },           [&] { grainPointer = &grain; },
        };

        for (const auto& change : changes)
        {
            change();
            paintTwice();
            EXPECT_EQ (cache.builds, ++expected);
        }

        EXPECT_EQ (grain.builds, 1) << "the panel's grain is built once, into the panel image";
    }
}

namespace
{
    // copiesTheMiddle is the expected route, not a setting: the fractional scale of 1.5 is
    // expected to blend the whole picture.
    struct MiddleCase
    {
        const char* name;
        float scale;
        juce::Image::PixelFormat target;
        std::vector<juce::Rectangle<int>> clip;   ///< logical; none: everything
        bool copiesTheMiddle;
    };

    class DisplayPanelMiddle : public ::testing::TestWithParam<MiddleCase> {};

    std::vector<juce::Rectangle<int>> strips()
    {
        return { { 8, 7, 17, 9 }, { 25, 20, 15, 13 }, { 40, 31, 22, 3 }, { 62, 26, 30, 27 }, { 92, 55, 11, 37 },
                 { 103, 80, 30, 13 }, { 60, 63, 4, 1 } };
    }

    // Whatever it is drawn into and however it is clipped, the panel drawn with its middle
    // copied gives the pixels of its whole ARGB picture blended over the same background.
    TEST_P (DisplayPanelMiddle, GivesThePixelsOfTheWholePicture)
    {
        const auto c = GetParam();
        // The fractional position puts the panel's edges between pixels; its integer container
        // runs from 10, 9 to 131, 90.
        const juce::Rectangle<float> area (10.3f, 9.6f, 120.0f, 80.0f);
        const auto width = juce::roundToInt (140 * c.scale), height = juce::roundToInt (100 * c.scale);
        GrainTexture grain = makeGrainTexture (64, 77, 2.0f, false, 1.0f);
        // Shared by both draws, so the reference is made from the very picture that the normal
        // drawing used.
        PanelCache cache;

        const auto draw = [&] (bool whole)
        {
            // The software image type keeps the result independent of the platform's own renderer.
            juce::Image image (c.target, width, height, true, juce::SoftwareImageType());
            juce::Graphics g (image);
            g.fillAll (juce::Colour (0xff405060));
            g.addTransform (juce::AffineTransform::scale (c.scale));

            if (! c.clip.empty())
            {
                juce::RectangleList<int> clip;

                for (const auto& r : c.clip)
                    clip.add (r);

                // Set after the scale transform, so the rectangles are logical. It stays in force
                // for the reference drawing too, which leaves pixels outside the clip equal in
                // both images.
                g.reduceClipRegion (clip);
            }

            drawDisplayPanel (cache, g, area, panelTop, panelBottom, 8.0f, &grain, 1.0f, 0.6f, 1.0f, 3.0f, 1.0f);

            if (whole)
            {
                // Covers the panel just drawn with opaque background; that first drawing was
                // needed to fill the cache.
                g.fillAll (juce::Colour (0xff405060));
                const auto container = area.getSmallestIntegerContainer();
                // Shrinks the cached pixels to logical size and moves them one unit up and left of
                // the container for the picture's margin, here to 9, 8. The scale is held at 1 or
                // more, as the divisor must match the picture's resolution.
                g.drawImageTransformed (cache.image, juce::AffineTransform::scale (1.0f / juce::jmax (c.scale, 1.0f))
                                                         .translated ((float) container.getX() - 1.0f, (float) container.getY() - 1.0f));
            }

            return image;
        };

        const auto split = draw (false);
        const auto whole = draw (true);
        // Checks the route as well as the pixels; without this, a case that quietly blended
        // everything would still match.
        EXPECT_EQ (cache.opaqueMiddle.isValid(), c.copiesTheMiddle);
        EXPECT_EQ (cache.middleBands.size() > 1, c.copiesTheMiddle);
        EXPECT_EQ (GuiTest::maxDifference (split, whole), 0);
    }

    // GoogleTest builds test names from the case names, so they must be unique and free of spaces
    // and hyphens.
    INSTANTIATE_TEST_SUITE_P (
        DisplayPanel, DisplayPanelMiddle,
        ::testing::Values (MiddleCase { "RgbTarget", 1.0f, juce::Image::RGB, {}, true },
                           MiddleCase { "ArgbTarget", 1.0f, juce::Image::ARGB, {}, true },
                           MiddleCase { "ClippedAcrossTheRim", 1.0f, juce::Image::RGB, { { 5, 30, 60, 17 } }, true },
                           MiddleCase { "ClippedInsideTheMiddle", 1.0f, juce::Image::RGB, { { 50, 40, 20, 20 } }, true },
                           MiddleCase { "DoubleScale", 2.0f, juce::Image::RGB, { { 0, 0, 90, 70 } }, true },
                           MiddleCase { "FractionalScaleBlendsItAll", 1.5f, juce::Image::RGB, {}, false },
                           // Strips as a moving line's repaint leaves them: across the corners,
                           // the rim and the edges of the middle's bands of rows.
                           MiddleCase { "StripsAcrossCornersAndBands", 1.0f, juce::Image::RGB, strips(), true },
                           MiddleCase { "StripsAtFractionalScale", 1.5f, juce::Image::RGB, strips(), false },
                           MiddleCase { "StripsAtDoubleScale", 2.0f, juce::Image::RGB, strips(), true },
                           MiddleCase { "StripsIntoArgbAtDoubleScale", 2.0f, juce::Image::ARGB, strips(), true }),
        [] (const ::testing::TestParamInfo<MiddleCase>& p) { return std::string (p.param.name); });
}
