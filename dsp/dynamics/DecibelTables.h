#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

/*  Table-driven conversions between linear level and decibels for the per-sample path
    of the compressor.

    Two process-wide tables of 4097 doubles replace log10 and pow per sample:

      mantissaDecibels[i] = 20 log10 (1 + i / 4096)       i = 0 .. 4096
      gainTable[i]        = 10^(7 i / 4096 - 7)           i = 0 .. 4096

    gainToDecibelsFast splits a double into exponent and mantissa: the exponent gives
    whole octaves of 20 log10 2 dB, the top 12 bits of the mantissa index the first table
    and the remaining 40 bits interpolate linearly. decibelsToGainFast maps -140 .. 0 dB
    linearly onto the second table (4096 / 140 entries per dB). Over their whole ranges
    the results stay within 1e-7 dB of 20 log10 (x) and within 2e-6 relative of
    10^(g / 20).

    The tables are built once, on the first call of getDecibelTables (thread-safe
    one-time initialisation), and are read-only afterwards: any number of audio threads
    may read them without locks. The conversions allocate nothing and call no
    transcendental function on the normal path.
*/

/** The two conversion tables, one after the other. */
struct DecibelTables
{
    static constexpr int size = 4097;

    double mantissaDecibels[size];   ///< 20 log10 (1 + i / 4096)
    double gainTable[size];          ///< 10^(7 i / 4096 - 7): the gain of (i - 4096) * 140 / 4096 dB
};

/** The process-wide tables. The first call builds them (any thread; concurrent first
    callers wait for the builder); every later call returns the same pointer at once.
    Call it at prepare so the audio thread never builds them. */
const DecibelTables* getDecibelTables() noexcept;

/** The linearly interpolated value of a 4097-entry table at position 0 .. 4096 (4096
    returns the last entry exactly). Positions outside that range are extrapolated from
    the first or the last interval; callers keep within it. */
inline double interpolateTable (const double* table, double position) noexcept;

/** The level x in dB: -140 for x not above 1e-7 (0, negative values and NaN included),
    +infinity for +infinity, otherwise within 1e-7 dB of 20 log10 (x). Exactly 0 for 1.0
    and whole multiples of 20 log10 2 for powers of two. */
inline double gainToDecibelsFast (const DecibelTables& tables, double x) noexcept;

/** The linear gain of gainDb: exactly 1 for 0 dB, the table lookup within -140 .. 0 dB
    (within 2e-6 relative), and 10^(gainDb / 20) through pow outside that range or for
    NaN. */
inline double decibelsToGainFast (const DecibelTables& tables, double gainDb) noexcept;

//==============================================================================
// The conversions run per sample in the compressor: defined here so they inline.

namespace decibel_tables_detail
{
    constexpr double decibelsPerOctave = 6.020599913279624;   // 20 log10 2
    constexpr double tableStepsPerDb = 29.257142857142856;    // 4096 / 140
}

inline double interpolateTable (const double* table, double position) noexcept
{
    // Truncated towards zero; positions at or below 0 use the first interval.
    const auto index = position > 0.0 ? std::min ((uint32_t) position, (uint32_t) 4095) : (uint32_t) 0;
    return table[index] + (table[index + 1] - table[index]) * (position - (double) index);
}

inline double gainToDecibelsFast (const DecibelTables& tables, double x) noexcept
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
         + (double) (exponent - 1023) * decibel_tables_detail::decibelsPerOctave;
}

inline double decibelsToGainFast (const DecibelTables& tables, double gainDb) noexcept
{
    if (gainDb == 0.0)
        return 1.0;

    if (! (gainDb >= -140.0 && gainDb <= 0.0))
        return std::pow (10.0, 0.05 * gainDb);

    return interpolateTable (tables.gainTable, gainDb * decibel_tables_detail::tableStepsPerDb + 4096.0);
}
