#pragma once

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
double interpolateTable (const double* table, double position) noexcept;

/** The level x in dB: -140 for x not above 1e-7 (0, negative values and NaN included),
    +infinity for +infinity, otherwise within 1e-7 dB of 20 log10 (x). Exactly 0 for 1.0
    and whole multiples of 20 log10 2 for powers of two. */
double gainToDecibelsFast (const DecibelTables& tables, double x) noexcept;

/** The linear gain of gainDb: exactly 1 for 0 dB, the table lookup within -140 .. 0 dB
    (within 2e-6 relative), and 10^(gainDb / 20) through pow outside that range or for
    NaN. */
double decibelsToGainFast (const DecibelTables& tables, double gainDb) noexcept;
