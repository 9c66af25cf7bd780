#pragma once

#include <algorithm>
#include <cmath>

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
inline double cleanGainCurve (double levelDb, double thresholdDb, double kneeHalfWidthDb, double slope,
                       double kneeStartDb, double kneeEndDb) noexcept;

/** The Clean curve, knee edges T -+ K. */
inline double cleanGainCurve (double levelDb, double thresholdDb, double kneeHalfWidthDb, double slope) noexcept
{
    return cleanGainCurve (levelDb, thresholdDb, kneeHalfWidthDb, slope,
                           thresholdDb - kneeHalfWidthDb, thresholdDb + kneeHalfWidthDb);
}

/** The Warm curve (negative dB). */
inline double warmGainCurve (double levelDb, double thresholdDb, double kneeHalfWidthDb, double slope) noexcept;

/** The Punch curve (positive dB). */
inline double punchGainCurve (double levelDb, double thresholdDb, double kneeHalfWidthDb, double slope) noexcept;

/** The Vintage curve (positive dB). */
inline double vintageGainCurve (double levelDb, double thresholdDb, double kneeHalfWidthDb, double slope) noexcept;

/** The Fat curve with explicit knee edges (negative dB). */
inline double fatGainCurve (double levelDb, double thresholdDb, double kneeHalfWidthDb, double slope,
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
inline double levelCurve (double x) noexcept;

//==============================================================================
// Definitions: the curves run per sample in the compressor, so they inline.

namespace style_curves_detail
{
    inline double unitSlope (double s) noexcept { return std::clamp (s, 0.0, 1.0); }

    template <typename Float>
    inline Float arctangentPolynomial (Float b) noexcept
    {
        const Float c = b * b;
        const Float c2 = c * c;
        const Float c3 = c2 * c;
        const Float c4 = c2 * c2;
        const Float c5 = c4 * c;
        const Float c6 = c3 * c3;

        return b * ((Float) 1 - (Float) 0.33331035251880853 * c + (Float) 0.19923082105789314 * c2
                    - (Float) 0.13620218708859239 * c3 + (Float) 0.08571767159615323 * c4
                    - (Float) 0.038128689129851526 * c5 + (Float) 0.008090899480654359 * c6);
    }

    template <typename Float>
    inline Float levelCurveIn (Float x, Float halfPi, Float scale) noexcept
    {
        const Float a = x * (x + (Float) 1);
        const bool above = a > (Float) 1;
        const Float p = arctangentPolynomial (above ? (Float) 1 / a : a);
        return scale * (above ? halfPi - p : p);
    }
}

inline double cleanGainCurve (double levelDb, double thresholdDb, double kneeHalfWidthDb, double slope,
                       double kneeStartDb, double kneeEndDb) noexcept
{
    if (kneeStartDb < levelDb && levelDb <= kneeEndDb)
    {
        const auto into = levelDb - kneeStartDb;
        return -slope * into * into * 0.25 / kneeHalfWidthDb;
    }

    return -slope * std::max (levelDb - thresholdDb, 0.0);
}

inline double warmGainCurve (double levelDb, double thresholdDb, double kneeHalfWidthDb, double slope) noexcept
{
    const auto o = levelDb - thresholdDb;
    const auto k = std::max (kneeHalfWidthDb, 0.0);
    const auto w = 1.35 * k + 1.5;

    if (o <= -w)
        return 0.0;

    const auto s = style_curves_detail::unitSlope (slope);
    const auto f = std::max (o, 0.0);
    const auto s2 = s + (1.0 - s) * s * 0.25 * f / (f + 9.0);

    if (o >= w)
        return -0.71 * s2 * o;

    return (o + w) * (o + w) * 0.71 * s2 / (-5.4 * k - 6.0);
}

inline double punchGainCurve (double levelDb, double thresholdDb, double kneeHalfWidthDb, double slope) noexcept
{
    const auto k = std::max (kneeHalfWidthDb, 0.0);
    const auto s = style_curves_detail::unitSlope (slope);
    const auto u = levelDb - thresholdDb + 0.75;

    if (u <= -k)
        return 0.0;

    const auto up = std::max (u, 0.0);
    const auto s2 = std::min (1.1 * (s + (1.0 - s) * s * 0.12 * up / (up + 8.0)), 1.0);

    if (u >= k)
        return s2 * up;

    return s2 * (u + k) * (u + k) * 0.25 / k;
}

inline double vintageGainCurve (double levelDb, double thresholdDb, double kneeHalfWidthDb, double slope) noexcept
{
    const auto k = std::max (kneeHalfWidthDb, 0.0);
    const auto s = style_curves_detail::unitSlope (slope);
    const auto o = levelDb - thresholdDb;

    if (o <= -k)
        return 0.0;

    if (o >= k)
        return std::max (o, 0.0) * s * 0.94;

    return s * (k + o) * (k + o) * 0.235 / k;
}

inline double fatGainCurve (double levelDb, double thresholdDb, double kneeHalfWidthDb, double slope,
                     double kneeStartDb, double kneeEndDb) noexcept
{
    const auto o = std::max (levelDb - thresholdDb, 0.0);
    const auto s = style_curves_detail::unitSlope (slope);
    const auto s2 = s + (1.0 - s) * std::min (2.0 * s, 1.0) * 0.85 * o / (o + 5.0);

    if (kneeHalfWidthDb > 0.0 && kneeStartDb < levelDb && levelDb <= kneeEndDb)
    {
        const auto into = levelDb - kneeStartDb;
        return -0.2125 * s2 * into * into / kneeHalfWidthDb;
    }

    return -0.85 * s2 * o;
}

inline double levelCurve (double x) noexcept
{
    if (! std::isfinite (x) || ! (x > 0.0))
        return 0.0;

    if (x >= 1.0e8)
        return 2.5132741228718345;

    if (x >= 1.0e-30)
        return (double) style_curves_detail::levelCurveIn<float> ((float) x, 1.5707963705062866f, 1.600000023841858f);

    return style_curves_detail::levelCurveIn<double> (x, 1.5707963267948966, 1.6);
}
