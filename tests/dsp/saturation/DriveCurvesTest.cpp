/*
 * Checks the numeric parts behind the saturator: the curves that turn a knob into drive, the level
 * compensation table, and the detector that turns a signal into an amount and a boost. The curves
 * are compared with fixed points, and the table with the direct computation, on its grid, between
 * grid points and outside it. The detector first runs for seconds of signal to reach both ends of
 * its range. Its block form is then held against its per-sample form, state included.
 */
#include "dsp/saturation/DriveCurves.h"
#include "dsp/saturation/LevelCompensationTable.h"
#include "dsp/saturation/SaturatorDetector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace
{
    TEST (DriveCurves, ValuesAtTheListedPoints)
    {
        // The base curve clamps its argument: -1 gives the value at 0, and 2 the value at 1. At 1
        // the drive is 1.2 * 0.72036 = 0.864432. That result is an argument in the last list
        // because the compensation curve takes a drive, not a knob position.
        struct Point { double x, expected; const char* name; };
        const Point base[] = { { 0.0, 0.0, "0" }, { 1.0, 0.72036, "1" }, { 0.92, 0.6093364146187863, "0.92" },
                               { -1.0, 0.0, "-1" }, { 2.0, 0.72036, "2" } };
        const Point drive[] = { { 0.0, 0.0, "0" }, { 0.5, 0.1755, "0.5" }, { 0.75, 0.413859375, "0.75" },
                                { 1.0, 0.864432, "1" }, { 1.5, 0.864432, "1.5" } };
        const Point compensation[] = { { 0.0, 0.0, "0" }, { 0.864432, 0.68712, "full drive" },
                                       { 0.0315, 0.0342726, "constructor drive" } };   // both rounded to 6 places

        for (const auto& p : base)
            EXPECT_NEAR (baseDriveCurve (p.x), p.expected, 1e-12) << p.name;
        for (const auto& p : drive)
            EXPECT_NEAR (driveCurve (p.x), p.expected, 1e-12) << p.name;
        for (const auto& p : compensation)
            EXPECT_NEAR (driveCompensationCurve (p.x), p.expected, 5e-7) << p.name;
    }

    TEST (DriveCurves, DriveRisesMonotonicallyAndNeverExceedsOne)
    {
        // Starting below 0 lets the first comparison pass. Equal neighbours are allowed, so a flat
        // stretch is accepted but a dip is not.
        double previous = -1.0;
        for (int i = 0; i <= 1000; ++i)
        {
            const auto d = driveCurve (i / 1000.0);
            EXPECT_GE (d, previous);
            EXPECT_LE (d, 1.0);
            previous = d;
        }
    }

    //==============================================================================
    TEST (LevelCompensationTable, KnobZeroGivesOneOverTheCompensationScale)
    {
        const auto& table = LevelCompensationTable::get();

        // At knob 0 and 0 dB: S = 2 / (1 + 1.12) and the entry is 1 / S = 1.06 for every style.
        for (int style = 0; style < 5; ++style)
        {
            EXPECT_NEAR (table.entry (0, 0, style), 1.06f, 1e-6f) << style;
            EXPECT_NEAR (table.lookup (0.0f, 0.0f, style), 1.06f, 1e-6f) << style;

            // Every level at knob 0: 1 / S with S = 2 / (1 + L).
            for (const int i : { 20, 77, 120 })
            {
                // Levels are stored in half-dB steps, so index 20 is 10 dB: L = 1.12 * 10^0.075 =
                // 1.3311 and the entry is (1 + 1.3311) / 2 = 1.1656.
                const auto L = (float) (1.12 * std::pow (10.0, 0.0075 * i / 2.0));
                EXPECT_NEAR (table.entry (0, i, style), (1.0f + L) / 2.0f, 1e-5f) << style << " level " << i;
            }
        }
    }

    TEST (LevelCompensationTable, LookupInterpolatesAndFallsBackOutsideTheTable)
    {
        const auto& table = LevelCompensationTable::get();

        // Knob times 256 and level times 2 give the grid position. Knob 0.5 at 10 dB is exactly
        // entry 128, 20, while 0.3 at 7.25 dB lies at 76.8 and 14.5, between entries in both
        // directions, where an error of 1 % is allowed.
        for (int style = 0; style < 5; ++style)
        {
            // On a grid point the lookup is the entry; the last cells take weight 1.
            EXPECT_FLOAT_EQ (table.lookup (128.0f / 256.0f, 10.0f, style), table.entry (128, 20, style));
            EXPECT_FLOAT_EQ (table.lookup (1.0f, 60.0f, style), table.entry (256, 120, style));

            // Between grid points it agrees with the direct computation closely.
            for (const auto& [knob, db] : { std::pair { 0.3f, 7.25f }, { 0.77f, 33.3f }, { 0.95f, 51.0f } })
                EXPECT_NEAR (table.lookup (knob, db, style), LevelCompensationTable::compute (knob, db, style),
                             0.01f * LevelCompensationTable::compute (knob, db, style)) << style;

            // Outside: the direct computation, not a clamp.
            EXPECT_FLOAT_EQ (table.lookup (1.0001f, 10.0f, style), LevelCompensationTable::compute (1.0001f, 10.0f, style));
            EXPECT_FLOAT_EQ (table.lookup (0.5f, -0.5f, style), LevelCompensationTable::compute (0.5f, -0.5f, style));
            EXPECT_FLOAT_EQ (table.lookup (0.5f, 75.0f, style), LevelCompensationTable::compute (0.5f, 75.0f, style));
        }
    }

    TEST (LevelCompensationTable, EstimatesStayInRange)
    {
        const double inf = std::numeric_limits<double>::infinity();
        // Arguments that aren't finite give a neutral gain of 1, so they can't carry NaN or
        // infinity into the output level. In the third call the sixth argument alone sets the
        // result, 1 / 0.5 = 2.
        EXPECT_EQ (estimateLevelCompensation (0.5, inf, 1, 1, 1, 1, false, 0, false, false), 1.0);
        EXPECT_EQ (estimateLevelCompensation (std::nan (""), 0.2, 1, 1, 1, 1, false, 0, false, false), 1.0);
        EXPECT_DOUBLE_EQ (estimateLevelCompensation (0.0, 0.0, 1, 1, 1, 0.5, false, 0, false, false), 2.0);

        for (int style = 0; style < 5; ++style)
            for (const float knob : { 0.01f, 0.5f, 1.0f })
                for (const float db : { 0.0f, 30.0f, 60.0f, 200.0f, 1000.0f })
                {
                    // By the level formula above, 1000 dB is a gain of 1.12 * 10^7.5, about 3.5e7.
                    // The compensation must stay between 0.12 and 4 even there, far beyond the
                    // table's 60 dB.
                    const auto g = LevelCompensationTable::compute (knob, db, style);
                    EXPECT_TRUE (std::isfinite (g));
                    EXPECT_GE (g, 0.12f) << style << " " << knob << " " << db;
                    EXPECT_LE (g, 4.0f);
                }
    }

    //==============================================================================
    TEST (SaturatorDetector, DecimationPerRate)
    {
        // The divisors fit rate / 48000 rounded to nearest but at least 1: 88200 gives 1.84 and so
        // 2, 352800 gives 7.35 and so 7, and 8000 gives 0.17 and is lifted to 1.
        const std::pair<float, int> cases[] = { { 44100.0f, 1 }, { 48000.0f, 1 }, { 88200.0f, 2 }, { 96000.0f, 2 },
                                                { 192000.0f, 4 }, { 384000.0f, 8 }, { 352800.0f, 7 }, { 8000.0f, 1 } };

        for (const auto& [rate, decimation] : cases)
        {
            SaturatorDetector d;
            d.configure (rate);
            EXPECT_EQ (d.decimation, decimation) << rate;
            EXPECT_GE (d.controlRate, 8000.0);
        }
    }

    TEST (SaturatorDetector, SilenceAndSustainedSignal)
    {
        for (const float rate : { 48000.0f, 192000.0f })
        {
            SaturatorDetector d;
            d.configure (rate);
            SaturatorDetector::Output out {};

            for (int i = 0; i < (int) rate; ++i)
                out = d.process (0.8 * std::sin (2.0 * 3.141592653589793 * 60.0 * i / rate) + 0.3);

            EXPECT_GT (out.amount, 0.05) << rate;
            EXPECT_LE (out.amount, 1.0);
            EXPECT_GT (out.boost, 1.02) << rate;
            EXPECT_LE (out.boost, 1.07);

            // One sample in a hundred is NaN and the rest are 0, so NaN must neither stick in the
            // state nor count as signal. Four seconds let the amount fall close to 0 and the boost
            // close to 1, its lower limit.
            for (int i = 0; i < 4 * (int) rate; ++i)
                out = d.process (i % 100 == 0 ? std::nan ("") : 0.0);

            EXPECT_LT (out.amount, 1e-3) << rate;
            EXPECT_LT (out.boost, 1.0 + 1e-3) << rate;
            EXPECT_GE (out.boost, 1.0);
        }
    }

    uint64_t bitsOf (double x)
    {
        // memcpy reads the bits without breaking the aliasing rules. Comparing bits tells -0.0
        // from 0.0, which == treats as equal.
        uint64_t b;
        std::memcpy (&b, &x, sizeof (b));
        return b;
    }

    uint32_t bitsOf (float x)
    {
        // A separate float form keeps the argument from being widened to double before its bits
        // are taken.
        uint32_t b;
        std::memcpy (&b, &x, sizeof (b));
        return b;
    }

    // The block form must give the per-sample step's outputs (as the Vintage kernels convert
    // them) and state exactly, signed zeros included, whatever the call lengths and wherever
    // the control periods fall: the kernels' state is compared with the scalar samples' bit
    // for bit.
    TEST (SaturatorDetector, BlockFormEqualsThePerSampleStepsBitForBit)
    {
        // The uneven lengths, 242 samples a round, let calls end in the middle of control periods
        // and fall on both sides of 32.
        const int callLengths[] = { 1, 3, 32, 33, 7, 100, 2, 64 };
        std::vector<float> x (4000);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = (float) (1.5 * std::sin (0.013 * (double) i) * std::sin (0.0007 * (double) i) + 0.2);
        for (size_t i = 1500; i < 1700; ++i)
            x[i] = 0.0f;                                     // silence: amount and boost fall to their limits
        // NaN and infinity sit side by side inside the third call, which covers samples 4 to 35,
        // so the block form has to handle them in the middle of a run.
        x[11] = std::numeric_limits<float>::quiet_NaN();
        x[12] = std::numeric_limits<float>::infinity();
        x[900] = -std::numeric_limits<float>::infinity();
        x[901] = -0.0f;
        x[2500] = 30.0f;                                      // clamped to 8
        x[2501] = -1e30f;

        for (const float rate : { 44100.0f, 88200.0f, 176400.0f, 352800.0f })
        {
            SaturatorDetector block, reference;
            block.configure (rate);
            reference.configure (rate);
            std::vector<float> amounts (x.size()), drives (x.size());
            // Runs from 1.0875 at 44100 Hz to 1.7 at 352800 Hz. A scale other than 1 makes the
            // order of multiplying and rounding matter.
            const double boostScale = 1.0 + 0.7 * (double) rate / 352800.0;

            for (size_t start = 0, call = 0; start < x.size(); ++call)
            {
                const auto n = std::min ((size_t) callLengths[call % 8], x.size() - start);
                block.process (x.data() + start, (int) n, boostScale, amounts.data() + start, drives.data() + start);

                for (size_t i = start; i < start + n; ++i)
                {
                    const auto out = reference.process ((double) x[i]);
                    ASSERT_EQ (bitsOf (amounts[i]), bitsOf ((float) out.amount)) << rate << " Hz, sample " << i;
                    // The product is formed in double and rounded to float once; rounding the
                    // boost first could change the last bit.
                    ASSERT_EQ (bitsOf (drives[i]), bitsOf ((float) (out.boost * boostScale))) << rate << " Hz, sample " << i;
                }

                const auto where = std::to_string (rate) + " Hz, after sample " + std::to_string (start + n);
                // Comparing the state after each call catches a difference in the call where it
                // begins, even if it would reach the output much later.
                const double fieldsA[] = { block.lowpass, block.soft, block.energy, block.deviation, block.level, block.sumInput,
                                           block.sumSquare, block.amount, block.amountStep, block.boost, block.boostStep };
                const double fieldsB[] = { reference.lowpass, reference.soft, reference.energy, reference.deviation, reference.level,
                                           reference.sumInput, reference.sumSquare, reference.amount, reference.amountStep,
                                           reference.boost, reference.boostStep };
                for (size_t k = 0; k < std::size (fieldsA); ++k)
                    ASSERT_EQ (bitsOf (fieldsA[k]), bitsOf (fieldsB[k])) << where << ", field " << k;
                ASSERT_EQ (block.count, reference.count) << where;

                start += n;
            }
        }
    }
}
