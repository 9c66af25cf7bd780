/*
 * Gathers the largest magnitude and the sum of squares of all samples in one pass, then turns both
 * into decibels; a second function makes the text form.
 */
#include "SignalLevels.h"

#include <cmath>

SignalLevels SignalLevels::measure (const juce::AudioBuffer<float>& buffer)
{
    double peak = 0.0, sumOfSquares = 0.0;
    // Multiplied as double, so a long buffer cannot overflow int.
    const auto count = (double) buffer.getNumChannels() * (double) buffer.getNumSamples();

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        const auto* samples = buffer.getReadPointer (channel);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto x = (double) samples[i];
            peak = juce::jmax (peak, std::abs (x));
            sumOfSquares += x * x;
        }
    }

    SignalLevels levels;

    if (peak > 0.0)
        levels.peakDb = 20.0 * std::log10 (peak);

    // The mean square is a power, hence the factor 10: 0.25 gives -6.0 dB, as an RMS of 0.5 does
    // with 20.
    if (count > 0.0 && sumOfSquares > 0.0)
        levels.rmsDb = 10.0 * std::log10 (sumOfSquares / count);

    return levels;
}

juce::String SignalLevels::format (double db)
{
    if (std::isnan (db))
        return "nan";

    return std::isinf (db) ? juce::String (db < 0.0 ? "-inf" : "+inf") : juce::String (db, 1);
}
