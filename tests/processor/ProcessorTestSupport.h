#pragma once

#include "processor/NewProjectAudioProcessor.h"
#include "support/TestWaits.h"

#include <cmath>
#include <functional>
#include <memory>

/** Helpers for driving a whole processor in tests: parameters by id and plain value,
    rendering a signal block by block, signal generators and level measurements. */
namespace processor_test
{
    /** Runs the message loop until no latency report waits (neither a request of the audio
        thread to the poller nor the update it triggers) and the messages posted meanwhile
        are delivered: a report that was going to come has come. False when that took longer
        than the (scaled) limit. Message thread. */
    inline bool reportsSettle (NewProjectAudioProcessor& p)
    {
        return testwait::pumpUntil ([&p] { return ! p.latencyReportPoller.isPending() && ! p.isUpdatePending(); })
               && testwait::drainMessages();
    }

    /** Sets a parameter to a plain value (as the host would, through its normalised value). */
    inline void setParameter (NewProjectAudioProcessor& p, const juce::String& id, float value)
    {
        auto* parameter = p.parameters.getParameter (id);
        jassert (parameter != nullptr);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    /** Settings under which the output must equal the input delayed by the latency. */
    inline void setNeutral (NewProjectAudioProcessor& p)
    {
        setParameter (p, "ratio", 1.0f);
        setParameter (p, "saturation", 0.0f);
        setParameter (p, "auto", 0.0f);
        setParameter (p, "analogRandomness", 0.0f);
    }

    /** The settings of the compression measurements: threshold -20 dB, ratio 4, knee 0,
        no saturation, randomness or AutoGain. */
    inline void setMeasurable (NewProjectAudioProcessor& p, int style)
    {
        setParameter (p, "threshold", 20.0f);
        setParameter (p, "ratio", 4.0f);
        setParameter (p, "knee", 0.0f);
        setParameter (p, "saturation", 0.0f);
        setParameter (p, "analogRandomness", 0.0f);
        setParameter (p, "auto", 0.0f);
        setParameter (p, "compressorHarmonics", (float) style);
    }

    /** A stereo signal of n samples from a generator of (sample index) -> value, the same
        on both channels. */
    inline juce::AudioBuffer<float> makeSignal (int n, const std::function<float (int)>& generator, int channels = 2)
    {
        juce::AudioBuffer<float> buffer (channels, n);

        for (int i = 0; i < n; ++i)
        {
            const auto x = generator (i);

            for (int channel = 0; channel < channels; ++channel)
                buffer.setSample (channel, i, x);
        }

        return buffer;
    }

    inline std::function<float (int)> sine (double frequency, double amplitude, double rate)
    {
        return [=] (int i) { return (float) (amplitude * std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate)); };
    }

    /** Runs the input through the processor in blocks of blockSize (in place on a copy)
        and returns the output. */
    inline juce::AudioBuffer<float> render (NewProjectAudioProcessor& p, const juce::AudioBuffer<float>& input, int blockSize,
                                            bool bypassed = false)
    {
        juce::AudioBuffer<float> output (input);
        juce::MidiBuffer midi;

        for (int start = 0; start < input.getNumSamples(); start += blockSize)
        {
            const auto length = juce::jmin (blockSize, input.getNumSamples() - start);
            juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), output.getNumChannels(), start, length);

            if (bypassed)
                p.processBlockBypassed (view, midi);
            else
                p.processBlock (view, midi);
        }

        return output;
    }

    /** RMS in dB of channel over [start, start + length). */
    inline double rmsDb (const juce::AudioBuffer<float>& buffer, int channel, int start, int length)
    {
        return juce::Decibels::gainToDecibels ((double) buffer.getRMSLevel (channel, start, length), -300.0);
    }

    /** The largest |a[i + offset] - b[i]| over [start, end) of channel, in dB relative to
        full scale. */
    inline double differenceDb (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channel,
                                int offset, int start, int end)
    {
        double peak = 0.0;

        for (int i = start; i < end; ++i)
            peak = std::max (peak, (double) std::abs (a.getSample (channel, i + offset) - b.getSample (channel, i)));

        return juce::Decibels::gainToDecibels (peak, -300.0);
    }
}
