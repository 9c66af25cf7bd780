#pragma once

#include <cstdint>

/** The saturator engine choice of a processor: the engine mode (0 automatic) and whether
    the polynomial shaper is used. The processor keeps a requested, an active and an
    applied copy. */
struct SaturatorEngineSettings
{
    int engineMode = 0;
    bool polynomialShaper = true;

    bool operator== (const SaturatorEngineSettings& other) const noexcept
    {
        return engineMode == other.engineMode && polynomialShaper == other.polynomialShaper;
    }

    bool operator!= (const SaturatorEngineSettings& other) const noexcept { return ! operator== (other); }
};

/** The requested, active and applied engine settings of one processor. Nothing changes
    the requested value after construction; the block entry copies it into active, and
    the band chain re-applies the saturators' engine when active differs from applied. */
struct SaturatorEngineChoice
{
    SaturatorEngineSettings requested { 0, true };
    SaturatorEngineSettings active { 0, true };
    SaturatorEngineSettings applied { -1, false };
};

/** Results of the saturator self-tuning, one entry per oversampling index 0..3. Zero
    everywhere selects the scalar reference paths. */
struct SaturatorTuning
{
    uint64_t pairMasks[4] {};     ///< index 0 is always 0
    int iLaneWords[4] {};
    int engineWords[4] {};        ///< index 0 is always 0
    int quickEngineWord = 0;      ///< the quick benchmark at the host rate
    bool tablePathValid[4] {};    ///< index 0 is always false
};
