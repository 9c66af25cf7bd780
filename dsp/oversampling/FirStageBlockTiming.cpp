/*
 * Measures from which block length the multi-lane decimation beats running the lanes one by one,
 * and returns that length. Two sets of lanes with equal input are prepared, one for the block path
 * and one for the single-lane paths. For each tested length both sets are cleared and their
 * outputs compared before any timing, and one disagreement ends the run with the value that stands
 * for no threshold. The best times per length then go to firStageBlockThresholdFromTimes(), which
 * makes the decision from the numbers alone.
 */
#include "FirStageBlockTiming.h"

#include "CpuFeatures.h"
#include "FirStageBlock.h"
#include "FirStageKernels.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

namespace
{
    // The largest int32, so a test of the form "length >= threshold" fails for practically any
    // block.
    constexpr int32_t never = 2147483647;
    constexpr int32_t maxLanes = 8;
    constexpr int32_t inputLength = 2048;
    // Ascending order matters to the threshold search. The lengths are even, so each gives count /
    // 2 outputs with either phase, and the last equals inputLength, the size of the input buffers.
    constexpr std::array<int32_t, 5> testedLengths { 128, 256, 512, 1024, 2048 };

    using Lanes = std::array<StageTimingLane, (size_t) maxLanes>;

    // Resets history and positions but leaves input and output alone, so each run starts from
    // silence with the same samples.
    void clearLanes (Lanes& lanes, int32_t width) noexcept
    {
        for (int32_t w = 0; w < width; ++w)
        {
            auto& lane = lanes[(size_t) w];
            std::fill (lane.firRing.begin(), lane.firRing.end(), 0.0f);
            std::fill (lane.delayRing.begin(), lane.delayRing.end(), 0.0f);
            lane.firPosition = 0;
            lane.delayPosition = 0;
        }
    }

    // The stage parameters shared by the three run functions. foldedTaps is borrowed and must
    // outlive the measurement.
    struct Kernel
    {
        int32_t phaseBit, firLength, delayLength, centreDelay;
        float centreTap;
        const float* foldedTaps;
    };

    void runReference (Lanes& lanes, int32_t width, int32_t count, const Kernel& k) noexcept
    {
        for (int32_t w = 0; w < width; ++w)
        {
            auto& lane = lanes[(size_t) w];
            decimateSamples (lane.input.data(), lane.output.data(), count, k.phaseBit,
                             lane.firRing.data(), lane.delayRing.data(), lane.firPosition, lane.delayPosition,
                             k.firLength, k.delayLength, k.centreDelay, k.centreTap, k.foldedTaps,
                             symmetricDotProduct);
        }
    }

    /** The lanes one by one through the block path of the oversampler's own decimation. */
    void runStages (Lanes& lanes, int32_t width, int32_t count, const Kernel& k, bool wide) noexcept
    {
        for (int32_t w = 0; w < width; ++w)
        {
            auto& lane = lanes[(size_t) w];
            decimateStage (lane.input.data(), lane.output.data(), count, k.phaseBit, lane.firRing.data(),
                           lane.delayRing.data(), &lane.firPosition, &lane.delayPosition, k.firLength, k.delayLength,
                           k.centreDelay, k.centreTap, k.foldedTaps, lane.work.data(), wide);
        }
    }

    // The views point into the lanes themselves, so the block's new ring positions land in the
    // lanes and the next call continues from them.
    bool runBlock (Lanes& lanes, int32_t width, int32_t count, const Kernel& k) noexcept
    {
        FirStageLane views[maxLanes];

        for (int32_t w = 0; w < width; ++w)
        {
            auto& lane = lanes[(size_t) w];
            views[w] = { lane.input.data(), lane.output.data(), lane.firRing.data(), lane.delayRing.data(),
                         &lane.firPosition, &lane.delayPosition };
        }

        return firStageBlock (views, width, count, k.phaseBit, k.firLength, k.delayLength,
                              k.centreDelay, k.centreTap, k.foldedTaps);
    }

    // A steady clock cannot be set back during a measurement, so the difference is never negative.
    double secondsSince (std::chrono::steady_clock::time_point start) noexcept
    {
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }
}

float stageTimingNoise (uint32_t& state) noexcept
{
    // A linear congruential step, wrapping modulo 2^32 by unsigned arithmetic. The low 8 bits are
    // dropped because they are the least random in such a generator.
    state = state * 1664525u + 1013904223u;
    // The remaining 24 bits map to [-1, 1): 0 gives -1 and 8388608 gives 0.
    return (float) ((double) (state >> 8) * (1.0 / 8388608.0) - 1.0);
}

// Finds the smallest tested length from which the block path wins at that length and at all longer
// ones. Both arrays must hold one time per tested length, in the same order.
int32_t firStageBlockThresholdFromTimes (const double* blockTimes, const double* referenceTimes) noexcept
{
    auto result = never;

    for (size_t i = 0; i < testedLengths.size(); ++i)
    {
        // A win needs more than a 10 % gain, so timing jitter around equal speed does not count as
        // one.
        if (blockTimes[i] < 0.9 * referenceTimes[i])
        {
            if (result == never)
                result = testedLengths[i];
        }
        else
        {
            // A loss discards earlier wins: winning at 128, losing at 256 and winning from 512 on
            // gives 512, and a loss at 2048 gives never.
            result = never;
        }
    }

    return result;
}

int32_t timeFirStageBlock (int32_t laneWidth, int32_t phaseBit, int32_t firLength, int32_t delayLength,
                           int32_t centreDelay, float centreTap, const float* foldedTaps)
{
    if (laneWidth != 4 && laneWidth != 8)
        return never;

    if (laneWidth == 8 && ! getCpuFeatures().hasAvx2)
        return never;

    // The block length 1 stands in for all tested lengths, as only the stage's shape is in
    // question. Passing also means both ring lengths are at least 1 before they size the buffers.
    if (firLength > 512 || delayLength > 256 || firLength % 2 != 0
        || ! firStageBlockSupports (laneWidth, 1, firLength, delayLength, centreDelay))
        return never;

    const Kernel kernel { phaseBit, firLength, delayLength, centreDelay, centreTap, foldedTaps };
    Lanes reference, block;
    // A fixed seed repeats the same input on each run. The state carries on from lane to lane, so
    // lanes differ and a mix-up between them would show in the comparison.
    uint32_t state = 713;

    for (int32_t w = 0; w < laneWidth; ++w)
    {
        auto& lane = reference[(size_t) w];
        lane.firRing.assign (2 * (size_t) firLength, 0.0f);
        lane.delayRing.assign ((size_t) delayLength, 0.0f);
        lane.input.resize ((size_t) inputLength);
        lane.output.assign ((size_t) inputLength / 2, 0.0f);
        lane.work.assign ((size_t) (firLength - 1 + inputLength / 2), 0.0f);

        for (auto& sample : lane.input)
            sample = stageTimingNoise (state);

        // Assigned after the input is filled, so both sets hold the same samples.
        block[(size_t) w] = lane;
    }

    std::array<double, testedLengths.size()> blockTimes {}, referenceTimes {};

    for (size_t index = 0; index < testedLengths.size(); ++index)
    {
        const auto count = testedLengths[index];
        clearLanes (reference, laneWidth);
        clearLanes (block, laneWidth);

        // The first pass starts from cleared rings; the next two continue from the state left
        // behind, which also checks the positions and history that the block path scatters back.
        for (int verification = 0; verification < 3; ++verification)
        {
            runReference (reference, laneWidth, count, kernel);

            if (! runBlock (block, laneWidth, count, kernel))
                return never;

            for (int32_t w = 0; w < laneWidth; ++w)
                for (int32_t t = 0; t < count / 2; ++t)
                    if (! kernelResultsAgree (reference[(size_t) w].output[(size_t) t], block[(size_t) w].output[(size_t) t]))
                        return never;
        }

        // Keeps the work per measurement at 8192 samples per lane: 64 repetitions of 128, down to
        // 4 of 2048.
        const auto repetitions = std::max (4, 8192 / count);
        auto bestReference = 1.0e30;
        auto bestBlock = 1.0e30;

        // The minimum over three trials is kept, since interruptions can only make a run slower.
        for (int trial = 0; trial < 3; ++trial)
        {
            clearLanes (reference, laneWidth);
            clearLanes (block, laneWidth);

            // The reference is the faster of the lanes' own paths: sample by sample or the
            // block kernels (narrow and wide) that the oversampler's decimation can choose.
            auto timeReference = [&]
            {
                auto start = std::chrono::steady_clock::now();

                for (int r = 0; r < repetitions; ++r)
                    runReference (reference, laneWidth, count, kernel);

                bestReference = std::min (bestReference, secondsSince (start));

                for (const auto wide : { false, true })
                {
                    start = std::chrono::steady_clock::now();

                    for (int r = 0; r < repetitions; ++r)
                        runStages (reference, laneWidth, count, kernel, wide);

                    bestReference = std::min (bestReference, secondsSince (start));
                }
            };

            auto timeBlock = [&]
            {
                const auto start = std::chrono::steady_clock::now();

                for (int r = 0; r < repetitions; ++r)
                    runBlock (block, laneWidth, count, kernel);

                bestBlock = std::min (bestBlock, secondsSince (start));
            };

            // The middle trial swaps the order, so neither path always runs first and gains or
            // loses by it.
            if (trial == 1)
            {
                timeBlock();
                timeReference();
            }
            else
            {
                timeReference();
                timeBlock();
            }
        }

        blockTimes[index] = bestBlock;
        referenceTimes[index] = bestReference;
    }

    return firStageBlockThresholdFromTimes (blockTimes.data(), referenceTimes.data());
}
