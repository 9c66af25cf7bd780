/*
 * Builds sets of compressor channels from a seed, runs one set through the scalar reduction form
 * and an identical one through the sse2 or avx2 form, and compares the two bit for bit. LaneSet
 * holds the channels and their input and output blocks; its run() advances a range of samples,
 * with channel state carrying over from one call to the next. styleState() flattens that state
 * into doubles so that it can be compared as well as the output. Two parameterised suites vary
 * lane count and block length, and a last test checks that a call makes no heap allocation.
 */
#include "dsp/dynamics/StyleReductionLanes.h"
#include "dsp/oversampling/CpuFeatures.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
    constexpr double rate = 48000.0;
    // Has to stay above the highest position the LaneSet constructor overwrites: with ten lanes
    // that is detector sample 1509 + 9 = 1518.
    constexpr int blockSize = 2000;
    // Indexed by the style number, so the order must match the cases in styleState(). The names
    // also become parts of test names, which may hold only letters, digits and underscores.
    const char* const styleNames[] = { "Clean", "Warm", "Punch", "Vintage", "Fat" };

    // Stricter than ==: 0.0 and -0.0 count as different, while two NaNs with the same bits count
    // as equal, so a NaN in both results doesn't fail the comparison.
    bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof a) == 0; }

    /** Everything a style's reduction stage keeps between samples, as doubles. */
    std::vector<double> styleState (const CompressorChannel& c, int style)
    {
        // Reads the delay values of section 0 only; the other filter state in the list below comes
        // from the detectors themselves.
        const auto section = [] (const BiquadCascade& b) {
            const auto& s = b.getSection (0);
            return std::vector<double> { s.x1, s.x2, s.y1, s.y2 };
        };

        // These two belong to the channel whatever the style, so they lead the list, and the
        // style's own values are appended after them. A mismatch reported as state 0 or 1 is
        // therefore one of these.
        std::vector<double> state { c.cleanSmoothing.getCurrentValue(), (double) c.limited };
        std::vector<double> more;

        // Only the detector and filter of the style under test are listed. A field added to a
        // detector has to be added here too, or a vector form could leave it wrong at the end of a
        // block without the state comparison noticing.
        switch (style)
        {
            case 0:
            {
                const auto& d = c.cleanDetector;
                more = { d.peak, d.level, d.releaseStage, d.releaseSmoothed, d.previousInput, c.cleanSmoothedDb };
                const auto lowPass = section (c.cleanLowPass);
                more.insert (more.end(), lowPass.begin(), lowPass.end());
                break;
            }
            case 1:
            {
                const auto& d = c.warmDetector;
                more = { d.level, d.stage1, d.stage2, d.stage3, d.depth, d.styleWeight, d.lowState, d.midState,
                         d.lowPower, d.midPower, d.highPower, c.warmSmoothedDb };
                const auto lowPass = section (c.warmLowPass);
                more.insert (more.end(), lowPass.begin(), lowPass.end());
                break;
            }
            case 2:
            {
                const auto& d = c.punchDetector;
                more = { d.styleWeight, d.fastEnvelope, d.slowEnvelope, d.peakHold, d.meanSquare, d.punchAmount,
                         d.lowState, d.lowPower, d.highPower, d.attackStage, d.level, d.releaseStage1,
                         d.releaseStage2, c.punchSmoothedDb };
                // Punch and Vintage use the same filter object, so this state appears under both
                // styles.
                const auto lowPass = section (c.punchVintageLowPass);
                more.insert (more.end(), lowPass.begin(), lowPass.end());
                break;
            }
            case 3:
            {
                const auto& d = c.vintageDetector;
                more = { d.level, d.styleWeight, c.vintageSmoothedDb };
                const auto lowPass = section (c.punchVintageLowPass);
                more.insert (more.end(), lowPass.begin(), lowPass.end());
                break;
            }
            // Takes style 4 and also any number outside 0 to 3.
            default:
            {
                const auto& d = c.fatDetector;
                more = { d.stage1, d.level, d.releaseState1, d.releaseState2, d.program, d.styleWeight, c.fatSmoothedDb };
                const auto lowPass = section (c.fatLowPass);
                more.insert (more.end(), lowPass.begin(), lowPass.end());
                break;
            }
        }

        state.insert (state.end(), more.begin(), more.end());
        return state;
    }

    /** A set of channels at rest in one style, each set up differently (threshold,
        slope, knee, limit, times, a smoothing ramp on some), with its block of inputs:
        bursts of different levels per channel, silence, and single non-finite, huge and
        tiny envelope samples. */
    struct LaneSet
    {
        // lanes() hands out pointers to these elements and to the sample data below, so none of
        // these vectors may be resized while a lane list is in use.
        std::vector<CompressorChannel> channels;
        std::vector<std::vector<double>> envelope, detector, blend, reduction;
        std::vector<std::vector<uint8_t>> limited;

        // Style, count and seed determine the whole set: two sets built with the same three start
        // with equal channels and inputs, which the comparisons rely on. The random draws share
        // one generator, so adding or moving a draw changes the values that follow it.
        LaneSet (int style, int count, unsigned seed)
            : channels ((size_t) count), envelope ((size_t) count), detector ((size_t) count), blend ((size_t) count),
              reduction ((size_t) count), limited ((size_t) count)
        {
            std::mt19937 random (seed);
            std::uniform_real_distribution<double> unit (0.0, 1.0);

            for (int k = 0; k < count; ++k)
            {
                auto& c = channels[(size_t) k];
                c.prepare (rate, 2);
                c.requestedStyle = style;
                c.setStyle (style);
                // Lanes 3 and 7 get slope 1, the others a slope from 0.2 to 0.8, so one batch
                // mixes both kinds.
                c.slope = k % 4 == 3 ? 1.0 : 0.2 + 0.6 * unit (random);
                // Thresholds fall between -45 and -25 dB. Lanes 0, 3, 6 and 9 have a hard knee,
                // the others a knee value of up to 8.
                c.setThreshold (-25.0 - 20.0 * unit (random), k % 3 == 0 ? 0.0 : 8.0 * unit (random));
                // Even lanes run without a limit and odd ones with a limit between -6 and -12 dB,
                // so neighbouring lanes differ in whether their limit flag can be set. The call
                // reads kneeHalfWidthDb as it stands after setThreshold(), so keep this order.
                c.setReductionLimit (k % 2 == 0 ? c.noLimitDb : -6.0 - 6.0 * unit (random), c.kneeHalfWidthDb);
                c.attackMs = 0.5 + 5.0 * unit (random);
                c.releaseMs = 20.0 + 200.0 * unit (random);
                c.warmDetector.setTimes (c.attackMs, c.releaseMs);
                c.punchDetector.setTimes (c.attackMs, c.releaseMs);
                c.vintageDetector.setTimes (c.attackMs, c.releaseMs);
                c.fatDetector.setTimes (c.attackMs, c.releaseMs);
                // Clean takes its times on another scale: an attack of 2 ms is passed as 4 and a
                // release of 100 ms as 33, both in single precision.
                c.cleanDetector.setTimes ((float) (c.attackMs * c.attackMs), (float) (0.33 * c.releaseMs));

                // Lanes 1, 4 and 7 get a new smoothing target just before the block, so lanes with
                // a moving coefficient run beside lanes with a settled one.
                if (k % 3 == 1)
                    c.cleanSmoothing.setTargetValue (smoothingCoefficient (rate, 0.5 + unit (random)));

                // Settled weights, as at rest.
                c.warmDetector.styleWeight = c.punchDetector.styleWeight = c.vintageDetector.styleWeight
                    = c.fatDetector.styleWeight = 0.0;

                // Just the style under test gets weight 1. For style 0 all four weights stay at 0,
                // as Clean has none here.
                if (style == 1) c.warmDetector.styleWeight = 1.0;
                if (style == 2) c.punchDetector.styleWeight = 1.0;
                if (style == 3) c.vintageDetector.styleWeight = 1.0;
                if (style == 4) c.fatDetector.styleWeight = 1.0;

                auto& m = envelope[(size_t) k];
                auto& v = detector[(size_t) k];
                auto& h = blend[(size_t) k];
                const auto level = 0.2 + 1.3 * unit (random);

                for (int i = 0; i < blockSize; ++i)
                {
                    // The block is cut into segments of 300 samples, and the loud one moves with
                    // the lane. Lane 0 runs loud, 2 percent, silent; lane 1 silent, 2 percent,
                    // loud; lane 2 silent, loud, silent; then the pattern repeats. Lanes in one
                    // vector are thus in attack and release at different times.
                    const auto burst = (i / 300 + k) % 3 == 0 ? level : (i / 300) % 3 == 1 ? 0.02 * level : 0.0;
                    const auto tone = std::sin (0.05 * i * (1.0 + 0.1 * k));
                    // The noise of up to 0.005 either way keeps the detector input moving in
                    // silent segments, while the envelope below is exactly zero there.
                    v.push_back (burst * tone + 0.01 * (unit (random) - 0.5));
                    m.push_back (burst * (0.8 + 0.2 * std::abs (tone)));
                    // The blend rises from 0: even lanes are still just under 1 at the last
                    // sample, odd lanes reach 1 at sample 1000 and are held there by the min.
                    h.push_back (std::min (1.0, i / (double) blockSize * (1.0 + k % 2)));
                }

                // The positions shift by one sample per lane, so a special value meets ordinary
                // samples in the other lanes and a vector form has to treat each lane separately.
                // Lane 0 has its NaN at 101, lane 1 at 102. The value 1.0e200 is finite as a
                // double but too large for a float.
                m[(size_t) (101 + k)] = std::numeric_limits<double>::quiet_NaN();
                m[(size_t) (650 + k)] = std::numeric_limits<double>::infinity();
                m[(size_t) (950 + k)] = 1.0e200;
                m[(size_t) (1250 + k)] = 1.0e-35;
                m[(size_t) (1251 + k)] = 1.0e-31;
                v[(size_t) (1509 + k)] = std::numeric_limits<double>::quiet_NaN();
                reduction[(size_t) k].assign ((size_t) blockSize, 0.0);
                limited[(size_t) k].assign ((size_t) blockSize, 0);
            }
        }

        // The braces fill ReductionLane in its field order. The result points into this set, so
        // the set must outlive it, and processing through it changes the set's own channels and
        // output blocks.
        std::vector<ReductionLane> lanes()
        {
            std::vector<ReductionLane> result;

            for (size_t k = 0; k < channels.size(); ++k)
                result.push_back ({ &channels[k], envelope[k].data(), detector[k].data(), blend[k].data(),
                                    reduction[k].data(), limited[k].data() });

            return result;
        }

        // Processes samples from up to but not including to. The channels continue from where the
        // last call left them, so ranges must follow one another without gap or overlap: 0 to 777,
        // then 777 to 2000, which is 1223 samples.
        void run (ReductionLanesForm form, int style, int from, int to)
        {
            auto all = lanes();

            // Every sample pointer moves by the same offset; the channel pointer stays, because
            // the state belongs to the whole signal and not to the range.
            for (auto& lane : all)
            {
                lane.envelope += from;
                lane.detector += from;
                lane.blend += from;
                lane.reduction += from;
                lane.limited += from;
            }

            runReductionLanes (form, style, all.data(), (int) all.size(), to - from);
        }
    };

    //==============================================================================
    struct LanesCase
    {
        int style;
        int count;
    };

    class StyleReductionLanes : public ::testing::TestWithParam<LanesCase> {};

    /** Every form gives the scalar form's reductions, limit flags and final state, bit for
        bit, for 1 to 10 lanes, over a block split at an odd point. */
    TEST_P (StyleReductionLanes, VectorFormsMatchTheChannelsOwnCode)
    {
        const auto [style, count] = GetParam();
        const std::pair<ReductionLanesForm, CpuFeatures> forms[] = {
            { ReductionLanesForm::sse2, CpuFeatures {} },
            { ReductionLanesForm::avx2, getDetectedCpuFeatures() },
            { ReductionLanesForm::avx2, CpuFeatures {} },   // without AVX2 the sse2 form runs
        };

        // The seed depends on the lane count, so each count is tried with other settings. The sets
        // compared with this one below must use the same seed.
        LaneSet reference (style, count, 7u + (unsigned) count);
        reference.run (ReductionLanesForm::scalar, style, 0, 777);
        reference.run (ReductionLanesForm::scalar, style, 777, blockSize);

        // Guards against an empty comparison: if a lane never went below -1 dB, the forms could
        // agree simply because nothing was reduced.
        for (const auto& r : reference.reduction)
            ASSERT_LT (*std::min_element (r.begin(), r.end()), -1.0) << "every lane compresses";

        for (const auto& [form, features] : forms)
        {
            // Must be in place before the runs below, and lasts until the end of this pass, so
            // each entry of the list runs with its own features.
            ScopedCpuFeaturesOverride cpu (features);
            // A fresh set for each form, since a run leaves its channels changed.
            LaneSet lanes (style, count, 7u + (unsigned) count);
            lanes.run (form, style, 0, 777);
            lanes.run (form, style, 777, blockSize);

            for (int k = 0; k < count; ++k)
            {
                const auto where = std::string (styleNames[style]) + " lane " + std::to_string (k) + " of "
                                 + std::to_string (count) + (features.hasAvx2 ? " (AVX2)" : " (SSE2)");
                const auto& expected = reference.reduction[(size_t) k];
                const auto& actual = lanes.reduction[(size_t) k];
                // -1 means no difference. The search stops at the first sample where a reduction
                // or a limit flag differs, so a failure names where the forms part and not the
                // thousands of samples that may follow.
                auto firstDifference = -1;

                for (int i = 0; i < blockSize && firstDifference < 0; ++i)
                    if (! sameBits (expected[(size_t) i], actual[(size_t) i])
                        || reference.limited[(size_t) k][(size_t) i] != lanes.limited[(size_t) k][(size_t) i])
                        firstDifference = i;

                EXPECT_EQ (firstDifference, -1) << where;

                // Equal output alone isn't enough: a state left wrong at the end of the block
                // would show only in later samples.
                const auto expectedState = styleState (reference.channels[(size_t) k], style);
                const auto actualState = styleState (lanes.channels[(size_t) k], style);

                for (size_t s = 0; s < expectedState.size(); ++s)
                    EXPECT_TRUE (sameBits (expectedState[s], actualState[s])) << where << ", state " << s;
            }
        }
    }

    std::vector<LanesCase> lanesCases()
    {
        std::vector<LanesCase> cases;

        // Gives 30 cases. Counts 2 and 4 fill a vector of two or four doubles, 1, 3 and 5 leave a
        // single lane over, and 10 makes two fours and a pair.
        for (int style = 0; style < 5; ++style)
            for (const auto count : { 1, 2, 3, 4, 5, 10 })
                cases.push_back ({ style, count });

        return cases;
    }

    INSTANTIATE_TEST_SUITE_P (StylesAndLaneCounts, StyleReductionLanes, ::testing::ValuesIn (lanesCases()),
                              [] (const ::testing::TestParamInfo<LanesCase>& test) {
                                  return std::string (styleNames[test.param.style]) + "_" + std::to_string (test.param.count);
                              });

    //==============================================================================
    struct BlockLengthCase
    {
        int style;
        int count;
        int length;
    };

    class StyleReductionLanesBlocks : public ::testing::TestWithParam<BlockLengthCase> {};

    /** Run in consecutive blocks of one length (short, odd, about the vector forms' chunks
        of samples), every form gives what the scalar form gives in one call, bit for bit. */
    TEST_P (StyleReductionLanesBlocks, BlocksOfAnyLengthMatchOneScalarCall)
    {
        const auto [style, count, length] = GetParam();
        constexpr int samples = 700;   // covers the non-finite and huge envelope samples of the set
        const std::pair<ReductionLanesForm, CpuFeatures> forms[] = {
            { ReductionLanesForm::sse2, CpuFeatures {} },
            { ReductionLanesForm::avx2, getDetectedCpuFeatures() },
        };

        LaneSet reference (style, count, 11u);
        reference.run (ReductionLanesForm::scalar, style, 0, samples);

        for (const auto& [form, features] : forms)
        {
            ScopedCpuFeaturesOverride cpu (features);
            LaneSet lanes (style, count, 11u);

            // The min shortens the last block when the length doesn't divide 700: blocks of 512
            // are followed by one of 188, and 21 blocks of 33 by one of 7.
            for (int from = 0; from < samples; from += length)
                lanes.run (form, style, from, std::min (samples, from + length));

            for (int k = 0; k < count; ++k)
            {
                auto firstDifference = -1;

                for (int i = 0; i < samples && firstDifference < 0; ++i)
                    if (! sameBits (reference.reduction[(size_t) k][(size_t) i], lanes.reduction[(size_t) k][(size_t) i])
                        || reference.limited[(size_t) k][(size_t) i] != lanes.limited[(size_t) k][(size_t) i])
                        firstDifference = i;

                EXPECT_EQ (firstDifference, -1) << "lane " << k << (features.hasAvx2 ? " (AVX2)" : " (SSE2)");

                const auto expectedState = styleState (reference.channels[(size_t) k], style);
                const auto actualState = styleState (lanes.channels[(size_t) k], style);

                for (size_t s = 0; s < expectedState.size(); ++s)
                    EXPECT_TRUE (sameBits (expectedState[s], actualState[s])) << "lane " << k << ", state " << s;
            }
        }
    }

    std::vector<BlockLengthCase> blockLengthCases()
    {
        std::vector<BlockLengthCase> cases;

        // Gives 100 cases. Six lanes make a four and a pair; the lengths step over 32 and 64 by
        // one on either side.
        for (int style = 0; style < 5; ++style)
            for (const auto count : { 2, 6 })
                for (const auto length : { 1, 7, 31, 32, 33, 63, 64, 65, 100, 512 })
                    cases.push_back ({ style, count, length });

        return cases;
    }

    INSTANTIATE_TEST_SUITE_P (StylesAndBlockLengths, StyleReductionLanesBlocks, ::testing::ValuesIn (blockLengthCases()),
                              [] (const ::testing::TestParamInfo<BlockLengthCase>& test) {
                                  return std::string (styleNames[test.param.style]) + "_" + std::to_string (test.param.count)
                                       + "_lanes_blocks_of_" + std::to_string (test.param.length);
                              });

    //==============================================================================
    TEST (StyleReductionLanes, AllocatesNothing)
    {
        // The set and the lane list allocate, so both are built before the counter starts. This
        // call passes no form, and the style is 0.
        LaneSet lanes (0, 10, 3u);
        auto all = lanes.lanes();
        ScopedAllocationCounter counter;
        runReductionLanes (0, all.data(), (int) all.size(), blockSize);
        EXPECT_EQ (counter.count(), 0u);
    }
}
