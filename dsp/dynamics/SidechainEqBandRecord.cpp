/*
 * Carries a band record's values over to one filter and puts records back to the state that forces
 * a new design.
 */
#include "SidechainEqBandRecord.h"

#include "BiquadCascade.h"
#include "SidechainEqOrder.h"

void resetSidechainEqDesignRecords (std::array<SidechainEqBandRecord, 11>& records) noexcept
{
    for (auto& record : records)
        record = SidechainEqBandRecord {};
}

void mapSidechainEqDesign (const SidechainEqBandRecord& band, double harmonicMinWeight, SidechainEqFilter& filter) noexcept
{
    if (band.type == sidechainEqHarmonicPeak)
    {
        // Spread is stored in percent, so 75 arrives as a gain ratio of 0.75.
        filter.setHarmonicPeak (band.frequency, band.q, band.gainDb, (int) band.order,
                                band.spread * 0.01, band.parity, harmonicMinWeight);
        return;
    }

    int type = BiquadType::Peak;

    switch (band.type)
    {
        case sidechainEqHighPass:  type = BiquadType::HighPass; break;
        case sidechainEqLowShelf:  type = BiquadType::LowShelf; break;
        case sidechainEqHighShelf: type = BiquadType::HighShelf; break;
        case sidechainEqLowPass:   type = BiquadType::LowPass; break;
        default:                   break;
    }

    const auto shelfUsesQ = band.type == sidechainEqLowShelf || band.type == sidechainEqHighShelf;
    // The order goes in before the call because setDesign reads this member rather than taking an
    // argument; written later, the design would use the previous order.
    filter.order = quantizeEqOrder (band.order);
    filter.setDesign (type, band.frequency, band.q, band.gainDb, shelfUsesQ);
}
