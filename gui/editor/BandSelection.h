#pragma once

#include <optional>

/** The band the knob panel shows and the bands its knobs move together (bit b = band b). */
struct BandSelection
{
    int band = 0;
    unsigned int mask = 1;

    bool operator== (const BandSelection& other) const noexcept { return band == other.band && mask == other.mask; }
    bool operator!= (const BandSelection& other) const noexcept { return ! operator== (other); }
};

/** A requested selection made valid for a band count (clamped to 1..5): the band within
    the count, the mask without bands above it, an empty mask replaced by the band alone,
    and a band outside the mask replaced by the lowest band in it. */
BandSelection normaliseBandSelection (int band, unsigned int mask, int bandCount) noexcept;

/** The selection to rebind to after the band count dropped below the selected band or
    below a band of the mask (the last remaining band, the mask without the removed
    bands); nothing while the selection still fits. */
std::optional<BandSelection> repairBandSelection (int selectedBand, unsigned int mask, int bandCount) noexcept;

/** The mask of the bands below count (count 0..5). */
constexpr unsigned int bandsBelow (int count) noexcept { return (1u << count) - 1u; }

/** Number of bands in a mask. */
int countBands (unsigned int mask) noexcept;
