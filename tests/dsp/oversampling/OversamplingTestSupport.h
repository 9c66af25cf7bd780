/*
 * Helpers that push repeatable signals through an oversampler and compare the results. A test can
 * take an oversampler from prepared(), pin its stages to one processing path through the threshold
 * setters, send noise() through upDown() and check the output with firstDisagreement(). The
 * thresholds are stored in the oversampler, so they must be set before the upDown() call they
 * should affect. The helpers keep no state of their own between calls, and the noise depends on
 * its arguments alone.
 */
#pragma once

#include "dsp/oversampling/OversamplingQuality.h"
#include "dsp/oversampling/SymmetricDotProduct.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace oversamplingtest
{
    /** The latencies of the four quality levels in base-rate samples. */
    constexpr int expectedLatency[4] = { 0, 135, 296, 482 };

    /** Deterministic white noise in [-amplitude, amplitude). */
    inline std::vector<float> noise (size_t length, uint32_t seed, float amplitude = 0.5f)
    {
        std::vector<float> x (length);

        for (auto& sample : x)
        {
            /* The state wraps modulo 2^32. Its upper 24 bits fit a float exactly, and dividing by
               2^23 gives [0, 2) before the shift to [-1, 1). Seed 0 steps to 1013904223, which
               gives 3960563 / 8388608 - 1 = -0.528, or -0.264 at the default amplitude. */
            seed = seed * 1664525u + 1013904223u;
            sample = amplitude * ((float) (seed >> 8) * (1.0f / 8388608.0f) - 1.0f);
        }

        return x;
    }

    /** A prepared oversampler of the quality; fails the test when prepare fails. */
    inline std::unique_ptr<LinearPhaseOversampling> prepared (int quality, int32_t maxBlockSize)
    {
        auto oversampler = createOversampler (quality);
        EXPECT_NE (oversampler, nullptr);

        /* EXPECT_NE records a failure but carries on, so the null case needs its own check here,
           and the caller can still receive a null pointer. */
        if (oversampler != nullptr)
        {
            EXPECT_TRUE (oversampler->prepare (maxBlockSize));
        }

        return oversampler;
    }

    /** Every stage uses only its per-sample paths. */
    inline void usePerSamplePaths (LinearPhaseOversampling& oversampler)
    {
        for (int32_t s = 0; s < oversampler.getStageCount(); ++s)
        {
            oversampler.setStageThresholds (s, {});
            /* Lanes have thresholds of their own, apart from the stage thresholds. usePaths()
               leaves them as they are, so a test that wants no lanes there must switch them off
               too. */
            oversampler.setLaneThresholds (s, LinearPhaseOversampling::never, LinearPhaseOversampling::never);
        }
    }

    /** Every stage uses the given block path for every block length. */
    enum class UpPath { perSample, block, sse };
    enum class DownPath { perSample, narrow, wide };

    inline void usePaths (LinearPhaseOversampling& oversampler, UpPath up, DownPath down)
    {
        for (int32_t s = 0; s < oversampler.getStageCount(); ++s)
        {
            LinearPhaseOversampling::StageThresholds t;
            /* A threshold of 0 is reached by every block length, and never by none. At most one
               threshold of each direction is 0, so the paths cannot compete; perSample leaves both
               at never. */
            t.upBlock = up == UpPath::block ? 0 : LinearPhaseOversampling::never;
            t.upSse = up == UpPath::sse ? 0 : LinearPhaseOversampling::never;
            t.downBlock = down == DownPath::narrow ? 0 : LinearPhaseOversampling::never;
            t.downWide = down == DownPath::wide ? 0 : LinearPhaseOversampling::never;
            oversampler.setStageThresholds (s, t);
        }
    }

    /** Runs channels through processUp / processDown in blocks of blockSize and returns the
        base-rate output, channel by channel. `work` is called on the high-rate block. */
    template <typename Work>
    std::vector<std::vector<float>> upDown (LinearPhaseOversampling& oversampler,
                                            const std::vector<std::vector<float>>& input,
                                            size_t blockSize, Work&& work)
    {
        const auto channels = input.size();
        /* The first channel sets the length for all, so input needs at least one channel and none
           may be shorter. blockSize must be above 0 for the loop to advance. */
        const auto length = input[0].size();
        std::vector<std::vector<float>> output (channels, std::vector<float> (length));
        juce::AudioBuffer<float> buffer ((int) LinearPhaseOversampling::maxChannelCapacity, (int) blockSize);

        for (size_t offset = 0; offset < length; offset += blockSize)
        {
            /* The last block takes what is left: 1000 samples in blocks of 512 run as 512 and 488. */
            const auto n = std::min (blockSize, length - offset);
            buffer.clear();

            for (size_t c = 0; c < channels; ++c)
                std::copy (input[c].begin() + (long) offset, input[c].begin() + (long) (offset + n), buffer.getWritePointer ((int) c));

            /* The block is a view of the buffer's memory with the full channel capacity; rows past
               the used channels stay silent. processDown writes its result through the same view,
               which is why the output is read from buffer. */
            const juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), LinearPhaseOversampling::maxChannelCapacity, 0, n);
            auto high = oversampler.processUp (block, channels);
            /* processDown is not handed the high-rate block, so work has to change it in place to
               have an effect. */
            work (high);
            oversampler.processDown (block, channels);

            for (size_t c = 0; c < channels; ++c)
                std::copy (buffer.getReadPointer ((int) c), buffer.getReadPointer ((int) c) + n, output[c].begin() + (long) offset);
        }

        return output;
    }

    inline std::vector<std::vector<float>> upDown (LinearPhaseOversampling& oversampler,
                                                   const std::vector<std::vector<float>>& input, size_t blockSize)
    {
        return upDown (oversampler, input, blockSize, [] (juce::dsp::AudioBlock<float>&) {});
    }

    /** The first index where two signals disagree beyond the kernel tolerance, or -1. */
    inline long firstDisagreement (const std::vector<float>& reference, const std::vector<float>& candidate)
    {
        /* The reference sets the number of comparisons; the candidate must be at least as long,
           and extra samples in it are not looked at. */
        for (size_t i = 0; i < reference.size(); ++i)
            if (! kernelResultsAgree (reference[i], candidate[i]))
                return (long) i;

        return -1;
    }

    inline std::string qualityName (int quality) { return oversamplingQuality (quality).name; }
}
