/*
 * Checks the bank of precomputed saturation tables against the curve function they stand for, and
 * the view that blends two of them. Each table holds a curve g and its first and second integrals
 * G1 and G2 over 2048 cells spanning -8 to 8, plus end values that extend all three beyond the
 * grid. The tests share one bank instance and address it as group * 33 + level, comparing the
 * stored data with numerical integration, symmetry, continuity and closed-form extensions. The
 * last test reads adjacent levels through the blending view.
 */
#include "dsp/saturation/SaturatorTableBank.h"
#include "dsp/saturation/TableMorphView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
    const SaturatorTableBank& bank() { return SaturatorTableBank::instance(); }

    TEST (SaturatorTableBank, SizeAndLayout)
    {
        EXPECT_EQ (sizeof (SaturatorTableCell), 5 * sizeof (double));
        EXPECT_EQ (sizeof (SaturatorTable), (2048 * 5 + 6) * sizeof (double));
        // 264 tables of 10246 doubles, 81968 bytes each, make exactly this size, so an extra
        // member or padding in the bank fails here.
        EXPECT_EQ (sizeof (SaturatorTableBank), 21639552u);
        EXPECT_EQ (SaturatorTableBank::numTables, 264);
        EXPECT_DOUBLE_EQ (SaturatorTableBank::levelDrive (0), 1.0);
        EXPECT_DOUBLE_EQ (SaturatorTableBank::levelDrive (32), 2.25);
        EXPECT_EQ (&SaturatorTableBank::instance(), &bank());
    }

    TEST (SaturatorTableBank, EndValues)
    {
        for (int group = 0; group < SaturatorTableBank::numGroups; ++group)
        {
            for (const int k : { 0, 7, 32 })
            {
                // Levels run inside groups: group 2, level 7 is table 2 * 33 + 7 = 73.
                const auto& t = bank().tables[group * 33 + k];
                const auto D = SaturatorTableBank::levelDrive (k);

                if (group == SaturatorTableBank::fatGroup)
                {
                    // The Fat ends stay below full scale and depend on the level: tanh (0.965),
                    // about 0.747, at drive 1 and about 0.974 at 2.25. The other groups must end
                    // at exactly 1 and -1.
                    EXPECT_NEAR (t.ends.gHigh, std::tanh (0.965 * D), 1e-8) << group << " " << k;
                    EXPECT_NEAR (t.ends.gLow, -std::tanh (0.965 * D), 1e-8) << group << " " << k;
                }
                else
                {
                    EXPECT_EQ (t.ends.gHigh, 1.0) << group << " " << k;
                    EXPECT_EQ (t.ends.gLow, -1.0) << group << " " << k;
                }

                // G1(8) is the integral of g over [0, 8]; the Fat curve is odd, so its ends match.
                double integral = 0.0;
                // Midpoint rule with steps of 8 / 16384 = 1/2048, sixteen to each table cell of
                // width 1/128.
                const int n = 16384;
                // Groups 0, 1 and 2 map to curve types 0, 2 and 3. Groups from 3 on share type 1
                // and differ in v, which rises by 0.25 per group: group 5 gives 0.5.
                const int type = group == 0 ? 0 : group == 1 ? 2 : group == 2 ? 3 : 1;
                const double v = group >= 3 ? 0.25 * (group - 3) : 0.0;
                for (int i = 0; i < n; ++i)
                    integral += saturatorTableCurve (type, D, v, (i + 0.5) * 8.0 / n) * 8.0 / n;
                EXPECT_NEAR (t.ends.G1High, integral, 1e-6) << group << " " << k;
            }
        }
    }

    TEST (SaturatorTableBank, ZeroAtZeroAndSymmetryOfTheOddCurves)
    {
        // A stride of 11 visits levels 0, 11 and 22 of each group.
        for (int index = 0; index < SaturatorTableBank::numTables; index += 11)
        {
            const auto& t = bank().tables[index];
            EXPECT_NEAR (t.value (0.0), 0.0, 1e-12) << index;
            // Both integrals start at zero input, so they must be exactly 0 there, while the curve
            // value may carry rounding.
            EXPECT_EQ (t.firstIntegral (0.0), 0.0) << index;
            EXPECT_EQ (t.secondIntegral (0.0), 0.0) << index;

            const int group = index / 33;
            if (group >= SaturatorTableBank::fatGroup)
            {
                for (const double x : { 0.013, 0.5, 1.77, 6.2, 7.999, 9.0 })
                {
                    // An odd curve has an even first integral and an odd second one, hence the
                    // alternating signs. The inputs include 7.999 in the last cell and 9.0 on the
                    // extension.
                    EXPECT_NEAR (t.value (-x), -t.value (x), 1e-9) << index << " " << x;
                    EXPECT_NEAR (t.firstIntegral (-x), t.firstIntegral (x), 1e-9) << index << " " << x;
                    EXPECT_NEAR (t.secondIntegral (-x), -t.secondIntegral (x), 1e-9) << index << " " << x;
                }
            }
        }

        // Classic and Punch are not symmetric.
        const auto& classic = bank().tables[10];
        EXPECT_GT (std::abs (classic.value (0.5) + classic.value (-0.5)), 0.01);
    }

    TEST (SaturatorTableBank, ValueMatchesTheCurveAndIsContinuous)
    {
        // Covers each curve type, and type 1 at three values of v: table 150 is group 4, level 18,
        // so v = 0.25, and table 263 is the last one, with v = 1.
        for (const int index : { 0, 40, 70, 100, 150, 263 })
        {
            const auto& t = bank().tables[index];
            const int group = index / 33, k = index % 33;
            const int type = group == 0 ? 0 : group == 1 ? 2 : group == 2 ? 3 : 1;
            const double v = group >= 3 ? 0.25 * (group - 3) : 0.0;
            const auto D = SaturatorTableBank::levelDrive (k);

            // The step is not a multiple of the cell width, so the samples land at varying
            // positions within the cells.
            for (double x = -7.99; x < 8.0; x += 0.0371)
                EXPECT_NEAR (t.value (x), saturatorTableCurve (type, D, v, x), 2e-4) << index << " " << x;

            // Continuity of g, G1 and G2 across cell edges.
            for (const int cell : { 1, 700, 1023, 1024, 1025, 1500, 2047 })
            {
                // Cell 1024 starts at 0 and cell 1 at -1023/128 = -7.9921875. Comparing an edge
                // with the nearest double below it exposes a jump between neighbouring cells,
                // since the curve itself barely moves over that distance.
                const double edge = (cell - 1024) / 128.0;
                const double below = std::nextafter (edge, -10.0);
                EXPECT_NEAR (t.value (below), t.value (edge), 1e-9) << index << " cell " << cell;
                EXPECT_NEAR (t.firstIntegral (below), t.firstIntegral (edge), 1e-12) << index << " cell " << cell;
                EXPECT_NEAR (t.secondIntegral (below), t.secondIntegral (edge), 1e-12) << index << " cell " << cell;
            }

            // The grid's upper and lower ends join their extensions.
            EXPECT_NEAR (t.firstIntegral (std::nextafter (8.0, 0.0)), t.ends.G1High, 1e-12);
            EXPECT_NEAR (t.secondIntegral (std::nextafter (8.0, 0.0)), t.ends.G2High, 1e-12);
            EXPECT_NEAR (t.firstIntegral (std::nextafter (-8.0, 0.0)), t.ends.G1Low, 1e-12);
            EXPECT_NEAR (t.secondIntegral (std::nextafter (-8.0, 0.0)), t.ends.G2Low, 1e-12);
        }
    }

    TEST (SaturatorTableBank, ExtensionsAndDifferences)
    {
        const auto& t = bank().tables[5];
        // Exactly 8 and -8 already read the constant ends, and NaN must land on the low end rather
        // than index a cell.
        EXPECT_EQ (t.value (8.0), t.ends.gHigh);
        EXPECT_EQ (t.value (-8.0), t.ends.gLow);
        EXPECT_EQ (t.value (std::nan ("")), t.ends.gLow);
        // Beyond 8 the curve is constant, so G1 grows linearly and G2 quadratically: at 10, two
        // units past the edge, G2 is G2High + 2 * G1High + 2 * gHigh.
        EXPECT_DOUBLE_EQ (t.firstIntegral (10.0), 2.0 * t.ends.gHigh + t.ends.G1High);
        EXPECT_DOUBLE_EQ (t.secondIntegral (10.0), (2.0 * t.ends.gHigh / 2.0 + t.ends.G1High) * 2.0 + t.ends.G2High);

        // With all three inputs past the same end the result is that end's constant. One input
        // inside the grid, as with 7.5 below, takes the three-point mean instead.
        EXPECT_EQ (t.secondDifference (8.0, 9.0, 12.0), t.ends.gHigh);
        EXPECT_EQ (t.secondDifference (-8.0, -9.0, -8.5), t.ends.gLow);
        EXPECT_DOUBLE_EQ (t.secondDifference (7.5, 9.0, 12.0), t.threePointMean (7.5, 9.0, 12.0));

        // Three equal inputs in one cell give the curve value exactly (in-cell formula).
        for (const double x : { 0.3, -1.7, 4.4 })
            EXPECT_NEAR (t.secondDifference (x, x, x), t.value (x), 1e-12) << x;

        // The first difference of G2 is G1's mean: consistent with direct evaluation.
        const double a = 0.731, b = 0.7309999;
        // The inputs are only 1e-7 apart, where dividing the difference of two nearly equal G2
        // values loses digits, so the reference is G1 at the midpoint. Inputs 0.7 apart use the
        // plain quotient.
        EXPECT_NEAR (t.firstDifference (a, b, t.secondIntegral (a), t.secondIntegral (b)), t.firstIntegral (0.5 * (a + b)), 1e-9);
        const double c = 0.2, d = 0.9;
        EXPECT_DOUBLE_EQ (t.firstDifference (c, d, t.secondIntegral (c), t.secondIntegral (d)),
                          (t.secondIntegral (c) - t.secondIntegral (d)) / (c - d));
    }

    TEST (TableMorphView, BlendsTablesAndReadsThemDirectlyAtTheEnds)
    {
        const auto& a = bank().tables[3];
        const auto& b = bank().tables[4];
        TableMorphView view;

        view.setTables (&a, &b, 0.0);
        // Comparing addresses shows that a mix of 0 or 1 hands out the table's own cell, not a
        // blended copy.
        EXPECT_EQ (&view.cell (100), &a.cells[100]);
        view.setTables (&a, &b, 1.0);
        EXPECT_EQ (&view.cell (100), &b.cells[100]);

        view.setTables (&a, &b, 0.25);
        // -9.0 and 8.5 lie off the grid, so the blend must cover the end values as well as the
        // cells.
        for (const double x : { -9.0, -3.3, 0.01, 2.5, 7.9, 8.5 })
        {
            EXPECT_NEAR (view.value (x), a.value (x) + 0.25 * (b.value (x) - a.value (x)), 1e-12) << x;
            EXPECT_NEAR (view.firstIntegral (x), a.firstIntegral (x) + 0.25 * (b.firstIntegral (x) - a.firstIntegral (x)), 1e-12) << x;
            EXPECT_NEAR (view.secondIntegral (x), a.secondIntegral (x) + 0.25 * (b.secondIntegral (x) - a.secondIntegral (x)), 1e-12) << x;
        }

        // A new generation refreshes the cached cells.
        view.setTables (&a, &b, 0.75);
        // 2.5 was read at mix 0.25 just before, so a cell kept from that blend would give the
        // wrong value here.
        EXPECT_NEAR (view.value (2.5), a.value (2.5) + 0.75 * (b.value (2.5) - a.value (2.5)), 1e-12);
    }
}
