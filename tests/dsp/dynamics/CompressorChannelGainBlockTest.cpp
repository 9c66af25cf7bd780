/*
 * Checks that computing gains a block at a time gives bit for bit what the per-sample calls give.
 * Two equal channels receive the same windows, reductions, flags and fade weights; one goes sample
 * by sample, the other through reductionGainBlock, and after each block both the outputs and the
 * channels' inner state are compared. The channels are never reset within a case, so each stretch
 * of windows looks back on what the stretches before it wrote. A separate test traces a window
 * that is switched on between two blocks and counts allocations.
 */
#include "dsp/dynamics/CompressorChannel.h"
#include "dsp/oversampling/CpuFeatures.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace
{
    constexpr double rate = 48000.0;
    // The lengths add up to 716 samples, and two rounds make 1432 per stretch. 31, 32 and 33 lie
    // around a power of two, and 512 is the most that the test's buffers can hold.
    constexpr int blockLengths[] = { 1, 7, 31, 32, 33, 100, 512 };

    /** The windows of a stretch of blocks, and whether a crossfade's weights come with it. */
    struct Windows
    {
        // Both are in samples. Where they differ, the channel's windowFade decides how much of
        // each window's maximum is applied.
        int current, previous;
        bool fadeWeights = false;
    };

    struct GainBlockCase
    {
        const char* name;
        std::vector<Windows> stretches;
        double ceilingDb = -144.0;          ///< the hard limit; -144 is none
        bool perSampleBetween = false;      ///< every other block of the block channel runs per sample
    };

    void PrintTo (const GainBlockCase& c, std::ostream* os) { *os << c.name; }

    std::unique_ptr<CompressorChannel> makeChannel (double ceilingDb)
    {
        auto c = std::make_unique<CompressorChannel>();
        c->prepare (rate, 2);
        // A knee of 0 makes the limit a hard one, as the ceilings of the cases assume.
        c->setReductionLimit (ceilingDb, 0.0);
        return c;
    }

    /** Reductions with runs (ties), zeros of both signs, positive values (a leaf of +0),
        values beyond the table's range, the soft limit's flags and non-finite values. */
    void makeReductions (std::mt19937& random, std::vector<double>& reduction, std::vector<uint8_t>& flags)
    {
        std::uniform_real_distribution<double> level (-30.0, 0.0);
        std::uniform_int_distribution<int> kind (0, 39);
        auto held = -3.0;

        // The whole buffer is filled whatever the block length, so the random sequence does not
        // depend on how many samples are then used.
        for (size_t i = 0; i < reduction.size(); ++i)
        {
            switch (kind (random))
            {
                case 0:  reduction[i] = 0.0; break;
                case 1:  reduction[i] = -0.0; break;
                case 2:  reduction[i] = 2.5; break;
                case 3:  reduction[i] = -180.0; break;
                case 4:  reduction[i] = std::numeric_limits<double>::quiet_NaN(); break;
                case 5:  reduction[i] = -std::numeric_limits<double>::infinity(); break;
                case 6:  reduction[i] = std::numeric_limits<double>::infinity(); break;
                case 7:  held = level (random); reduction[i] = held; break;
                // About half of these samples repeat the held value, which makes the ties; the
                // others land near half of it. With the starting value of -3 that means -1.5 plus
                // something from -3 to 0, so between -4.5 and -1.5 dB.
                default: reduction[i] = kind (random) < 20 ? held : held * 0.5 + 0.1 * level (random); break;
            }

            // About one flag in ten comes in already set, independently of the reduction beside
            // it.
            flags[i] = kind (random) < 4 ? 1 : 0;
        }
    }

    // Comparing bytes tells -0.0 from 0.0 and accepts a NaN that has the same bits on both sides;
    // == would do neither.
    bool sameBits (const double* a, const double* b, int n) { return std::memcmp (a, b, sizeof (double) * (size_t) n) == 0; }

    class CompressorChannelGainBlock : public ::testing::TestWithParam<std::tuple<GainBlockCase, bool>> {};

    /** The block form gives the per-sample reductionGain's gains, applied reductions
        (sign of zero included) and flags, and leaves the same state behind, over window
        lengths, window changes and crossfades, limit on and off, and block lengths. */
    TEST_P (CompressorChannelGainBlock, EqualsThePerSampleGains)
    {
        const auto& [c, baseline] = GetParam();
        // Held by pointer because it is made only for the baseline runs, and declared here so that
        // it outlives the construction and the processing of both channels. Each run thus compares
        // the two forms under the same processor features.
        std::unique_ptr<ScopedCpuFeaturesOverride> override;
        if (baseline)
            override = std::make_unique<ScopedCpuFeaturesOverride> (CpuFeatures {});

        auto reference = makeChannel (c.ceilingDb);
        auto block = makeChannel (c.ceilingDb);
        std::mt19937 random (31);
        std::vector<double> reduction (512), gainA (512), gainB (512), appliedA (512), appliedB (512);
        std::vector<uint8_t> flagsIn (512), flagsA (512), flagsB (512);
        std::vector<float> fade (512);
        int blockIndex = 0;

        for (const auto& stretch : c.stretches)
        {
            reference->setLookaheadWindows (stretch.current, stretch.previous);
            block->setLookaheadWindows (stretch.current, stretch.previous);

            for (int round = 0; round < 2; ++round)
            {
                for (const auto n : blockLengths)
                {
                    makeReductions (random, reduction, flagsIn);

                    for (int i = 0; i < n; ++i)
                        fade[(size_t) i] = (float) ((blockIndex * 7 + i) % 64) / 63.0f;

                    // Without weights neither form is handed a fade, so both have to work with the
                    // windowFade the channel already holds.
                    const auto* weights = stretch.fadeWeights ? fade.data() : nullptr;

                    auto perSample = [&] (CompressorChannel& channel, double* gain, double* applied, uint8_t* flags)
                    {
                        for (int i = 0; i < n; ++i)
                        {
                            if (weights != nullptr)
                                channel.windowFade = weights[i];

                            channel.gainReductionDb = reduction[(size_t) i];
                            // limited is input and output at once: the incoming flag is stored
                            // before the call and the resulting one is read back after it.
                            channel.limited = flagsIn[(size_t) i] != 0;
                            gain[i] = channel.reductionGain();
                            applied[i] = channel.appliedGainReductionDb;
                            flags[i] = channel.limited ? 1 : 0;
                        }
                    };

                    perSample (*reference, gainA.data(), appliedA.data(), flagsA.data());

                    // Shows that each form can carry on from the state the other left. As there
                    // are seven lengths, the second round swaps the roles: the block form takes 1,
                    // 31, 33 and 512 in the first round and 7, 32 and 100 in the second.
                    if (c.perSampleBetween && blockIndex % 2 == 1)
                    {
                        perSample (*block, gainB.data(), appliedB.data(), flagsB.data());
                    }
                    else
                    {
                        // The flags in place, as the kernels pass them.
                        flagsB = flagsIn;
                        block->reductionGainBlock (reduction.data(), flagsB.data(), flagsB.data(), gainB.data(),
                                                   appliedB.data(), weights, n);
                    }

                    const auto where = "block " + std::to_string (blockIndex) + " of " + std::to_string (n);
                    // Stops at the first block that differs, since the states have parted by then
                    // and later differences would say nothing new.
                    ASSERT_TRUE (sameBits (gainA.data(), gainB.data(), n)) << where;
                    ASSERT_TRUE (sameBits (appliedA.data(), appliedB.data(), n)) << where;
                    ASSERT_EQ (std::memcmp (flagsA.data(), flagsB.data(), (size_t) n), 0) << where;
                    ASSERT_TRUE (sameBits (&reference->gainReductionDb, &block->gainReductionDb, 1)) << where;
                    ASSERT_TRUE (sameBits (&reference->appliedGainReductionDb, &block->appliedGainReductionDb, 1)) << where;
                    ASSERT_EQ (reference->limited, block->limited) << where;
                    ASSERT_EQ (reference->windowFade, block->windowFade) << where;
                    // These members may differ without any effect on the present block, and would
                    // show only once a later window reads them.
                    ASSERT_EQ (reference->writeIndex, block->writeIndex) << where;
                    ASSERT_EQ (reference->sampleStamp, block->sampleStamp) << where;
                    // The trees are compared by value, so a NaN stored in both would fail here as
                    // well, although the reductions fed in contain NaN.
                    ASSERT_EQ (reference->lookaheadTree, block->lookaheadTree) << where;
                    ++blockIndex;
                }
            }
        }
    }

    // Each case runs twice, with the detected features and with the baseline. At 48 kHz 192
    // samples are 4 ms, and 2046 is the largest window the channel accepts, longer than the 1432
    // samples that its own case feeds.
    INSTANTIATE_TEST_SUITE_P (Cases, CompressorChannelGainBlock, ::testing::Combine (::testing::Values (
        GainBlockCase { "NoLookahead", { { 0, 0 } } },
        GainBlockCase { "NoLookaheadHardLimit", { { 0, 0 } }, -12.0 },
        GainBlockCase { "WindowOfOne", { { 1, 1 } } },
        GainBlockCase { "FourMillisecondsHardLimit", { { 192, 192 } }, -18.0 },
        GainBlockCase { "WidestWindow", { { 2046, 2046 } } },
        GainBlockCase { "WindowsOnOffAndChanging", { { 0, 0 }, { 192, 192 }, { 20, 20 }, { 0, 0 }, { 2046, 2046 }, { 33, 33 } }, -24.0 },
        GainBlockCase { "Crossfades", { { 192, 20, true }, { 20, 192, true }, { 0, 100, true }, { 100, 0, true }, { 2046, 7, true } } },
        GainBlockCase { "WindowsChangedWithoutWeights", { { 192, 20 }, { 0, 31 }, { 31, 0 } }, -6.0 },
        GainBlockCase { "PerSampleBlocksBetween", { { 192, 192 }, { 192, 20, true }, { 20, 20 }, { 0, 0 }, { 500, 500 } }, -18.0, true }),
        ::testing::Bool()),
        [] (const ::testing::TestParamInfo<std::tuple<GainBlockCase, bool>>& c)
        {
            return std::string (std::get<0> (c.param).name) + (std::get<1> (c.param) ? "Baseline" : "Detected");
        });

    /** A window turned on by the block form covers what was written while it was off,
        and the block form allocates nothing. */
    TEST (CompressorChannelGainBlock, WindowTurnedOnCoversWhatWasWrittenWhileOffWithoutAllocating)
    {
        auto c = makeChannel (-144.0);
        std::vector<double> reduction (512, -1.0), gain (512), applied (512);
        std::vector<uint8_t> flags (512, 0);
        // The one deep reduction lies 12 samples before the end of the first block, which is
        // processed with both windows at 0.
        reduction[500] = -9.0;

        {
            ScopedAllocationCounter allocations;
            c->reductionGainBlock (reduction.data(), flags.data(), flags.data(), gain.data(), applied.data(), nullptr, 512);
            c->setLookaheadWindows (80, 80);
            std::fill (reduction.begin(), reduction.end(), 0.0);
            c->reductionGainBlock (reduction.data(), flags.data(), flags.data(), gain.data(), applied.data(), nullptr, 512);
            EXPECT_EQ (allocations.count(), 0u);
        }

        EXPECT_EQ (applied[0], -9.0);
        // With a window of 80, sample i of the second block sees samples 432 + i to 512 + i of the
        // whole run. The -9 at 500 is therefore in reach up to i = 68, the last -1 at 511 up to i
        // = 79, and from i = 80 only zeros are left.
        EXPECT_EQ (applied[68], -9.0);
        EXPECT_EQ (applied[69], -1.0);
        EXPECT_EQ (applied[79], -1.0);
        EXPECT_EQ (applied[80], 0.0);
    }
}
