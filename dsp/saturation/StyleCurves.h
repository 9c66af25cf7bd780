#pragma once

/*  The style curves of the saturator and their antiderivative anti-aliased forms.

    Every style but Fat shapes the scaled input u = 0.965 x with one member of a fifth-degree
    polynomial family,

        f(u) = 0.2 u + a2 u^2 + a3 u^3 + a4 u^4 + a5 u^5
        a2 = (0.779 - 0.1558 c) e          a3 = 0.684 (1 + 0.1 c + 0.18 d) o
        a4 = (0.133 + 0.0665 c) e          a5 = 0.114 (1 + c + 0.35 d) o

    with the weights e (even), c (punch shape), d (vintage shape) and o (odd). Classic is
    (1, 0, 0, 1), Vintage (0, 0, v, 1), Punch (1, 1, 0, 1), Warm (1, 0, 0, 0); a style
    crossfade moves the weights. Results are limited to [-32, 32].

    The curves are never evaluated plainly. The first-order form (host rate, half a sample
    of delay) is the exact mean of f between the previous and the current input, written
    around the midpoint m with the step delta:
        f(m) + delta^2 f''(m) / 24 + delta^4 f''''(m) / 1920.
    The second-order form (oversampled, one sample of delay) is the exact second divided
    difference of the second antiderivative over the last three inputs,
        sum_k 2 a_k / ((k + 1)(k + 2)) h_k(u0, u1, u2),
    with h_k the complete homogeneous symmetric polynomials. Both are division-free.

    All forms read and advance one CurveHistory; a non-finite input clears it and yields 0.
*/

/** The scaled inputs of the two previous samples, newest first. */
struct CurveHistory
{
    double u1 = 0.0;   ///< u[n-1]
    double u2 = 0.0;   ///< u[n-2]

    void clear() noexcept { u1 = u2 = 0.0; }

    /** Advances the history with 0.965 x without evaluating a curve; a non-finite x clears
        it instead. */
    void feed (float x) noexcept;
};

/** The polynomial f(x) of the family, unscaled and unlimited, in double precision. */
double saturationCurve (double x, double evenWeight, double punchShape, double vintageShape, double oddWeight) noexcept;

/** Coefficients a2..a5 of a family member (a1 is always 0.2). */
struct CurveCoefficients
{
    double a2, a3, a4, a5;

    static CurveCoefficients fromWeights (double evenWeight, double punchShape, double vintageShape, double oddWeight) noexcept;
};

/** First-order forms (host rate). */
float classicCurveAdaa1 (CurveHistory& history, float x) noexcept;
float punchCurveAdaa1 (CurveHistory& history, float x) noexcept;
float vintageCurveAdaa1 (CurveHistory& history, float x, float v) noexcept;

/** Second-order forms (oversampled). */
float classicCurveAdaa2 (CurveHistory& history, float x) noexcept;
float punchCurveAdaa2 (CurveHistory& history, float x) noexcept;
float vintageCurveAdaa2 (CurveHistory& history, float x, float v) noexcept;

/** The forms of any member of the family (the crossfading Mixed samples). */
float mixedCurveAdaa1 (CurveHistory& history, float x, float evenWeight, float punchShape, float vintageShape, float oddWeight) noexcept;
float mixedCurveAdaa2 (CurveHistory& history, float x, float evenWeight, float punchShape, float vintageShape, float oddWeight) noexcept;

/** The first-order form for given coefficients. */
float curveAdaa1 (CurveHistory& history, float x, const CurveCoefficients& k) noexcept;

/** The second-order form for given weights w1..w5 (w_k = 2 a_k / ((k + 1)(k + 2))). */
float curveAdaa2 (CurveHistory& history, float x, double w1, double w2, double w3, double w4, double w5) noexcept;

/** The symmetric five-tap high-pass of the input history (newest first), centred two
    samples back, scaled by 0.2 for amount <= 0 (or NaN), 1 for amount >= 1, and
    (1 - amount) 0.2 + amount in between. Single precision. */
float highFrequencyDetail (const float* history, float amount) noexcept;

/** The host-rate three-tap counterpart, centred one sample back:
    0.5 h1 - 0.25 (h0 + h2), with the same scale rule. */
float highFrequencyDetail3 (const float* history, float amount) noexcept;

/** The scale rule of the detail terms. */
inline float detailScale (float amount) noexcept
{
    if (! (amount > 0.0f))
        return 0.2f;
    if (amount >= 1.0f)
        return 1.0f;
    return (1.0f - amount) * 0.2f + amount;
}
