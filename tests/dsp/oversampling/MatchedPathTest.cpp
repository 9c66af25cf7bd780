/*
 * Compares the matched path, a single filter at the host rate, with the up-and-down chain whose
 * response it reproduces. chainAndMatched feeds the same two signals to both: channels 0 and 1 go
 * through processUp and processDown, channels 2 to 5 through processMatchedChannels, whose output
 * comes one sample later. A mode is selected after prepare, and a reset clears the history between
 * runs that must not affect each other. Further tests cover silence, non-finite samples, small
 * channel counts, refused modes and freedom from allocations and locks.
 */
#include "OversamplingTestSupport.h"

#include "dsp/oversampling/CpuFeatures.h"
#include "support/AllocationCounter.h"
#include "support/LockCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace oversamplingtest;

namespace
{
    // Indexed by quality, in samples of matched response. With 271 at quality 1, an impulse at
    // sample 0 is heard in outputs 1 to 271, given the extra sample of delay. Entry 0 is not read,
    // as the suite starts at quality 1.
    constexpr int32_t expectedLength[4] = { 0, 271, 593, 965 };

    /** Channels 0 and 1 through up and down, channels 2 to 5 (copies of 0, 1, 0, 1) through the
        matched path, in blocks whose lengths cycle through `sizes`. Returns the six outputs. */
    std::vector<std::vector<float>> chainAndMatched (LinearPhaseOversampling& oversampler,
                                                     const std::vector<float>& a, const std::vector<float>& b,
                                                     const std::vector<size_t>& sizes)
    {
        const auto length = a.size();
        std::vector<std::vector<float>> out (6, std::vector<float> (length));
        juce::AudioBuffer<float> buffer (6, oversampler.getMaxBlockSize());
        size_t offset = 0, next = 0;

        // Needs b to be at least as long as a, and sizes to hold an entry above 0: an empty list
        // would divide by zero, and zeros alone would never move offset on.
        while (offset < length)
        {
            // The smallest of the three limits wins. With 6000 samples and sizes 512, 1, 100, 37,
            // 256 a full cycle takes 906, so six cycles reach 5436. Then come 512 and 1, and the
            // next 100 is cut to the 51 samples that are left.
            const auto n = std::min ({ sizes[next++ % sizes.size()], length - offset, (size_t) oversampler.getMaxBlockSize() });

            for (int c = 0; c < 6; ++c)
                std::copy_n ((c % 2 == 0 ? a : b).begin() + (long) offset, n, buffer.getWritePointer (c));

            const juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), 6, 0, n);
            // The returned high-rate block is left unused, so the chain's own response is all that
            // acts on the signal. The calls share one buffer but work on separate channels: the
            // counts run from channel 0, so 2 means channels 0 and 1, and 6 makes the matched path
            // handle channels 2 to 5.
            oversampler.processUp (block, 2);
            oversampler.processDown (block, 2);
            oversampler.processMatchedChannels (block, 6);

            for (int c = 0; c < 6; ++c)
                std::copy_n (buffer.getReadPointer (c), n, out[(size_t) c].begin() + (long) offset);

            offset += n;
        }

        return out;
    }

    /** A test signal unlike the verification's noise: two sines, a burst and silence. */
    std::vector<float> programme (size_t length, double frequency, uint32_t seed)
    {
        auto x = noise (length, seed, 0.3f);

        for (size_t i = 0; i < length; ++i)
        {
            // The frequency is in radians per sample: 0.031 would be about 237 Hz at 48 kHz, and
            // 0.27 about 2063 Hz.
            x[i] += (float) (0.6 * std::sin (frequency * (double) i));

            // Silences samples 3001 to 4499 of 6000, or 2501 to 3999 of 5000. That is longer than
            // the longest response of 965 samples, so histories run empty and have to fill again.
            if (i > length / 2 && i < length / 2 + 1500)
                x[i] = 0.0f;
        }

        return x;
    }

    class MatchedPath : public ::testing::TestWithParam<int> {};
}

TEST_P (MatchedPath, MeasuresTheSymmetrisedChainResponse)
{
    const auto quality = GetParam();
    const auto oversampler = prepared (quality, 1024);
    const auto d = (size_t) expectedLatency[quality];

    ASSERT_TRUE (oversampler->hasMatchedPath());
    EXPECT_EQ (oversampler->getMatchedLength(), expectedLength[quality]);
    // Symmetry makes half the response enough: the kernel holds the d taps before the centre, and
    // the centre is kept apart. The check is fatal because the loop below reads d entries.
    ASSERT_EQ (oversampler->getMatchedKernel().size(), d);

    std::vector<std::vector<float>> impulse (1, std::vector<float> (2 * d + 1, 0.0f));
    impulse[0][0] = 1.0f;
    oversampler->reset();
    const auto response = upDown (*oversampler, impulse, 1024)[0];

    for (size_t i = 0; i < d; ++i)
        ASSERT_NEAR (oversampler->getMatchedKernel()[i], response[i], 1.0e-7) << "tap " << i;

    EXPECT_NEAR (oversampler->getMatchedCentre(), response[d], 1.0e-7);
}

TEST_P (MatchedPath, EveryModeEqualsTheChainOneSampleLater)
{
    const auto quality = GetParam();
    const auto oversampler = prepared (quality, 512);
    const auto a = programme (6000, 0.031, 1), b = programme (6000, 0.27, 2);

    for (int32_t mode = 0; mode < 3; ++mode)
    {
        ASSERT_TRUE (oversampler->isMatchedModeVerified (mode)) << "mode " << mode;
        ASSERT_TRUE (oversampler->selectMatchedMode (mode));
        // Drops what the previous mode's run left behind, so that chain and matched path both
        // start from silence again.
        oversampler->reset();
        const auto out = chainAndMatched (*oversampler, a, b, { 512, 1, 100, 37, 256 });

        for (size_t c = 2; c < 6; ++c)
        {
            const auto& chain = out[c % 2];

            // Starts at 1 because output t belongs to chain output t - 1. The modulo above pairs
            // channels 2 and 4 with channel 0, and 3 and 5 with channel 1.
            for (size_t t = 1; t < a.size(); ++t)
                ASSERT_NEAR (out[c][t], chain[t - 1], 2.0e-5) << "mode " << mode << ", channel " << c << ", sample " << t;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Qualities, MatchedPath, ::testing::Range (1, 4),
                          [] (const ::testing::TestParamInfo<int>& p) { return qualityName (p.param); });

TEST (MatchedPathDirect, AfterItsHistoryHasEmptiedSilenceCostsNothingAndGivesExactZeros)
{
    const auto oversampler = prepared (1, 1024);
    ASSERT_TRUE (oversampler->selectMatchedMode (0));
    const auto m = (size_t) oversampler->getMatchedLength();

    juce::AudioBuffer<float> buffer (6, 1024);
    buffer.clear();
    // With m = 271 the timeline is: an impulse at sample 0 in both channels, answered in outputs 1
    // to 271; a NaN in channel 3 at 371; a second impulse in channel 2 at 471, answered from 472
    // on. The second answer ends at 742, well inside the block.
    buffer.setSample (2, 0, 1.0f);
    buffer.setSample (3, 0, 1.0f);
    buffer.setSample (3, m + 100, std::numeric_limits<float>::quiet_NaN());   // counts as silence
    buffer.setSample (2, m + 200, 1.0f);                                      // restarts the history
    const juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), 6, 0, 1024);
    oversampler->processMatchedChannels (block, 4);

    const auto* y = buffer.getReadPointer (2);
    const auto& kernel = oversampler->getMatchedKernel();
    EXPECT_EQ (y[0], 0.0f);
    EXPECT_NEAR (y[1], kernel[0], 1.0e-7);

    for (auto t = m + 1; t < m + 200; ++t)
        ASSERT_EQ (y[t], 0.0f) << "sample " << t;

    // The restarted response is the response of a fresh history.
    EXPECT_NEAR (y[m + 201], kernel[0], 1.0e-7);
    // The centre follows the kernel.size() taps of the first half, which gives its distance from
    // the first sample of the response.
    EXPECT_NEAR (y[m + 201 + kernel.size()], oversampler->getMatchedCentre(), 1.0e-7);

    // The range includes the NaN's position, so the NaN must neither come out nor enter the
    // history, where it would spoil the samples after it.
    for (auto t = m + 1; t < 1024; ++t)
        ASSERT_EQ (buffer.getSample (3, (int) t), 0.0f) << "sample " << t;
}

TEST (MatchedPathConvolved, ChannelCountsBelowAPairFilterOnlyTheChannelsGiven)
{
    const auto oversampler = prepared (2, 256);

    for (const int32_t mode : { 1, 2 })
    {
        // No reset stands between the two modes, so the zero expected at sample 0 below also
        // requires the second mode to start without the first one's history.
        ASSERT_TRUE (oversampler->selectMatchedMode (mode));
        juce::AudioBuffer<float> buffer (6, 256);

        for (int c = 0; c < 6; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.25f, 256);

        const juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), 6, 0, 256);
        // Matched channels begin at 2, so a count of 2 leaves none to filter and the buffer must
        // stay as it is.
        oversampler->processMatchedChannels (block, 2);

        for (int c = 0; c < 6; ++c)
            ASSERT_EQ (buffer.getSample (c, 255), 0.25f) << "mode " << mode << ", count 2, channel " << c;

        oversampler->processMatchedChannels (block, 3);
        EXPECT_EQ (buffer.getSample (2, 0), 0.0f) << "mode " << mode;   // one sample behind
        // The response at quality 2 spans 593 samples, more than the 256 given, so the constant
        // input has not yet settled to 0.25 at the output.
        EXPECT_NE (buffer.getSample (2, 255), 0.25f) << "mode " << mode;

        for (int c = 3; c < 6; ++c)
            ASSERT_EQ (buffer.getSample (c, 255), 0.25f) << "mode " << mode << ", count 3, channel " << c;
    }
}

TEST (MatchedPathModes, UnverifiedOrUnknownModesCannotBeSelected)
{
    const auto eco = prepared (0, 256);
    const auto good = prepared (1, 256);

    // Even mode 0 is refused at quality 0, which has no matched path. The next two fall outside
    // the modes 0 to 2, and the mode already in use can be selected again.
    EXPECT_FALSE (eco->selectMatchedMode (0));
    EXPECT_FALSE (good->selectMatchedMode (3));
    EXPECT_FALSE (good->selectMatchedMode (-1));
    EXPECT_TRUE (good->selectMatchedMode (good->getMatchedMode()));
}

//==============================================================================
namespace
{
    /** Quality, host block lengths (cycled), and whether AVX2/FMA is masked at prepare. */
    struct TransformedCase
    {
        int quality;
        std::vector<size_t> sizes;
        bool baseline;
    };

    class MatchedPathTransformed : public ::testing::TestWithParam<TransformedCase> {};

    std::unique_ptr<LinearPhaseOversampling> preparedTransformed (int quality, int32_t maxBlockSize, bool baseline)
    {
        // Ends when this function returns, so preparing and selecting the mode run under the mask
        // while later processing does not. OversamplerPaths, in contrast, holds its override for
        // the whole test.
        std::unique_ptr<ScopedCpuFeaturesOverride> mask;

        if (baseline)
            mask = std::make_unique<ScopedCpuFeaturesOverride> (CpuFeatures {});

        auto oversampler = prepared (quality, maxBlockSize);

        // A null result tells the caller that the transformed mode is not available, so callers
        // must check it before use.
        if (oversampler == nullptr || ! oversampler->selectMatchedMode (LinearPhaseOversampling::matchedModeTransformed))
            return nullptr;

        return oversampler;
    }
}

// Runs below the transform minimum, around it, around a partition and across several.
TEST_P (MatchedPathTransformed, EqualsTheChainOneSampleLater)
{
    const auto& p = GetParam();
    const auto oversampler = preparedTransformed (p.quality, 512, p.baseline);
    ASSERT_NE (oversampler, nullptr);
    EXPECT_EQ (oversampler->getMatchedTransformSize(), p.quality == 1 ? 256 : 512);

    const auto a = programme (5000, 0.031, 3), b = programme (5000, 0.27, 4);
    const auto out = chainAndMatched (*oversampler, a, b, p.sizes);

    for (size_t c = 2; c < 6; ++c)
        for (size_t t = 1; t < a.size(); ++t)
            ASSERT_NEAR (out[c][t], out[c % 2][t - 1], 2.0e-5) << "channel " << c << ", sample " << t;
}

// The lengths straddle 128 at quality 1 and 256 at quality 3, half the transform sizes of 256 and
// 512 expected above. Without a name generator the cases are numbered, so inserting one renumbers
// those after it.
INSTANTIATE_TEST_SUITE_P (BlockLengths, MatchedPathTransformed, ::testing::Values (
    TransformedCase { 1, { 1 }, false },
    TransformedCase { 1, { 7 }, false },
    TransformedCase { 1, { 31, 32, 33 }, false },
    TransformedCase { 1, { 100 }, false },
    TransformedCase { 1, { 512 }, false },
    TransformedCase { 1, { 15, 16, 17, 127, 128, 129, 300 }, false },
    TransformedCase { 1, { 512, 1, 100, 37, 256 }, true },
    TransformedCase { 2, { 512, 7, 33 }, false },
    TransformedCase { 3, { 512, 7, 33, 255, 256, 257 }, false },
    TransformedCase { 3, { 100, 31 }, true }));

TEST (MatchedPathTransformedSignals, SilenceGivesExactZerosAndANonFiniteSampleIsFlushedOut)
{
    const auto oversampler = preparedTransformed (1, 512, false);
    ASSERT_NE (oversampler, nullptr);
    const auto m = (size_t) oversampler->getMatchedLength();

    // Sound, one NaN and one infinity, then silence long enough to empty every history (up
    // to 4500, where the programme's own silence ends).
    auto a = programme (6000, 0.031, 5), b = programme (6000, 0.27, 6);
    std::fill (a.begin() + 1000, a.begin() + 4500, 0.0f);
    std::fill (b.begin() + 1000, b.begin() + 4500, 0.0f);
    a[900] = std::numeric_limits<float>::quiet_NaN();
    b[905] = std::numeric_limits<float>::infinity();
    const auto out = chainAndMatched (*oversampler, a, b, { 64, 100, 3 });

    // The last sound is at 999, so with m = 271 the delayed response is over by 1270. The check
    // starts at 1571, which leaves room for calls that still hold some sound, and stops before the
    // signal returns at 4500.
    for (size_t c = 2; c < 6; ++c)
    {
        // Calls that hold no sound give exact zeros (the longest call is 100 samples).
        for (auto t = 1000 + m + 300; t < 4400; ++t)
            ASSERT_EQ (out[c][t], 0.0f) << "channel " << c << ", sample " << t;

        // Runs across the return of the sound: a NaN or infinity still held in either path's
        // history would spoil these samples.
        for (size_t t = 4400; t < a.size(); ++t)
            ASSERT_NEAR (out[c][t], out[c % 2][t - 1], 2.0e-5) << "channel " << c << ", sample " << t;
    }
}

TEST (MatchedPathTransformedSignals, AllocatesNothingAndTakesNoLock)
{
    const auto oversampler = preparedTransformed (1, 1024, false);
    ASSERT_NE (oversampler, nullptr);
    juce::AudioBuffer<float> buffer (6, 1024);

    for (int c = 0; c < 6; ++c)
    {
        const auto x = noise (1024, (uint32_t) c + 11);
        std::copy (x.begin(), x.end(), buffer.getWritePointer (c));
    }

    // Counting starts after the noise is made, since its vectors allocate. The blocks built in the
    // loop are views that own no memory, and the reset at the end is counted too.
    const ScopedAllocationCounter allocations;
    const ScopedLockCounter locks;

    for (const size_t n : { size_t { 1 }, size_t { 7 }, size_t { 64 }, size_t { 300 }, size_t { 1024 } })
    {
        // A count of 3 leaves one matched channel without a partner, and 6 gives two full pairs.
        for (const size_t channels : { size_t { 3 }, size_t { 6 } })
        {
            const juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), 6, 0, n);
            oversampler->processMatchedChannels (block, channels);
        }
    }

    oversampler->reset();
    EXPECT_EQ (allocations.count(), 0u);
    EXPECT_EQ (locks.count(), 0u);
}
