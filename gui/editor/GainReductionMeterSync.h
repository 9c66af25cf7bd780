#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

/** What the editor's frame loop shows of the processor's gain-reduction read-outs: two
    60 ms linear smoothers for the meter bars and the 120 ms hold of the limit light.

    Each frame hands in the read-outs and the milliseconds since the last frame; the
    result says whether the limit light is on and whether the meter needs new values (a
    bar moved by more than 0.03 dB or the channel mode changed), so a steady meter costs
    no painting. With the power off both bars drop to 0 at once. Message thread.
*/
class GainReductionMeterSync
{
public:
    GainReductionMeterSync();

    struct Frame
    {
        bool powerOn = true;
        std::array<float, 2> reductionDb {};   ///< the processor's read-outs (any sign)
        bool limitActive = false;              ///< the processor's limit read-out
        bool limitSet = false;                 ///< the limit slider is above "unlimited"
        bool midSide = false;
        int elapsedMs = 16;                    ///< 1..100
    };

    struct Result
    {
        bool limitEngaged = false;
        bool meterChanged = false;             ///< write the values below and repaint
        float leftDb = 0.0f, rightDb = 0.0f;   ///< finite, at least 0
        bool midSide = false;
    };

    Result step (const Frame& frame);

    /** Remaining milliseconds of the limit light. */
    int getLimitHoldMs() const noexcept { return limitHoldMs; }

    static constexpr int limitHoldTimeMs = 120;

private:
    std::array<juce::SmoothedValue<float>, 2> smoothers;
    int limitHoldMs = 0;
    float lastLeft = -1.0f, lastRight = -1.0f;
    bool lastMidSide = false;
};
