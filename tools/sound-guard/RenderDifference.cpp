/*
 * Reduces two buffers to two decibel figures in a single pass, summing squared differences and
 * squared reference samples over all channels while tracking the largest deviation, and takes the
 * logarithms once at the end.
 */
#include "RenderDifference.h"

#include <cmath>
#include <limits>

RenderDifference RenderDifference::between (const juce::AudioBuffer<float>& render,
                                            const juce::AudioBuffer<float>& reference) noexcept
{
    constexpr auto infinity = std::numeric_limits<double>::infinity();

    if (render.getNumChannels() != reference.getNumChannels() || render.getNumSamples() != reference.getNumSamples())
        return { infinity, infinity };

    double differenceEnergy = 0.0, referenceEnergy = 0.0, peak = 0.0;

    for (int channel = 0; channel < reference.getNumChannels(); ++channel)
    {
        for (int i = 0; i < reference.getNumSamples(); ++i)
        {
            const auto y = (double) render.getSample (channel, i);
            const auto r = (double) reference.getSample (channel, i);

            // Leaves at once, because std::max would drop a NaN difference and the peak would look
            // normal.
            if (! std::isfinite (y))
                return { infinity, infinity };

            differenceEnergy += (y - r) * (y - r);
            referenceEnergy += r * r;
            peak = std::max (peak, std::abs (y - r));
        }
    }

    RenderDifference result;
    result.peakDbfs = peak > 0.0 ? 20.0 * std::log10 (peak) : -infinity;
    // The zero difference is tested first, so two silent buffers give -infinity and agree instead
    // of dividing 0 by 0.
    result.energyRatioDb = differenceEnergy == 0.0 ? -infinity
                         : referenceEnergy == 0.0  ? infinity
                                                   : 10.0 * std::log10 (differenceEnergy / referenceEnergy);
    return result;
}
