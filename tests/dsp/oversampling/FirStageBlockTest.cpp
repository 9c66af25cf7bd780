/*
 * Checks that decimating four or eight lanes together gives each lane what it would get alone. Two
 * identical sets of lanes are built, one run sample by sample and one through the block routine,
 * and their outputs are compared. Both sets then continue with the per-sample path, which shows
 * whether the block routine left usable histories and positions behind. A last test passes
 * unsupported sizes and a processor without AVX2, and expects a refusal that leaves the lanes as
 * they were.
 */
#include "OversamplingTestSupport.h"

#include "dsp/oversampling/FirKernel.h"
#include "dsp/oversampling/FirStageBlock.h"
#include "dsp/oversampling/FirStageKernels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace oversamplingtest;

namespace
{
    /** Lanes of one design, each with its own history, run either by firStageBlock or one by
        one by the per-sample path. */
    struct LaneSet
    {
        // Must stay the first member: members are initialised in declaration order, and both
        // lengths are read from it.
        std::shared_ptr<const FirKernel> kernel;
        int32_t firLength, delayLength;
        std::vector<std::vector<float>> rings, delayRings, inputs, outputs;
        std::vector<int32_t> positions, delayPositions;

        // The seeds depend only on the lane number, so two sets built with the same arguments hold
        // the same data. The comparison of reference and block rests on this.
        LaneSet (int32_t taps, int32_t designId, int32_t width, int32_t m)
            : kernel (getFirKernel (taps, designId)),
              firLength ((int32_t) kernel->phaseTaps.size()),
              delayLength ((int32_t) kernel->foldedTaps.size())
        {
            for (int32_t w = 0; w < width; ++w)
            {
                // Twice the length, because the FIR ring keeps two copies of every sample; a
                // window of firLength samples can then be read from any position without wrapping.
                // The centre delay below has a single copy.
                rings.emplace_back (2 * (size_t) firLength, 0.0f);
                delayRings.emplace_back ((size_t) delayLength, 0.0f);
                positions.push_back (0);
                delayPositions.push_back (0);

                // Each lane starts from a different history and ring position.
                for (const auto x : noise ((size_t) (firLength + 3 * w), (uint32_t) (100 + w)))
                    pushFirHistory (rings.back().data(), positions.back(), firLength, x);

                for (const auto x : noise ((size_t) (delayLength + w), (uint32_t) (200 + w)))
                    pushCentreDelay (delayRings.back().data(), delayPositions.back(), delayLength, x);

                inputs.push_back (noise ((size_t) m, (uint32_t) (300 + w)));
                // Room for m values, though decimation yields only about half as many. The -1
                // marks slots that were not written.
                outputs.emplace_back ((size_t) m, -1.0f);
            }
        }

        // The lanes borrow pointers into this set's vectors, so they hold only until one of those
        // vectors is replaced or resized. runBlock therefore builds them afresh for each call.
        std::vector<FirStageLane> views()
        {
            std::vector<FirStageLane> lanes;

            for (size_t w = 0; w < rings.size(); ++w)
                lanes.push_back ({ inputs[w].data(), outputs[w].data(), rings[w].data(), delayRings[w].data(),
                                   &positions[w], &delayPositions[w] });

            return lanes;
        }

        void runPerSample (int32_t m, int32_t phaseBit)
        {
            // Each lane's positions advance with its rings, so a second call carries on the same
            // stream.
            for (size_t w = 0; w < rings.size(); ++w)
                decimateSamples (inputs[w].data(), outputs[w].data(), m, phaseBit, rings[w].data(), delayRings[w].data(),
                                 positions[w], delayPositions[w], firLength, delayLength, kernel->centreDelay,
                                 kernel->centreTap, kernel->foldedTaps.data(), symmetricDotProductScalar);
        }

        bool runBlock (int32_t width, int32_t m, int32_t phaseBit)
        {
            const auto lanes = views();
            return firStageBlock (lanes.data(), width, m, phaseBit, firLength, delayLength, kernel->centreDelay,
                                  kernel->centreTap, kernel->foldedTaps.data());
        }
    };

    struct LaneCase
    {
        // m counts input samples per lane. Samples whose index has the parity of phaseBit produce
        // an output; the others only enter the centre delay.
        int32_t taps, designId, width, m, phaseBit;
    };

    const LaneCase laneCases[] = {
        { 127, 138, 4, 256, 0 }, { 127, 138, 4, 255, 1 }, { 127, 138, 8, 256, 1 },
        { 271, 103, 4, 512, 1 }, { 271, 103, 8, 1, 0 },   { 207, 138, 8, 300, 0 },
        { 831, 138, 4, 130, 0 }, { 831, 138, 8, 512, 1 }, { 167, 115, 8, 97, 1 },
        { 511, 115, 4, 64, 0 },
    };

    void PrintTo (const LaneCase& c, std::ostream* os)
    {
        *os << c.taps << " taps, " << c.width << " lanes, M " << c.m << ", phase " << c.phaseBit;
    }

    class MultiLaneDecimation : public ::testing::TestWithParam<LaneCase> {};
}

TEST_P (MultiLaneDecimation, EachLaneMatchesItsOwnPerSampleRunAndCarriesOnFromTheSameHistory)
{
    const auto& c = GetParam();

    // Without AVX2 the block routine refuses eight lanes, and the assertion on runBlock would
    // fail.
    if (c.width == 8 && ! getDetectedCpuFeatures().hasAvx2)
        GTEST_SKIP() << "eight lanes need AVX2";

    LaneSet reference (c.taps, c.designId, c.width, c.m), block (c.taps, c.designId, c.width, c.m);
    reference.runPerSample (c.m, c.phaseBit);
    ASSERT_TRUE (block.runBlock (c.width, c.m, c.phaseBit));

    // The whole buffers are compared, unused slots included, so a lane that writes more outputs
    // than its reference shows up too.
    for (size_t w = 0; w < (size_t) c.width; ++w)
        EXPECT_EQ (firstDisagreement (reference.outputs[w], block.outputs[w]), -1) << "lane " << w;

    // The rings come back rotated; the per-sample path continues the same streams from them.
    for (size_t w = 0; w < (size_t) c.width; ++w)
    {
        reference.inputs[w] = block.inputs[w] = noise ((size_t) c.m, (uint32_t) (400 + w));
        std::fill (reference.outputs[w].begin(), reference.outputs[w].end(), 0.0f);
        std::fill (block.outputs[w].begin(), block.outputs[w].end(), 0.0f);
    }

    // An odd block shifts the parity of the next one. After 255 samples with phase 1, the next
    // sample has stream index 255, which is odd and due an output, so the new block starts with
    // phase 0.
    const auto parityAfter = c.m % 2 == 0 ? c.phaseBit : 1 - c.phaseBit;
    reference.runPerSample (c.m, parityAfter);
    block.runPerSample (c.m, parityAfter);

    for (size_t w = 0; w < (size_t) c.width; ++w)
        EXPECT_EQ (firstDisagreement (reference.outputs[w], block.outputs[w]), -1) << "lane " << w << " after the block";
}

INSTANTIATE_TEST_SUITE_P (Cases, MultiLaneDecimation, ::testing::ValuesIn (laneCases),
                          [] (const ::testing::TestParamInfo<LaneCase>& p)
                          {
                              // GoogleTest needs unique names; the design id can be left out
                              // because no two cases differ in it alone.
                              return "Taps" + std::to_string (p.param.taps) + "W" + std::to_string (p.param.width)
                                   + "M" + std::to_string (p.param.m) + "P" + std::to_string (p.param.phaseBit);
                          });

TEST (MultiLaneDecimationLimits, RefusesWhatItsArraysCannotHoldAndTouchesNothing)
{
    LaneSet lanes (127, 138, 8, 64);
    // Copies taken before the calls, to prove afterwards that a refused call changed nothing.
    const auto rings = lanes.rings;
    const auto delayRings = lanes.delayRings;
    const auto positions = lanes.positions;
    const auto views = lanes.views();
    const auto& k = *lanes.kernel;
    // 300 values, so that even the call with 257 folded taps is given an array that long.
    std::vector<float> taps (300, 0.01f);

    EXPECT_FALSE (firStageBlock (views.data(), 4, 64, 0, 514, 32, 31, 0.5f, taps.data()));     // L > 512
    EXPECT_FALSE (firStageBlock (views.data(), 4, 64, 0, 63, 31, 30, 0.5f, taps.data()));      // L odd
    EXPECT_FALSE (firStageBlock (views.data(), 4, 64, 0, 512, 257, 31, 0.5f, taps.data()));    // K > 256
    EXPECT_FALSE (firStageBlock (views.data(), 4, 0, 0, 64, 32, 31, 0.5f, taps.data()));       // M < 1
    EXPECT_FALSE (firStageBlock (views.data(), 6, 64, 0, 64, 32, 31, 0.5f, taps.data()));      // W not 4 or 8

    {
        // The sizes in this call are valid for eight lanes, so the missing AVX2 is the only reason
        // to refuse. The override ends with the inner block.
        const ScopedCpuFeaturesOverride baseline { CpuFeatures {} };
        EXPECT_FALSE (firStageBlock (views.data(), 8, 64, 0, lanes.firLength, lanes.delayLength,
                                     k.centreDelay, k.centreTap, k.foldedTaps.data()));
    }

    EXPECT_EQ (lanes.rings, rings);
    EXPECT_EQ (lanes.delayRings, delayRings);
    EXPECT_EQ (lanes.positions, positions);

    // The outputs still hold the constructor's marker, so nothing was written before the refusal.
    for (const auto& output : lanes.outputs)
        EXPECT_EQ (output, std::vector<float> (64, -1.0f));
}
