/*
 * Brings slope orders and peak counts into the range and steps that the filter designs accept,
 * replacing non-finite values by 2.
 */
#include "SidechainEqOrder.h"

#include <algorithm>
#include <cmath>

double quantizeEqOrder (double order)
{
    if (! std::isfinite (order))
        return 2.0;

    const auto clamped = std::clamp (order, 1.0 / 6.0, 16.0);
    // An order of 2.51 gives 150.6, rounds to 151 and returns about 2.5167.
    return std::round (clamped * 60.0) * (1.0 / 60.0);
}

double sanitizeEqOrder (double order, int eqType)
{
    if (eqType == sidechainEqHarmonicPeak)
    {
        const auto value = std::isfinite (order) ? order : 2.0;
        return std::round (std::clamp (value, 1.0, 64.0));
    }

    if (eqType == sidechainEqHighPass || eqType == sidechainEqLowPass)
        return std::max (quantizeEqOrder (order), 1.0 / 6.0);

    return std::max (quantizeEqOrder (order), 1.0);
}
