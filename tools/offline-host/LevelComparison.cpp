/*
 * Cuts input and output into consecutive windows of equal length, takes each window's mean power
 * over all channels together and compares the pair in dB. The output is read latency samples
 * later, so both windows hold the same sound. Every whole window enters the two envelopes, but
 * only active windows with some output feed the sums and peaks behind the summary.
 */
#include "LevelComparison.h"

#include <cmath>
#include <limits>

namespace
{
    double toDb (double power)
    {
        return power > 0.0 ? 10.0 * std::log10 (power) : -std::numeric_limits<double>::infinity();
    }

    /** Mean power of all channels over [start, start + length), and the largest magnitude. */
    double meanPower (const juce::AudioBuffer<float>& buffer, int start, int length, double& peak)
    {
        // peak is only ever raised here, so the caller has to start it at 0.
        auto sum = 0.0;

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            const auto* samples = buffer.getReadPointer (channel, start);

            for (int i = 0; i < length; ++i)
            {
                const auto x = (double) samples[i];
                sum += x * x;
                peak = std::max (peak, std::abs (x));
            }
        }

        return sum / (double) std::max (1, length * buffer.getNumChannels());
    }
}

LevelComparison LevelComparison::measure (const AudioClip& input, const AudioClip& output, int latency)
{
    LevelComparison result;
    result.sampleRate = input.sampleRate;
    result.windowLength = std::max (1, (int) std::lround (windowSeconds * input.sampleRate));
    latency = std::max (latency, 0);

    // Whole windows only: at 48000 Hz a window has 480 samples, so two clips of 48000 samples and
    // a latency of 100 leave 47900, that is 99 windows, and the last 380 samples go unmeasured.
    const auto usable = std::min (input.getNumSamples(), output.getNumSamples() - latency);
    const auto windows = usable > 0 ? usable / result.windowLength : 0;

    auto inputPeak = 0.0, outputPeak = 0.0, inputPower = 0.0, outputPower = 0.0, reductionSum = 0.0;

    for (int w = 0; w < windows; ++w)
    {
        const auto start = w * result.windowLength;
        auto inPeak = 0.0, outPeak = 0.0;
        const auto inPower = meanPower (input.samples, start, result.windowLength, inPeak);
        const auto outPower = meanPower (output.samples, start + latency, result.windowLength, outPeak);
        result.inputDb.push_back (toDb (inPower));
        result.outputDb.push_back (toDb (outPower));

        // A window with digital silence at the output would add an infinite change and spoil the
        // mean.
        if (! result.isActive ((size_t) w) || ! std::isfinite (result.outputDb.back()))
            continue;

        const auto change = result.outputDb.back() - result.inputDb.back();
        // The first counted window sets the maximum, so a render that boosts throughout by 3 dB
        // gives -3, not 0.
        result.maximumReductionDb = result.activeWindows == 0 ? -change : std::max (result.maximumReductionDb, -change);
        reductionSum -= change;
        ++result.activeWindows;
        inputPeak = std::max (inputPeak, inPeak);
        outputPeak = std::max (outputPeak, outPeak);
        inputPower += inPower;
        outputPower += outPower;
    }

    if (result.activeWindows > 0)
    {
        result.meanReductionDb = reductionSum / result.activeWindows;
        result.inputCrestDb = 20.0 * std::log10 (inputPeak) - toDb (inputPower / result.activeWindows);
        result.outputCrestDb = outputPeak > 0.0 ? 20.0 * std::log10 (outputPeak) - toDb (outputPower / result.activeWindows) : 0.0;
    }

    return result;
}
