#pragma once

#include "SidechainEqFilter.h"

#include <array>
#include <cstdint>

/** What one sidechain-EQ band was last designed from, so that the per-block update can skip
    a band whose parameters did not change. A plain record. */
struct SidechainEqBandRecord
{
    bool active = false;        ///< the band's state is "On"
    int32_t type = -1;          ///< SidechainEqType; -1 matches no band, so the next update designs it
    float frequency = 0.0f;     ///< Hz
    float q = 0.0f;
    float gainDb = 0.0f;
    double order = 2.0;         ///< after sanitizeEqOrder
    float spread = 75.0f;       ///< percent
    int32_t parity = 0;         ///< SidechainEqParity
    int32_t quality = -1;       ///< quality index 0..3 the Harmonic Peak count was made for
};

/** Sets every record to its start values (type -1, so that every band is designed again). */
void resetSidechainEqDesignRecords (std::array<SidechainEqBandRecord, 11>& records) noexcept;

/** Applies one band's values to one filter: a Harmonic Peak with spread / 100 and at most
    (int) order peaks (harmonicMinWeight ends the row early, see harmonicPeakCount), or a
    standard design with the type mapped "High Pass" -> HighPass, "Low Shelf" -> LowShelf,
    "Peak" -> Peak, "High Shelf" -> HighShelf, "Low Pass" -> LowPass (any other code a
    Peak) and the shelves taking their slope from q. Audio thread; allocates nothing. */
void mapSidechainEqDesign (const SidechainEqBandRecord& band, double harmonicMinWeight, SidechainEqFilter& filter) noexcept;

/** The bands (1..10, ascending) the detector runs through in one block, and their count. */
struct SidechainEqActiveBands
{
    std::array<int32_t, 10> bands {};
    int32_t count = 0;
};
