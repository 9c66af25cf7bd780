// Aliasing of the saturator: a 5 kHz sine at -6 dBFS, drive knob at full, through each style
// at 44.1 kHz, at the host rate ("Eco") and through the oversampler of each higher quality.
// A 5 kHz tone at 44.1 kHz repeats every 441 samples, so every harmonic and every alias lies
// on a multiple of 100 Hz: a DFT over 20 periods reads them exactly, without a window.
// Non-harmonic components are aliases.

#include "SaturatorTestSignals.h"

#include "dsp/oversampling/OversamplingQuality.h"
#include "dsp/saturation/CubicClipAdaa1.h"
#include "dsp/saturation/SaturatorEngineCodes.h"
#include "dsp/saturation/StyleCurves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using namespace saturatortest;

namespace
{
    constexpr int periodSamples = 441;
    constexpr int analysisLength = 20 * periodSamples;   // 100 Hz bins
    constexpr double toneHz = 5000.0;
    constexpr double amplitude = 0.5;
    constexpr int settleSamples = 44100;                  // the program-dependent drive and the detector settle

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
        const auto x = sine (settleSamples + analysisLength, toneHz, hostRate, amplitude);
        auto y = x;
        s.process (y.data(), settleSamples);

        const double gd = std::clamp (s.dynamicDrive, 0.85f, 1.5f);
        const double vintageAmount = std::clamp (3.2 * s.detector.energy + 1.2 * s.detector.deviation, 0.0, 1.0);
        const double vintageBoost = 1.0 + 0.07 * std::clamp (2.5 * s.detector.level, 0.0, 1.0);
        s.process (y.data() + settleSamples, analysisLength);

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

    /** measure (style) of each style, computed once for all the oversampled cases. */
    const Measurement& hostRateMeasurement (int style)
    {
        static std::array<std::optional<Measurement>, 5> cache;
        auto& m = cache[(size_t) style];
        if (! m.has_value())
            m = measure (style);
        return *m;
    }

    /** The strongest alias of the style at a quality above "Eco": the sine raised to the
        oversampled rate in blocks, saturated there by a saturator set up as the band chain
        sets it up (default engine settings, untuned codes, the rate of the factor), and
        brought back down. The output runs the oversampler's latency behind the input, so the
        signal is that much longer before the analysis window at its end. */
    AliasLevel measureOversampled (int style, int quality)
    {
        constexpr int blockSize = 512;
        auto oversampler = createOversampler (quality);
        if (oversampler == nullptr || ! oversampler->prepare (blockSize))
        {
            ADD_FAILURE() << "the oversampler of quality " << quality << " could not be prepared";
            return { 0.0, 0 };
        }

        const SaturatorEngineSettings settings;
        const SaturatorTuning untuned;
        ChannelSaturator s;
        configureSaturatorEngine (s, settings, untuned, quality);
        SaturatorEngineCodes::from (settings, untuned, quality).applyTo (s);
        s.setStyle (style);
        s.prepare ((float) (hostRate * (double) oversampler->getFactor()));
        s.setSaturationDynamic (0, 50.0f);
        s.setParameters (1.0f, 0.0f, -1.0f, -1.0f);

        const auto latency = (int) oversampler->getLatencySamples();
        auto y = sine (settleSamples + latency + analysisLength, toneHz, hostRate, amplitude);

        for (size_t start = 0; start < y.size(); start += (size_t) blockSize)
        {
            float* channels[] = { y.data() + start };
            const auto n = std::min ((size_t) blockSize, y.size() - start);
            const juce::dsp::AudioBlock<float> block (channels, 1, n);
            auto high = oversampler->processUp (block, 1);
            s.process (high.getChannelPointer (0), (int) high.getNumSamples());
            oversampler->processDown (block, 1);
        }

        return strongestAlias (y);
    }

    struct OversampledCase
    {
        StyleInfo style;
        int quality;
        double boundDb;   ///< the strongest alias stays below this
    };

    void PrintTo (const OversampledCase& c, std::ostream* os) { *os << c.style.name << " " << oversamplingQuality (c.quality).name; }

    /** The bound on the strongest alias of every style at a quality. At factor F the first
        harmonics that fold back below 22.05 kHz are those near F x 44.1 kHz; the clippers'
        harmonics fall steeply with their order, so each doubling of the rate leaves only
        much weaker ones to fold. Measured worst cases: "Good" -69 dB (Fat, its 15th harmonic
        folding about 88.2 kHz to 13.2 kHz), "Better" -86 dB (Fat, its 31st harmonic folding
        about 176.4 kHz to 21.4 kHz), "Ultra" -115 dB (Warm, at 100 Hz: not an alias but the
        program-dependent drive still settling after one second; with two seconds every style
        reads below -135 dB, Fat's 67th harmonic folding about 352.8 kHz to 17.8 kHz being the
        strongest). Each bound keeps about 10 dB or more in hand
        so that other kernel and oversampler paths, which round differently, still pass,
        while a lost stage, a wrong rate or a filter that lets images through would not. */
    double aliasBoundDb (int quality)
    {
        static constexpr double bounds[] = { 0.0, -60.0, -75.0, -100.0 };
        return bounds[quality];
    }

    std::vector<OversampledCase> oversampledCases()
    {
        std::vector<OversampledCase> cases;
        for (int quality = 1; quality <= 3; ++quality)
            for (const auto& st : styles())
                cases.push_back ({ st, quality, aliasBoundDb (quality) });
        return cases;
    }

    class SaturatorAliasingOversampled : public ::testing::TestWithParam<OversampledCase> {};

    TEST_P (SaturatorAliasingOversampled, AliasesLessThanTheHostRateAndThePlainTanh)
    {
        const auto& c = GetParam();
        const auto& host = hostRateMeasurement (c.style.style);
        const auto alias = measureOversampled (c.style.style, c.quality);

        std::printf ("[ aliasing ] %-8s %-6s strongest alias %7.2f dB (%5d Hz); host rate %7.2f dB; plain tanh at drive %5.1f %7.2f dB\n",
                     c.style.name, oversamplingQuality (c.quality).name, alias.db, alias.hz, host.saturator.db,
                     host.shaperDrive, host.naiveTanh.db);
        RecordProperty ("strongestAliasDb", std::to_string (alias.db));
        RecordProperty ("strongestAliasHz", alias.hz);
        RecordProperty ("hostRateAliasDb", std::to_string (host.saturator.db));
        RecordProperty ("plainTanhAliasDb", std::to_string (host.naiveTanh.db));

        EXPECT_LE (alias.db, host.saturator.db) << "aliases more than at the host rate";
        EXPECT_LT (alias.db, host.naiveTanh.db - 20.0) << "less than 20 dB below a plain tanh of the same drive";
        EXPECT_LT (alias.db, c.boundDb);
    }

    INSTANTIATE_TEST_SUITE_P (StylesAndQualities, SaturatorAliasingOversampled, ::testing::ValuesIn (oversampledCases()),
                              [] (const ::testing::TestParamInfo<OversampledCase>& p)
                              { return std::string (p.param.style.name) + "_" + oversamplingQuality (p.param.quality).name; });
}
