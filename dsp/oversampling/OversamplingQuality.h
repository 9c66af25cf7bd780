#pragma once

#include "LinearPhaseOversampling.h"

#include <array>
#include <cstdint>
#include <memory>

/** The construction arguments of the oversampler of one quality level (index 0 "Eco",
    1 "Good", 2 "Better", 3 "Ultra"): factor, default taps, per-stage taps and design id, for
    a channel capacity of 6. */
struct OversamplingQuality
{
    const char* name;
    size_t factor;
    int32_t defaultTaps;
    std::array<int32_t, 4> stageTaps;
    int32_t designId;
};

/** The four quality levels, index 0 to 3:

        "Eco"     1x   191  (0, 0, 0, 0)        77    latency 0
        "Good"    2x   271  (0, 0, 0, 0)        103   latency 135
        "Better"  4x   511  (511, 167, 0, 0)    115   latency 296
        "Ultra"   8x   831  (831, 207, 127, 0)  138   latency 482
*/
const std::array<OversamplingQuality, 4>& oversamplingQualities() noexcept;

/** The quality of clamp (index, 0, 3). */
const OversamplingQuality& oversamplingQuality (int qualityIndex) noexcept;

/** A new, unprepared oversampler of that quality with six channels. Preparing thread;
    returns nullptr when memory runs out. */
std::unique_ptr<LinearPhaseOversampling> createOversampler (int qualityIndex) noexcept;
