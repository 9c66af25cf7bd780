/*
 * Turns the read-outs of one frame into smoothed, non-negative meter values and the state of the
 * limit light. step() first moves the smoothers and the hold on by the elapsed time. It then
 * compares the bars with the values last reported, not with those of the previous frame, so a slow
 * drift still adds up to a change.
 */
#include "GainReductionMeterSync.h"

#include <cmath>

namespace
{
    float finiteOrZero (float v) noexcept { return std::isfinite (v) ? v : 0.0f; }
}

GainReductionMeterSync::GainReductionMeterSync()
{
    for (auto& s : smoothers)
    {
        // At a rate of 1000 per second one smoother step is one millisecond, so skip() can take
        // elapsed as it is.
        s.reset (1000.0, 0.06);
        s.setCurrentAndTargetValue (0.0f);
    }
}

GainReductionMeterSync::Result GainReductionMeterSync::step (const Frame& frame)
{
    const auto elapsed = juce::jlimit (1, 100, frame.elapsedMs);
    float values[2] = { 0.0f, 0.0f };

    for (size_t i = 0; i < smoothers.size(); ++i)
    {
        if (frame.powerOn)
        {
            // A non-finite read-out would stay in the smoother for good.
            smoothers[i].setTargetValue (std::abs (finiteOrZero (frame.reductionDb[i])));
            values[i] = smoothers[i].skip (elapsed);
        }
        else
        {
            smoothers[i].setCurrentAndTargetValue (0.0f);
        }
    }

    if (frame.powerOn && frame.limitSet)
        limitHoldMs = frame.limitActive ? limitHoldTimeMs : juce::jmax (limitHoldMs - elapsed, 0);
    else
        limitHoldMs = 0;

    Result result;
    result.limitEngaged = limitHoldMs > 0;
    result.leftDb = juce::jmax (finiteOrZero (values[0]), 0.0f);
    result.rightDb = juce::jmax (finiteOrZero (values[1]), 0.0f);
    result.midSide = frame.midSide;

    // With the power off, a last value of 0.02 dB would pass the 0.03 test below; this makes sure
    // that exactly 0 is reported.
    const auto settled = frame.powerOn || (lastLeft == 0.0f && lastRight == 0.0f);
    result.meterChanged = ! (settled && std::abs (result.leftDb - lastLeft) <= 0.03f
                             && std::abs (result.rightDb - lastRight) <= 0.03f && frame.midSide == lastMidSide);

    if (result.meterChanged)
    {
        lastLeft = result.leftDb;
        lastRight = result.rightDb;
        lastMidSide = frame.midSide;
    }

    return result;
}
