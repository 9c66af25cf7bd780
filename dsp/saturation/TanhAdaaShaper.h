#pragma once

/*  Antiderivative anti-aliasing (ADAA) of tanh, from a shared table.

    TanhAdaaTable holds the first antiderivative F1(x) = ln cosh x on |x| in [0, 16] as
    cubic Hermite pieces (slopes tanh at both knots), with the running second
    antiderivative F2 at every left knot. Knots: width 1/512 on [0, 4], 1/256 on [4, 8],
    1/64 on [8, 16]. Beyond 16, F1(x) = |x| - ln 2 and F2 continues as a parabola.

    TanhAdaaShaper applies second-order ADAA (Parker, Zavalishin, Le Bivic, "Reducing the
    aliasing of nonlinear waveshaping using continuous-time convolution", DAFx 2016): the
    output is twice the second divided difference of F2 over the last three scaled
    inputs, the mean of tanh over the triangle they span. It delays the signal by one
    sample. Every input is scaled by 0.965 first; the histories hold scaled values.
    Ill-conditioned steps fall back to midpoint and three-point forms; three inputs inside
    one table segment take a closed form without any division.

    A non-finite input (or result) returns the state to silence and yields 0.
*/

/** One segment of TanhAdaaTable: F1 on [a, b) is c0 + c1 t + c2 t^2 + c3 t^3 with
    t = (x - a) / (b - a); F2a is F2(a). */
struct TanhTableSegment
{
    double c0, c1, c2, c3, F2a;
};

/** The process-wide table: 3584 segments over |x| in [0, 16], then F2(16). Built once on
    first use (thread-safe), read-only afterwards. */
struct TanhAdaaTable
{
    static constexpr int numSegments = 3584;

    TanhTableSegment segments[numSegments];
    double F2at16;

    /** The table, built on the first call from any thread. */
    static const TanhAdaaTable& get() noexcept;
};

/** Position of a magnitude in TanhAdaaTable. */
struct TanhSegmentPosition
{
    int index;      ///< segment 0..3583
    double t;       ///< position inside the segment, nominally [0, 1)
    double scale;   ///< 1 / segment width
};

/** Locates |x| = e (0 <= e < 16) in the table. */
inline TanhSegmentPosition tanhTableSegment (double e) noexcept
{
    double position, scale;

    if (e < 4.0)        { position = 512.0 * e;                  scale = 512.0; }
    else if (e < 8.0)   { position = 2048.0 + 256.0 * (e - 4.0); scale = 256.0; }
    else                { position = 3072.0 + 64.0 * (e - 8.0);  scale = 64.0; }

    auto index = (int) position;
    if (index > TanhAdaaTable::numSegments - 1)
        index = TanhAdaaTable::numSegments - 1;

    return { index, position - (double) index, scale };
}

/** Second-order ADAA state of tanh (see the file comment). One per use; the owning
    saturator's thread only. Plain value, no heap. */
class TanhAdaaShaper
{
public:
    /** Zeroed state bound to TanhAdaaTable (built on first use). */
    TanhAdaaShaper() noexcept;

    /** One second-order step; one sample of delay. */
    float process (float v) noexcept;

    /** One second-order step of this shaper on a and of other on b, written back into a
        and b. Takes the plain divided-difference step for both at once when it is well
        conditioned for both, else runs process on each; the results may differ from two
        process calls in the last bits. */
    void processPair (TanhAdaaShaper& other, float& a, float& b) noexcept;

    /** One first-order ADAA step of tanh (half a sample of delay) on the same state, with
        F1 of the last input kept where the second-order step keeps F2. Used by the
        saturator's host-rate paths when the polynomial shaper is off. */
    float processFirstOrder (float v) noexcept;

    /** Zeroes the state; the table stays bound. */
    void reset() noexcept { x0 = x1 = integral2 = diff1 = 0.0; }

    /** tanh from the table (exact at the knots, continuous slope); +-1 for |x| >= 16. */
    double value (double x) const noexcept;

    /** F1(x) = ln cosh x from the table (even). */
    double firstIntegral (double x) const noexcept;

    /** F2(x) from the table (odd). */
    double secondIntegral (double x) const noexcept;

    double x0 = 0.0;          ///< last scaled input
    double x1 = 0.0;          ///< the one before
    double integral2 = 0.0;   ///< F2(x0) (F1(x0) in the first-order step)
    double diff1 = 0.0;       ///< F2[x1, x0]
    const TanhAdaaTable* table = nullptr;

private:
    bool pairStepFor (double d, double& newIntegral, double& newDiff, double& y) const noexcept;
};
