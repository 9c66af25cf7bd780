#include "DecibelTables.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace
{
    constexpr double decibelsPerOctave = 6.020599913279624;   // 20 log10 2
    constexpr double tableStepsPerDb = 29.257142857142856;    // 4096 / 140

    struct TableBuilder
    {
        DecibelTables tables;

        TableBuilder() noexcept
        {
            std::fill (std::begin (tables.mantissaDecibels), std::end (tables.mantissaDecibels), 0.0);
            std::fill (std::begin (tables.gainTable), std::end (tables.gainTable), 0.0);

            for (int i = 0; i < DecibelTables::size; ++i)
            {
                tables.mantissaDecibels[i] = 20.0 * std::log10 (1.0 + (double) i / 4096.0);
                tables.gainTable[i] = std::pow (10.0, 7.0 * (double) i / 4096.0 - 7.0);
            }
        }
    };
}

const DecibelTables* getDecibelTables() noexcept
{
    static const TableBuilder builder;
    return &builder.tables;
}

double interpolateTable (const double* table, double position) noexcept
{
    // Truncated towards zero; positions at or below 0 use the first interval.
    const auto index = position > 0.0 ? std::min ((uint32_t) position, (uint32_t) 4095) : (uint32_t) 0;
    return table[index] + (table[index + 1] - table[index]) * (position - (double) index);
}

double gainToDecibelsFast (const DecibelTables& tables, double x) noexcept
{
    if (! (x > 1.0e-7))
        return -140.0;

    uint64_t bits;
    std::memcpy (&bits, &x, sizeof (bits));

    const auto exponent = (int) ((bits >> 52) & 0x7ff);

    if (exponent == 0x7ff)
        return 20.0 * std::log10 (x);

    const auto position = (double) (bits & 0xfffffffffffffull) * 0x1.0p-40;
    const auto index = std::min ((int) position, 4095);
    const auto* table = tables.mantissaDecibels;

    return table[index] + (table[index + 1] - table[index]) * (position - (double) index)
         + (double) (exponent - 1023) * decibelsPerOctave;
}

double decibelsToGainFast (const DecibelTables& tables, double gainDb) noexcept
{
    if (gainDb == 0.0)
        return 1.0;

    if (! (gainDb >= -140.0 && gainDb <= 0.0))
        return std::pow (10.0, 0.05 * gainDb);

    return interpolateTable (tables.gainTable, gainDb * tableStepsPerDb + 4096.0);
}
