#pragma once

#include "dsp/saturation/ChannelSaturator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace saturatortest
{
    /** Expects two saturators to share the state that every path of ChannelSaturator
        carries from one block to the next: exactly the same input history, curve history,
        drive envelope and ramps, Punch drive, detector, pending-reset flags and Fat
        pre-filter; and, within rounding, the waveshapers' input histories (their inputs
        carry the curve stage's single-precision rounding) and the host-rate output delay
        (an output sample, within the kernels' tolerance of 3e-5). Non-fatal: the caller
        checks HasFailure() to stop. */
    inline void expectSameState (const ChannelSaturator& k, const ChannelSaturator& r, const std::string& where)
    {
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (k.inputHistory[i], r.inputHistory[i]) << where << ", inputHistory " << i;

        EXPECT_EQ (k.curveHistory.u1, r.curveHistory.u1) << where;
        EXPECT_EQ (k.curveHistory.u2, r.curveHistory.u2) << where;

        EXPECT_EQ (k.pdCount, r.pdCount) << where;
        EXPECT_EQ (k.pdSum, r.pdSum) << where;
        EXPECT_EQ (k.pdFast, r.pdFast) << where;
        EXPECT_EQ (k.pdFast2, r.pdFast2) << where;
        EXPECT_EQ (k.pdSlow, r.pdSlow) << where;
        EXPECT_EQ (k.pdCrest, r.pdCrest) << where;
        EXPECT_EQ (k.dynamicDrive, r.dynamicDrive) << where;
        EXPECT_EQ (k.dynamicDriveStep, r.dynamicDriveStep) << where;
        EXPECT_EQ (k.dynamicAmountRamp.getCurrentValue(), r.dynamicAmountRamp.getCurrentValue()) << where;
        EXPECT_EQ (k.dynamicAmountRamp.getCountdown(), r.dynamicAmountRamp.getCountdown()) << where;
        EXPECT_EQ (k.punchDrive, r.punchDrive) << where;
        EXPECT_EQ (k.punchDriveStep, r.punchDriveStep) << where;

        const auto& a = k.detector;
        const auto& b = r.detector;
        EXPECT_EQ (a.lowpass, b.lowpass) << where;
        EXPECT_EQ (a.soft, b.soft) << where;
        EXPECT_EQ (a.energy, b.energy) << where;
        EXPECT_EQ (a.deviation, b.deviation) << where;
        EXPECT_EQ (a.level, b.level) << where;
        EXPECT_EQ (a.count, b.count) << where;
        EXPECT_EQ (a.sumInput, b.sumInput) << where;
        EXPECT_EQ (a.sumSquare, b.sumSquare) << where;
        EXPECT_EQ (a.amount, b.amount) << where;
        EXPECT_EQ (a.amountStep, b.amountStep) << where;
        EXPECT_EQ (a.boost, b.boost) << where;
        EXPECT_EQ (a.boostStep, b.boostStep) << where;
        EXPECT_EQ (k.detectorDirty, r.detectorDirty) << where;
        EXPECT_EQ (k.blendShapersDirty, r.blendShapersDirty) << where;

        EXPECT_EQ (k.fatState0, r.fatState0) << where;
        EXPECT_EQ (k.fatState1, r.fatState1) << where;
        EXPECT_EQ (k.fatHistoryValid, r.fatHistoryValid) << where;

        const auto near = [&] (double x, double y, double scale, const char* what)
        {
            EXPECT_NEAR (x, y, scale) << where << ", " << what;
        };

        near (k.outputDelay[0], r.outputDelay[0], 3e-5 * std::max (1.0, std::abs ((double) r.outputDelay[0])), "outputDelay");
        near (k.mainQuintic.x0, r.mainQuintic.x0, 1e-5 * (1.0 + std::abs (r.mainQuintic.x0)), "quintic x0");
        near (k.mainQuintic.x1, r.mainQuintic.x1, 1e-5 * (1.0 + std::abs (r.mainQuintic.x1)), "quintic x1");
        near (k.mainCubic.x1, r.mainCubic.x1, 1e-5 * (1.0 + std::abs (r.mainCubic.x1)), "cubic x1");
    }
}
