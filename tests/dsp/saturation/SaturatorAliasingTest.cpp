// Aliasing of the host-rate ("Eco") saturator: a 5 kHz sine at -6 dBFS, drive knob at full,
// through each style at 44.1 kHz. A 5 kHz tone at 44.1 kHz repeats every 441 samples, so
// every harmonic and every alias lies on a multiple of 100 Hz: a DFT over 20 periods reads
// them exactly, without a window. Non-harmonic components are aliases.

#include "SaturatorTestSignals.h"

#include "dsp/saturation/CubicClipAdaa1.h"
#include "dsp/saturation/StyleCurves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace saturatortest;

namespace
{
    constexpr int periodSamples = 441;
    constexpr int analysisLength = 20 * periodSamples;   // 100 Hz bins
    constexpr double toneHz = 5000.0;
    constexpr double amplitude = 0.5;

    struct AliasLevel
    {
        double db;      ///< strongest non-harmonic component relative to the fundamental
        int hz;
    };

    /** Reads the last analysisLength samples at every multiple of 100 Hz up to Nyquist. */
    AliasLevel strongestAlias (const std::vector<float>& y)
    {
        static const auto twiddles = []
        {
            std::vector<std::pair<double, double>> t (analysisLength);
            for (int i = 0; i < analysisLength; ++i)
                t[(size_t) i] = { std::cos (2.0 * pi * i / analysisLength), std::sin (2.0 * pi * i / analysisLength) };
            return t;
        }();

        const size_t offset = y.size() - analysisLength;
        double fundamental = 0.0, worst = 0.0;
        int worstHz = 0;

        for (int m = 1; m <= 220; ++m)
        {
            const int bin = 20 * m;
            double re = 0.0, im = 0.0;
            for (int n = 0; n < analysisLength; ++n)
            {
                const auto& [c, s] = twiddles[(size_t) ((bin * n) % analysisLength)];
                re += y[offset + (size_t) n] * c;
                im -= y[offset + (size_t) n] * s;
            }

            const auto magnitude = std::sqrt (re * re + im * im);
            const int hz = 100 * m;
            if (hz == (int) toneHz)
                fundamental = magnitude;
            else if (hz % (int) toneHz != 0 && magnitude > worst)
            {
                worst = magnitude;
                worstHz = hz;
            }
        }

        return { 20.0 * std::log10 (worst / fundamental), worstHz };
    }

    struct Measurement
    {
        AliasLevel saturator, naiveChain, naiveTanh;
        double shaperDrive;
    };

    /** Runs the saturator and two references without anti-aliasing: the same style's chain
        evaluated plainly (same curve, clipper and mix, with the drive state the saturator
        settled at), and a plain tanh driven as hard as the saturator drives its final
        waveshaper (the peak of its input over the peak of the signal). */
    Measurement measure (int style)
    {
        auto s = makeSaturator (style, 1, 1.0f, 0.0f);
        const auto x = sine (44100 + analysisLength, toneHz, hostRate, amplitude);
        auto y = x;
        s.process (y.data(), 44100);

        const double gd = std::clamp (s.dynamicDrive, 0.85f, 1.5f);
        const double vintageAmount = std::clamp (3.2 * s.detector.energy + 1.2 * s.detector.deviation, 0.0, 1.0);
        const double vintageBoost = 1.0 + 0.07 * std::clamp (2.5 * s.detector.level, 0.0, 1.0);
        s.process (y.data() + 44100, analysisLength);

        std::vector<float> chain (x.size()), plainTanh (x.size());
        double peak = 0.0, previous = 0.0;

        for (size_t i = 0; i < x.size(); ++i)
        {
            double shaperInput;

            if (style == 4)
            {
                const double p = s.inputGain * gd * (1.0 + s.driveShapeA) * x[i];
                const double average = (p + previous) * 0.4825;
                previous = p;
                shaperInput = 0.965 * average * s.curveGain * (1.0 + s.driveShapeB) * s.invTanhNorm;
                const double wet = s.wetAmount + s.fatWetExtra;
                chain[i] = (float) ((1.0 - wet) * x[i] + wet * s.tanhNorm * cubicClip (shaperInput));
            }
            else
            {
                const double k = style == 2 ? s.punchDrive : style == 3 ? vintageBoost * s.vintageDriveScale : 1.0;
                const double u = 0.965 * s.inputGain * gd * k * x[i];
                const double curve = saturationCurve (u, style == 3 ? 0.0 : 1.0, style == 2 ? 1.0 : 0.0,
                                                      style == 3 ? vintageAmount : 0.0, style == 1 ? 0.0 : 1.0);
                shaperInput = 0.965 * s.curveGain * std::clamp (curve, -32.0, 32.0);
                chain[i] = (float) ((1.0 - s.wetAmount) * x[i] + s.wetAmount * cubicClip (shaperInput));
            }

            peak = std::max (peak, std::abs (shaperInput));
        }

        const double drive = peak / amplitude;
        for (size_t i = 0; i < x.size(); ++i)
            plainTanh[i] = (float) std::tanh (drive * x[i]);

        return { strongestAlias (y), strongestAlias (chain), strongestAlias (plainTanh), drive };
    }

    TEST (SaturatorAliasing, HostRateStylesAliasLessThanAPlainTanhOfTheSameDrive)
    {
        for (const auto& st : styles())
        {
            const auto m = measure (st.style);
            std::printf ("[ aliasing ] %-8s strongest alias %7.2f dB (%5d Hz); plain chain %7.2f dB; plain tanh at drive %5.1f %7.2f dB\n",
                         st.name, m.saturator.db, m.saturator.hz, m.naiveChain.db, m.shaperDrive, m.naiveTanh.db);

            EXPECT_LT (m.saturator.db, m.naiveTanh.db - 3.0) << st.name;
            EXPECT_LT (m.saturator.db, -20.0) << st.name;
        }
    }
}
