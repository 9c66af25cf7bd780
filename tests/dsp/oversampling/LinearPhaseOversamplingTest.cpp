/*
 * Tests the trip of a signal up to the high rate and back down through LinearPhaseOversampling at
 * qualities 0 to 3. Objects usually come ready from prepared, whole signals go through upDown, and
 * the output is compared with the delayed input, with another run or with another object. Filter
 * history carries over between blocks, so a fresh run on a used object needs a reset first.
 * Parameterised suites vary quality, frequency, block length and filter path. Single tests cover
 * the pass-through at quality 0, channel counts, reset and the sharing of kernels and
 * measurements.
 */
#include "OversamplingTestSupport.h"

#include "dsp/oversampling/StageTuners.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <numeric>

using namespace oversamplingtest;

namespace
{
    class OversamplerQuality : public ::testing::TestWithParam<int> {};

    // Gives the cases the quality's name in test listings in place of a bare index.
    std::string nameOf (const ::testing::TestParamInfo<int>& info) { return qualityName (info.param); }
}

TEST_P (OversamplerQuality, LatencyIsWholeAndAsListed)
{
    const auto quality = GetParam();
    const auto oversampler = createOversampler (quality);
    // One row per quality, one column per stage. Entries past the stage count are padding that the
    // loop never reads: row 2 expects phase bit 1 in the first stage and 0 in the second, and its
    // third entry is unused.
    const int phaseBits[4][3] = { { 0, 0, 0 }, { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 } };

    EXPECT_EQ (oversampler->getLatencySamples(), (float) expectedLatency[quality]);
    EXPECT_EQ (oversampler->getFactor(), (size_t) 1 << quality);
    // Must be fatal: the loop below asks for stages 0 to quality - 1 and would otherwise reach
    // past the last one on a mismatch.
    ASSERT_EQ (oversampler->getStageCount(), quality);

    for (int32_t s = 0; s < quality; ++s)
        EXPECT_EQ (oversampler->getStage (s).phaseBit, phaseBits[quality][s]) << "stage " << s;
}

TEST_P (OversamplerQuality, ImpulseResponseIsSymmetricAboutTheLatencyWithUnitDcGain)
{
    const auto quality = GetParam();
    const auto latency = (size_t) expectedLatency[quality];
    const auto oversampler = prepared (quality, 1024);
    // A response symmetric about the latency ends at index 2 * latency, so 2 * latency + 1 samples
    // hold all of it. The 200 samples after that must come out as exact zeros.
    std::vector<std::vector<float>> impulse (1, std::vector<float> (2 * latency + 1 + 200, 0.0f));
    impulse[0][0] = 1.0f;

    const auto response = upDown (*oversampler, impulse, 1024)[0];

    for (size_t k = 1; k <= latency; ++k)
        EXPECT_NEAR (response[latency + k], response[latency - k], 1.0e-7) << "offset " << k;

    auto tail = 0.0;

    for (size_t i = 2 * latency + 1; i < response.size(); ++i)
        tail += std::abs (response[i]);

    EXPECT_EQ (tail, 0.0);
    // The sum of an impulse response is its gain at 0 Hz. The double start value makes accumulate
    // add in double, which keeps the rounding of the sum far below the tolerance.
    EXPECT_NEAR (std::accumulate (response.begin(), response.end(), 0.0), 1.0, 1.0e-5);
    EXPECT_GT (response[latency], 0.5f);
}

INSTANTIATE_TEST_SUITE_P (Qualities, OversamplerQuality, ::testing::Range (0, 4), nameOf);

//==============================================================================
namespace
{
    struct SineCase
    {
        int quality;
        double frequencyHz;
    };

    class OversamplerSineFidelity : public ::testing::TestWithParam<SineCase> {};

    // GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
    // SineCase. Without it a case would be printed as raw bytes.
    void PrintTo (const SineCase& c, std::ostream* os)
    {
        *os << qualityName (c.quality) << " {quality " << c.quality << ", " << c.frequencyHz << " Hz}";
    }

    /** rms (output - input delayed by the latency) / rms (input) in dB, after the start-up. */
    double sineErrorDb (LinearPhaseOversampling& oversampler, double frequencyHz, double sampleRate)
    {
        const auto latency = (size_t) oversampler.getLatencySamples();
        const size_t length = 16384;
        std::vector<std::vector<float>> input (1, std::vector<float> (length));

        for (size_t i = 0; i < length; ++i)
            input[0][i] = (float) std::sin (2.0 * 3.14159265358979323846 * frequencyHz * (double) i / sampleRate);

        const auto output = upDown (oversampler, input, 512)[0];
        auto error = 0.0, signal = 0.0;

        // From here on the whole response, 2 * latency + 1 samples long, lies over real input, so
        // the silence before the first sample does not count as error. The start also keeps the
        // unsigned i - latency from wrapping below zero.
        for (size_t i = 2 * latency + 1; i < length; ++i)
        {
            const auto e = (double) output[i] - (double) input[0][i - latency];
            error += e * e;
            signal += (double) input[0][i - latency] * (double) input[0][i - latency];
        }

        // Both sums cover the same samples, so their ratio is the squared rms ratio and 10 * log10
        // turns it into dB. An error of 1e-5 of the signal's rms gives a ratio of 1e-10 and so
        // -100 dB, the limit the test sets.
        return 10.0 * std::log10 (error / signal);
    }
}

TEST_P (OversamplerSineFidelity, UpThenDownReturnsTheDelayedSine)
{
    const auto& c = GetParam();
    const auto oversampler = prepared (c.quality, 1024);
    const auto errorDb = sineErrorDb (*oversampler, c.frequencyHz, 48000.0);

    RecordProperty ("errorDb", std::to_string (errorDb));
    std::cout << qualityName (c.quality) << " " << c.frequencyHz << " Hz: error " << errorDb << " dB" << std::endl;
    EXPECT_LT (errorDb, -100.0);
}

INSTANTIATE_TEST_SUITE_P (Qualities, OversamplerSineFidelity,
                          ::testing::Values (SineCase { 1, 1000.0 }, SineCase { 1, 10000.0 },
                                             SineCase { 2, 1000.0 }, SineCase { 2, 10000.0 },
                                             SineCase { 3, 1000.0 }, SineCase { 3, 10000.0 }),
                          [] (const ::testing::TestParamInfo<SineCase>& p)
                          {
                              // The cast matters: to_string of the double would give 1000.000000,
                              // and a dot is not allowed in a test name. Two frequencies of one
                              // quality that differ only after the decimal point would get the
                              // same name, and names must be unique.
                              return qualityName (p.param.quality) + std::to_string ((int) p.param.frequencyHz) + "Hz";
                          });

//==============================================================================
TEST (OversamplerEco, PassesTheInputsOwnChannelsAndLeavesTheBlockAlone)
{
    const auto eco = prepared (0, 256);
    juce::AudioBuffer<float> buffer (6, 300);
    buffer.clear();
    buffer.setSample (1, 10, 0.25f);
    // The view starts 20 samples into the buffer, so a pass-through without a copy has to hand
    // back channel pointers at that same offset.
    const juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), 6, 20, 200);

    const auto high = eco->processUp (block, 2);
    ASSERT_EQ (high.getNumChannels(), 2u);
    ASSERT_EQ (high.getNumSamples(), 200u);
    EXPECT_EQ (high.getChannelPointer (0), buffer.getWritePointer (0) + 20);
    EXPECT_EQ (high.getChannelPointer (1), buffer.getWritePointer (1) + 20);

    eco->processDown (block, 2);
    EXPECT_EQ (buffer.getSample (1, 10), 0.25f);
    EXPECT_FALSE (eco->hasMatchedPath());
}

TEST (OversamplerChannels, OnlyTheRequestedChannelsAreTouchedAndZeroMeansAll)
{
    const auto better = prepared (2, 128);
    juce::AudioBuffer<float> buffer (6, 100);

    // Each channel holds its own constant, from 0.1 in channel 0 to 0.6 in channel 5, so a write
    // to a channel that was not requested shows up as a changed value.
    for (int c = 0; c < 6; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.1f * (float) (c + 1), 100);

    const juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), 6, 0, 100);
    // Quality 2 runs at four times the rate, so 100 samples become 400.
    const auto high = better->processUp (block, 3);
    EXPECT_EQ (high.getNumChannels(), 3u);
    EXPECT_EQ (high.getNumSamples(), 400u);
    better->processDown (block, 3);

    for (int c = 3; c < 6; ++c)
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ (buffer.getSample (c, i), 0.1f * (float) (c + 1)) << "channel " << c;

    // A count of 0 stands for all channels and a count above the block's is cut down to it, so
    // both calls give 6.
    EXPECT_EQ (better->processUp (block, 0).getNumChannels(), 6u);
    EXPECT_EQ (better->processUp (block, 9).getNumChannels(), 6u);

    // Never more channels than the block has.
    const juce::dsp::AudioBlock<float> stereo (buffer.getArrayOfWritePointers(), 2, 0, 100);
    EXPECT_EQ (better->processUp (stereo, 0).getNumChannels(), 2u);
}

//==============================================================================
namespace
{
    struct BlockCase
    {
        int quality;
        size_t blockSize;
    };

    class OversamplerBlocks : public ::testing::TestWithParam<BlockCase> {};

    void PrintTo (const BlockCase& c, std::ostream* os)
    {
        *os << qualityName (c.quality) << " {quality " << c.quality << ", blocks of " << c.blockSize << "}";
    }

    std::vector<BlockCase> blockCases()
    {
        std::vector<BlockCase> cases;

        // Three qualities by four lengths give 12 cases. Quality 0 is left out as it has no stages
        // whose history could cross a block edge.
        for (int quality = 1; quality < 4; ++quality)
            for (const size_t blockSize : { size_t { 1 }, size_t { 7 }, size_t { 64 }, size_t { 1000 } })
                cases.push_back ({ quality, blockSize });

        return cases;
    }
}

TEST_P (OversamplerBlocks, AnyBlockSizeGivesTheOutputOfOneLongBlock)
{
    const auto& c = GetParam();
    const auto input = std::vector<std::vector<float>> { noise (4096, 1), noise (4096, 2) };
    const auto oversampler = prepared (c.quality, 4096);

    // As tuned: the block lengths choose different paths, all within the kernel tolerance.
    const auto longBlock = upDown (*oversampler, input, 4096);
    // The long run leaves its last samples in the filter history. Without the reset they would
    // colour the start of the second run, and the comparison would no longer be about block
    // length.
    oversampler->reset();
    const auto shortBlocks = upDown (*oversampler, input, c.blockSize);

    for (size_t ch = 0; ch < 2; ++ch)
        EXPECT_EQ (firstDisagreement (longBlock[ch], shortBlocks[ch]), -1) << "channel " << ch;

    // With the per-sample paths only, the outputs are identical.
    usePerSamplePaths (*oversampler);
    oversampler->reset();
    const auto longExact = upDown (*oversampler, input, 4096);
    oversampler->reset();
    const auto shortExact = upDown (*oversampler, input, c.blockSize);
    // Compares the samples with no tolerance. That is possible here because one path per direction
    // handles both lengths, while the tuned runs above may mix paths that round differently.
    EXPECT_EQ (longExact, shortExact);
}

INSTANTIATE_TEST_SUITE_P (Sizes, OversamplerBlocks, ::testing::ValuesIn (blockCases()),
                          [] (const ::testing::TestParamInfo<BlockCase>& p)
                          {
                              return qualityName (p.param.quality) + "Block" + std::to_string (p.param.blockSize);
                          });

//==============================================================================
namespace
{
    struct PathCase
    {
        int quality;
        UpPath up;
        DownPath down;
        bool forceBaseline;
    };

    class OversamplerPaths : public ::testing::TestWithParam<PathCase> {};

    std::vector<PathCase> pathCases()
    {
        std::vector<PathCase> cases;

        for (int quality = 1; quality < 4; ++quality)
            for (const auto baseline : { false, true })
            {
                // The two pairings reach all four block paths: block and sse on the way up, narrow
                // and wide on the way down. With three qualities and two CPU settings this makes
                // 12 cases.
                cases.push_back ({ quality, UpPath::block, DownPath::narrow, baseline });
                cases.push_back ({ quality, UpPath::sse, DownPath::wide, baseline });
            }

        return cases;
    }

    const char* upName (UpPath p) { return p == UpPath::block ? "Block" : p == UpPath::sse ? "Sse" : "PerSample"; }
    const char* downName (DownPath p) { return p == DownPath::narrow ? "Narrow" : p == DownPath::wide ? "Wide" : "PerSample"; }

    void PrintTo (const PathCase& c, std::ostream* os)
    {
        *os << qualityName (c.quality) << " {quality " << c.quality << ", up " << upName (c.up) << ", down " << downName (c.down)
            << ", " << (c.forceBaseline ? "SSE2 baseline" : "detected features") << "}";
    }
}

TEST_P (OversamplerPaths, EveryBlockPathMatchesThePerSamplePath)
{
    const auto& c = GetParam();
    // Declared at test scope and ahead of the oversampler, so the override covers preparing as
    // well as processing and is destroyed after the oversampler. A variable inside the if would
    // end before prepared runs.
    std::unique_ptr<ScopedCpuFeaturesOverride> baseline;

    if (c.forceBaseline)
        baseline = std::make_unique<ScopedCpuFeaturesOverride> (CpuFeatures {});

    const auto input = std::vector<std::vector<float>> { noise (3000, 5), noise (3000, 6) };
    const auto oversampler = prepared (c.quality, 512);

    // One object produces both the reference and the candidate, so the chosen paths are the
    // difference under test. Each choice is followed by a reset, which lets both runs start from
    // an empty history.
    usePerSamplePaths (*oversampler);
    oversampler->reset();
    const auto reference = upDown (*oversampler, input, 300);

    usePaths (*oversampler, c.up, c.down);
    oversampler->reset();
    const auto candidate = upDown (*oversampler, input, 300);

    for (size_t ch = 0; ch < 2; ++ch)
        EXPECT_EQ (firstDisagreement (reference[ch], candidate[ch]), -1) << "channel " << ch;
}

INSTANTIATE_TEST_SUITE_P (Paths, OversamplerPaths, ::testing::ValuesIn (pathCases()),
                          [] (const ::testing::TestParamInfo<PathCase>& p)
                          {
                              // The suffix keeps the two CPU settings of one pairing apart, as
                              // test names within a suite must be unique.
                              return qualityName (p.param.quality) + upName (p.param.up) + downName (p.param.down)
                                   + (p.param.forceBaseline ? "Baseline" : "");
                          });

//==============================================================================
TEST (OversamplerReset, AResetOversamplerGivesTheOutputOfAFreshlyPreparedOne)
{
    const auto input = std::vector<std::vector<float>> { noise (700, 9), noise (700, 10) };
    const auto used = prepared (3, 256);
    const auto fresh = prepared (3, 256);

    // Fills the history with noise from other seeds. Anything that survived the reset would change
    // the first outputs and break the exact comparison.
    upDown (*used, { noise (500, 3), noise (500, 4) }, 256);
    used->reset();

    EXPECT_EQ (upDown (*used, input, 256), upDown (*fresh, input, 256));
}

TEST (OversamplerSharing, ASecondOversamplerOfAQualitySharesTheKernelsAndMeasuresNothing)
{
    const auto first = prepared (3, 1024);
    // The counters are read after the first object is ready because that one may have to design
    // and measure, or may find results left by an earlier test in the process. What counts is that
    // they stand still afterwards.
    const auto kernelsDesigned = firKernelDesignCount();
    const auto stagesMeasured = stageTunerMeasurementCount();
    const auto matchedMeasured = LinearPhaseOversampling::matchedModeMeasurementCount();

    const auto second = prepared (3, 1024);

    EXPECT_EQ (firKernelDesignCount(), kernelsDesigned);
    EXPECT_EQ (stageTunerMeasurementCount(), stagesMeasured);
    EXPECT_EQ (LinearPhaseOversampling::matchedModeMeasurementCount(), matchedMeasured);
    EXPECT_EQ (second->getMatchedMode(), first->getMatchedMode());

    for (int32_t s = 0; s < first->getStageCount(); ++s)
    {
        const auto& a = first->getStage (s);
        const auto& b = second->getStage (s);
        EXPECT_EQ (a.upKernel.get(), b.upKernel.get());
        // Crosses down with up: together with the line above, it also proves that both directions
        // of a stage use one kernel object.
        EXPECT_EQ (a.downKernel.get(), b.upKernel.get());
        // Thresholds are measured, so two independent measurements could disagree. Equal values
        // agree with the unchanged counters above: the second object took over existing results.
        EXPECT_EQ (a.thresholds.upBlock, b.thresholds.upBlock);
        EXPECT_EQ (a.thresholds.upSse, b.thresholds.upSse);
        EXPECT_EQ (a.thresholds.downBlock, b.thresholds.downBlock);
        EXPECT_EQ (a.thresholds.downWide, b.thresholds.downWide);
        EXPECT_EQ (first->getLaneThreshold4 (s), second->getLaneThreshold4 (s));
        EXPECT_EQ (first->getLaneThreshold8 (s), second->getLaneThreshold8 (s));
    }
}
