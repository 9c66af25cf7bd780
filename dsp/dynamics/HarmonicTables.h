#pragma once

/*  The amplitude data of the harmonic engine.

    baseHarmonicAmplitudes holds, per harmonic style (0 Warm, 1 Punch, 2 Vintage, 3 Fat)
    and harmonic n = 2 .. 31 (slot n - 2), the amplitude the engine gives harmonic n at
    full drive. The process-wide amplitude table scales it over 257 drive levels
    (0 .. 1 in steps of 1/256) with

        f = (l^v - r l^(v + 3)) w,

    where the exponent v grows with the harmonic's distance d from the style's lowest
    harmonics and falls with the level l, so the higher harmonics appear steeply as the
    drive rises; r bends the top of the curve and w lifts the highest groups once the
    level passes 0.35, 0.58 or 0.68. At level 0 only the harmonics up to the style's
    first odd or even one (2 for Warm and Punch, 3 for Vintage and Fat) keep their base
    amplitude; every other entry is 0. Warm has no odd harmonics at any level.

    The table is built once per process (thread-safe one-time initialisation) and is
    read-only afterwards; nothing here allocates after that first call.
*/

/** Harmonic styles of the tables and the engine: index = CompressorStyle - 1. */
constexpr int harmonicStyleCount = 4;

/** Harmonics 2 .. 31 in slots 0 .. 29. */
constexpr int harmonicSlotCount = 30;

/** Drive levels 0 .. 256 of the amplitude table. */
constexpr int harmonicLevelCount = 257;

/** The base amplitudes [style][harmonic - 2]. */
extern const double baseHarmonicAmplitudes[harmonicStyleCount][harmonicSlotCount];

/** The amplitude of every harmonic per drive level and style. */
struct HarmonicAmplitudeTable
{
    double values[harmonicLevelCount][harmonicStyleCount][harmonicSlotCount];

    /** Linear interpolation between levels `level` and `level + 1` (level 0 .. 255). */
    double interpolate (int level, double fraction, int style, int slot) const noexcept
    {
        const auto a = values[level][style][slot];
        return a + (values[level + 1][style][slot] - a) * fraction;
    }
};

/** The process-wide amplitude table (built by the first call, from any thread; call it
    at prepare). */
const HarmonicAmplitudeTable* buildHarmonicAmplitudeTable() noexcept;

/** The scale factor f of harmonic n (2 .. 31) of style s (0 .. 3) at level x (limited to
    0 .. 1), as the table holds it. */
double harmonicLevelFactor (int style, int harmonic, double x) noexcept;

/** The harmonic amount for a shaped saturation amount x: 0 for x <= 0 (and NaN), rising
    through 0.9145 at 0.5 to 1.2 at 1 and above. */
double harmonicAmountCurve (double x) noexcept;
