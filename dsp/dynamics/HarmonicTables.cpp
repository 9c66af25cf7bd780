/*
 * Scales fixed base amplitudes by level-dependent factors into a lookup table, and separately maps
 * a saturation amount to a harmonic amount. The table builder calls harmonicLevelFactor for each
 * level, style and slot; later calls of buildHarmonicAmplitudeTable return the same object, so the
 * table pays for its power functions once. harmonicAmountCurve shares no data with the table.
 */
#include "HarmonicTables.h"

#include <algorithm>
#include <cmath>

const double baseHarmonicAmplitudes[harmonicStyleCount][harmonicSlotCount] = {
    // Warm: even harmonics up to the 18th
    { 0.015, 0.0, 0.005, 0.0, 0.0018, 0.0, 0.0011, 0.0, 0.00075, 0.0, 0.00055, 0.0, 0.00042, 0.0,
      0.00033, 0.0, 0.00026, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0 },
    // Punch: up to the 23rd
    { 0.024, -0.019, 0.0018, 0.01368, 0.0012, -0.01026, 0.00084, 0.00798, 0.0006, -0.00646, 0.00045,
      0.00532, 0.00033, -0.00437, 0.000252, 0.0038, 0.000198, -0.0033, 0.000156, 0.0029, 0.00012,
      -0.00255, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0 },
    // Vintage: up to the 31st
    { 0.00175, -0.032, 0.0013, 0.02176, 0.00095, -0.016, 0.00075, 0.01248, 0.0006, -0.00992, 0.000475,
      0.008, 0.000375, -0.0064, 0.0003, 0.0054, 0.00025, -0.0045, 0.0002, 0.0039, 0.0, -0.0034, 0.00016,
      0.00305, 0.00013, -0.00275, 0.00011, 0.0025, 0.0, -0.0023 },
    // Fat: up to the 31st
    { 0.000263, -0.027, 0.000195, 0.01771, 0.000143, -0.01272, 0.000113, 0.010125, 0.00009, -0.008125,
      0.000071, 0.00675, 0.000056, -0.00575, 0.000045, 0.005, 0.000038, -0.004375, 0.00003, 0.004, 0.0,
      -0.003625, 0.000024, 0.003312, 0.00002, -0.003037, 0.000017, 0.002812, 0.0, -0.002625 }
};

double harmonicLevelFactor (int style, int n, double x) noexcept
{
    const auto lowest = style <= 1 ? 2 : 3;

    // The early return also keeps d at 1 or more below, so the exponent v stays positive and pow
    // (0, v) is 0 at level 0.
    if (n <= lowest)
        return 1.0;

    const auto d = (double) (n - lowest);
    const double steepness[harmonicStyleCount] = { 0.28, 0.32, 0.36, 0.40 };
    const auto o = (0.045 * d + steepness[style]) * d + 0.24 * std::max (n - 5, 0) + 0.12 * std::max (n - 10, 0);

    const auto l = std::clamp (x, 0.0, 1.0);
    // m grows from 0 at n = 3 to 1 at n = 8 and scales both corrections. At l = 1 the result is (1
    // - r)(1 + 0.7 m), which is 0.96 x 1.7 = 1.632 from n = 8 up.
    const auto m = std::clamp (0.2 * (n - 3), 0.0, 1.0);
    const auto r = 0.04 * m;

    const auto t = n >= 24 ? 0.68 : (n >= 20 ? 0.58 : 0.35);
    const auto u = std::clamp ((l - t) / (1.0 - t), 0.0, 1.0);
    const auto w = 1.0 + 0.7 * m * u * u * (3.0 - 2.0 * u);

    const auto v = style < 3 ? 1.3 * o - 0.45 * o * l
                             : 0.9099999999999999 * o - 0.315 * o * l;

    return (std::pow (l, v) - r * std::pow (l, v + 3.0)) * w;
}

namespace
{
    struct AmplitudeTableBuilder
    {
        HarmonicAmplitudeTable table;

        AmplitudeTableBuilder() noexcept
        {
            // Slot 0 is harmonic 2, hence slot + 2. The division by 256 is exact, so the last
            // level is exactly 1.
            for (int level = 0; level < harmonicLevelCount; ++level)
                for (int s = 0; s < harmonicStyleCount; ++s)
                    for (int slot = 0; slot < harmonicSlotCount; ++slot)
                        table.values[level][s][slot] = harmonicLevelFactor (s, slot + 2, (double) level / 256.0)
                                                     * baseHarmonicAmplitudes[s][slot];
        }
    };
}

const HarmonicAmplitudeTable* buildHarmonicAmplitudeTable() noexcept
{
    static const AmplitudeTableBuilder builder;
    return &builder.table;
}

double harmonicAmountCurve (double x) noexcept
{
    // Negated on purpose: x <= 0 is false for NaN and would let it through.
    if (! (x > 0.0))
        return 0.0;

    const auto a = std::min (x, 1.0);
    // low acts below 0.5 and high above it; both squares have zero slope there, so the pieces join
    // smoothly. At x = 0.25, low is 0.5 and the sum is 0.547.
    const auto low = std::max (1.0 - 2.0 * a, 0.0);
    const auto high = std::max (2.0 * a - 1.0, 0.0);
    return 0.36 * a * a + 0.751 * a + 0.449 - 0.449 * low * low - 0.36 * high * high;
}
