#pragma once

#include <array>
#include <cstdint>

/** The work that the band chain leaves to its saturation stages and output stage for one
    block: which stages run, how many channels come back from the oversampled rate, the
    saturator batch (buffers, length and alignment delays) and the block's mix values.

    Written by the band chain at its end, consumed by the saturator batch and the output
    stage of the same block (in multiband operation by the multiband engine in between).
    A plain value; audio thread only. */
struct PendingBandStages
{
    bool stagesPending = false;            ///< the output stage has work this block
    bool running = false;                  ///< not bypassed and powered
    bool subsonicWanted = false;           ///< the saturation path runs this block
    bool hostRate = false;                 ///< the active oversampler's factor is 1
    bool noRestSignal = false;             ///< work channels 4 and 5 are not used
    bool subsonicDone = false;             ///< the multiband engine ran the subsonic network
    int32_t workChannelCount = 0;          ///< 4, or 6 when the band is split
    int32_t pendingDownsampleCount = 0;    ///< channels to bring back from the oversampled rate
    int32_t pendingSaturationCount = 0;    ///< samples per channel waiting for the saturators
    int32_t mainAlignDelay = 0;            ///< oversampled samples, channels 0 and 1
    int32_t otherAlignDelay = 0;           ///< oversampled samples, channels 2 and up
    bool secondChannelPending = false;     ///< saturator 1 processes channel 1
    bool otherChannelsUpsampled = false;   ///< channels 2 and up were upsampled with 0 and 1
    std::array<float*, 6> pendingSaturationBuffers {};
    float dryWet = 0.0f;                   ///< 0 .. 1
    float randomness = 0.0f;               ///< 0 .. 1
    float ratio = 1.0f;
    float saturationAmount = 0.0f;

    /** Every field back to its cleared value. */
    void clear() noexcept { *this = PendingBandStages {}; }
};
