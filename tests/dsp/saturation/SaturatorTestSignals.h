#pragma once

#include "dsp/saturation/ChannelSaturator.h"

#include <cmath>
#include <string>
#include <vector>

/** Helpers shared by the saturator tests: styles and rates to sweep, a configured
    saturator and test signals. */
namespace saturatortest
{
    constexpr double pi = 3.14159265358979323846;
    constexpr double hostRate = 44100.0;

    struct StyleInfo
    {
        int style;            ///< CompressorStyle code
        const char* name;
    };

    inline const std::vector<StyleInfo>& styles()
    {
        static const std::vector<StyleInfo> s { { 0, "Clean" }, { 1, "Warm" }, { 2, "Punch" }, { 3, "Vintage" }, { 4, "Fat" } };
        return s;
    }

    /** A saturator as the processor sets it up: polynomial shaper on, the rate of the
        oversampling factor, the style settled, 50 % program-dependent drive. */
    inline ChannelSaturator makeSaturator (int style, int factor, float driveKnob, float levelDb, bool polynomial = true)
    {
        ChannelSaturator s;
        s.oneXPath = factor == 1;
        s.polynomialShaper = polynomial;
        s.oneXBlockAllowed = true;
        s.setStyle (style);
        s.prepare ((float) (hostRate * factor));
        s.setSaturationDynamic (0, 50.0f);
        s.setParameters (driveKnob, levelDb, -1.0f, -1.0f);
        return s;
    }

    inline std::vector<float> sine (int n, double frequency, double rate, double amplitude, double phase = 0.0)
    {
        std::vector<float> v ((size_t) n);
        for (int i = 0; i < n; ++i)
            v[(size_t) i] = (float) (amplitude * std::sin (2.0 * pi * frequency * i / rate + phase));
        return v;
    }

    /** The engine tuning's signal A: a low, a mid and a high partial with a slow tremolo. */
    inline std::vector<float> programSignal (int n, double rate, double gain = 1.0)
    {
        std::vector<float> v ((size_t) n);
        for (int i = 0; i < n; ++i)
        {
            const double t = i / rate;
            v[(size_t) i] = (float) (gain * (0.28 * std::sin (2.0 * pi * 173.0 * t) + 0.12 * std::sin (2.0 * pi * 3511.0 * t)
                                             + 0.04 * std::cos (2.0 * pi * 11987.0 * t)) * (0.7 + 0.3 * std::sin (2.0 * pi * 13.0 * t)));
        }
        return v;
    }

    /** Processes a buffer in blocks of the given size (the last one shorter). */
    inline void processInBlocks (ChannelSaturator& s, std::vector<float>& buffer, int blockSize)
    {
        for (size_t start = 0; start < buffer.size(); start += (size_t) blockSize)
            s.process (buffer.data() + start, (int) std::min ((size_t) blockSize, buffer.size() - start));
    }

    inline double rms (const std::vector<float>& v, size_t from = 0)
    {
        double sum = 0.0;
        for (size_t i = from; i < v.size(); ++i)
            sum += (double) v[i] * v[i];
        return std::sqrt (sum / (double) (v.size() - from));
    }
}
