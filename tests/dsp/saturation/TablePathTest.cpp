/*
 * Compares the table-driven saturator path with the scalar path and then checks the table lookup
 * state on its own. Twins builds two channels that differ in one switch, and the tests feed both
 * the same signal in place, so differences in the output come from the path taken. The
 * parameterized suite repeats this for each style that uses tables at several rates, and further
 * tests cover style changes and the fallback to the scalar path. The last tests call
 * TableShaperState directly and rebuild its expected results from the bank or from the curve
 * formula.
 */
#include "SaturatorTestSignals.h"

#include "dsp/saturation/TableShaperState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace saturatortest;

namespace
{
    /** A reference saturator (tanh shaper, scalar paths) and a table-path twin, identical
        apart from tablePath. */
    struct Twins
    {
        ChannelSaturator reference, table;

        Twins (int style, int factor, float knob, float levelDb)
        {
            // Both channels go through the same calls in the same order. Only the second has
            // tablePath set, and factor 1 selects the host-rate variants in place of the
            // oversampled ones.
            for (auto* s : { &reference, &table })
            {
                s->oneXPath = factor == 1;
                s->tablePath = s == &table;
                s->tablePathOneX = factor == 1;
                s->setStyle (style);
                s->setSaturationDynamic (0, 50.0f);
                s->prepare ((float) (hostRate * factor));
                s->setParameters (knob, levelDb, -1.0f, -1.0f);
            }
        }
    };

    struct TableCase
    {
        StyleInfo style;
        int factor;
    };

    // GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
    // TableCase; it makes failures show style and rate in place of raw bytes.
    void PrintTo (const TableCase& c, std::ostream* os)
    {
        *os << c.style.name << " {" << c.factor << "x, " << hostRate * c.factor << " Hz}";
    }

    class TablePathEveryStyle : public ::testing::TestWithParam<TableCase> {};

    TEST_P (TablePathEveryStyle, FollowsTheScalarReference)
    {
        const auto& p = GetParam();

        // Gentle drive: the composed table curve and the scalar chain of two ADAA stages agree
        // closely, with the same two-sample latency.
        {
            Twins t (p.style.style, p.factor, 0.35f, 18.0f);
            // Without this check a table twin that fell back to the scalar path would pass the
            // comparison below trivially.
            ASSERT_EQ (t.table.getPathId (1024), p.factor == 1 ? SaturatorPath::tableHostRate : SaturatorPath::tableOversampled);
            auto x = programSignal (6000, t.reference.sampleRate, 0.16);
            auto y = x;
            processInBlocks (t.reference, x, 512);
            processInBlocks (t.table, y, 512);

            for (size_t i = 0; i < x.size(); ++i)
                ASSERT_NEAR (y[i], x[i], 3e-4f) << i;
        }

        // Hard drive: the level agrees within a few percent of energy.
        {
            Twins t (p.style.style, p.factor, 0.92f, 18.0f);
            auto x = programSignal (8192, t.reference.sampleRate);
            auto y = x;
            processInBlocks (t.reference, x, 1024);
            processInBlocks (t.table, y, 1024);
            // Squared to compare energy. The bounds of 0.9 and 1.1 allow about 5 percent in level;
            // at this drive the two paths are not expected to match sample by sample.
            const auto ratio = std::pow (rms (y, 1000) / rms (x, 1000), 2.0);
            EXPECT_GT (ratio, 0.9);
            EXPECT_LT (ratio, 1.1);
        }
    }

    TEST_P (TablePathEveryStyle, DelayDriveZeroAndBadInput)
    {
        const auto& p = GetParam();
        Twins t (p.style.style, p.factor, 0.6f, 6.0f);

        // The first emitted sample after prepare is the cleared delay.
        float first = 0.4f;
        t.table.process (&first, 1);
        EXPECT_EQ (first, 0.0f);

        auto x = programSignal (400, t.table.sampleRate);
        // NaN and infinity come back to back and the huge finite value follows on its own, so
        // recovery is tested for both kinds of bad input.
        x[150] = std::numeric_limits<float>::quiet_NaN();
        x[151] = std::numeric_limits<float>::infinity();
        x[260] = 1.0e30f;
        t.table.process (x.data(), (int) x.size());
        for (const auto y : x)
            ASSERT_TRUE (std::isfinite (y));
        EXPECT_TRUE (std::isfinite (t.table.tableState.x1));

        // Drive 0: unchanged input, no delay, histories still advance.
        t.table.setParameters (0.0f, 6.0f, -1.0f, -1.0f);
        auto z = programSignal (300, t.table.sampleRate);
        auto copy = z;
        t.table.process (z.data(), (int) z.size());
        for (size_t i = 0; i < z.size(); ++i)
            ASSERT_EQ (z[i], copy[i]);
        // The newest input is recorded even while the signal passes unchanged, so a later return
        // to a non-zero drive does not continue from stale samples.
        EXPECT_EQ (t.table.inputHistory[0], copy.back());
    }

    std::vector<TableCase> tableCases()
    {
        std::vector<TableCase> v;
        for (const auto& s : styles())
            if (s.style != 1)   // Warm never takes the table path
                for (const int f : { 1, 2, 8 })
                    v.push_back ({ s, f });
        return v;
    }

    // The factor has to be part of the name, since GoogleTest requires unique names and each style
    // appears three times.
    INSTANTIATE_TEST_SUITE_P (Styles, TablePathEveryStyle, ::testing::ValuesIn (tableCases()),
                              [] (const ::testing::TestParamInfo<TableCase>& p)
                              { return std::string (p.param.style.name) + "_" + std::to_string (p.param.factor) + "x"; });

    //==============================================================================
    TEST (TablePath, CrossfadeBlendsTheStylesTables)
    {
        for (const int factor : { 1, 4 })
        {
            Twins t (0, factor, 0.5f, 12.0f);
            auto x = programSignal (6000, t.reference.sampleRate, 0.3);
            auto y = x;
            t.reference.process (x.data(), 1000);
            t.table.process (y.data(), 1000);

            t.reference.setStyle (3);
            t.table.setStyle (3);
            // Checked right after the style change, before more samples are processed: no single
            // kernel style applies during the blend, yet the channel must stay on a table path.
            ASSERT_EQ (t.table.getKernelStyle(), SaturatorKernelStyle::none);
            ASSERT_EQ (t.table.getPathId (64), factor == 1 ? SaturatorPath::tableHostRate : SaturatorPath::tableOversampled);
            t.reference.process (x.data() + 1000, 5000);
            t.table.process (y.data() + 1000, 5000);

            // Covers the stretch before the change, the blend and the new style. The bound is
            // wider than the 3e-4 used for a single style at gentle drive.
            for (size_t i = 0; i < x.size(); ++i)
                ASSERT_NEAR (y[i], x[i], 2e-3f) << factor << " " << i;
        }
    }

    TEST (TablePath, WarmLeavesTheTableRoute)
    {
        Twins t (1, 2, 0.7f, 6.0f);
        // The table switch is set on this twin, but Warm still selects the scalar path. Both
        // channels then run the same code, which is why the outputs must be equal bit for bit.
        EXPECT_EQ (t.table.getPathId (1024), SaturatorPath::scalarOversampled);
        auto x = programSignal (2000, t.reference.sampleRate);
        auto y = x;
        t.reference.process (x.data(), 2000);
        t.table.process (y.data(), 2000);
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_EQ (y[i], x[i]);
    }

    TEST (TableShaperState, ClosedFormSteps)
    {
        TableShaperState state;
        state.bind (&SaturatorTableBank::instance());
        state.reset();
        const auto& bank = SaturatorTableBank::instance();

        // Three equal inputs inside one cell give the exact curve value.
        double y = 0.0;
        for (int i = 0; i < 3; ++i)
            y = state.shapeOversampled (SaturatorKernelStyle::classic, 0.37, 1.3, 1.3, 0.0);
        // Drive 1.3 gives c = 7.68, so the result blends tables 7 and 8 with weight 0.68 on the
        // second. The grid has 33 drive levels from 1 to 2.25.
        const auto c = std::clamp ((1.3 - 1.0) * 25.6, 0.0, 32.0);
        const int j = (int) c;
        const auto& a = bank.tables[j];
        const auto& b = bank.tables[j + 1];
        EXPECT_NEAR (y, a.value (0.37) + (c - j) * (b.value (0.37) - a.value (0.37)), 1e-9);

        // Three inputs above 8 give exactly g(8).
        for (int i = 0; i < 3; ++i)
            y = state.shapeOversampled (SaturatorKernelStyle::fat, 9.0 + i, 1.0, 1.0, 0.0);
        // Drive 1 gives c = 0, so the first of the 33 tables in the group is the only one that
        // counts.
        EXPECT_EQ (y, bank.tables[SaturatorTableBank::fatGroup * 33].ends.gHigh);

        // A non-finite input resets the histories.
        EXPECT_EQ (state.shapeOversampled (SaturatorKernelStyle::vintage, std::nan (""), 1.0, 1.0, 0.5), 0.0);
        EXPECT_EQ (state.x1, 0.0);
        EXPECT_EQ (state.x2, 0.0);
        EXPECT_EQ (state.sampleCount, 0u);

        // Switching between first and second order starts over.
        state.shapeOversampled (SaturatorKernelStyle::punch, 0.5, 1.2, 1.2, 0.0);
        state.shapeHostRate (SaturatorKernelStyle::punch, 0.6, 1.2, 1.2, 0.0);
        EXPECT_TRUE (state.firstOrderHistory);
        // The count is 1 and not 2, because the second-order sample before it must not serve as
        // history for the first-order step.
        EXPECT_EQ (state.sampleCount, 1u);
    }

    TEST (TableShaperState, VintageShapesAndDrivesInterpolate)
    {
        // A slow ramp through the Vintage tables: the lookup of a shape between two groups and
        // a drive between two levels lies between the four single-table outputs' curve values.
        TableShaperState state;
        state.bind (&SaturatorTableBank::instance());
        state.reset();

        for (int i = 0; i < 200; ++i)
        {
            const double x = -2.0 + 0.02 * i;
            // Drive 1.5 gives c = 12.8, between two levels, so this call interpolates over drive
            // as well as over shape.
            const auto y = state.shapeOversampled (SaturatorKernelStyle::vintage, x, 1.5, 1.5, 0.6);
            ASSERT_TRUE (std::isfinite (y));
            ASSERT_LE (std::abs (y), 1.0);

            if (i > 2)
            {
                // A second-order output is centred on the previous input, one ramp step of 0.02
                // back.
                const double middle = x - 0.02;
                // The shape 0.6 raises the cubic weight to 0.684 * 1.108 = 0.757872 and the
                // fifth-order one to 0.114 * 1.21 = 0.13794. The limited polynomial is then scaled
                // by 0.965 * 1.5 and passed through tanh, the two stages that the table combines.
                const double u = std::tanh (0.965 * 1.5 * std::clamp (0.2 * 0.965 * middle + 0.684 * (1 + 0.18 * 0.6) * std::pow (0.965 * middle, 3)
                                                                        + 0.114 * (1 + 0.35 * 0.6) * std::pow (0.965 * middle, 5), -32.0, 32.0));
                ASSERT_NEAR (y, u, 2e-3) << i;
            }
        }
    }
}
