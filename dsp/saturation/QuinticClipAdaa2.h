#pragma once

#include "SaturatorNumerics.h"

#include <algorithm>
#include <cmath>

/*  Second-order antiderivative anti-aliasing of a quintic soft clipper.

    The clipper f is odd, piecewise quintic on |x| in [0, 1), [1, 2), [2, 4) and 1 from 4
    on; f(x) = x near 0. QuinticClipTable holds, per segment, the value coefficients in the
    normalised position u = (|x| - s) / w and the coefficients of the first and second
    antiderivatives F1 (even) and F2 (odd), with their values at the knots.

    QuinticClipAdaa2 outputs twice the second divided difference of F2 over the last three
    scaled inputs (one sample of delay). Inputs are scaled by 0.965 first. When the three
    inputs lie in one segment the output is a closed form in the positions and the cached
    F2 and its divided difference are refreshed lazily (the stale flag), so runs inside a
    segment never evaluate antiderivatives. A non-finite input or result returns the state
    to silence and yields 0.
*/

/** One segment of QuinticClipTable. */
struct QuinticClipSegment
{
    double c[6];      ///< value coefficients in u
    double i1[6];     ///< c_k / (k + 1)
    double i2[6];     ///< c_k / ((k + 1)(k + 2))
    double start, width;
    double F1Start, F2Start, F1End, F2End;
};

/** The process-wide table of the quintic clipper (three segments). */
struct QuinticClipTable
{
    QuinticClipSegment segments[3];

    /** The table, filled on the first call from any thread. */
    static const QuinticClipTable& get() noexcept;
};

/** One record of the second-integral table: q_k = c_k / ((k + 1)(k + 2)) and 1 / w. */
struct QuinticSecondIntegralRecord
{
    double q[6];
    double invWidth;
};

/** Three records derived from QuinticClipTable, read by the ADAA steps and block
    evaluators. */
struct QuinticSecondIntegralTable
{
    QuinticSecondIntegralRecord records[3];
};

/** The second-integral table, built on the first call. */
const QuinticSecondIntegralTable& getQuinticClipSecondIntegralTable() noexcept;

/** f, F1 and F2 of the clipper (segments by |x|; tail forms from 4). */
double quinticClip (double x) noexcept;
double quinticClipIntegral (double x) noexcept;
double quinticClipSecondIntegral (double x) noexcept;

/** Signed segment code: +-1 for |x| < 1, +-2 below 2, +-3 below 4, +-4 from 4; + when
    x >= 0 (so -0.0 gives +1). */
inline int quinticClipSegment (double x) noexcept
{
    const double e = x < 0.0 ? -x : x;
    const int code = e < 1.0 ? 1 : (e < 2.0 ? 2 : (e < 4.0 ? 3 : 4));
    return x >= 0.0 ? code : -code;
}

/** True when x lies in the segment of the code (false for non-finite x). */
bool isInClipSegment (double x, int code) noexcept;

/** 2 sum_k q_k h_k(u0, u1, u2), the in-segment second-order ADAA value in normalised
    positions (h_k: complete homogeneous symmetric polynomials). */
double quinticSegmentSecondDifference (const QuinticSecondIntegralRecord& record,
                                       double u0, double u1, double u2) noexcept;

/** Second-order ADAA state of the quintic clipper (see the file comment). One per use;
    the owning saturator's thread only. */
class QuinticClipAdaa2
{
public:
    QuinticClipAdaa2() noexcept;

    /** One second-order step; one sample of delay. */
    float process (float v) noexcept;

    /** The number of samples of a block evaluator call. */
    static constexpr int blockSize = 32;

    /** Block evaluators: shape blockSize samples from in into out (another array) with the
        results and state of as many process calls. Runs of samples that stay in the segment
        of x0 (with x1) take the in-segment closed form without antiderivatives; every other
        sample takes the general step of process. J1 evaluates the closed forms one at a
        time, J4 two at a time in 128-bit registers, J4b four at a time in 256-bit registers
        after classifying the block in them when getCpuFeatures().hasAvx2 is set (else it
        runs process on every sample). Allocation free; the owner's thread. Defined in
        kernels/QuinticBlockEvaluators.cpp. */
    void processBlockJ1 (const float* in, float* out) noexcept;
    void processBlockJ4 (const float* in, float* out) noexcept;
    void processBlockJ4b (const float* in, float* out) noexcept;

    /** When stale: recomputes integral2 = F2(x0) and diff1 = F2[x1, x0]. */
    void refreshIntegrals() noexcept
    {
        if (stale != 0)
            refreshIntegrals (quinticClipSecondIntegral (x0));
    }

    /** refreshIntegrals with F2(x0) given (the value quinticClipSecondIntegral returns). */
    void refreshIntegrals (double secondIntegralOfX0) noexcept;

    /** The step of process for a finite v whose scaled value d = 0.965 v does not lie in one
        segment with x0 and x1, on refreshed integrals, with secondIntegralOfD the value
        quinticClipSecondIntegral (d): takes the second divided difference of F2 (or its
        fallbacks for close inputs) into out and shifts the state. Returns false when the
        result was not finite: the state went back to silence and out is 0. Shared by process
        and the block evaluators. */
    inline bool generalStep (float v, double d, double secondIntegralOfD, float& out) noexcept;

    /** generalStep with the mean of the clipper over three close inputs taken from
        closeMean() (called only when the step needs it; it must return what
        quinticClipCloseMean (v, x0, x1) returns). */
    template <typename CloseMean>
    inline bool generalStep (float v, double d, double secondIntegralOfD, CloseMean&& closeMean, float& out) noexcept;

    /** Zeroes the state, stale clear; the table stays bound. */
    void reset() noexcept { x0 = x1 = integral2 = diff1 = 0.0; stale = 0; }

    const QuinticSecondIntegralTable* table = nullptr;
    double x0 = 0.0, x1 = 0.0;   ///< last and previous scaled input
    double integral2 = 0.0;      ///< F2(x0), valid when stale is clear
    double diff1 = 0.0;          ///< F2[x1, x0], valid when stale is clear
    unsigned char stale = 0;
};

//==============================================================================
/** The value of a step whose three inputs lie close together: the mean of the clipper at
    three points between the last two scaled inputs x0, x1 and the raw input v (scaled here). */
inline double quinticClipCloseMean (double vv, double x0, double x1) noexcept
{
    constexpr double sixth = 0.16083333333333333;      // 0.965 / 6
    constexpr double twoThirds = 0.6433333333333333;   // 0.965 * 2 / 3

    return (quinticClip (twoThirds * vv + (x0 + x1) / 6.0)
            + quinticClip (2.0 * x0 / 3.0 + sixth * vv + x1 / 6.0)
            + quinticClip (sixth * vv + x0 / 6.0 + 2.0 * x1 / 3.0)) / 3.0;
}

inline bool QuinticClipAdaa2::generalStep (float v, double d, double secondIntegralOfD, float& out) noexcept
{
    return generalStep (v, d, secondIntegralOfD, [this, v] { return quinticClipCloseMean ((double) v, x0, x1); }, out);
}

template <typename CloseMean>
inline bool QuinticClipAdaa2::generalStep (float v, double d, double secondIntegralOfD, CloseMean&& closeMean, float& out) noexcept
{
    constexpr double halfScale = 0.4825;               // 0.965 / 2

    const double a0 = std::abs (x0), a1 = std::abs (x1);
    const double H = std::max (std::max (std::abs (d), a0), a1);
    const double g = d - x0;
    const double integral2New = g != 0.0 ? secondIntegralOfD : integral2;
    const double diffNew = std::abs (g) > 1e-5 * (H + 1.0) ? (integral2New - integral2) / g
                                                          : quinticClipIntegral (0.5 * x0 + halfScale * (double) v);
    const double tol = 0.004 * (H + 1.0);
    const double across = std::abs (d - x1);
    const double spread = std::max (std::max (std::abs (g), std::abs (x0 - x1)), across);
    double y;

    if (spread > tol && across > tol)
    {
        y = 2.0 * (diffNew - diff1) / (d - x1);
    }
    else if (spread > tol)
    {
        const auto m = 0.5 * x1 + halfScale * (double) v;
        const auto w = x0 - m;
        y = 2.0 * (integral2 - quinticClipSecondIntegral (m) - quinticClipIntegral (m) * w) / (w * w);
    }
    else
    {
        y = closeMean();
    }

    x1 = x0;
    diff1 = diffNew;
    integral2 = integral2New;
    x0 = d;

    if (! saturator::isFinite (y))
    {
        reset();
        out = 0.0f;
        return false;
    }

    out = (float) y;
    return true;
}
