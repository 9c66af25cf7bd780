/*
 * Draws gradient surfaces through drawRoundedSurface and checks both the pixels and the cache it
 * leaves behind. The surface helper paints one surface on a new transparent canvas, while the
 * SurfaceCache comes from the caller and outlives the canvas. Tests of the look give each variant
 * its own cache, so that nothing carries over; the rebuild test keeps one cache through all its
 * paints and follows its build counter. Comparisons of two surfaces use a flat colour, so that a
 * difference can only come from the sheen or the grain.
 */
#include "gui/look/RoundedSurface.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    const juce::Colour top (0xff5a5c60), bottom (0xff26282b);

    /** One surface on a transparent 80 x 50 canvas. */
    juce::Image surface (SurfaceCache& cache, juce::Rectangle<float> area, float scale, float radius,
                         bool sheen = false, juce::Colour from = top, juce::Colour to = bottom,
                         GrainTexture* grain = nullptr, float inset = 0.0f)
    {
        return GuiTest::render (80, 50, scale, [&] (juce::Graphics& g)
        {
            drawRoundedSurface (cache, g, area, from, to, radius, grain, inset, sheen);
        });
    }

    TEST (RoundedSurface, RunsTheGradientFromTopToBottom)
    {
        for (const float scale : { 1.0f, 2.0f })
        {
            SurfaceCache cache;
            const auto image = surface (cache, { 10, 10, 60, 30 }, scale, 6.0f);
            // The middle column stays clear of the rounded corners. The surface covers rows 10 to
            // 39 at scale 1 and rows 20 to 79 at scale 2, hence the - 1 for the last row.
            const int mid = juce::roundToInt (40 * scale);
            const auto first = image.getPixelAt (mid, juce::roundToInt (10 * scale));
            const auto last = image.getPixelAt (mid, juce::roundToInt (40 * scale) - 1);

            // Row colours are sampled at the row centres and dithered up by less than a level.
            EXPECT_LE (GuiTest::channelDistance (first, top), 2) << scale;
            EXPECT_LE (GuiTest::channelDistance (last, bottom), 2) << scale;
            // The cached image is held in device pixels, 60 x 30 at scale 1 and 120 x 60 at scale
            // 2, and covers the surface, not the canvas.
            EXPECT_EQ (cache.image.getWidth(), juce::roundToInt (60 * scale));
            EXPECT_EQ (cache.image.getHeight(), juce::roundToInt (30 * scale));
            GuiTest::writePng (image, "rounded-surface-x" + juce::String (scale, 0));
        }
    }

    TEST (RoundedSurface, SheenDarkensTheLowerPartToAbout0915)
    {
        SurfaceCache plain, sheened;
        const juce::Colour flat (0xff808080);
        const auto without = surface (plain, { 0, 0, 80, 50 }, 1.0f, 0.0f, false, flat, flat);
        const auto with = surface (sheened, { 0, 0, 80, 50 }, 1.0f, 0.0f, true, flat, flat);
        GuiTest::writePng (with, "rounded-surface-sheen");

        // Row 10 has its centre at 10.5 / 50 = 0.21 of the height, above the start of the sheen;
        // row 35, checked below, lies at 0.71.
        EXPECT_EQ (with.getPixelAt (40, 10), without.getPixelAt (40, 10)) << "no sheen above 0.44";
        const double factor = with.getPixelAt (40, 49).getGreen() / (double) without.getPixelAt (40, 49).getGreen();
        // From green 128 the factor gives about 117. One level is about 0.008 of 128, so the
        // tolerance allows for rounding by one level.
        EXPECT_NEAR (factor, 0.915, 0.01);
        EXPECT_LT (with.getPixelAt (40, 35).getGreen(), without.getPixelAt (40, 35).getGreen());
    }

    TEST (RoundedSurface, ClampsTheRadiusAndSquaresNegativeOnes)
    {
        struct Case { float radius; bool cornerCovered; };
        for (const auto c : { Case { -4.0f, true }, Case { 0.0f, true }, Case { 100.0f, false } })
        {
            SurfaceCache cache;
            const auto image = surface (cache, { 10, 10, 60, 30 }, 1.0f, c.radius);
            EXPECT_EQ (image.getPixelAt (10, 10).getAlpha() == 255, c.cornerCovered) << c.radius;
            // Even the largest radius, 15, curves only the first and last 15 units of the top
            // edge, so the middle column is covered from row 10 in every case.
            EXPECT_EQ (image.getPixelAt (40, 10).getAlpha(), 255) << c.radius;
            EXPECT_EQ (image.getPixelAt (40, 9).getAlpha(), 0) << c.radius;
        }

        // A radius larger than half the height makes a pill: the ends are half circles.
        SurfaceCache pill;
        const auto image = surface (pill, { 10, 10, 60, 30 }, 1.0f, 100.0f);
        EXPECT_FLOAT_EQ (pill.cornerRadius, 15.0f);
        // The left end's circle has its centre at (25, 25). The middle of pixel (12, 12) is about
        // 17.7 away from it, outside the radius of 15, while pixel (10, 25) sits at the circle's
        // leftmost point.
        EXPECT_EQ (image.getPixelAt (12, 12).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (10, 25).getAlpha(), 255);
    }

    TEST (RoundedSurface, AntiAliasesAnEdgeBetweenPixels)
    {
        SurfaceCache cache;
        const auto image = surface (cache, { 10.5f, 10.0f, 60.0f, 30.0f }, 1.0f, 0.0f);
        EXPECT_EQ (image.getPixelAt (9, 20).getAlpha(), 0);
        // The left edge at 10.5 covers half of pixel 10, and half of 255 is about 128.
        EXPECT_NEAR (image.getPixelAt (10, 20).getAlpha(), 128, 20);
        EXPECT_EQ (image.getPixelAt (11, 20).getAlpha(), 255);
    }

    // A gradient one level deep is dithered: the share of pixels at the upper level grows
    // down the rows as the row colour does.
    TEST (RoundedSurface, DithersBetweenLevels)
    {
        SurfaceCache cache;
        const auto image = surface (cache, { 0, 0, 80, 50 }, 1.0f, 0.0f, false, juce::Colour (0xff646464), juce::Colour (0xff656565));

        const auto shareAbove = [&image] (int row)
        {
            // The two levels are 100 and 101, so counting greens above 100 counts the pixels
            // dithered up.
            int above = 0;
            for (int x = 0; x < 80; ++x)
                above += image.getPixelAt (x, row).getGreen() > 100 ? 1 : 0;
            return above / 80.0;
        };

        // Row 2 is sampled at 2.5 / 50 = 0.05 of the way, so about 5 % of its pixels should be
        // raised; row 25 gives about 51 % and row 47 about 95 %.
        EXPECT_LT (shareAbove (2), 0.2);
        EXPECT_NEAR (shareAbove (25), 0.5, 0.2);
        EXPECT_GT (shareAbove (47), 0.8);
    }

    TEST (RoundedSurface, FadesTheAlphaWithTheColours)
    {
        SurfaceCache cache;
        const auto image = surface (cache, { 0, 0, 80, 50 }, 1.0f, 0.0f, false, top, bottom.withAlpha (0.0f));
        // Alpha is sampled at the row centres as well: row 0 is 0.01 of the way down and keeps
        // 0.99 * 255, about 252, while row 25 at 0.51 keeps about 125.
        EXPECT_NEAR (image.getPixelAt (40, 0).getAlpha(), 252, 1);
        EXPECT_NEAR (image.getPixelAt (40, 25).getAlpha(), 125, 3);
        EXPECT_LE (image.getPixelAt (40, 49).getAlpha(), 3);
    }

    TEST (RoundedSurface, DrawsGrainOnlyInsideTheInset)
    {
        GrainTexture grain;
        initGrainTexture (grain, 64, 11, 40.0f, 1, 1.0f, false);
        SurfaceCache plainCache, grainCache;
        const juce::Colour flat (0xff505050);
        const auto plain = surface (plainCache, { 0, 0, 80, 50 }, 1.0f, 0.0f, false, flat, flat);
        const auto grained = surface (grainCache, { 0, 0, 80, 50 }, 1.0f, 0.0f, false, flat, flat, &grain, 8.0f);
        GuiTest::writePng (grained, "rounded-surface-grain-inset-8");

        int insideChanges = 0;
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 80; ++x)
            {
                const bool changed = plain.getPixelAt (x, y) != grained.getPixelAt (x, y);
                // An inset of 8 on the 80 x 50 surface leaves columns 8 to 71 and rows 8 to 41,
                // which are 64 x 34 pixels.
                const bool inside = x >= 8 && x < 72 && y >= 8 && y < 42;
                if (! inside)
                {
                    ASSERT_FALSE (changed) << x << "," << y;
                }
                insideChanges += changed ? 1 : 0;
            }

        // At least a quarter of the inside must change, since a pixel may keep its colour where
        // the grain is weak.
        EXPECT_GT (insideChanges, 64 * 34 / 4);
    }

    TEST (RoundedSurface, AnEmptyAreaLeavesTheCacheAlone)
    {
        SurfaceCache cache;
        const auto image = surface (cache, { 10, 10, 0, 30 }, 1.0f, 4.0f);
        EXPECT_EQ (GuiTest::countWhere (image, [] (juce::Colour c) { return c.getAlpha() != 0; }), 0);
        // With no width there is nothing to build, so the cache must stay as constructed and not
        // hold an empty image.
        EXPECT_EQ (cache.builds, 0);
        EXPECT_FALSE (cache.image.isValid());
    }

    // Every key rebuilds once; painting again with the same key rebuilds nothing.
    TEST (RoundedSurface, RebuildsOnlyWhenAKeyChanges)
    {
        GrainTexture grainA, grainB;
        initGrainTexture (grainA, 64, 1, 4.0f, 1, 1.0f, false);
        initGrainTexture (grainB, 64, 2, 4.0f, 1, 1.0f, false);

        struct Key
        {
            juce::Rectangle<float> area { 10, 10, 60, 30 };
            float scale = 1.0f, radius = 6.0f, inset = 2.0f;
            juce::Colour from = top, to = bottom;
            GrainTexture* grain = nullptr;
            bool sheen = false;
        };

        SurfaceCache cache;
        int expectedBuilds = 0;
        const auto paintTwice = [&cache] (const Key& k)
        {
            // The first paint may rebuild and the second must not. A rebuild on both would raise
            // the counter by two and miss the expected count.
            for (int i = 0; i < 2; ++i)
                surface (cache, k.area, k.scale, k.radius, k.sheen, k.from, k.to, k.grain, k.inset);
        };

        Key key;
        paintTwice (key);
        EXPECT_EQ (cache.builds, ++expectedBuilds);

        key.area = key.area.translated (3, 4);     // moving is not a key
        paintTwice (key);
        EXPECT_EQ (cache.builds, expectedBuilds);

        // The changes add up, as the key is never reset: each step differs from the one before in
        // a single field. Going from grainA to grainB shows that swapping one texture for another
        // counts, not just adding one. With the first paint, the ten steps make eleven builds.
        const std::function<void (Key&)> changes[] = {
            [] (Key& k) { k.area.setWidth (61); },  [] (Key& k) { k.area.setHeight (29); },
            [] (Key& k) { k.scale = 2.0f; },        [] (Key& k) { k.radius = 5.0f; },
            [] (Key& k) { k.from = k.from.brighter (0.1f); }, [] (Key& k) { k.to = k.to.withAlpha (0.5f); },
            [&] (Key& k) { k.grain = &grainA; },    [&] (Key& k) { k.grain = &grainB; },
            [] (Key& k) { k.inset = 3.0f; },        [] (Key& k) { k.sheen = true; },
        };

        for (const auto& change : changes)
        {
            change (key);
            paintTwice (key);
            EXPECT_EQ (cache.builds, ++expectedBuilds);
        }
    }
}
