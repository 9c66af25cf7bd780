#include "gui/views/FrequencyAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
    constexpr float rate = 48000.0f;
    constexpr int n = SpectrumAnalysis::fftSize;

    /** The tilt at the transform's bin k: 6 dB per octave around 1 kHz. */
    float tiltAt (int k) { return 6.0f * std::log2 ((float) k * rate / (float) n * 0.001f); }

    /** Fills both rings with sines on bin k (a whole number of periods in the window). */
    void fillWithSine (SpectrumAnalysis& a, int k, float leftAmplitude, float rightAmplitude, double rightPhase = 0.0)
    {
        std::vector<float> left ((size_t) n), right ((size_t) n);

        for (int i = 0; i < n; ++i)
        {
            const auto phase = juce::MathConstants<double>::twoPi * k * i / n;
            left[(size_t) i] = leftAmplitude * (float) std::sin (phase);
            right[(size_t) i] = rightAmplitude * (float) std::sin (phase + rightPhase);
        }

        a.append (left.data(), right.data(), n);
    }

    struct SineCase
    {
        const char* name;
        float levelAfterTiltDb;     ///< the sine's level on the tilted scale, before the 7 dB
        bool bothChannels;
        float expectedDb;
    };

    void PrintTo (const SineCase& c, std::ostream* os) { *os << c.name; }

    class SpectrumAnalysisSineTest : public ::testing::TestWithParam<SineCase>
    {
    };

    // A sine on bin 171 (1001.95 Hz at 48 kHz) reads its level plus the tilt (0.017 dB
    // there) plus 7 dB, limited to 0 dB and with everything below -107 dB on the floor;
    // one silent channel of two halves the power.
    TEST_P (SpectrumAnalysisSineTest, ReadsTheLevelOfASineOnItsBin)
    {
        const auto& c = GetParam();
        constexpr int k = 171;
        const auto amplitude = std::pow (10.0f, (c.levelAfterTiltDb - tiltAt (k)) / 20.0f);
        SpectrumAnalysis a;
        fillWithSine (a, k, amplitude, c.bothChannels ? amplitude : 0.0f);
        a.analyze (rate);
        EXPECT_NEAR (a.rawDb[(size_t) k], c.expectedDb, 0.01f);
    }

    INSTANTIATE_TEST_SUITE_P (Levels, SpectrumAnalysisSineTest, ::testing::Values (
        SineCase { "FullScaleIsCappedAtZero", 0.0f, true, 0.0f },
        SineCase { "AboveMinus7IsCapped", -6.5f, true, 0.0f },
        SineCase { "Minus20ReadsMinus13", -20.0f, true, -13.0f },
        SineCase { "OneChannelReadsThreeDbLess", -20.0f, false, -16.0103f },
        SineCase { "JustAboveTheFloor", -106.9f, true, -99.9f },
        SineCase { "BelowTheFloorLimit", -107.1f, true, -100.0f }),
        [] (const ::testing::TestParamInfo<SineCase>& p) { return std::string (p.param.name); });

    // The channels' powers add whatever their phases: a quarter period apart, or one
    // channel on a bin and the other on another, each bin reads the mean of the powers.
    TEST (SpectrumAnalysis, AddsThePowersOfTheChannelsWhateverTheirPhases)
    {
        constexpr int k = 171;
        const auto amplitude = std::pow (10.0f, (-20.0f - tiltAt (k)) / 20.0f);

        for (const auto phase : { 0.5 * juce::MathConstants<double>::pi, -0.5 * juce::MathConstants<double>::pi, 2.0 })
        {
            SpectrumAnalysis a;
            fillWithSine (a, k, amplitude, amplitude, phase);
            a.analyze (rate);
            EXPECT_NEAR (a.rawDb[(size_t) k], -13.0f, 0.01f) << phase;
        }

        constexpr int other = 700;
        std::vector<float> left ((size_t) n), right ((size_t) n);

        for (int i = 0; i < n; ++i)
        {
            left[(size_t) i] = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * k * i / n);
            right[(size_t) i] = std::pow (10.0f, (-30.0f - tiltAt (other)) / 20.0f)
                                * (float) std::cos (juce::MathConstants<double>::twoPi * other * i / n);
        }

        SpectrumAnalysis a;
        a.append (left.data(), right.data(), n);
        a.analyze (rate);
        EXPECT_NEAR (a.rawDb[(size_t) k], -16.0103f, 0.01f);
        EXPECT_NEAR (a.rawDb[(size_t) other], -26.0103f, 0.01f);
    }

    //==============================================================================
    struct NoiseCase
    {
        const char* name;
        double slopeDbPerOctave;     ///< of the noise's amplitude spectrum
    };

    void PrintTo (const NoiseCase& c, std::ostream* os) { *os << c.name; }

    /** Stereo noise with a given slope per octave, made by an inverse transform of random
        phases, scaled like white noise of -20 dBFS at 1 kHz. */
    std::vector<float> makeNoise (double slopeDbPerOctave, int order, unsigned seed)
    {
        const int size = 1 << order;
        juce::dsp::FFT fft (order);
        std::mt19937 random (seed);
        std::uniform_real_distribution<double> phase (0.0, juce::MathConstants<double>::twoPi);

        auto synthesise = [&] (double slope)
        {
            std::vector<float> data ((size_t) (2 * size), 0.0f);
            random.seed (seed);

            for (int k = 1; k < size / 2; ++k)
            {
                const auto f = std::max ((double) k * rate / size, 20.0);
                const auto amplitude = std::pow (f / 1000.0, slope / 6.020599913);
                const auto p = phase (random);
                data[(size_t) (2 * k)] = (float) (amplitude * std::cos (p));
                data[(size_t) (2 * k + 1)] = (float) (amplitude * std::sin (p));
            }

            fft.performRealOnlyInverseTransform (data.data());
            data.resize ((size_t) size);
            return data;
        };

        const auto white = synthesise (0.0);
        auto sum = 0.0;

        for (const auto x : white)
            sum += (double) x * x;

        const auto scale = (float) (0.1 / std::sqrt (sum / size));
        auto noise = synthesise (slopeDbPerOctave);

        for (auto& x : noise)
            x *= scale;

        return noise;
    }

    class SpectrumAnalysisNoiseTest : public ::testing::TestWithParam<NoiseCase>
    {
    };

    // Noise reads with its own slope plus the 6 dB per octave of the tilt (pink noise at
    // +3 dB per octave, brown noise flat), on a straight line: third-octave band means
    // from 100 Hz to 10 kHz, over 64 half-overlapping analyses, stay within 2 dB of it.
    TEST_P (SpectrumAnalysisNoiseTest, ReadsTheNoiseSlopePlusTheTilt)
    {
        const auto slope = GetParam().slopeDbPerOctave;
        const auto noise = makeNoise (slope, 18, 6012);
        SpectrumAnalysis a;
        std::vector<double> power ((size_t) SpectrumAnalysis::numBins, 0.0);
        int analyses = 0;

        for (size_t start = 0; start + 4096 <= noise.size(); start += 4096)
        {
            a.append (noise.data() + start, noise.data() + start, 4096);

            if (start + 4096 < (size_t) n)
                continue;

            a.analyze (rate);
            ++analyses;

            for (size_t i = 0; i < power.size(); ++i)
                power[i] += std::pow (10.0, a.rawDb[i] / 10.0);
        }

        ASSERT_EQ (analyses, 63);

        std::vector<double> residuals;

        for (int band = 0; band <= 20; ++band)
        {
            const auto centre = 100.0 * std::pow (2.0, band / 3.0);
            auto sum = 0.0;
            int count = 0;

            for (int i = 0; i < SpectrumAnalysis::numBins; ++i)
            {
                const auto f = i * rate / 8190.0;

                if (f >= centre * std::pow (2.0, -1.0 / 6.0) && f < centre * std::pow (2.0, 1.0 / 6.0))
                {
                    sum += power[(size_t) i];
                    ++count;
                }
            }

            ASSERT_GT (count, 0);
            const auto meanDb = 10.0 * std::log10 (sum / count);
            residuals.push_back (meanDb - (slope + 6.0) * std::log2 (centre / 1000.0));
        }

        const auto [lowest, highest] = std::minmax_element (residuals.begin(), residuals.end());
        EXPECT_LE (*highest - *lowest, 2.0) << "band means off the expected line";
    }

    INSTANTIATE_TEST_SUITE_P (Colours, SpectrumAnalysisNoiseTest,
                              ::testing::Values (NoiseCase { "White", 0.0 }, NoiseCase { "Pink", -3.0 }, NoiseCase { "Brown", -6.0 }),
                              [] (const ::testing::TestParamInfo<NoiseCase>& p) { return std::string (p.param.name); });

    //==============================================================================
    // A single bin at 0 dB is averaged over the bins whose ranges hold it: 1/24 octave either
    // side below 2 kHz (bins 97..103 around bin 100 at 48 kHz: a seventh, -16.9 dB), 1/32
    // octave from 8 kHz on (bins 1670..1744 around bin 1707, 75 of them).
    TEST (SpectrumAnalysisSmoothing, AveragesLinearAmplitudesOverAFractionOfAnOctave)
    {
        SpectrumAnalysis a;
        std::vector<float> input ((size_t) SpectrumAnalysis::numBins, -100.0f), output ((size_t) SpectrumAnalysis::numBins);

        input[100] = 0.0f;
        a.smooth (input.data(), output.data(), rate);
        EXPECT_NEAR (output[100], 20.0f * std::log10 (1.0f / 7.0f), 0.001f);
        EXPECT_EQ (a.smoothingTable[100], std::make_pair (97, 103));
        EXPECT_EQ (output[120], -100.0f);

        input[100] = -100.0f;
        input[1707] = 0.0f;
        a.smooth (input.data(), output.data(), rate);
        EXPECT_EQ (a.smoothingTable[1707], std::make_pair (1670, 1744));
        EXPECT_NEAR (output[1707], 20.0f * std::log10 (1.0f / 75.0f), 0.001f);
        EXPECT_EQ (output[100], -100.0f);
    }

    // The tables follow the sample rate: the same bin averages over a range twice as wide
    // in bins at half the rate.
    TEST (SpectrumAnalysisSmoothing, RebuildsItsTablesForANewSampleRate)
    {
        SpectrumAnalysis a;
        fillWithSine (a, 171, 0.1f, 0.1f);
        a.analyze (48000.0f);
        const auto range48 = a.smoothingTable[1000];
        const auto tilt48 = a.tiltDb[171];

        a.analyze (24000.0f);
        EXPECT_EQ (a.smoothingRate, 24000.0f);
        EXPECT_EQ (a.tiltRate, 24000.0f);
        EXPECT_GT (a.smoothingTable[1000].second - a.smoothingTable[1000].first, range48.second - range48.first);
        EXPECT_NEAR (a.tiltDb[171], tilt48 - 6.0f, 1.0e-4f);
    }

    // Quiet bins next to full-scale content keep their level (the running sums do not lose
    // them to rounding).
    TEST (SpectrumAnalysisSmoothing, KeepsQuietBinsBesideLoudOnes)
    {
        SpectrumAnalysis a;
        std::vector<float> input ((size_t) SpectrumAnalysis::numBins, -90.0f), output ((size_t) SpectrumAnalysis::numBins);
        std::fill (input.begin(), input.begin() + 2000, 0.0f);
        a.smooth (input.data(), output.data(), rate);

        for (int i = 2400; i < SpectrumAnalysis::numBins; ++i)
            ASSERT_NEAR (output[(size_t) i], -90.0f, 0.01f) << "bin " << i;
    }

    // A bin sinking to the floor lands on it exactly once it is within 0.08 dB.
    TEST (SpectrumAnalysisDisplay, SnapsToTheFloorAtMinus99Point92)
    {
        SpectrumAnalysis a;
        a.displayDb[10] = -99.91f;
        a.displayDb[11] = -99.9f;
        a.advanceDisplay (1.0 / 60.0);     // 0.16 of the way: -99.9244 and -99.916
        EXPECT_EQ (a.displayDb[10], -100.0f);
        EXPECT_NEAR (a.displayDb[11], -99.916f, 1.0e-4f);
    }
}
