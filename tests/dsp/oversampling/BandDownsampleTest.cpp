/*
 * Verifies that decimating several bands in one joint call gives the same output as decimating
 * them one by one. Each case builds two equal sets of bands, feeds both the same noise, then sends
 * one set through processDownBands and the other through processDown. The high-rate data stays in
 * the oversampler between the two directions, so a band is upsampled before it is decimated.
 * Filter history runs on from block to block, so a wrong state left by one block shows up in the
 * next.
 */
#include "OversamplingTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace oversamplingtest;

namespace
{
    constexpr int32_t never = LinearPhaseOversampling::never;

    /** One band: an oversampler, its base-rate buffer and its channel count. */
    struct Band
    {
        std::unique_ptr<LinearPhaseOversampling> oversampler;
        juce::AudioBuffer<float> buffer;
        size_t channels;

        Band (int quality, size_t channelCount)
            : oversampler (prepared (quality, 512)), buffer (6, 512), channels (channelCount) {}

        // Views the first n samples of all six channels without copying; n must not exceed the 512
        // samples the buffer holds.
        juce::dsp::AudioBlock<float> block (size_t n) { return { buffer.getArrayOfWritePointers(), 6, 0, n }; }

        /** Fills the block with noise and upsamples it; the caller's in-place work is a gain. */
        void up (size_t n, uint32_t seed)
        {
            for (int c = 0; c < 6; ++c)
            {
                // Channel c takes seed + c, so the channels differ while two bands given the same
                // seed get identical input.
                const auto x = noise (n, seed + (uint32_t) c);
                std::copy (x.begin(), x.end(), buffer.getWritePointer (c));
            }

            // Just the first `channels` channels are upsampled; the others keep their plain noise,
            // and the later comparison over six channels covers them too.
            auto high = oversampler->processUp (block (n), channels);
            high.multiplyBy (0.8f);
        }
    };

    struct BandCase
    {
        const char* name;
        std::vector<int> qualities;
        std::vector<size_t> channels;
        // A threshold of 0 asks for that lane width and never rules it out, so the pair 0, never
        // gives four lanes without eight.
        int32_t lanes4, lanes8;   // forced lane thresholds of the joint bands
        bool forceBaseline;
        bool exact;               // no lanes can run: the joint call must equal separate calls exactly
    };

    // UltraBandsWithLeftoverLanes adds up to 2 + 6 + 1 = 9 channels, one more than eight lanes
    // hold. MixedQualitiesSeparately expects exact equality although its thresholds are 0.
    const BandCase bandCases[] = {
        { "FourBetterBandsEightLanes",  { 2, 2, 2, 2 }, { 2, 2, 2, 2 }, 0, 0, false, false },
        { "FourBetterBandsFourLanes",   { 2, 2, 2, 2 }, { 2, 2, 2, 2 }, 0, never, false, false },
        { "FourBetterBandsBaseline",    { 2, 2, 2, 2 }, { 2, 2, 2, 2 }, 0, 0, true, false },
        { "UltraBandsWithLeftoverLanes", { 3, 3, 3 },   { 2, 6, 1 },    0, 0, false, false },
        { "GoodBandsBelowThresholds",   { 1, 1 },       { 2, 2 },       never, never, false, true },
        { "MixedQualitiesSeparately",   { 1, 2, 2 },    { 2, 2, 2 },    0, 0, false, true },
        { "OneBand",                    { 3 },          { 2 },          0, 0, false, true },
    };

    // GoogleTest finds this by argument-dependent lookup and prints the case name instead of the
    // raw bytes of the struct.
    void PrintTo (const BandCase& c, std::ostream* os) { *os << c.name; }

    class BandDownsample : public ::testing::TestWithParam<BandCase> {};
}

TEST_P (BandDownsample, JointDecimationEqualsEachBandOnItsOwn)
{
    const auto& c = GetParam();
    // Declared ahead of the bands, so the override is in force while they are prepared and ends
    // after they are destroyed.
    std::unique_ptr<ScopedCpuFeaturesOverride> baseline;

    if (c.forceBaseline)
        baseline = std::make_unique<ScopedCpuFeaturesOverride> (CpuFeatures {});

    std::vector<std::unique_ptr<Band>> joint, separate;

    for (size_t b = 0; b < c.qualities.size(); ++b)
    {
        joint.push_back (std::make_unique<Band> (c.qualities[b], c.channels[b]));
        separate.push_back (std::make_unique<Band> (c.qualities[b], c.channels[b]));

        // The separate set is left with its own thresholds, since it serves as the reference.
        for (int32_t s = 0; s < joint.back()->oversampler->getStageCount(); ++s)
            joint.back()->oversampler->setLaneThresholds (s, c.lanes4, c.lanes8);
    }

    // Several blocks in a row: the rings the lanes leave behind must carry the same history.
    for (const size_t n : { size_t { 512 }, size_t { 100 }, size_t { 37 }, size_t { 512 } })
    {
        std::vector<BandDownsampleEntry> entries;

        for (size_t b = 0; b < joint.size(); ++b)
        {
            // Both sets get the same seed. With n = 100, band 0 uses seeds 100 to 105 and band 1
            // uses 110 to 115, so no two channels of a block share their noise.
            joint[b]->up (n, (uint32_t) (10 * b + n));
            separate[b]->up (n, (uint32_t) (10 * b + n));
            entries.push_back ({ joint[b]->oversampler.get(), joint[b]->block (n), joint[b]->channels });
            separate[b]->oversampler->processDown (separate[b]->block (n), separate[b]->channels);
        }

        LinearPhaseOversampling::processDownBands (entries.data(), (int32_t) entries.size());

        for (size_t b = 0; b < joint.size(); ++b)
            for (int ch = 0; ch < 6; ++ch)
            {
                const auto* expected = separate[b]->buffer.getReadPointer (ch);
                const auto* actual = joint[b]->buffer.getReadPointer (ch);

                for (size_t t = 0; t < n; ++t)
                {
                    if (c.exact)
                        ASSERT_EQ (actual[t], expected[t]) << "band " << b << ", channel " << ch << ", sample " << t;
                    else
                        ASSERT_TRUE (kernelResultsAgree (expected[t], actual[t]))
                            << "band " << b << ", channel " << ch << ", sample " << t << ": " << expected[t] << " vs " << actual[t];
                }
            }
    }
}

INSTANTIATE_TEST_SUITE_P (Bands, BandDownsample, ::testing::ValuesIn (bandCases),
                          [] (const ::testing::TestParamInfo<BandCase>& p) { return std::string (p.param.name); });

TEST (BandDownsampleInput, NoEntriesOrMissingOversamplersDoNothing)
{
    // The null array has to be refused before the count of 3 is used to read it.
    LinearPhaseOversampling::processDownBands (nullptr, 3);

    juce::AudioBuffer<float> buffer (6, 16);
    buffer.clear();
    BandDownsampleEntry entries[2] { { nullptr, { buffer.getArrayOfWritePointers(), 6, 0, 16 }, 2 },
                                     { nullptr, { buffer.getArrayOfWritePointers(), 6, 0, 16 }, 2 } };
    LinearPhaseOversampling::processDownBands (entries, 0);
    // Here the count is valid but the oversamplers are null; the entries must be passed over and
    // the buffer stay silent.
    LinearPhaseOversampling::processDownBands (entries, 2);
    EXPECT_EQ (buffer.getMagnitude (0, 16), 0.0f);
}
