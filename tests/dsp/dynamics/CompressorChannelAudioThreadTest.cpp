/*
 * Drives a stereo pair of compressor channels sample by sample, once for each of the five styles,
 * to check two properties of the audio path. The first test changes settings every 256 samples and
 * expects finite output without a single heap allocation. The second sends one signal through a
 * pair built with the detected processor features and a pair built under a scalar-only override,
 * and bounds the difference between them. Both tests share ChannelPair, whose constructor prepares
 * and configures the channels and whose process advances the two envelopes before the two style
 * steps.
 */
#include "dsp/dynamics/CompressorChannel.h"
#include "dsp/oversampling/CpuFeatures.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
    constexpr double rate = 48000.0;
    // Indexed by the style number that the tests take as their parameter, so the order has to
    // follow the numbering 0 to 4.
    const char* const styleNames[] = { "Clean", "Warm", "Punch", "Vintage", "Fat" };

    /** Two channels driven per sample as the band chain drives them: unlinked stereo
        envelopes in one pass, then each channel's style step. */
    struct ChannelPair
    {
        explicit ChannelPair (int styleToUse)
            : style (styleToUse)
        {
            channels.resize (2);

            for (auto& c : channels)
            {
                c.prepare (rate, 2);
                c.slope = 0.75;
                c.setThreshold (-24.0, 6.0);
                c.setReductionLimit (-18.0, 6.0);
                // A non-zero amount brings the harmonics into both the allocation count and the
                // comparison of the two paths.
                c.harmonics.harmonicAmountTarget = harmonicAmountCurve (shapeSaturationAmount (0.6));
                c.harmonics.requestedDesignVariant = 1;
                c.detectorGainDb = 1.25;
                // This is detectorGainDb as a factor: 10^(1.25 / 20) = 1.15478. The two fields are
                // written separately here, so they have to be changed together.
                c.detectorGain = 1.1547819846894583;
                // The request has to match the style set next, because a channel whose request
                // differs from its style counts as being in transition.
                c.requestedStyle = style;
                c.setStyle (style);
                c.setLookaheadWindows (120, 120);
            }
        }

        void process (float& left, float& right, double h)
        {
            // Both detector samples are taken before left and right are overwritten with the
            // outputs. The single envelope call advances both channels, so it runs once per
            // sample, and its first result belongs to the left channel.
            const auto vl = left * channels[0].detectorGain, vr = right * channels[1].detectorGain;
            const auto env = channels[0].envelope.processStereoEnvelope (channels[1].envelope, vl, vr);
            left = (float) channels[0].styleStep (style, left, vl, h, env.first);
            right = (float) channels[1].styleStep (style, right, vr, h, env.second);
        }

        int style;
        std::vector<CompressorChannel> channels;
    };

    std::vector<float> programme (int n, unsigned seed)
    {
        // Bursts of a low tone with noise, so attack, release and the harmonics all work.
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        std::vector<float> v ((size_t) n);

        for (int i = 0; i < n; ++i)
        {
            // 4800 samples are 100 ms, so the level runs loud, loud, quiet. The first quiet
            // stretch is samples 9600 to 14399: a run of 24000 samples passes through it, a run of
            // 9600 ends just before it.
            const auto burst = ((i / 4800) % 3) != 2 ? 0.8f : 0.05f;
            v[(size_t) i] = burst * (0.7f * (float) std::sin (0.02 * i) + 0.3f * noise (random));
        }

        return v;
    }

    class ChannelPairStyles : public ::testing::TestWithParam<int> {};

    TEST_P (ChannelPairStyles, AudioPathAllocatesNothing)
    {
        const auto style = GetParam();
        ChannelPair pair (style);
        const auto left = programme (9600, 1), right = programme (9600, 2);

        // Counting starts once the channels and signals have been allocated, so that only the loop
        // is measured.
        ScopedAllocationCounter counter;

        for (size_t i = 0; i < left.size(); ++i)
        {
            // The per-block writes of the band chain, every 256 samples.
            if (i % 256 == 0)
            {
                const auto block = (int) (i / 256);

                for (auto& c : pair.channels)
                {
                    // The second window is one step ahead of the first in a cycle of 60 to 140
                    // samples: block 3 gives 120 and 140, block 4 gives 140 and 60.
                    c.setLookaheadWindows (60 + block % 5 * 20, 60 + (block + 1) % 5 * 20);
                    c.setThreshold (-20.0 - block % 3, 6.0);
                    c.setReductionLimit (block % 2 == 0 ? c.noLimitDb : -12.0, 6.0);
                    c.attackMs = 2.0 + block % 4;
                    c.releaseMs = 80.0 + block % 7;
                    c.fatDetector.setTimes (c.attackMs, c.releaseMs);
                    c.warmDetector.setTimes (c.attackMs, c.releaseMs);
                    c.punchDetector.setTimes (c.attackMs, c.releaseMs);
                    c.vintageDetector.setTimes (c.attackMs, c.releaseMs);
                    c.cleanDetector.setTimes ((float) (c.attackMs * c.attackMs), (float) (0.33 * c.releaseMs));
                    c.cleanSmoothing.setTargetValue (smoothingCoefficient (rate, 0.33 * c.releaseMs));
                    c.harmonics.setQuality (block % 4);
                    c.envelope.selectDesign (block % 4);
                }

                // Block 20 starts at sample 5120. The channels move to the next style, with Fat
                // wrapping round to Clean, while pair.style keeps its value, so process goes on
                // passing the earlier style to styleStep.
                if (block == 20)
                    for (auto& c : pair.channels)
                    {
                        c.resetStyle ((style + 1) % 5);
                        c.setStyle ((style + 1) % 5);
                    }
            }

            auto l = left[i], r = right[i];
            pair.process (l, r, 0.5);
            ASSERT_TRUE (std::isfinite (l) && std::isfinite (r));
        }

        EXPECT_EQ (counter.count(), 0u) << styleNames[style];

        // The counter does see this binary's allocations.
        ScopedAllocationCounter probe;
        // The volatile pointer keeps the compiler from dropping the new and delete as a pair,
        // which the language permits. The expected count of 1 means that the delete is not
        // counted.
        int* volatile block = new int[64];
        delete[] block;
        EXPECT_EQ (probe.count(), 1u);
    }

    TEST_P (ChannelPairStyles, VectorPathsAgreeWithTheForcedScalarPath)
    {
        const auto style = GetParam();
        if (! getDetectedCpuFeatures().hasAvx2)
            GTEST_SKIP() << "no AVX2 on this processor";

        ChannelPair vector (style);
        std::unique_ptr<ChannelPair> scalar;
        {
            // The override ends with this scope, so it covers the building and preparing of the
            // scalar pair but not the processing below. The pair is held by pointer so that it can
            // outlive the scope.
            ScopedCpuFeaturesOverride baseline { CpuFeatures {} };
            scalar = std::make_unique<ChannelPair> (style);
        }

        ASSERT_EQ (vector.channels[0].envelope.isUsingFma(), getDetectedCpuFeatures().hasAvx2Fma);
        ASSERT_FALSE (scalar->channels[0].envelope.isUsingFma());

        // The paths differ only in the fused multiply-adds of the envelopes and the
        // harmonics' quadrature (about 1e-16 relative); detectors and curves do not
        // amplify them, and a float step of the Clean detector is 6e-8 of its level.
        const auto left = programme (24000, 3), right = programme (24000, 4);
        auto worst = 0.0, peak = 0.0;

        for (size_t i = 0; i < left.size(); ++i)
        {
            auto l1 = left[i], r1 = right[i], l2 = left[i], r2 = right[i];
            vector.process (l1, r1, 0.3);
            scalar->process (l2, r2, 0.3);
            worst = std::max ({ worst, (double) std::abs (l1 - l2), (double) std::abs (r1 - r2) });
            peak = std::max ({ peak, (double) std::abs (l2), (double) std::abs (r2) });
        }

        // A relative bound says little about near silence, so the output must first be seen to
        // exceed 0.1. With a peak of 0.5 the bound below is 5e-7.
        EXPECT_GT (peak, 0.1);
        EXPECT_LE (worst, 1.0e-6 * peak) << styleNames[style];
    }

    INSTANTIATE_TEST_SUITE_P (Styles, ChannelPairStyles, ::testing::Values (0, 1, 2, 3, 4),
                              [] (const ::testing::TestParamInfo<int>& p) { return std::string (styleNames[p.param]); });
}
