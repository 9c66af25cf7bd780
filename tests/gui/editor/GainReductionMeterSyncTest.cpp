/*
 * Checks the step that turns each frame's gain reduction read-outs into what the meter shows: two
 * bar values, the mid/side mode, the limit light and whether a repaint is due. The object carries
 * its ramp, the last shown values and the light's remaining hold time from step to step, so the
 * order of calls within a test matters. Elapsed time comes in with the frame, which makes the
 * results exact without waiting.
 */
#include "gui/editor/GainReductionMeterSync.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
    using Frame = GainReductionMeterSync::Frame;

    // Leaves the other fields at Frame's defaults; the ramp tests rely on power being on there.
    Frame frame (float left, float right, int ms = 16)
    {
        Frame f;
        f.reductionDb = { left, right };
        f.elapsedMs = ms;
        return f;
    }

    // The bars follow the read-outs along a 60 ms linear ramp, whatever their sign.
    TEST (GainReductionMeterSync, BarsRampToTheReadOutsIn60Milliseconds)
    {
        GainReductionMeterSync sync;
        // 30 of 60 ms is half the way from 0, and the sign is dropped: -6 gives 3 and 3 gives 1.5.
        auto r = sync.step (frame (-6.0f, 3.0f, 30));
        EXPECT_TRUE (r.meterChanged);
        EXPECT_NEAR (r.leftDb, 3.0f, 1e-4f);
        EXPECT_NEAR (r.rightDb, 1.5f, 1e-4f);

        r = sync.step (frame (-6.0f, 3.0f, 30));
        EXPECT_NEAR (r.leftDb, 6.0f, 1e-4f);
        EXPECT_NEAR (r.rightDb, 3.0f, 1e-4f);

        r = sync.step (frame (-6.0f, 3.0f, 100));
        EXPECT_FALSE (r.meterChanged) << "a steady meter is not repainted";
    }

    TEST (GainReductionMeterSync, RepaintsOnlyForMovesAboveThreeHundredthsOfADecibel)
    {
        GainReductionMeterSync sync;
        sync.step (frame (4.0f, 4.0f, 100));

        struct Step { float left, right; bool midSide, changed; };
        // The comparison is with the value last painted, not with the previous step. 4.02 is 0.02
        // away from 4.0 and is skipped; 4.04 is just 0.02 from that step but 0.04 from the painted
        // 4.0, so it repaints. Slow drifts therefore cannot go unseen.
        const Step steps[] = { { 4.02f, 4.0f, false, false },
                               { 4.04f, 4.0f, false, true },
                               { 4.04f, 4.01f, false, false },
                               { 4.04f, 4.01f, true, true },     // the mode alone
                               { 4.04f, 4.05f, true, true } };

        for (const auto& s : steps)
        {
            // 100 ms is longer than the ramp, so the bars reach the read-outs in every step and
            // the differences are exactly those in the table.
            auto f = frame (s.left, s.right, 100);
            f.midSide = s.midSide;
            const auto r = sync.step (f);
            EXPECT_EQ (r.meterChanged, s.changed) << s.left << " " << s.right << " " << s.midSide;
            EXPECT_EQ (r.midSide, s.midSide);
        }
    }

    // Power off: both bars at 0 at once and one repaint, then none; power on ramps from 0.
    TEST (GainReductionMeterSync, PowerOffZeroesTheBarsAtOnce)
    {
        GainReductionMeterSync sync;
        sync.step (frame (10.0f, 8.0f, 100));

        auto off = frame (10.0f, 8.0f);
        off.powerOn = false;
        auto r = sync.step (off);
        EXPECT_TRUE (r.meterChanged);
        EXPECT_EQ (r.leftDb, 0.0f);
        EXPECT_EQ (r.rightDb, 0.0f);

        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE (sync.step (off).meterChanged);

        // 6 ms is a tenth of the ramp: 10 dB shows as 1. Had the ramp kept its old value while the
        // power was off, the bar would jump straight to 10.
        r = sync.step (frame (10.0f, 8.0f, 6));
        EXPECT_NEAR (r.leftDb, 1.0f, 1e-4f) << "ramps from 0 again";
    }

    TEST (GainReductionMeterSync, NonFiniteReadOutsCountAsNoReduction)
    {
        GainReductionMeterSync sync;
        const auto nan = std::numeric_limits<float>::quiet_NaN();
        const auto inf = std::numeric_limits<float>::infinity();
        auto r = sync.step (frame (nan, inf, 100));
        EXPECT_EQ (r.leftDb, 0.0f);
        EXPECT_EQ (r.rightDb, 0.0f);

        // A NaN that got into the ramp would spread to every later value, so finite input has to
        // bring the bars back to 5.
        r = sync.step (frame (5.0f, 5.0f, 100));
        EXPECT_NEAR (r.leftDb, 5.0f, 1e-4f) << "the smoother recovered";
        EXPECT_NEAR (r.rightDb, 5.0f, 1e-4f);
    }

    // The light stays on 120 ms after the last limit report, and never shows while the
    // slider is at "unlimited" or the power is off.
    TEST (GainReductionMeterSync, LimitLightHoldsFor120Milliseconds)
    {
        GainReductionMeterSync sync;
        auto f = frame (3.0f, 3.0f, 50);
        f.limitSet = true;
        f.limitActive = true;
        EXPECT_TRUE (sync.step (f).limitEngaged);

        f.limitActive = false;
        EXPECT_TRUE (sync.step (f).limitEngaged);     // 70 left
        EXPECT_TRUE (sync.step (f).limitEngaged);     // 20 left
        // 20 - 50 would be negative; the hold time stops at 0, as the next check shows.
        EXPECT_FALSE (sync.step (f).limitEngaged);
        EXPECT_EQ (sync.getLimitHoldMs(), 0);

        struct Case { bool powerOn, limitSet; };
        // The two cases block the light separately: power on with the slider at "unlimited", then
        // a limit set with the power off. The limit is reported in both, so a fresh hold alone
        // must not light it.
        for (const auto c : { Case { true, false }, Case { false, true } })
        {
            f.limitActive = true;
            f.powerOn = c.powerOn;
            f.limitSet = c.limitSet;
            EXPECT_FALSE (sync.step (f).limitEngaged) << c.powerOn << c.limitSet;
        }
    }
}
