#pragma once

#include "SaturatorEngineSettings.h"

#include <cstdint>

class ChannelSaturator;

/** The engine codes that the band chain writes into each ChannelSaturator before a block,
    derived from the processor's engine settings and self-tuning results for one quality
    index (0..3 for oversampling 1x, 2x, 4x, 8x). All-zero tuning selects the scalar paths.
    Stateless; any thread. */
struct SaturatorEngineCodes
{
    uint32_t iLaneCode = 0;
    uint32_t jVariantCode = 0;
    uint32_t oneXBlockMask = 15;

    /** The codes for the settings, tuning and quality index (clamped to 0..3):
        - automatic, polynomial shaper, oversampled: the engine word's lanes and J variants;
        - automatic, polynomial shaper, host rate: the quick word's lanes and block mask;
        - automatic, tanh shaper: the lane word;
        - forced modes 1, 2, 3: every style on no lanes + J1, four lanes + J4 or eight
          lanes + J4b (J variants only oversampled with the polynomial shaper). */
    static SaturatorEngineCodes from (const SaturatorEngineSettings& settings, const SaturatorTuning& tuning, int qualityIndex) noexcept;

    /** Writes the three codes into a saturator. */
    void applyTo (ChannelSaturator& saturator) const noexcept;
};

/** The saturator setup that precedes ChannelSaturator::prepare whenever the quality or the
    engine settings change: oneXPath and tablePathOneX at the host rate, the shaper family,
    the host-rate block kernel unless engine mode 1 is forced, and the table path where the
    tuning validated it for an automatic engine with the tanh shaper. */
void configureSaturatorEngine (ChannelSaturator& saturator, const SaturatorEngineSettings& settings,
                               const SaturatorTuning& tuning, int qualityIndex) noexcept;
