/*
 * Draws shades into a small picture and reads back alpha values, and reads the cache's build
 * counter and image to see when a picture was made. The shade helper passes a caller-owned
 * ShadeCache to drawDitheredShade, so a test decides whether calls share a cached picture or start
 * afresh. A new cache isolates a case, while a shared one lets build counts add up from call to
 * call.
 */
#include "gui/look/DitheredShade.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    juce::Image shade (ShadeCache& cache, juce::Rectangle<float> area, float scale, float height, float strength, float opacity)
    {
        return GuiTest::render (100, 40, scale, [&] (juce::Graphics& g)
        {
            drawDitheredShade (cache, g, area, height, strength, opacity);
        });
    }

    // Averages along the row because dithering spreads a level over neighbouring pixels: one pixel
    // sits on a coarse step, but the mean comes close to the intended alpha.
    double rowAlpha (const juce::Image& image, int row)
    {
        double sum = 0.0;
        for (int x = 0; x < image.getWidth(); ++x)
            sum += image.getPixelAt (x, row).getAlpha();
        return sum / image.getWidth();
    }

    TEST (DitheredShade, FadesFromStrengthToNothingInStepsOfEight)
    {
        for (const float scale : { 1.0f, 2.0f })
        {
            ShadeCache cache;
            const auto image = shade (cache, { 0, 0, 100, 30 }, scale, 30.0f, 0.8f, 1.0f);
            GuiTest::writePng (image, "dithered-shade-x" + juce::String (scale, 0));

            const int rows = juce::roundToInt (30 * scale);
            EXPECT_EQ (cache.image.getHeight(), rows);
            EXPECT_EQ (cache.image.getWidth(), 64);
            // 0.8 * 255 is 204, which is not a multiple of 8, so the top row has to mix levels
            // such as 200 and 208. The tolerance covers that mix and the small drop within the
            // first row.
            EXPECT_NEAR (rowAlpha (image, 0), 0.8 * 255, 6.0);
            EXPECT_NEAR (rowAlpha (image, rows / 2), 0.4 * 255, 6.0);
            EXPECT_LT (rowAlpha (image, rows - 1), 6.0);
            EXPECT_EQ (rowAlpha (image, rows), 0.0) << "nothing below the area";

            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    ASSERT_EQ (image.getPixelAt (x, y).getAlpha() % 8, 0) << x << "," << y;
        }
    }

    TEST (DitheredShade, OpacityScalesTheShade)
    {
        ShadeCache full, half;
        const auto a = shade (full, { 0, 0, 100, 30 }, 1.0f, 30.0f, 1.0f, 1.0f);
        const auto b = shade (half, { 0, 0, 100, 30 }, 1.0f, 30.0f, 1.0f, 0.5f);
        const auto over = shade (half, { 0, 0, 100, 30 }, 1.0f, 30.0f, 1.0f, 3.0f);
        EXPECT_NEAR (rowAlpha (b, 5), rowAlpha (a, 5) / 2.0, 2.0);
        EXPECT_EQ (GuiTest::maxDifference (a, over), 0) << "opacity stops at 1";
    }

    TEST (DitheredShade, DrawsNothingWithoutAreaHeightOrOpacity)
    {
        struct Case { juce::Rectangle<float> area; float height, opacity; };
        const Case cases[] = { { { 0, 0, 0, 30 }, 30.0f, 1.0f }, { { 0, 0, 100, 0 }, 30.0f, 1.0f },
                               { { 0, 0, 100, 30 }, 0.0f, 1.0f }, { { 0, 0, 100, 30 }, -5.0f, 1.0f },
                               { { 0, 0, 100, 30 }, 30.0f, 0.0f } };

        // A fresh cache per case ties builds == 0 to that case: the call has to give up before it
        // builds a picture.
        for (const auto& c : cases)
        {
            ShadeCache cache;
            const auto image = shade (cache, c.area, 1.0f, c.height, 1.0f, c.opacity);
            EXPECT_EQ (GuiTest::countWhere (image, [] (juce::Colour p) { return p.getAlpha() != 0; }), 0);
            EXPECT_EQ (cache.builds, 0);
        }
    }

    TEST (DitheredShade, RebuildsOnlyForScaleHeightOrStrength)
    {
        ShadeCache cache;
        for (int i = 0; i < 3; ++i)
            shade (cache, { 0, 0, 100, 30 }, 1.0f, 30.0f, 1.0f, 1.0f);
        shade (cache, { 10, 5, 50, 20 }, 1.0f, 30.0f, 1.0f, 0.4f);     // area and opacity are not keys
        EXPECT_EQ (cache.builds, 1);

        shade (cache, { 0, 0, 100, 30 }, 2.0f, 30.0f, 1.0f, 1.0f);
        EXPECT_EQ (cache.builds, 2);
        shade (cache, { 0, 0, 100, 30 }, 2.0f, 20.0f, 1.0f, 1.0f);
        EXPECT_EQ (cache.builds, 3);
        // Strength 1 to 0.5 adds the fourth build; the identical second call must reuse it.
        shade (cache, { 0, 0, 100, 30 }, 2.0f, 20.0f, 0.5f, 1.0f);
        shade (cache, { 0, 0, 100, 30 }, 2.0f, 20.0f, 0.5f, 1.0f);
        EXPECT_EQ (cache.builds, 4);
    }
}
