#pragma once

/*  First-order antiderivative anti-aliasing of a cubic soft clipper.

    The clipper is odd: x + k x^3 for |x| < 0.25 (k = cubicClipShapeConstant), cubic
    Hermite pieces on the knots 0.25, 0.5, 0.75, 1, 1.5, 2, 3, 4 and 1 from 4 on.
    CubicClipAdaa1 outputs the mean of the clipper between the previous and the current
    scaled input (F1 difference quotient, half a sample of delay). While consecutive inputs
    stay in one segment the mean is a closed form in the positions, with no division and
    no evaluation of F1. Inputs are scaled by 0.965 first. A non-finite input returns the
    state to silence and yields 0.
*/

/** One segment of CubicClipTable: on [a, a + h) the clipper is y + a1 t + a2 t^2 + a3 t^3
    with t = (x - a) / h; F1a = F1(a). */
struct CubicClipRecord
{
    double start, invWidth, y, a1, a2, a3, F1a;
};

/** The process-wide table: eight segments and F1(4). */
struct CubicClipTable
{
    CubicClipRecord records[8];
    double F1at4;

    /** The table, built on the first call from any thread. */
    static const CubicClipTable& get() noexcept;
};

/** Per segment: y h, a1 h / 2, a2 h / 3, a3 h / 4, so that
    F1(x) = F1(a) + t (y h + t (a1 h / 2 + t (a2 h / 3 + t a3 h / 4))). */
struct CubicClipIntegralRecord
{
    double b0, b1, b2, b3;
};

struct CubicClipIntegralTable
{
    CubicClipIntegralRecord records[8];
};

/** The integral table, built on the first call. */
const CubicClipIntegralTable& getCubicClipIntegralTable() noexcept;

/** The shape constant k of the central segment x + k x^3. */
constexpr double cubicClipShapeConstant = -0.3252056061626156;

/** Segment index of a magnitude: trunc(4 e) below 1, 4 + trunc(2 (e - 1)) below 2, 6 or 7
    (from 3) below 4, 8 from 4. */
inline int cubicClipSegment (double e) noexcept
{
    if (e >= 4.0) return 8;
    if (e >= 2.0) return e >= 3.0 ? 7 : 6;
    if (e >= 1.0) return 4 + (int) (2.0 * (e - 1.0));
    return (int) (4.0 * e);
}

/** The clipper's value (odd; +-1 from 4). */
double cubicClip (double x) noexcept;

/** First-order ADAA state of the cubic clipper. One per use; the owning saturator's thread
    only. */
class CubicClipAdaa1
{
public:
    CubicClipAdaa1() noexcept;

    /** One first-order step (half a sample of delay). */
    float process (float v) noexcept;

    /** Exactly 32 consecutive process steps from in to out (bit-identical). */
    void processBlock (const float* in, float* out) noexcept;

    /** Sets segment, bounds and record for the scaled value x. */
    void selectSegment (double x) noexcept;

    /** F1 at position u of the current segment. */
    double integral (double u) const noexcept;

    /** Back to the fresh state (tables kept). */
    void reset() noexcept;

    const CubicClipTable* table = nullptr;
    double k = cubicClipShapeConstant;
    double x1 = 0.0;            ///< last scaled input
    double u1 = 0.0;            ///< its position in its segment (the value itself in segment 0)
    double integral1 = 0.0;     ///< F1(x1) when integral1Valid
    int segment = 0;            ///< 0 central, +-(j + 1) for j = 1..7, +-9 beyond 4
    int integral1Valid = 1;
    double segStart = 0.0, segEnd = 0.25, segInvWidth = 1.0;
    const CubicClipRecord* segRecord = nullptr;
    const CubicClipIntegralTable* integralTable = nullptr;
};
