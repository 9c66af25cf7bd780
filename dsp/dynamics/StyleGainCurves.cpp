/*
 * Turns a level in dB, a threshold, a knee half-width and a slope into a static gain reduction,
 * with one function per style, and maps a detector level through a scaled arctangent in
 * levelCurve. The functions keep no state and depend on their arguments alone, so they can be
 * called in any order. Each curve tests for the regions outside its knee before or around the
 * quadratic, which keeps the division by the knee width away from a width of zero.
 */
#include "StyleGainCurves.h"

#include <algorithm>
#include <cmath>

namespace
{
    double unitSlope (double s) noexcept { return std::clamp (s, 0.0, 1.0); }

    template <typename Float>
    Float arctangentPolynomial (Float b) noexcept
    {
        // Meant for b in 0 .. 1: at b = 1 the terms add up to 0.785398, which is pi/4.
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
    Float levelCurveIn (Float x, Float halfPi, Float scale) noexcept
    {
        // For x = 1, a is 2, so the reciprocal 0.5 is used: atan (0.5) = 0.4636, pi/2 - 0.4636 =
        // 1.1071, scaled to 1.771.
        const Float a = x * (x + (Float) 1);
        const bool above = a > (Float) 1;
        const Float p = arctangentPolynomial (above ? (Float) 1 / a : a);
        return scale * (above ? halfPi - p : p);
    }
}

double cleanGainCurve (double levelDb, double thresholdDb, double kneeHalfWidthDb, double slope,
                       double kneeStartDb, double kneeEndDb) noexcept
{
    // With a half-width of 0 and both edges on the threshold this test fails, so the division is
    // not reached.
    if (kneeStartDb < levelDb && levelDb <= kneeEndDb)
    {
        const auto into = levelDb - kneeStartDb;
        return -slope * into * into * 0.25 / kneeHalfWidthDb;
    }

    return -slope * std::max (levelDb - thresholdDb, 0.0);
}

double warmGainCurve (double levelDb, double thresholdDb, double kneeHalfWidthDb, double slope) noexcept
{
    const auto o = levelDb - thresholdDb;
    const auto k = std::max (kneeHalfWidthDb, 0.0);
    const auto w = 1.35 * k + 1.5;

    if (o <= -w)
        return 0.0;

    const auto s = unitSlope (slope);
    const auto f = std::max (o, 0.0);
    const auto s2 = s + (1.0 - s) * s * 0.25 * f / (f + 9.0);

    if (o >= w)
        return -0.71 * s2 * o;

    // The divisor is -4 w, so at o = w the knee gives -0.71 s2 w, the line's value.
    return (o + w) * (o + w) * 0.71 * s2 / (-5.4 * k - 6.0);
}

double punchGainCurve (double levelDb, double thresholdDb, double kneeHalfWidthDb, double slope) noexcept
{
    const auto k = std::max (kneeHalfWidthDb, 0.0);
    const auto s = unitSlope (slope);
    const auto u = levelDb - thresholdDb + 0.75;

    if (u <= -k)
        return 0.0;

    const auto up = std::max (u, 0.0);
    const auto s2 = std::min (1.1 * (s + (1.0 - s) * s * 0.12 * up / (up + 8.0)), 1.0);

    if (u >= k)
        return s2 * up;

    // Reached only for -k < u < k, so k is above 0 here.
    return s2 * (u + k) * (u + k) * 0.25 / k;
}

double vintageGainCurve (double levelDb, double thresholdDb, double kneeHalfWidthDb, double slope) noexcept
{
    const auto k = std::max (kneeHalfWidthDb, 0.0);
    const auto s = unitSlope (slope);
    const auto o = levelDb - thresholdDb;

    if (o <= -k)
        return 0.0;

    if (o >= k)
        return std::max (o, 0.0) * s * 0.94;

    return s * (k + o) * (k + o) * 0.235 / k;
}

double fatGainCurve (double levelDb, double thresholdDb, double kneeHalfWidthDb, double slope,
                     double kneeStartDb, double kneeEndDb) noexcept
{
    const auto o = std::max (levelDb - thresholdDb, 0.0);
    const auto s = unitSlope (slope);
    const auto s2 = s + (1.0 - s) * std::min (2.0 * s, 1.0) * 0.85 * o / (o + 5.0);

    if (kneeHalfWidthDb > 0.0 && kneeStartDb < levelDb && levelDb <= kneeEndDb)
    {
        const auto into = levelDb - kneeStartDb;
        return -0.2125 * s2 * into * into / kneeHalfWidthDb;
    }

    return -0.85 * s2 * o;
}

double levelCurve (double x) noexcept
{
    if (! std::isfinite (x) || ! (x > 0.0))
        return 0.0;

    // From here on the arctangent is so close to pi/2 that the constant replaces it.
    if (x >= 1.0e8)
        return 2.5132741228718345;

    if (x >= 1.0e-30)
        return (double) levelCurveIn<float> ((float) x, 1.5707963705062866f, 1.600000023841858f);

    return levelCurveIn<double> (x, 1.5707963267948966, 1.6);
}
