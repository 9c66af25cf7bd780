/*
 * Follows grain from its random numbers to the finished surface: the generator, the shared
 * threshold tile, the record that initGrainTexture fills, the luma key, and the drawing that
 * builds and caches an image in that record. A GrainTexture has to be initialised before it is
 * drawn. Drawing then reuses its image until the key or the render size changes, which the tests
 * observe through the builds counter. The drawing tests lay grain over a flat colour and measure
 * how far the pixels move from it.
 */
#include "gui/look/GrainTexture.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
   #if ! defined (_WIN32)
    // glibc's erand48 runs the same generator on a state it is handed and returns all 48
    // bits; ours keeps the top 32. (The Windows C library has no erand48.)
    TEST (Drand48, MatchesTheCLibraryGeneratorStartedFromTheSameState)
    {
        // The last seed has bit 48 set, beyond the three 16-bit words the reference can hold. Ours
        // gets the seed unreduced and has to drop that bit itself.
        for (const std::uint64_t seed : { std::uint64_t (0), std::uint64_t (1), std::uint64_t (5678),
                                          std::uint64_t (0x56656C6D), (std::uint64_t (1) << 48) + 7 })
        {
            const auto state = seed & Drand48::mask;
            // Lowest word first, as erand48 expects. It advances this array in place, so the loop
            // walks both generators through one sequence.
            unsigned short xsubi[3] = { (unsigned short) (state & 0xffff), (unsigned short) ((state >> 16) & 0xffff),
                                        (unsigned short) ((state >> 32) & 0xffff) };
            Drand48 ours (seed);

            for (int i = 0; i < 500; ++i)
            {
                // Scaling by 2^32 and rounding down drops the low 16 of the 48 bits. The cap
                // matters only at the very top: the largest 32-bit draw, about 0.9999999998, has
                // to come back as 0.9999999. The comparison is exact.
                const double reference = std::floor (erand48 (xsubi) * 4294967296.0) / 4294967296.0;
                ASSERT_EQ (ours.next(), std::min (reference, 0.9999999)) << "seed " << seed << " draw " << i;
            }
        }
    }
   #endif

    TEST (GrainTile, HoldsEveryThresholdOnceAndIsHighPassed)
    {
        const float* tile = getGrainTile();
        ASSERT_EQ (tile, getGrainTile()) << "built once";

        std::vector<float> values (tile, tile + 4096);
        std::sort (values.begin(), values.end());
        // The 64 x 64 cells hold the midpoints of 4096 equal steps, from about 0.00012 to 0.99988,
        // so no threshold is 0 or 1 and their mean is 0.5. Each value is an odd number over 8192,
        // which a float holds exactly, hence the exact comparison.
        for (int k = 0; k < 4096; ++k)
            ASSERT_EQ (values[(size_t) k], (float) ((k + 0.5) / 4096.0)) << k;

        // Neighbouring cells of a high-passed field are anti-correlated (about -0.4 for
        // this filter), so dithered gradients show no clumps.
        double horizontal = 0.0, vertical = 0.0, variance = 0.0;
        for (int i = 0; i < 64; ++i)
            for (int j = 0; j < 64; ++j)
            {
                // Subtracting the mean makes the sums below correlations. At the last row and
                // column the neighbour has index 64, so grainTileAt has to accept an index past
                // the edge.
                const double v = grainTileAt (tile, i, j) - 0.5;
                horizontal += v * (grainTileAt (tile, i, j + 1) - 0.5);
                vertical += v * (grainTileAt (tile, i + 1, j) - 0.5);
                variance += v * v;
            }

        EXPECT_LT (horizontal / variance, -0.25);
        EXPECT_LT (vertical / variance, -0.25);
    }

    TEST (GrainTexture, InitialisesTheRecord)
    {
        struct Case { float contrast; int mode; float splat; bool boost; float expectedContrast; bool isotropic; float expectedSplat; };
        // In these rows contrast is multiplied by 1.0185 with boost and by 0.95738995 without,
        // only mode 1 is isotropic, and the splat goes halfway towards 1: 0.5 becomes 0.75 and 2
        // becomes 1.5.
        const Case cases[] = {
            { 2.0f, 1, 1.0f, true, 2.037f, true, 1.0f },
            { 2.0f, 0, 1.0f, false, 1.9147799f, false, 1.0f },
            { 1.0f, 2, 0.5f, false, 0.95738995f, false, 0.75f },
            { 1.0f, 1, 2.0f, true, 1.0185f, true, 1.5f },
        };

        for (const auto& c : cases)
        {
            GrainTexture grain;
            // Leftovers of an earlier use, which initialising must clear. A stale key with its
            // image could pass for a valid cache, while -1 matches no luma key.
            grain.cachedKey = 77;
            grain.image = juce::Image (juce::Image::ARGB, 4, 4, true);
            initGrainTexture (grain, 256, 99, c.contrast, c.mode, c.splat, c.boost);

            EXPECT_EQ (grain.size, 256);
            EXPECT_EQ (grain.seed, 99u);
            EXPECT_FLOAT_EQ (grain.contrast, c.expectedContrast);
            EXPECT_EQ (grain.isotropic, c.isotropic);
            EXPECT_FLOAT_EQ (grain.splatScale, c.expectedSplat);
            EXPECT_EQ (grain.cachedKey, -1);
            EXPECT_FALSE (grain.image.isValid());
        }
    }

    TEST (GrainTexture, LumaKeyStaysAwayFromTheAlphaDivisorsZero)
    {
        struct Case { juce::uint32 argb; int key; };
        // Black and white stop at 8 and 247 instead of 0 and 255. The pure colours show the Rec.
        // 709 weights: red gives 0.2126 x 255, about 54.
        const Case cases[] = { { 0xff000000, 8 }, { 0xffffffff, 247 }, { 0xff808080, 128 },
                               { 0xffff0000, 54 }, { 0xff00ff00, 182 }, { 0xff0000ff, 18 } };

        for (const auto& c : cases)
            EXPECT_EQ (grainLumaKey (juce::Colour (c.argb)), c.key) << std::hex << c.argb;
    }

    /** A flat surface of one colour with grain over it. */
    juce::Image grainOver (GrainTexture& grain, juce::Colour base, float scale, int size = 96,
                           juce::Point<float> origin = {}, bool elliptical = false)
    {
        // The background is the very colour the grain is keyed to, so any difference from base in
        // the result is the grain's doing.
        return GuiTest::render (size, size, scale, [&] (juce::Graphics& g)
        {
            drawGrainTexture (grain, g, { 0.0f, 0.0f, (float) size, (float) size }, base, elliptical, true, 0.0f, origin);
        }, base);
    }

    struct LevelStats
    {
        double mean = 0.0, spread = 0.0;
        int largestMove = 0;
    };

    // Measures signed moves of the green channel against base. The image must not be empty, since
    // the sums are divided by its pixel count.
    LevelStats greenLevels (const juce::Image& image, juce::Colour base)
    {
        LevelStats stats;
        double sumSquares = 0.0;
        const int n = image.getWidth() * image.getHeight();

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const int move = (int) image.getPixelAt (x, y).getGreen() - (int) base.getGreen();
                stats.mean += move;
                sumSquares += (double) move * move;
                stats.largestMove = juce::jmax (stats.largestMove, std::abs (move));
            }

        stats.mean /= n;
        // Needs the mean already divided by n: the variance is the mean square less the squared
        // mean. Moves of -3 and +3 in equal number give mean 0 and spread 3.
        stats.spread = std::sqrt (sumSquares / n - stats.mean * stats.mean);
        return stats;
    }

    struct GrainLook
    {
        bool isotropic;
        float contrast;
        juce::uint32 base;
        float scale;
        const char* name;
        // False for black and white, where levels can move only one way and the mean has to shift.
        bool balanced = true;   // a mid-tone base shows the grain both ways
    };

    // Lets GoogleTest print a failing look by name instead of as raw bytes.
    std::ostream& operator<< (std::ostream& out, const GrainLook& c) { return out << c.name; }

    class GrainOnSurface : public ::testing::TestWithParam<GrainLook> {};

    // Composited over a surface of its key's luma, grain moves each pixel by at most
    // about contrast x 0.476 levels, both ways, without shifting the mean.
    TEST_P (GrainOnSurface, MovesLevelsByAboutItsContrast)
    {
        const auto& c = GetParam();
        GrainTexture grain;
        initGrainTexture (grain, 128, 5678, c.contrast, c.isotropic ? 1 : 0, 1.12f, false);

        const auto base = juce::Colour (c.base);
        const auto image = grainOver (grain, base, c.scale);
        GuiTest::writePng (image, juce::String ("grain-") + c.name);

        const auto stats = greenLevels (image, base);
        // Uses the contrast stored by initGrainTexture, not the one passed in. For an embossed
        // look, 20 becomes about 19.15 and the reach 9.1, so no pixel may move more than 11 levels
        // and the spread must exceed 1.37.
        const double reach = grain.contrast * 0.476;
        EXPECT_LE (stats.largestMove, (int) std::ceil (reach) + 1);
        EXPECT_GT (stats.spread, 0.15 * reach);

        if (c.balanced)
        {
            EXPECT_LT (std::abs (stats.mean), 0.25 * reach + 0.3);
        }
        // The image is built at the render size: 128 pixels at scale 1 and 256 at scale 2.
        EXPECT_EQ (grain.image.getWidth(), juce::roundToInt (128 * juce::jlimit (1.0f, 2.0f, c.scale)));
    }

    INSTANTIATE_TEST_SUITE_P (Looks, GrainOnSurface, ::testing::Values (
        GrainLook { true, 20.0f, 0xff404244, 1.0f, "isotropic-x1" },
        GrainLook { true, 20.0f, 0xff404244, 2.0f, "isotropic-x2" },
        GrainLook { false, 20.0f, 0xff404244, 1.0f, "embossed-x1" },
        GrainLook { false, 20.0f, 0xff404244, 2.0f, "embossed-x2" },
        GrainLook { true, 3.6885922f, 0xff1e1f22, 1.0f, "knob-contrast-x1" },
        GrainLook { true, 20.0f, 0xff000000, 1.0f, "on-black", false },
        GrainLook { false, 20.0f, 0xffffffff, 1.0f, "on-white", false }));

    TEST (GrainTexture, RebuildsOnlyWhenTheLumaKeyOrTheRenderSizeChanges)
    {
        GrainTexture grain;
        initGrainTexture (grain, 64, 1234, 6.0f, 1, 1.0f, false);

        const auto paint = [&grain] (juce::uint32 base, float scale) { grainOver (grain, juce::Colour (base), scale, 40); };

        for (int i = 0; i < 5; ++i)
            paint (0xff202020, 1.0f);
        EXPECT_EQ (grain.builds, 1);

        // One more level of blue adds only about 0.07 to the luma.
        paint (0xff202021, 1.0f);   // same key (32)
        EXPECT_EQ (grain.builds, 1);

        paint (0xff303030, 1.0f);
        paint (0xff303030, 1.0f);
        EXPECT_EQ (grain.builds, 2);

        paint (0xff303030, 2.0f);
        paint (0xff303030, 3.0f);   // the display factor stops at 2
        EXPECT_EQ (grain.builds, 3);
        EXPECT_EQ (grain.image.getWidth(), 128);

        // The record keeps a single image, so returning to an earlier scale builds again.
        paint (0xff303030, 1.0f);
        EXPECT_EQ (grain.builds, 4);
    }

    TEST (GrainTexture, AnEmptyAreaDrawsNothingAndBuildsNothing)
    {
        GrainTexture grain;
        initGrainTexture (grain, 64, 1, 30.0f, 1, 1.0f, false);

        // One area has no width, the other no height. Without a background colour the picture
        // starts transparent, so any alpha would betray drawing.
        for (const auto area : { juce::Rectangle<float> (5, 5, 0, 20), juce::Rectangle<float> (5, 5, 20, 0) })
        {
            const auto image = GuiTest::render (30, 30, 1.0f, [&] (juce::Graphics& g)
            {
                drawGrainTexture (grain, g, area, juce::Colours::grey, false, true, 0.0f, {});
            });

            EXPECT_EQ (GuiTest::countWhere (image, [] (juce::Colour c) { return c.getAlpha() != 0; }), 0);
        }

        EXPECT_EQ (grain.builds, 0);
        EXPECT_FALSE (grain.image.isValid());
    }

    TEST (GrainTexture, DependsOnlyOnSeedSizeAndRenderSize)
    {
        GrainTexture grain;
        initGrainTexture (grain, 64, 42, 20.0f, 0, 1.0f, false);
        const auto first = grainOver (grain, juce::Colours::grey, 1.0f, 64);

        // Without the release, the second drawing would reuse the cached image and prove nothing
        // about rebuilding it.
        releaseGrainTexture (grain);
        EXPECT_FALSE (grain.image.isValid());
        EXPECT_EQ (GuiTest::maxDifference (first, grainOver (grain, juce::Colours::grey, 1.0f, 64)), 0);

        GrainTexture other;
        initGrainTexture (other, 64, 43, 20.0f, 0, 1.0f, false);
        EXPECT_GT (GuiTest::maxDifference (first, grainOver (other, juce::Colours::grey, 1.0f, 64)), 0);
    }

    TEST (GrainTexture, TilesFromTheOriginAndStaysInsideTheEllipse)
    {
        GrainTexture grain;
        initGrainTexture (grain, 32, 7, 30.0f, 1, 1.0f, false);
        const auto base = juce::Colours::grey;

        const auto atZero = grainOver (grain, base, 1.0f, 64);
        // The tile is 32 pixels wide at scale 1, so (32, -32) is a whole tile on both axes, one of
        // them negative. An origin of 5 is not, and has to shift the pattern.
        EXPECT_EQ (GuiTest::maxDifference (atZero, grainOver (grain, base, 1.0f, 64, { 32.0f, -32.0f })), 0)
            << "one tile further along is the same tiling";
        EXPECT_GT (GuiTest::maxDifference (atZero, grainOver (grain, base, 1.0f, 64, { 5.0f, 0.0f })), 0);

        const auto ellipse = grainOver (grain, base, 1.0f, 64, {}, true);
        // The corners lie outside the ellipse inscribed in the square, so they must keep the base
        // colour exactly.
        for (const auto corner : { juce::Point<int> (0, 0), juce::Point<int> (63, 0), juce::Point<int> (0, 63), juce::Point<int> (63, 63) })
            EXPECT_EQ (ellipse.getPixelAt (corner.x, corner.y), base) << corner.toString();
    }
}
