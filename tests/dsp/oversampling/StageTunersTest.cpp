/*
 * Checks how block length thresholds are chosen for the filter stages and their lanes. Real
 * timings differ between machines, so measured results are only checked for being one of the
 * tested lengths or never, while the decision rule is checked exactly with made-up times. The last
 * test reads the thresholds that a prepared oversampler holds for its stages.
 */
#include "OversamplingTestSupport.h"

#include "dsp/oversampling/FirKernel.h"
#include "dsp/oversampling/FirStageBlockTiming.h"
#include "dsp/oversampling/StageTuners.h"

#include <gtest/gtest.h>

#include <set>

using namespace oversamplingtest;

namespace
{
    constexpr int32_t never = LinearPhaseOversampling::never;
}

TEST (FirStageBlockTiming, RefusesWithoutTimingWhatTheLanesCannotRun)
{
    const std::vector<float> taps (300, 0.001f);

    // Each call has something the lanes cannot take: 5 as the first argument where other calls
    // pass 4 or 8, 514 phase taps, an odd 271, and 257 folded taps where half of 512 is 256.
    EXPECT_EQ (timeFirStageBlock (5, 0, 64, 32, 31, 0.5f, taps.data()), never);
    EXPECT_EQ (timeFirStageBlock (4, 0, 514, 257, 256, 0.5f, taps.data()), never);
    EXPECT_EQ (timeFirStageBlock (4, 0, 271, 68, 67, 0.5f, taps.data()), never);
    EXPECT_EQ (timeFirStageBlock (4, 0, 512, 257, 256, 0.5f, taps.data()), never);

    // From here to the end of the test the processor appears to have no AVX2. The sizes are those
    // of the first call, so the refusal of 8 comes from the features.
    const ScopedCpuFeaturesOverride baseline { CpuFeatures {} };
    EXPECT_EQ (timeFirStageBlock (8, 0, 64, 32, 31, 0.5f, taps.data()), never);
}

TEST (FirStageBlockTiming, ChoosesTheStartOfTheLastUnbrokenRunOfWins)
{
    // The five entries stand for block lengths 128, 256, 512, 1024 and 2048. A win has to be
    // clearly faster than the reference, and the wins must last to the longest length. In
    // winLoseWin, 0.95 at 512 breaks the run, so the threshold is 1024.
    const double reference[5] = { 1.0, 1.0, 1.0, 1.0, 1.0 };
    const double winLoseWin[5] = { 0.5, 0.5, 0.95, 0.5, 0.5 };
    const double allButLongest[5] = { 0.5, 0.5, 0.5, 0.5, 0.95 };
    const double allWin[5] = { 0.5, 0.5, 0.5, 0.5, 0.5 };
    // 0.9 of the reference time does not count as a win, so the run starts at the second length,
    // 256.
    const double exactlyTheBar[5] = { 0.9, 0.5, 0.5, 0.5, 0.5 };

    EXPECT_EQ (firStageBlockThresholdFromTimes (winLoseWin, reference), 1024);
    EXPECT_EQ (firStageBlockThresholdFromTimes (allButLongest, reference), never);
    EXPECT_EQ (firStageBlockThresholdFromTimes (allWin, reference), 128);
    EXPECT_EQ (firStageBlockThresholdFromTimes (exactlyTheBar, reference), 256);
}

TEST (FirStageBlockTiming, NoiseContinuesAcrossLanes)
{
    // The state is passed by reference and moves on with each call, so one lane's noise starts
    // where the last one stopped. 713 steps to 2200710548; its upper 24 bits are 8596525, and
    // 8596525 / 8388608 - 1 = 0.0247856.
    uint32_t state = 713;
    EXPECT_FLOAT_EQ (stageTimingNoise (state), 0.024785638f);
    EXPECT_FLOAT_EQ (stageTimingNoise (state), 0.90070283f);
    EXPECT_FLOAT_EQ (stageTimingNoise (state), -0.96693623f);
}

TEST (FirStageBlockTiming, AMeasuredThresholdIsATestedLength)
{
    const auto kernel = getFirKernel (127, 138);
    const auto threshold = timeFirStageBlock (4, 1, (int32_t) kernel->phaseTaps.size(), (int32_t) kernel->foldedTaps.size(),
                                              kernel->centreDelay, kernel->centreTap, kernel->foldedTaps.data());
    const std::set<int32_t> allowed { 128, 256, 512, 1024, 2048, never };
    EXPECT_EQ (allowed.count (threshold), 1u) << threshold;
}

TEST (StageTuners, MedianIsTheThirdSmallest)
{
    // Unsorted on purpose: taking the middle element without ordering the values would return 4
    // instead of 3.
    const double values[5] = { 5.0, 1.0, 4.0, 2.0, 3.0 };
    EXPECT_EQ (medianOfFiveValues (values), 3.0);
}

TEST (StageTuners, ThresholdsAreCandidatesAndFollowTheStageSizes)
{
    // The up block path is tried at fewer lengths than the others, so 128 and 512 would be wrong
    // results for it.
    const std::set<int32_t> upBlockCandidates { 64, 256, 1024, never };
    const std::set<int32_t> candidates { 64, 128, 256, 512, 1024, never };
    const std::set<int32_t> laneCandidates { 128, 256, 512, 1024, 2048, never };

    for (int quality = 1; quality < 4; ++quality)
    {
        const auto oversampler = prepared (quality, 1024);

        for (int32_t s = 0; s < oversampler->getStageCount(); ++s)
        {
            const auto& stage = oversampler->getStage (s);
            const auto& t = stage.thresholds;
            SCOPED_TRACE (qualityName (quality) + " stage " + std::to_string (s));

            EXPECT_EQ (upBlockCandidates.count (t.upBlock), 1u);
            EXPECT_EQ (candidates.count (t.upSse), 1u);
            EXPECT_EQ (candidates.count (t.downBlock), 1u);
            EXPECT_EQ (candidates.count (t.downWide), 1u);
            EXPECT_EQ (laneCandidates.count (oversampler->getLaneThreshold4 (s)), 1u);
            EXPECT_EQ (laneCandidates.count (oversampler->getLaneThreshold8 (s)), 1u);

            // Stages with fewer than 95 up taps must keep the up block path off, whatever a timing
            // might say.
            if (stage.upTaps < 95)
            {
                EXPECT_EQ (t.upBlock, never);
            }

            // Eight lanes need AVX2; the four-lane threshold has no such condition.
            if (! getDetectedCpuFeatures().hasAvx2)
            {
                EXPECT_EQ (oversampler->getLaneThreshold8 (s), never);
            }
        }
    }
}
