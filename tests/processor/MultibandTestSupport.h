#pragma once

#include "ProcessorTestSupport.h"

#include "presets/ParameterIds.h"

#include <chrono>
#include <functional>
#include <random>
#include <thread>
#include <vector>

/** Helpers for the multiband tests: band layouts by their edges, neutral settings on every
    band, prepare as a host does it, waiting for the linear-phase crossover's first design,
    and the click measure of layout edits during playback. */
namespace multiband_test
{
    using namespace processor_test;

    constexpr double rate = 48000.0;
    constexpr int hostBlock = 480;

    /** edges.size() + 1 bands, band k from edges[k - 1] (20 Hz for the first) to edges[k]
        (20 kHz for the last). */
    inline void setBands (NewProjectAudioProcessor& p, const std::vector<float>& edges)
    {
        const auto count = (int) edges.size() + 1;
        setParameter (p, "mbCount", (float) count);

        for (int band = 0; band < count; ++band)
        {
            setParameter (p, bandRangeParameterId (band, false), band == 0 ? 20.0f : edges[(size_t) band - 1]);
            setParameter (p, bandRangeParameterId (band, true), band == count - 1 ? 20000.0f : edges[(size_t) band]);
        }
    }

    /** Sets a per-band parameter of one band (0-based). */
    inline void setBandParameter (NewProjectAudioProcessor& p, int band, const char* id, float value)
    {
        setParameter (p, bandParameterId (band, id), value);
    }

    /** Ratio 1, no saturation, no AutoGain on every band; no randomness. */
    inline void setAllBandsNeutral (NewProjectAudioProcessor& p)
    {
        for (int band = 0; band < 5; ++band)
        {
            setBandParameter (p, band, "ratio", 1.0f);
            setBandParameter (p, band, "saturation", 0.0f);
            setBandParameter (p, band, "auto", 0.0f);
            setBandParameter (p, band, "gain", 0.0f);
        }

        setParameter (p, "analogRandomness", 0.0f);
    }

    /** "Linear Phase" (0) or "Minimum Phase" (1). */
    inline void setPhase (NewProjectAudioProcessor& p, bool minimumPhase)
    {
        setParameter (p, "filterPhase", minimumPhase ? 1.0f : 0.0f);
    }

    /** Gives to and its band children the analog variation (tolerances and random state) of
        from and its children, so two prepared processors render alike; each pair of
        instances is passed to each (band 0 the processors themselves). */
    inline void copyAnalogVariation (NewProjectAudioProcessor& from, NewProjectAudioProcessor& to,
                                     const std::function<void (NewProjectAudioProcessor&)>& each = {})
    {
        for (int b = 0; b < 5; ++b)
        {
            auto* source = b == 0 ? &from : from.bandProcessors[(size_t) b].get();
            auto* target = b == 0 ? &to : to.bandProcessors[(size_t) b].get();

            if (source == nullptr || target == nullptr)
                continue;

            target->analogVariation.tolerance[0] = source->analogVariation.tolerance[0];
            target->analogVariation.tolerance[1] = source->analogVariation.tolerance[1];
            target->analogVariation.randomState = source->analogVariation.randomState;

            if (each)
                each (*target);
        }
    }

    /** Prepares as the host's wrapper does: rate and block size first. */
    inline void prepare (NewProjectAudioProcessor& p, double sampleRate = rate, int block = hostBlock)
    {
        p.setRateAndBufferSizeDetails (sampleRate, block);
        p.prepareToPlay (sampleRate, block);
    }

    /** Feeds silence until the linear-phase crossover's first design is heard and the fades
        after it are over (immediately for the minimum-phase crossover). False after 10 s (scaled). */
    inline bool settle (NewProjectAudioProcessor& p, int block = hostBlock)
    {
        juce::AudioBuffer<float> silence (p.getTotalNumInputChannels() > 2 ? 4 : 2, block);
        juce::MidiBuffer midi;
        const auto deadline = std::chrono::steady_clock::now() + testwait::scaled (std::chrono::seconds (10));

        // At least 50 ms, so the 5 ms neutral crossfades and the 25 ms layout fade are done.
        for (int done = 0; done < (int) (0.05 * p.getSampleRate()) || p.isCrossoverStartPending(); done += block)
        {
            silence.clear();
            p.processBlock (silence, midi);

            if (! p.linearPhaseCrossover.hasAdoptedDesign())
                std::this_thread::sleep_for (std::chrono::milliseconds (1));

            if (std::chrono::steady_clock::now() > deadline)
                return false;
        }

        return true;
    }

    /** White noise in [-amplitude, amplitude], the same on both channels or not. */
    inline juce::AudioBuffer<float> noise (int n, float amplitude, unsigned seed, bool sameOnBoth = false)
    {
        juce::AudioBuffer<float> buffer (2, n);
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> unit (-amplitude, amplitude);

        for (int i = 0; i < n; ++i)
        {
            const auto left = unit (random);
            buffer.setSample (0, i, left);
            buffer.setSample (1, i, sameOnBoth ? left : unit (random));
        }

        return buffer;
    }

    /** |sum of x[i] e^{-j w i}| x 2 / count over [start, start + count): the amplitude of a
        tone at frequency over whole periods. */
    inline double toneAmplitude (const juce::AudioBuffer<float>& buffer, int channel, double frequency, int start, int count)
    {
        double re = 0.0, im = 0.0;
        const auto w = juce::MathConstants<double>::twoPi * frequency / rate;

        for (int i = 0; i < count; ++i)
        {
            const auto x = (double) buffer.getSample (channel, start + i);
            re += x * std::cos (w * i);
            im -= x * std::sin (w * i);
        }

        return 2.0 * std::sqrt (re * re + im * im) / count;
    }

    /** The largest magnitude of channel 0 of the signal after an eighth-order high-pass at
        12 kHz, from start on, in dBFS: tones below 2 kHz leave it below -130 dBFS, while
        any jump in the signal shows up at full strength. */
    inline double clickLevelDb (const juce::AudioBuffer<float>& signal, int start)
    {
        juce::IIRFilter sections[4];

        for (auto& section : sections)
            section.setCoefficients (juce::IIRCoefficients::makeHighPass (rate, 12000.0));

        auto largest = 0.0f;

        for (int i = 0; i < signal.getNumSamples(); ++i)
        {
            auto x = signal.getSample (0, i);

            for (auto& section : sections)
                x = section.processSingleSampleRaw (x);

            if (i >= start)
                largest = std::max (largest, std::abs (x));
        }

        return juce::Decibels::gainToDecibels ((double) largest, -300.0);
    }

    /** Tones at 150, 700 and 1800 Hz, 0.2 each. */
    inline float threeTones (int i)
    {
        const auto t = i / rate;
        constexpr auto twoPi = juce::MathConstants<double>::twoPi;
        return (float) (0.2 * (std::sin (twoPi * 150.0 * t) + std::sin (twoPi * 700.0 * t + 1.0) + std::sin (twoPi * 1800.0 * t + 2.0)));
    }
}
