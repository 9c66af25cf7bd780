#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** How far a render lies from its reference, over all channels and samples together:

        energy ratio  = 10 log10 (sum (y - r)^2 / sum r^2)   dB   (the guard's measure)
        peak          = 20 log10 (max |y - r|)               dBFS (reported beside it)

    Renders agree when the energy ratio is at most -110 dB: the difference is 110 dB below
    the reference in level. Identical renders give -infinity; a non-finite output sample,
    a silent reference with a non-zero difference, or different shapes give +infinity. */
struct RenderDifference
{
    static constexpr double toleranceDb = -110.0;

    double energyRatioDb = 0.0;
    double peakDbfs = 0.0;

    bool agrees() const noexcept { return energyRatioDb <= toleranceDb; }

    static RenderDifference between (const juce::AudioBuffer<float>& render, const juce::AudioBuffer<float>& reference) noexcept;
};
