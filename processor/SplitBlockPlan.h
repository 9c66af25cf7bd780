#pragma once

#include "dsp/dynamics/SidechainEqBandRecord.h"

#include <array>

/** What the multiband engine's split works out for one chunk before its steps run: the
    sizes, the latencies, which bands have a region and the sidechain source the detectors
    take. Filled by NewProjectAudioProcessor::planSplitBands and prepareRegionSplit, read by
    the later steps; audio thread, on the stack. */
struct SplitBlockPlan
{
    int numSamples = 0;
    int numOut = 0, numIn = 0;
    int quality = 0;                 ///< oversampling choice 0 .. 3
    int baseLatency = 0;             ///< samples: lookahead, oversampling and the chain's own delay
    int latency = 0;                 ///< baseLatency plus the crossover's

    std::array<bool, 5> present {};  ///< the band has a region
    bool restExists = false;         ///< a region passes unprocessed

    // Filled by prepareRegionSplit.
    double sidechainMix = 0.0;       ///< 0 .. 1 of the external sidechain in the detector source
    bool sidechainMixOn = false;
    const float* sideLeft = nullptr;
    const float* sideRight = nullptr;
    SidechainEqActiveBands sidechainEqBands;
    bool analyzerFeed = false;       ///< the analyzer tap is wanted this chunk
    std::array<bool, 5> rangeFilterActive {};
};

/** Input beyond this magnitude is limited before it enters the split: the single-precision
    crossovers and band sums must not overflow on absurd input. */
constexpr float maximumEngineInput = 1.0e15f;
