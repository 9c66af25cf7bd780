/*
 * Holds one fixed table of quality levels and builds an oversampler from the row that an index
 * selects, pulling an index outside 0 to 3 to the nearest end first.
 */
#include "OversamplingQuality.h"

#include <algorithm>
#include <new>

const std::array<OversamplingQuality, 4>& oversamplingQualities() noexcept
{
    static const std::array<OversamplingQuality, 4> qualities { {
        { "Eco",    1, 191, { 0, 0, 0, 0 },        77 },
        { "Good",   2, 271, { 0, 0, 0, 0 },        103 },
        { "Better", 4, 511, { 511, 167, 0, 0 },    115 },
        { "Ultra",  8, 831, { 831, 207, 127, 0 },  138 },
    } };

    return qualities;
}

const OversamplingQuality& oversamplingQuality (int qualityIndex) noexcept
{
    return oversamplingQualities()[(size_t) std::clamp (qualityIndex, 0, 3)];
}

std::unique_ptr<LinearPhaseOversampling> createOversampler (int qualityIndex) noexcept
{
    const auto& quality = oversamplingQuality (qualityIndex);

    // The nothrow form yields a null pointer when the object's memory can't be had, so the caller
    // must test the result.
    return std::unique_ptr<LinearPhaseOversampling> (
        new (std::nothrow) LinearPhaseOversampling (6, quality.factor, quality.defaultTaps,
                                                    quality.stageTaps, quality.designId));
}
