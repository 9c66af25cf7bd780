/*
 * Renders a drum and bass loop into a stereo clip by summing voices made one at a time. The make
 * functions return mono samples in double precision, generate derives each start time from bar,
 * beat and eighth, and addStereo mixes a voice in with one gain per side. Snares and hats draw
 * from a single NoiseSource, so the order of the calls shapes the sound: an added or moved hit
 * changes the noise of later ones. One gain at the end sets the peak.
 */
#include "DemoSignal.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
    constexpr double twoPi = 6.283185307179586;
    constexpr double beatSeconds = 0.5;            // 120 BPM
    constexpr double eighthSeconds = beatSeconds / 2.0;
    constexpr int beatsPerBar = 4;

    /** A small fixed-seed generator, so the demo is the same on every machine. */
    class NoiseSource
    {
    public:
        explicit NoiseSource (std::uint32_t seed) : state (seed) {}

        /** Uniform in [-1, 1). */
        double next() noexcept
        {
            // Relies on unsigned arithmetic wrapping modulo 2^32, which the language guarantees.
            state = state * 1664525u + 1013904223u;
            // Keeps the upper 24 bits, as the low bits of such a generator vary least. The
            // quotient runs from 0 to just under 2, so a state of 0x80000000 gives 0.
            return (double) (state >> 8) / (double) (1u << 23) - 1.0;
        }

    private:
        std::uint32_t state;
    };

    /** Adds mono samples to both channels with the given left/right gains. */
    void addStereo (juce::AudioBuffer<float>& out, int start, const std::vector<double>& voice, double left, double right)
    {
        // Cuts off a tail that would run past the buffer. A start at or beyond the end makes
        // length zero or negative, and nothing is added; start must not be negative.
        const auto length = juce::jmin ((int) voice.size(), out.getNumSamples() - start);

        for (int i = 0; i < length; ++i)
        {
            out.addSample (0, start + i, (float) (voice[(size_t) i] * left));
            out.addSample (1, start + i, (float) (voice[(size_t) i] * right));
        }
    }

    std::vector<double> makeKick (double rate)
    {
        std::vector<double> v ((size_t) (0.45 * rate));
        double phase = 0.0;

        for (size_t i = 0; i < v.size(); ++i)
        {
            const auto t = (double) i / rate;
            const auto frequency = 48.0 + 110.0 * std::exp (-t / 0.035);
            // The phase is summed step by step because the pitch changes with every sample: 158 Hz
            // at the start, about 88 Hz after 35 ms, then towards 48 Hz.
            phase += twoPi * frequency / rate;
            const auto click = std::exp (-t / 0.002) * 0.3;
            v[i] = (std::sin (phase) * std::exp (-t / 0.22) + click) * 0.9;
        }

        return v;
    }

    std::vector<double> makeSnare (double rate, NoiseSource& noise)
    {
        std::vector<double> v ((size_t) (0.3 * rate));
        double previous = 0.0;

        for (size_t i = 0; i < v.size(); ++i)
        {
            const auto t = (double) i / rate;
            const auto white = noise.next();
            // Low frequencies are scaled by about 0.4 and the highest by about 1.6.
            const auto bright = white - 0.6 * previous; // gentle high-pass
            previous = white;
            const auto tone = std::sin (twoPi * 185.0 * t) * std::exp (-t / 0.045);
            v[i] = (bright * std::exp (-t / 0.07) * 0.45 + tone * 0.35);
        }

        return v;
    }

    std::vector<double> makeHat (double rate, NoiseSource& noise, bool open)
    {
        const auto decay = open ? 0.09 : 0.018;
        std::vector<double> v ((size_t) ((open ? 0.24 : 0.08) * rate));
        double previous = 0.0;

        for (size_t i = 0; i < v.size(); ++i)
        {
            const auto t = (double) i / rate;
            const auto white = noise.next();
            const auto high = white - previous; // first difference: mostly highs
            previous = white;
            v[i] = high * std::exp (-t / decay) * 0.16;
        }

        return v;
    }

    std::vector<double> makeBassNote (double rate, double frequency, double seconds)
    {
        std::vector<double> v ((size_t) (seconds * rate));
        // One-pole coefficient for a 420 Hz corner, about 0.053 at 48 kHz. Deriving it from the
        // rate keeps the tone alike at other rates; the filter is applied twice for a steeper
        // slope.
        const auto cutoff = 1.0 - std::exp (-twoPi * 420.0 / rate);
        double phase = 0.0, lowPassed = 0.0, lowPassed2 = 0.0;

        for (size_t i = 0; i < v.size(); ++i)
        {
            const auto t = (double) i / rate;
            phase += frequency / rate;
            // Wraps the phase into [0, 1), which keeps the sawtooth within [-1, 1).
            phase -= std::floor (phase);
            const auto saw = 2.0 * phase - 1.0;
            lowPassed += cutoff * (saw - lowPassed);
            lowPassed2 += cutoff * (lowPassed - lowPassed2);

            const auto attack = juce::jmin (1.0, t / 0.004);
            // Fades the last 12 ms so that the note does not end in a click: a note of 0.225 s
            // starts fading at 0.213 s.
            const auto release = juce::jlimit (0.0, 1.0, (seconds - t) / 0.012);
            const auto body = 0.55 + 0.45 * std::exp (-t / 0.08);
            v[i] = lowPassed2 * attack * release * body * 0.55;
        }

        return v;
    }

    double midiToHz (int note)
    {
        // Note 69 is 440 Hz and 12 notes double the frequency, so note 28 is about 41.2 Hz.
        return 440.0 * std::pow (2.0, (note - 69) / 12.0);
    }
}

AudioClip DemoSignal::generate (double sampleRate)
{
    AudioClip clip;
    clip.sampleRate = sampleRate;
    clip.samples.setSize (defaultChannels, (int) std::lround (lengthSeconds * sampleRate));
    clip.samples.clear();

    auto& out = clip.samples;
    NoiseSource noise (0x5eed1234u);
    // Rounds each absolute time by itself, so errors do not add up. At 22050 Hz an eighth is
    // 5512.5 samples: the second starts at 5513 and the third at 11025.
    const auto at = [sampleRate] (double seconds) { return (int) std::lround (seconds * sampleRate); };

    const auto bars = (int) (lengthSeconds / (beatSeconds * beatsPerBar));
    // The kick uses no noise, so one copy serves all hits, while snares and hats are made anew for
    // each hit.
    const auto kick = makeKick (sampleRate);

    // One bass note per eighth: E1 E1 E2 E1 G1 G1 A1 B1, the last bar turning to D2.
    const int bassLine[2][8] { { 28, 28, 40, 28, 31, 31, 33, 35 }, { 28, 28, 40, 28, 31, 33, 38, 35 } };

    for (int bar = 0; bar < bars; ++bar)
    {
        const auto barStart = bar * beatsPerBar * beatSeconds;

        for (int beat = 0; beat < beatsPerBar; ++beat)
        {
            const auto beatStart = barStart + beat * beatSeconds;

            if (beat == 0 || beat == 2)
                addStereo (out, at (beatStart), kick, 1.0, 1.0);

            // Bars count from zero, so the extra, softer kick falls in the second and fourth bars.
            if (beat == 2 && bar % 2 == 1)
                addStereo (out, at (beatStart + eighthSeconds), kick, 0.8, 0.8);

            if (beat == 1 || beat == 3)
                addStereo (out, at (beatStart), makeSnare (sampleRate, noise), 0.9, 0.75);
        }

        for (int eighth = 0; eighth < 2 * beatsPerBar; ++eighth)
        {
            const auto start = barStart + eighth * eighthSeconds;
            const bool open = eighth == 7;
            addStereo (out, at (start), makeHat (sampleRate, noise, open), 0.6, 1.0);

            const auto note = bassLine[bar == bars - 1 ? 1 : 0][eighth];
            addStereo (out, at (start), makeBassNote (sampleRate, midiToHz (note), eighthSeconds * 0.9), 1.0, 1.0);
        }
    }

    // Peak at -1 dBFS.
    const auto peak = out.getMagnitude (0, out.getNumSamples());

    // A silent buffer is left alone, which avoids dividing by zero. A peak of 1.6 would give a
    // gain of 0.891 / 1.6, about 0.557.
    if (peak > 0.0f)
        out.applyGain (juce::Decibels::decibelsToGain (-1.0f) / peak);

    return clip;
}
