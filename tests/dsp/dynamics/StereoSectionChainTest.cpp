/*
 * Checks that a chain of stereo filter sections gives the same result as running each section over
 * the block in turn. Sections designs a full set of left and right filters, so two equal sets can
 * be built: fill registers one with the chain, and runInTurn drives the other as the reference.
 * Outputs and filter memory are then compared bit for bit, over several blocks, chain lengths and
 * CPU feature sets. The remaining tests cover the give-up path on runaway values and the limit on
 * the number of stages.
 */
#include "dsp/dynamics/StereoSectionChain.h"
#include "dsp/oversampling/CpuFeatures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
    constexpr double sampleRate = 48000.0;

    // Compares the bytes, since == would accept 0.0 against -0.0 and would reject a NaN against
    // the very same NaN.
    bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof (double)) == 0; }

    /** Left and right sections of stage k: plain sections first, ramped (guarded) ones after,
        every stage with its own design so that a stage taken out of order shows. */
    struct Sections
    {
        // Both arrays are indexed by channel, 0 for left and 1 for right, then by stage.
        BiquadSection plain[2][StereoSectionChain::maxStages];
        RampedBiquadSection ramped[2][StereoSectionChain::maxStages];
        // Stages below plainCount use plain and the rest up to count use ramped. count includes
        // the plain ones and must not exceed maxStages, because it bounds the array index.
        int plainCount = 0, count = 0;

        // Designs every slot whatever the counts are, so even an unused plain section can be
        // handed to a chain.
        Sections (int plainStages, int stages) : plainCount (plainStages), count (stages)
        {
            const int types[] { BiquadType::HighPass, BiquadType::Peak, BiquadType::LowShelf, BiquadType::HighShelf,
                                BiquadType::LowPass };

            for (int c = 0; c < 2; ++c)
                for (int k = 0; k < StereoSectionChain::maxStages; ++k)
                {
                    // The two channels differ too, so swapped sides would show: stage 2 gets 240
                    // Hz on the left and 275 Hz on the right.
                    const auto frequency = 80.0 * (k + 1) + 35.0 * c;
                    plain[c][k].sampleRate = sampleRate;
                    plain[c][k].design (types[k % 5], frequency, 0.7 + 0.1 * k, 3.0 - k);
                    // The type is shifted by two places against the plain section of the same
                    // stage. Stage 3, for example, is a high shelf when plain and a high pass when
                    // ramped.
                    ramped[c][k].design (sampleRate, types[(k + 2) % 5], 2.0 * frequency, 0.8, 6.0 - k, false, false, 0);
                }
        }

        void fill (StereoSectionChain& chain)
        {
            // Clearing first lets a test fill the same chain again without doubling its stages.
            chain.clear();

            for (int k = 0; k < count; ++k)
            {
                if (k < plainCount)
                    chain.add (plain[0][k], plain[1][k]);
                else
                    chain.add (ramped[0][k], ramped[1][k]);

                // The factor belongs to the stage added last, so this has to follow the add of the
                // last plain stage. With no plain stages, k never equals -1 and nothing is scaled.
                if (k == plainCount - 1)
                    chain.scaleLastOutput (1.25);
            }
        }

        /** The reference: every stage over the block in turn, one sample at a time. */
        void runInTurn (std::vector<double>& left, std::vector<double>& right, double outputGain)
        {
            for (int k = 0; k < count; ++k)
                for (size_t i = 0; i < left.size(); ++i)
                {
                    if (k < plainCount)
                    {
                        left[i] = plain[0][k].processSample (left[i]);
                        right[i] = plain[1][k].processSample (right[i]);
                    }
                    else
                    {
                        left[i] = ramped[0][k].processSample (left[i]);
                        right[i] = ramped[1][k].processSample (right[i]);
                    }

                    // Mirrors the scaling in fill at the same point, before the next stage sees
                    // the sample.
                    if (k == plainCount - 1)
                    {
                        left[i] *= 1.25;
                        right[i] *= 1.25;
                    }
                }

            // The output gain stays a multiplication of its own. Folding it into the 1.25 would
            // round once instead of twice and could change the last bit.
            for (size_t i = 0; i < left.size(); ++i)
            {
                left[i] *= outputGain;
                right[i] *= outputGain;
            }
        }

        // Folds two state values of whichever section the stage uses into one number for
        // comparison.
        double memory (int channel, int k) const
        {
            return k < plainCount ? plain[channel][k].y1 + plain[channel][k].x2 : ramped[channel][k].y1 + ramped[channel][k].x2;
        }
    };

    std::vector<double> noise (int length, int seed, double scale)
    {
        std::vector<double> x ((size_t) length);
        auto state = (uint32_t) seed * 2654435761u + 1u;

        for (auto& v : x)
        {
            // The unsigned state wraps modulo 2^32. Its upper 24 bits, divided by 2^23 and lowered
            // by 1, give values in [-1, 1) before scaling, so 8388608 maps to 0.
            state = state * 1664525u + 1013904223u;
            v = scale * ((double) (state >> 8) / 8388608.0 - 1.0);
        }

        return x;
    }

    struct ChainCase
    {
        // stages is the total: 2 and 5 mean two plain stages followed by three ramped ones.
        int plainStages, stages, blockLength;
        bool avx2;
    };

    class StereoSectionChainTest : public testing::TestWithParam<ChainCase> {};

    /** Several blocks through the chain equal every stage run in turn, bit for bit, in the
        outputs and the memory left behind; also chains longer than one skewed pass. */
    TEST_P (StereoSectionChainTest, EqualsTheStagesInTurn)
    {
        const auto c = GetParam();
        // An empty feature set selects the baseline; the other case uses what the machine really
        // offers. The override is declared before the chain, so it covers both setting up and
        // processing.
        ScopedCpuFeaturesOverride cpu (c.avx2 ? getDetectedCpuFeatures() : CpuFeatures {});
        // Processing advances the filter memory, so chain and reference each need their own
        // identical set.
        Sections chained (c.plainStages, c.stages), reference (c.plainStages, c.stages);
        StereoSectionChain chain;
        chained.fill (chain);
        ASSERT_EQ (chain.size(), c.stages);

        // Memory carries over from block to block, so a state stored wrongly at the end of one
        // block shows in the next.
        for (int block = 0; block < 3; ++block)
        {
            // Seeds 2 * block and 2 * block + 1 give each side of each block its own noise.
            auto left = noise (c.blockLength, 2 * block, 0.4), right = noise (c.blockLength, 2 * block + 1, 0.4);
            auto expectedLeft = left, expectedRight = right;
            reference.runInTurn (expectedLeft, expectedRight, 0.75);
            ASSERT_TRUE (chain.process (left.data(), right.data(), c.blockLength, 0.75));

            for (size_t i = 0; i < left.size(); ++i)
            {
                ASSERT_TRUE (sameBits (left[i], expectedLeft[i])) << "block " << block << " left " << i;
                ASSERT_TRUE (sameBits (right[i], expectedRight[i])) << "block " << block << " right " << i;
            }
        }

        for (int channel = 0; channel < 2; ++channel)
            for (int k = 0; k < c.stages; ++k)
                EXPECT_TRUE (sameBits (chained.memory (channel, k), reference.memory (channel, k))) << "stage " << k;
    }

    std::vector<ChainCase> chainCases()
    {
        std::vector<ChainCase> cases;

        // The pairs include a chain without ramped stages, one without plain stages and a full
        // one. The lengths include blocks shorter than the longest chain and the neighbours of 32.
        for (const auto& [plain, stages] : { std::pair { 1, 1 }, std::pair { 0, 2 }, std::pair { 2, 3 }, std::pair { 2, 5 },
                                            std::pair { 3, 4 }, std::pair { 2, 8 } })
            for (const auto blockLength : { 1, 7, 31, 32, 33, 100, 512 })
                for (const auto avx2 : { false, true })
                    cases.push_back ({ plain, stages, blockLength, avx2 });

        return cases;
    }

    std::string chainCaseName (const testing::TestParamInfo<ChainCase>& info)
    {
        // GoogleTest needs unique names made of letters, digits and underscores; a result looks
        // like 2Plain5StagesBlock33Avx2.
        return std::to_string (info.param.plainStages) + "Plain" + std::to_string (info.param.stages) + "StagesBlock"
             + std::to_string (info.param.blockLength) + (info.param.avx2 ? "Avx2" : "Baseline");
    }

    INSTANTIATE_TEST_SUITE_P (Cases, StereoSectionChainTest, testing::ValuesIn (chainCases()), chainCaseName);

    /** A guarded stage that runs away (a huge, an infinite or a NaN input, in either
        channel) makes process give up without touching any section's memory; an unguarded
        stage lets any value through. */
    TEST (StereoSectionChain, RunawayInAGuardedStageLeavesTheSectionsAlone)
    {
        for (const auto bad : { 1.0e6, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN() })
            for (const auto channel : { 0, 1 })
            {
                // The bad sample passes two plain stages before it meets the first guarded one, so
                // the plain memory has to survive as well.
                Sections sections (2, 5);
                StereoSectionChain chain;
                sections.fill (chain);
                auto left = noise (100, 1, 0.4), right = noise (100, 2, 0.4);
                // A good block first leaves real signal in the memory, so a reset to zero would
                // not pass as untouched.
                ASSERT_TRUE (chain.process (left.data(), right.data(), 100, 1.0));
                const auto before = sections;
                sections.fill (chain);

                // The bad value sits at sample 60, so the progress made on the good samples before
                // it has to be dropped too.
                left = noise (100, 3, 0.4);
                right = noise (100, 4, 0.4);
                (channel == 0 ? left : right)[60] = bad;
                EXPECT_FALSE (chain.process (left.data(), right.data(), 100, 1.0)) << bad << " channel " << channel;

                for (int c = 0; c < 2; ++c)
                    for (int k = 0; k < 5; ++k)
                        EXPECT_TRUE (sameBits (sections.memory (c, k), before.memory (c, k))) << bad << " stage " << k;
            }

        // Only plain stages: nothing is guarded.
        Sections plain (2, 2);
        StereoSectionChain chain;
        plain.fill (chain);
        auto left = noise (50, 1, 0.4), right = noise (50, 2, 0.4);
        left[10] = 1.0e6;
        EXPECT_TRUE (chain.process (left.data(), right.data(), 50, 1.0));
    }

    TEST (StereoSectionChain, TakesAtMostMaxStages)
    {
        // Eight ramped stages fill the chain exactly; after that both overloads of add must refuse
        // and leave the size as it was.
        Sections sections (0, 8);
        StereoSectionChain chain;
        sections.fill (chain);
        EXPECT_EQ (chain.size(), StereoSectionChain::maxStages);
        EXPECT_FALSE (chain.add (sections.plain[0][0], sections.plain[1][0]));
        EXPECT_FALSE (chain.add (sections.ramped[0][0], sections.ramped[1][0]));
        EXPECT_EQ (chain.size(), StereoSectionChain::maxStages);
    }
}
