#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace processor_test;

namespace
{
    constexpr double rate = 48000.0;
    const char* const qualityNames[] { "Eco", "Good", "Better", "Ultra" };

    /** Programme material: a few tones across the band and (unless tonesOnly) some white
        noise, below 0 dBFS. */
    juce::AudioBuffer<float> programme (int n, bool tonesOnly = false)
    {
        juce::AudioBuffer<float> buffer (2, n);
        std::mt19937 random (11);
        std::normal_distribution<float> noise (0.0f, 0.05f);

        for (int i = 0; i < n; ++i)
        {
            const auto t = i / rate;
            const auto tones = 0.3 * std::sin (juce::MathConstants<double>::twoPi * 110.0 * t)
                             + 0.2 * std::sin (juce::MathConstants<double>::twoPi * 1230.0 * t)
                             + 0.1 * std::sin (juce::MathConstants<double>::twoPi * 7100.0 * t)
                             + 0.05 * std::sin (juce::MathConstants<double>::twoPi * 15500.0 * t);
            buffer.setSample (0, i, (float) tones + (tonesOnly ? 0.0f : noise (random)));
            buffer.setSample (1, i, (float) (0.8 * tones) + (tonesOnly ? 0.0f : noise (random)));
        }

        return buffer;
    }

    class QualityTest : public ::testing::TestWithParam<int> {};

    std::string qualityName (const ::testing::TestParamInfo<int>& info) { return qualityNames[info.param]; }

    // Neutral settings (ratio 1, no saturation, no AutoGain, no randomness, gain 0 dB):
    // after the 5 ms crossfade the output is the input delayed by the reported latency.
    TEST_P (QualityTest, NeutralSettingsGiveTheInputDelayedByTheLatency)
    {
        NewProjectAudioProcessor p;
        setNeutral (p);
        setParameter (p, "oversampling", (float) GetParam());
        p.prepareToPlay (rate, 512);

        const auto input = programme (24000);
        const auto output = render (p, input, 512);
        const auto latency = p.reportedLatency.load();

        for (int channel = 0; channel < 2; ++channel)
            EXPECT_LT (differenceDb (output, input, channel, latency, 2400, 24000 - latency), -90.0)
                << "latency " << latency;
    }

    // Dry/wet 0 % while compressing and saturating: the output is the dry input, delayed
    // by the latency through the same oversampler response as the wet path. That response
    // is flat up to 16 kHz within its pass-band ripple (a few thousandths of a dB), so
    // tones up to 15.5 kHz come out as the input within the FIR kernels' agreement of
    // 2e-5 (-94 dB): no comb filter between a dry and an oversampled path, no level change.
    TEST_P (QualityTest, DryWetZeroGivesTheDryInputDelayedByTheLatency)
    {
        NewProjectAudioProcessor p;
        setMeasurable (p, 0);
        setParameter (p, "drywet", 0.0f);
        setParameter (p, "saturation", 40.0f);
        setParameter (p, "auto", 1.0f);
        setParameter (p, "oversampling", (float) GetParam());
        p.prepareToPlay (rate, 512);

        const auto input = programme (24000, true);
        const auto output = render (p, input, 512);
        const auto latency = p.reportedLatency.load();

        for (int channel = 0; channel < 2; ++channel)
        {
            EXPECT_LT (differenceDb (output, input, channel, latency, 12000, 24000 - latency), -90.0);
            EXPECT_NEAR (rmsDb (output, channel, 12000 + latency, 12000 - latency), rmsDb (input, channel, 12000, 12000 - latency), 0.01);
        }
    }

    // Half dry, half compressed wet: both paths carry the same latency and the same
    // oversampler response, so the mix of two in-phase signals has the same level at 5, 10
    // and 15 kHz (a path off by one sample would notch 15 kHz by several dB).
    TEST_P (QualityTest, HalfDryHalfWetHasNoCombFilter)
    {
        NewProjectAudioProcessor p;
        setMeasurable (p, 0);
        setParameter (p, "threshold", 40.0f);
        setParameter (p, "drywet", 50.0f);
        setParameter (p, "saturation", 40.0f);
        setParameter (p, "oversampling", (float) GetParam());
        p.prepareToPlay (rate, 512);

        double levels[3] {};
        const double frequencies[3] { 5000.0, 10000.0, 15000.0 };

        for (int k = 0; k < 3; ++k)
        {
            const auto input = makeSignal (24000, sine (frequencies[k], 0.1, rate));
            const auto output = render (p, input, 512);
            const auto latency = p.reportedLatency.load();
            levels[k] = rmsDb (output, 0, 12000 + latency, 10000) - rmsDb (input, 0, 12000, 10000);
        }

        EXPECT_LT (levels[0], -3.0) << "the wet half is compressed";
        EXPECT_NEAR (levels[1], levels[0], 0.05);
        EXPECT_NEAR (levels[2], levels[0], 0.05);
    }

    INSTANTIATE_TEST_SUITE_P (Qualities, QualityTest, ::testing::Range (0, 4), qualityName);
}
