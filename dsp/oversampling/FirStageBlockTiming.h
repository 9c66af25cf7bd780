#pragma once

#include <cstdint>
#include <vector>

/*  Prepare-time timing of the multi-lane decimator (FirStageBlock.h) against decimating the
    lanes one by one, with the per-sample path or the block kernels of decimateStage
    (narrow and wide), whichever is fastest.

    timeFirStageBlock first proves on noise, three blocks in a row, that firStageBlock gives
    the per-sample path's outputs within |reference| * 2e-5 + 2e-5, then times it against
    the three one-by-one paths (three trials, alternating which side goes first, shortest
    time of each kept) at the block lengths 128, 256, 512, 1024 and 2048 high-rate input
    samples, each trial 8192 samples per lane. The result is the shortest tested length from which firStageBlock won (was more
    than 10 % faster) at every longer tested length, or 2147483647 when it lost at 2048, when
    its verification failed at any length, or when it cannot run with these arguments.

    Preparing thread only (the stage tuner calls it under its cache mutex); it touches only
    its own records. Throws std::bad_alloc when memory runs out.
*/

/** The work record of one lane of the timing. */
struct StageTimingLane
{
    std::vector<float> firRing;     ///< 2L floats
    std::vector<float> delayRing;   ///< K floats
    std::vector<float> input;       ///< 2048 samples of test noise
    std::vector<float> output;      ///< 1024 outputs
    std::vector<float> work;        ///< L - 1 + 1024 floats: decimateStage's linear layout
    int32_t firPosition = 0;
    int32_t delayPosition = 0;
};

/** The block length (high-rate input samples) from which firStageBlock with laneWidth lanes
    pays off for the decimation kernel (L, K, D, c0, foldedTaps) with phase bit P, or
    2147483647 (see above). */
int32_t timeFirStageBlock (int32_t laneWidth, int32_t phaseBit, int32_t firLength, int32_t delayLength,
                           int32_t centreDelay, float centreTap, const float* foldedTaps);

/** The timing's test noise: a 32-bit linear congruential generator (state * 1664525 +
    1013904223) whose sample is (state >> 8) * 2^-23 - 1, uniform in [-1, 1). The lanes draw
    from one generator that starts at 713 and runs on from lane to lane. */
float stageTimingNoise (uint32_t& state) noexcept;

/** The decision of timeFirStageBlock from the shortest times per tested length (index 0 for
    128 ... 4 for 2048): a length wins when its block time is below 0.9 x its reference
    time; the result is the first length of the unbroken run of wins that ends at 2048. */
int32_t firStageBlockThresholdFromTimes (const double* blockTimes, const double* referenceTimes) noexcept;
