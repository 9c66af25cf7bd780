/*
 * Fits a band index and a bit mask to 1 to 5 bands: one function for a new request, one for a
 * selection that a smaller band count may have outdated.
 */
#include "BandSelection.h"

#include <algorithm>

BandSelection normaliseBandSelection (int band, unsigned int mask, int bandCount) noexcept
{
    const auto n = std::clamp (bandCount, 1, 5);
    BandSelection s;
    s.band = std::clamp (band, 0, n - 1);
    s.mask = mask & bandsBelow (n);

    if (s.mask == 0)
        s.mask = 1u << s.band;

    if ((s.mask & (1u << s.band)) == 0)
        for (int b = 0; b < n; ++b)
            if ((s.mask & (1u << b)) != 0)
            {
                s.band = b;
                break;
            }

    return s;
}

std::optional<BandSelection> repairBandSelection (int selectedBand, unsigned int mask, int bandCount) noexcept
{
    const auto n = std::clamp (bandCount, 1, 5);

    if (selectedBand < n && (mask & ~bandsBelow (n)) == 0)
        return std::nullopt;

    // With 3 bands left, band 4 with mask 0b11010 gives band 2 with mask 0b00010. The mask can
    // come out empty or without the band; normaliseBandSelection settles that at binding.
    return BandSelection { std::min (n - 1, selectedBand), mask & bandsBelow (n) };
}

int countBands (unsigned int mask) noexcept
{
    int count = 0;

    // Each pass clears the lowest set bit, so 0b10110 takes three passes.
    for (; mask != 0; mask &= mask - 1)
        ++count;

    return count;
}
