#pragma once

/*  Coefficients of the style curves in the forms the curve lanes evaluate, shared by the
    four-lane and the eight-lane code. They are the constants of the per-sample curve
    operations (StyleCurves.cpp), so the double-precision lanes reproduce those operations
    term for term and the first-order single-precision lanes bit for bit.
*/
namespace curvelanes
{
    /** Second-order weights w_k = 2 a_k / ((k + 1)(k + 2)), in double. */
    struct SecondOrderWeights
    {
        double w1, w2, w3, w4, w5;
    };

    constexpr SecondOrderWeights classicWeights { 0.06666666666666667, 779.0 / 6000.0, 0.0684, 133.0 / 15000.0, 19.0 / 3500.0 };
    constexpr SecondOrderWeights punchWeights { 0.06666666666666667, 779.0 / 7500.0, 0.07524, 0.0133, 19.0 / 1750.0 };

    /** Vintage: w1 as above, w3 and w5 from the shape value v (w2 = w4 = 0). */
    constexpr double vintageW3Base = 0.0684, vintageW3Slope = 0.012312;
    constexpr double vintageW5Base = 19.0 / 3500.0, vintageW5Slope = 0.0019;

    /** The single-precision first-order form in s = u + p (twice the midpoint) and the step
        d = u - p: s (0.1 + s (b2 + s (b3 + s (b4 + s b5)))) + d^2 (q + d^2 r) with
        q = q0 + s (q1 + s (q2 + s q3)) and r = r0 + s r1. */
    struct FirstOrderFloat
    {
        float b2, b3, b4, b5;
        float q0, q1, q2, q3;
        float r0, r1;
    };

    /** The pre-scaled constants for the curve coefficients a2..a5 (a1 = 0.2). */
    constexpr FirstOrderFloat firstOrderFloat (double a2, double a3, double a4, double a5) noexcept
    {
        return { (float) (a2 / 4.0), (float) (a3 / 8.0), (float) (a4 / 16.0), (float) (a5 / 32.0),
                 (float) (a2 / 12.0), (float) (a3 / 8.0), (float) (a4 / 8.0), (float) (5.0 * a5 / 48.0),
                 (float) (a4 / 80.0), (float) (a5 / 32.0) };
    }

    constexpr FirstOrderFloat classicFirstOrder = firstOrderFloat (0.779, 0.684, 0.133, 0.114);
    constexpr FirstOrderFloat punchFirstOrder = firstOrderFloat (0.6232, 0.7524, 0.1995, 0.228);

    /** Vintage first order: a3 = 0.684 + 0.12312 v, a5 = 0.114 + 0.0399 v, no even terms. */
    constexpr double vintageA3Base = 0.684, vintageA3Slope = 0.12312;
    constexpr double vintageA5Base = 0.114, vintageA5Slope = 0.0399;

    /** Output limit of every curve. */
    constexpr float outputLimit = 32.0f;
}
