#pragma once

/*  The static gain curves of the five compressor styles and the level curve that maps a
    detector level onto the curves' input.

    With o = L - T the overshoot of the level L (dB) over the threshold T (dB), K the knee
    half-width (dB) and s the slope (1 - 1/ratio), every curve is a hard-knee line outside
    a quadratic knee that joins it with matching value and slope:

      Clean    -s max (o, 0), knee -s (L - (T - K))^2 / (4K) for T - K < L <= T + K
      Warm     -0.71 s'' o, with a knee of half-width 1.35 K + 1.5 that never vanishes,
               and a slope that grows with the overshoot (s'' = s + (1 - s) s f / (4 (f + 9)))
      Punch    s'' max (o + 0.75, 0), s'' = min (1.1 (s + (1 - s) s 0.12 u / (u + 8)), 1)
      Vintage  0.94 s max (o, 0), knee 0.235 s (K + o)^2 / K for |o| < K
      Fat      -0.85 s'' max (o, 0), s'' = s + (1 - s) min (2s, 1) 0.85 o / (o + 5)

    Clean, Warm and Fat return the gain reduction as a negative dB value, Punch and
    Vintage as a positive amount (their detectors shape it afterwards). A knee half-width
    of 0 (or below) gives a hard knee without dividing by zero; slopes outside 0 .. 1 are
    clamped except in the Clean curve. Pure functions; any thread.
*/

/** The Clean curve with explicit knee edges kneeStartDb (T - K) and kneeEndDb (T + K), as
    the compressor channel keeps them. */
double cleanGainCurve (double levelDb, double thresholdDb, double kneeHalfWidthDb, double slope,
                       double kneeStartDb, double kneeEndDb) noexcept;

/** The Clean curve, knee edges T -+ K. */
inline double cleanGainCurve (double levelDb, double thresholdDb, double kneeHalfWidthDb, double slope) noexcept
{
    return cleanGainCurve (levelDb, thresholdDb, kneeHalfWidthDb, slope,
                           thresholdDb - kneeHalfWidthDb, thresholdDb + kneeHalfWidthDb);
}

/** The Warm curve (negative dB). */
double warmGainCurve (double levelDb, double thresholdDb, double kneeHalfWidthDb, double slope) noexcept;

/** The Punch curve (positive dB). */
double punchGainCurve (double levelDb, double thresholdDb, double kneeHalfWidthDb, double slope) noexcept;

/** The Vintage curve (positive dB). */
double vintageGainCurve (double levelDb, double thresholdDb, double kneeHalfWidthDb, double slope) noexcept;

/** The Fat curve with explicit knee edges (negative dB). */
double fatGainCurve (double levelDb, double thresholdDb, double kneeHalfWidthDb, double slope,
                     double kneeStartDb, double kneeEndDb) noexcept;

/** The Fat curve, knee edges T -+ K. */
inline double fatGainCurve (double levelDb, double thresholdDb, double kneeHalfWidthDb, double slope) noexcept
{
    return fatGainCurve (levelDb, thresholdDb, kneeHalfWidthDb, slope,
                         thresholdDb - kneeHalfWidthDb, thresholdDb + kneeHalfWidthDb);
}

/** 1.6 atan (x (x + 1)) through a seventh-order odd polynomial of the arctangent: 0 for x
    not finite or not above 0, 1.6 pi/2 = 2.5132741228718345 from 1e8 up. Between 1e-30
    and 1e8 it runs in single precision (constants included) and the result is widened;
    below 1e-30 in double precision. */
double levelCurve (double x) noexcept;
