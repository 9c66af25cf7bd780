/*
 * Checks the harmonic amplitude table, indexed by level, style and slot, and the amount curve that
 * goes with it. Slot 0 holds harmonic 2, so harmonic n sits at slot n - 2. The table tests work
 * from the quietest row through growth with level up to the full row 256, then cover interpolation
 * between rows. They all read one shared table, while the curve tests need no table.
 */
#include "dsp/dynamics/HarmonicTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
    // Used as the style index of the table. The order matters: `s <= punch` below selects the
    // styles whose level 0 keeps one harmonic, the others keep two.
    enum { warm, punch, vintage, fat };

    const HarmonicAmplitudeTable& table() { return *buildHarmonicAmplitudeTable(); }

    //==============================================================================
    TEST (HarmonicTables, LevelZeroKeepsOnlyTheLowestHarmonics)
    {
        const auto& level0 = table().values[0];
        EXPECT_EQ (level0[warm][0], 0.015);
        EXPECT_EQ (level0[punch][0], 0.024);
        EXPECT_EQ (level0[vintage][0], 0.00175);
        EXPECT_EQ (level0[vintage][1], -0.032);
        EXPECT_EQ (level0[fat][0], 0.000263);
        EXPECT_EQ (level0[fat][1], -0.027);

        for (int s = 0; s < harmonicStyleCount; ++s)
            for (int slot = (s <= punch ? 1 : 2); slot < harmonicSlotCount; ++slot)
                EXPECT_EQ (level0[s][slot], 0.0) << "style " << s << " harmonic " << slot + 2;
    }

    TEST (HarmonicTables, WarmHasNoOddHarmonicsAtAnyLevel)
    {
        for (int level = 0; level < harmonicLevelCount; ++level)
            for (int n = 3; n <= 31; n += 2)
                ASSERT_EQ (table().values[level][warm][n - 2], 0.0) << "level " << level << " harmonic " << n;
    }

    TEST (HarmonicTables, FullLevelIsTheBaseTimesTheLift)
    {
        // At level 1 the exponent no longer matters: f = (1 - 0.04 m) (1 + 0.7 m) with
        // m = clamp (0.2 (n - 3), 0, 1), for every harmonic above the style's lowest.
        for (int s = 0; s < harmonicStyleCount; ++s)
            for (int n = 2; n <= 31; ++n)
            {
                // m is 0 up to n = 3 and 1 from n = 8. For n = 5 it is 0.4, so f = 0.984 * 1.28 =
                // 1.25952; from n = 8 on f stays at 0.96 * 1.7 = 1.632.
                const auto m = std::clamp (0.2 * (n - 3), 0.0, 1.0);
                const auto f = n <= (s <= punch ? 2 : 3) ? 1.0 : (1.0 - 0.04 * m) * (1.0 + 0.7 * m);
                EXPECT_NEAR (table().values[256][s][n - 2], f * baseHarmonicAmplitudes[s][n - 2], 1.0e-15)
                    << "style " << s << " harmonic " << n;
            }
    }

    TEST (HarmonicTables, HigherHarmonicsGrowWithTheLevel)
    {
        for (int s = 0; s < harmonicStyleCount; ++s)
            for (int slot = 2; slot < harmonicSlotCount; ++slot)
            {
                // A harmonic that is zero at every level would fail the strict comparison at level
                // 128 below.
                if (baseHarmonicAmplitudes[s][slot] == 0.0)
                    continue;

                // Magnitudes are compared because amplitudes can be negative; equal neighbours are
                // allowed.
                for (int level = 1; level < harmonicLevelCount; ++level)
                    ASSERT_GE (std::abs (table().values[level][s][slot]), std::abs (table().values[level - 1][s][slot]))
                        << "style " << s << " harmonic " << slot + 2 << " level " << level;

                // ... and steeply: the 20th and up stay small until the upper half.
                if (slot + 2 >= 20)
                {
                    EXPECT_LT (std::abs (table().values[128][s][slot]), 1.0e-3 * std::abs (table().values[256][s][slot]));
                }
            }
    }

    TEST (HarmonicTables, InterpolationBetweenLevels)
    {
        const auto& t = table();
        EXPECT_EQ (t.interpolate (10, 0.0, punch, 5), t.values[10][punch][5]);
        // Fraction 1 on row 255 must land exactly on the last row.
        EXPECT_EQ (t.interpolate (255, 1.0, fat, 29), t.values[256][fat][29]);
        EXPECT_DOUBLE_EQ (t.interpolate (100, 0.25, vintage, 7), 0.75 * t.values[100][vintage][7] + 0.25 * t.values[101][vintage][7]);
        // A repeated build call returns the same table, which `table()` relies on.
        EXPECT_EQ (buildHarmonicAmplitudeTable(), &t);
    }

    //==============================================================================
    TEST (HarmonicAmountCurve, Values)
    {
        // Below 0.5 the last term is 0.449 (1 - 2x)^2, above it 0.36 (2x - 1)^2. At 0.5 both
        // vanish, leaving 0.09 + 0.3755 + 0.449 = 0.9145.
        const std::pair<double, double> cases[] = {
            { 0.0, 0.0 }, { -0.5, 0.0 }, { 0.5, 0.9145 }, { 1.0, 1.2 }, { 3.0, 1.2 },
            { 0.25, 0.36 * 0.0625 + 0.751 * 0.25 + 0.449 - 0.449 * 0.25 },
            { 0.75, 0.36 * 0.5625 + 0.751 * 0.75 + 0.449 - 0.36 * 0.25 },
        };

        for (const auto& [x, expected] : cases)
            EXPECT_NEAR (harmonicAmountCurve (x), expected, 1.0e-12) << x;

        EXPECT_EQ (harmonicAmountCurve (std::numeric_limits<double>::quiet_NaN()), 0.0);

        // It starts from 0 without a jump and rises all the way.
        EXPECT_LT (harmonicAmountCurve (1.0e-9), 1.0e-8);
        // Stops at 1 because the curve is flat at 1.2 beyond it, where a strict rise would fail.
        for (int i = 1; i <= 1000; ++i)
            ASSERT_GT (harmonicAmountCurve (i / 1000.0), harmonicAmountCurve ((i - 1) / 1000.0));
    }
}
