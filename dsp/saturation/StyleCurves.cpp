/*
 * Evaluates a fifth-degree saturation polynomial; the Adaa functions return its mean over the last
 * two or three scaled inputs instead of its value at one point. The first-order functions turn a
 * style into coefficients for firstOrderValue, and the second-order ones pass ready weights to
 * curveAdaa2. Both cores store the new input in the caller's CurveHistory before evaluating, so
 * one history can move between the two orders from sample to sample. The detail functions stand
 * apart: they filter a plain array and touch no CurveHistory.
 */
#include "StyleCurves.h"

#include "SaturatorNumerics.h"

#include <algorithm>
#include <cmath>

using namespace saturator;

namespace
{
    /** The first-order form's coefficients, pre-scaled for the single-precision evaluation
        in s = u + p1 (= 2 m). */
    struct FirstOrderFloat
    {
        float b2, b3, b4, b5;      // f(m) = s (0.1 + s (b2 + s (b3 + s (b4 + s b5))))
        float q0, q1, q2, q3;      // delta^2 factor
        float r0, r1;              // delta^4 factor
    };

    // Substituting m = s / 2 divides the coefficient of m^k by 2^k: a3 m^3 becomes (a3 / 8) s^3,
    // and 5 a5 m^3 / 6 becomes (5 a5 / 48) s^3. A change to the double formulas in firstOrderValue
    // must be repeated here.
    FirstOrderFloat toFloatForm (const CurveCoefficients& k) noexcept
    {
        return { (float) (k.a2 / 4.0), (float) (k.a3 / 8.0), (float) (k.a4 / 16.0), (float) (k.a5 / 32.0),
                 (float) (k.a2 / 12.0), (float) (k.a3 / 8.0), (float) (k.a4 / 8.0), (float) (5.0 * k.a5 / 48.0),
                 (float) (k.a4 / 80.0), (float) (k.a5 / 32.0) };
    }

    inline float limit32 (double y) noexcept
    {
        return (float) limit (y, -32.0, 32.0);
    }

    inline float limit32f (float y) noexcept
    {
        return limit (y, -32.0f, 32.0f);
    }

    inline float firstOrderValue (CurveHistory& h, float x, const CurveCoefficients& k, const FirstOrderFloat& f) noexcept
    {
        if (! isFinite (x))
        {
            h.clear();
            return 0.0f;
        }

        const double u = inputScale * (double) x;
        // The old u1 is saved before the shift overwrites it. This form has no use for u2, but
        // keeps it current so that a following curveAdaa2 call finds both previous inputs.
        const double p1 = h.u1;
        h.u2 = p1;
        h.u1 = u;

        // Both inputs are tested because their difference enters to the fourth power. Within the
        // bound |s| and |d| stay at or below 16, so no power comes near float overflow.
        if (std::max (std::abs (u), std::abs (p1)) <= 8.0)
        {
            const float uf = (float) u, pf = (float) p1;
            const float s = uf + pf;
            const float d = uf - pf;
            const float d2 = d * d;
            const float fm = s * (0.1f + s * (f.b2 + s * (f.b3 + s * (f.b4 + s * f.b5))));
            const float q = f.q0 + s * (f.q1 + s * (f.q2 + s * f.q3));
            const float r = f.r0 + s * f.r1;
            return limit32f (fm + d2 * (q + d2 * r));
        }

        // Double precision carries any finite float here: inputs near 3.4e38 give fifth-degree
        // terms around 1e193, still far below the double maximum, so the sum can be limited
        // afterwards.
        const double m = 0.5 * p1 + halfInputScale * (double) x;
        const double d = u - p1;
        const double d2 = d * d;
        const double fm = m * (0.2 + m * (k.a2 + m * (k.a3 + m * (k.a4 + m * k.a5))));
        const double q = k.a2 / 12.0 + m * (k.a3 / 4.0 + m * (k.a4 / 2.0 + m * (5.0 * k.a5 / 6.0)));
        const double r = k.a4 / 80.0 + m * (k.a5 / 16.0);
        return limit32 (fm + d2 * (q + d2 * r));
    }

    // These are fromWeights (1, 0, 0, 1) and (1, 1, 0, 1) multiplied out, for example 0.779 -
    // 0.1558 = 0.6232 and 0.684 * 1.1 = 0.7524. A change to the family must also reach these and
    // the literal weights of the second-order functions.
    constexpr CurveCoefficients classicCoefficients { 0.779, 0.684, 0.133, 0.114 };
    constexpr CurveCoefficients punchCoefficients { 0.6232, 0.7524, 0.1995, 0.228 };

    const FirstOrderFloat classicFloat = toFloatForm (classicCoefficients);
    const FirstOrderFloat punchFloat = toFloatForm (punchCoefficients);
}

void CurveHistory::feed (float x) noexcept
{
    if (! isFinite (x))
    {
        clear();
        return;
    }

    u2 = u1;
    u1 = inputScale * (double) x;
}

double saturationCurve (double x, double evenWeight, double punchShape, double vintageShape, double oddWeight) noexcept
{
    const auto k = CurveCoefficients::fromWeights (evenWeight, punchShape, vintageShape, oddWeight);
    return x * (0.2 + x * (k.a2 + x * (k.a3 + x * (k.a4 + x * k.a5))));
}

CurveCoefficients CurveCoefficients::fromWeights (double e, double c, double d, double o) noexcept
{
    return { (0.779 - 0.1558 * c) * e,
             0.684 * (1.0 + 0.1 * c + 0.18 * d) * o,
             (0.133 + 0.0665 * c) * e,
             0.114 * (1.0 + c + 0.35 * d) * o };
}

float curveAdaa1 (CurveHistory& history, float x, const CurveCoefficients& k) noexcept
{
    return firstOrderValue (history, x, k, toFloatForm (k));
}

float classicCurveAdaa1 (CurveHistory& history, float x) noexcept
{
    return firstOrderValue (history, x, classicCoefficients, classicFloat);
}

float punchCurveAdaa1 (CurveHistory& history, float x) noexcept
{
    return firstOrderValue (history, x, punchCoefficients, punchFloat);
}

float vintageCurveAdaa1 (CurveHistory& history, float x, float v) noexcept
{
    // Written-out fromWeights (0, 0, v, 1): 0.684 * 0.18 = 0.12312 and 0.114 * 0.35 = 0.0399. v is
    // used as given, without a range limit.
    const CurveCoefficients k { 0.0, 0.684 + 0.12312 * (double) v, 0.0, 0.114 + 0.0399 * (double) v };
    return firstOrderValue (history, x, k, toFloatForm (k));
}

float mixedCurveAdaa1 (CurveHistory& history, float x, float evenWeight, float punchShape, float vintageShape, float oddWeight) noexcept
{
    const auto k = CurveCoefficients::fromWeights (evenWeight, punchShape, vintageShape, oddWeight);
    return firstOrderValue (history, x, k, toFloatForm (k));
}

float curveAdaa2 (CurveHistory& h, float x, double w1, double w2, double w3, double w4, double w5) noexcept
{
    if (! isFinite (x))
    {
        h.clear();
        return 0.0f;
    }

    const double u0 = inputScale * (double) x;
    const double u1 = h.u1, u2 = h.u2;
    h.u2 = u1;
    h.u1 = u0;

    const double S = u0 + u1 + u2;
    const double e2 = (u1 + u2) * u0 + u1 * u2;
    const double e3 = u0 * u1 * u2;
    // Each h_k follows from h_k = S h_(k-1) - e2 h_(k-2) + e3 h_(k-3), so the order of these lines
    // matters. With all three inputs at 1, S = 3, e2 = 3 and e3 = 1 give 3, 6, 10, 15, 21, which
    // cancel the divisors in the weights and leave f(1).
    const double h1 = S;
    const double h2 = S * S - e2;
    const double h3 = S * h2 - e2 * S + e3;
    const double h4 = S * h3 - e2 * h2 + e3 * S;
    const double h5 = S * h4 - e2 * h3 + e3 * h2;

    return limit32 (w1 * h1 + w2 * h2 + w3 * h3 + w4 * h4 + w5 * h5);
}

float classicCurveAdaa2 (CurveHistory& history, float x) noexcept
{
    // Classic coefficients over 15 / 2, 6, 10, 15 and 21 in a form that needs no work per sample:
    // 0.779 / 6 = 779 / 6000 and 0.114 / 21 = 19 / 3500, while the first is 0.2 / 3.
    return curveAdaa2 (history, x, 0.06666666666666667, 779.0 / 6000.0, 0.0684, 133.0 / 15000.0, 19.0 / 3500.0);
}

float punchCurveAdaa2 (CurveHistory& history, float x) noexcept
{
    return curveAdaa2 (history, x, 0.06666666666666667, 779.0 / 7500.0, 0.07524, 0.0133, 19.0 / 1750.0);
}

float vintageCurveAdaa2 (CurveHistory& history, float x, float v) noexcept
{
    return curveAdaa2 (history, x, 0.06666666666666667, 0.0, 0.0684 + 0.012312 * (double) v, 0.0,
                       19.0 / 3500.0 + 0.0019 * (double) v);
}

float mixedCurveAdaa2 (CurveHistory& history, float x, float evenWeight, float punchShape, float vintageShape, float oddWeight) noexcept
{
    const auto k = CurveCoefficients::fromWeights (evenWeight, punchShape, vintageShape, oddWeight);
    return curveAdaa2 (history, x, 0.2 / 3.0, k.a2 / 6.0, k.a3 / 10.0, k.a4 / 15.0, k.a5 / 21.0);
}

float highFrequencyDetail (const float* h, float amount) noexcept
{
    // The subtracted taps sum to 1, so a constant input cancels up to rounding, while an
    // alternating +1, -1 input gives a magnitude of 8/9 before scaling. h must hold five samples.
    const float d = h[2] - ((h[3] + h[1]) * 0.22222222f + (h[4] + h[0]) * 0.11111111f + h[2] * 0.33333334f);
    return d * detailScale (amount);
}

float highFrequencyDetail3 (const float* h, float amount) noexcept
{
    const float d = h[1] - (0.5f * h[1] + 0.25f * (h[0] + h[2]));
    return d * detailScale (amount);
}
