// The eight-lane (256-bit) loops of the curve stages. Every function here is compiled for
// AVX2 through its target attribute and reached only after getCpuFeatures().hasAvx2 was
// checked; no multiply is fused with an add.

#include "StyleCurveLanesAvx.h"

#include "StyleCurveLaneForms.h"
#include "StyleCurveLanes.h"

#include "dsp/saturation/SaturatorNumerics.h"

#include <cmath>

#include <immintrin.h>

using namespace curvelanes;

// Lets a single function use 256-bit instructions while functions without it keep the build's own
// target. The helpers that take or return __m256 and __m256d carry it too, because these
// intrinsics can only be inlined into a function whose target includes them.
#define VELMOR_AVX2 __attribute__ ((target ("avx2,fma")))

namespace
{
    // The second-order form over three neighbouring inputs, eight outputs at once. y is a weighted
    // sum of h1 to h5, where hn adds up every product of n factors drawn from a, b and c with
    // repetition. That equals the divided difference of x^(n+2) over the three points, but nothing
    // is divided by a difference of inputs, so equal or nearly equal neighbours need no branch of
    // their own.
    template <bool oddOnly>
    VELMOR_AVX2 inline __m256 secondOrderPs (__m256 a, __m256 b, __m256 c, __m256 w1, __m256 w2, __m256 w3, __m256 w4, __m256 w5) noexcept
    {
        const auto S = _mm256_add_ps (a, _mm256_add_ps (b, c));
        const auto e2 = _mm256_add_ps (_mm256_mul_ps (c, _mm256_add_ps (a, b)), _mm256_mul_ps (a, b));
        const auto e3 = _mm256_mul_ps (a, _mm256_mul_ps (b, c));
        // Each term follows hn = S h(n-1) - e2 h(n-2) + e3 h(n-3), with h0 = 1 and h1 = S, so
        // these lines must stay in this order. For a = b = c = 1, S = 3, e2 = 3 and e3 = 1 give h2
        // = 6, h3 = 18 - 9 + 1 = 10, h4 = 30 - 18 + 3 = 15 and h5 = 45 - 30 + 6 = 21.
        const auto h2 = _mm256_sub_ps (_mm256_mul_ps (S, S), e2);
        const auto h3 = _mm256_add_ps (_mm256_sub_ps (_mm256_mul_ps (h2, S), _mm256_mul_ps (e2, S)), e3);
        const auto h4 = _mm256_add_ps (_mm256_sub_ps (_mm256_mul_ps (h3, S), _mm256_mul_ps (h2, e2)), _mm256_mul_ps (e3, S));
        const auto h5 = _mm256_add_ps (_mm256_sub_ps (_mm256_mul_ps (h4, S), _mm256_mul_ps (h3, e2)), _mm256_mul_ps (e3, h2));

        __m256 y;
        // Chosen at compile time. The odd-only sum never reads w2 and w4, but h2 and h4 are still
        // needed because h3 and h5 are built from them.
        if constexpr (oddOnly)
            y = _mm256_add_ps (_mm256_add_ps (_mm256_mul_ps (w1, S), _mm256_mul_ps (w3, h3)), _mm256_mul_ps (w5, h5));
        else
            y = _mm256_add_ps (_mm256_add_ps (_mm256_add_ps (_mm256_add_ps (_mm256_mul_ps (w1, S), _mm256_mul_ps (w2, h2)),
                                                             _mm256_mul_ps (w3, h3)), _mm256_mul_ps (w4, h4)), _mm256_mul_ps (w5, h5));

        // The max returns its second operand when either one is NaN, so a NaN lane comes out as
        // -outputLimit. With the operands of both calls swapped the NaN would pass through.
        return _mm256_min_ps (_mm256_max_ps (y, _mm256_set1_ps (-outputLimit)), _mm256_set1_ps (outputLimit));
    }

    // The recurrence of secondOrderPs in four double lanes, where the subtractions in h2 to h5
    // lose less to rounding. A change to the form in one has to be made in the other, or the two
    // precisions compute different curves.
    template <bool oddOnly>
    VELMOR_AVX2 inline __m256d secondOrderPd (__m256d a, __m256d b, __m256d c, __m256d w1, __m256d w2, __m256d w3, __m256d w4, __m256d w5) noexcept
    {
        const auto S = _mm256_add_pd (a, _mm256_add_pd (b, c));
        const auto e2 = _mm256_add_pd (_mm256_mul_pd (c, _mm256_add_pd (a, b)), _mm256_mul_pd (a, b));
        const auto e3 = _mm256_mul_pd (a, _mm256_mul_pd (b, c));
        const auto h2 = _mm256_sub_pd (_mm256_mul_pd (S, S), e2);
        const auto h3 = _mm256_add_pd (_mm256_sub_pd (_mm256_mul_pd (h2, S), _mm256_mul_pd (e2, S)), e3);
        const auto h4 = _mm256_add_pd (_mm256_sub_pd (_mm256_mul_pd (h3, S), _mm256_mul_pd (h2, e2)), _mm256_mul_pd (e3, S));
        const auto h5 = _mm256_add_pd (_mm256_sub_pd (_mm256_mul_pd (h4, S), _mm256_mul_pd (h3, e2)), _mm256_mul_pd (e3, h2));

        __m256d y;
        if constexpr (oddOnly)
            y = _mm256_add_pd (_mm256_add_pd (_mm256_mul_pd (w1, S), _mm256_mul_pd (w3, h3)), _mm256_mul_pd (w5, h5));
        else
            y = _mm256_add_pd (_mm256_add_pd (_mm256_add_pd (_mm256_add_pd (_mm256_mul_pd (w1, S), _mm256_mul_pd (w2, h2)),
                                                             _mm256_mul_pd (w3, h3)), _mm256_mul_pd (w4, h4)), _mm256_mul_pd (w5, h5));

        // Limiting happens in double, before the callers narrow the result to float.
        return _mm256_min_pd (_mm256_max_pd (y, _mm256_set1_pd (-(double) outputLimit)), _mm256_set1_pd ((double) outputLimit));
    }

    // The three loads are windows one element apart, so lane k of the step at i works on X[i + k],
    // X[i + k + 1] and X[i + k + 2]. With n = 8 this reads X[0] to X[9] and writes out[0] to
    // out[7]. There is no scalar tail: an n that is not a multiple of 8 would read and write past
    // the end.
    VELMOR_AVX2 void secondOrderAvx (const float* X, const SecondOrderWeights& w, float* out, int n) noexcept
    {
        const auto w1 = _mm256_set1_ps ((float) w.w1), w2 = _mm256_set1_ps ((float) w.w2), w3 = _mm256_set1_ps ((float) w.w3);
        const auto w4 = _mm256_set1_ps ((float) w.w4), w5 = _mm256_set1_ps ((float) w.w5);

        for (int i = 0; i < n; i += 8)
            _mm256_storeu_ps (out + i, secondOrderPs<false> (_mm256_loadu_ps (X + i), _mm256_loadu_ps (X + i + 1),
                                                             _mm256_loadu_ps (X + i + 2), w1, w2, w3, w4, w5));
    }

    // Takes four outputs per step with unrounded weights; each result is rounded to float only at
    // the store.
    VELMOR_AVX2 void secondOrderAvxDouble (const double* X, const SecondOrderWeights& w, float* out, int n) noexcept
    {
        const auto w1 = _mm256_set1_pd (w.w1), w2 = _mm256_set1_pd (w.w2), w3 = _mm256_set1_pd (w.w3);
        const auto w4 = _mm256_set1_pd (w.w4), w5 = _mm256_set1_pd (w.w5);

        for (int i = 0; i < n; i += 4)
            _mm_storeu_ps (out + i, _mm256_cvtpd_ps (secondOrderPd<false> (_mm256_loadu_pd (X + i), _mm256_loadu_pd (X + i + 1),
                                                                           _mm256_loadu_pd (X + i + 2), w1, w2, w3, w4, w5)));
    }

    //==============================================================================
    struct FirstOrderPs
    {
        // Coefficients for a polynomial in s (sum of the two inputs) and d (their difference): b2
        // to b5 multiply s^2 to s^5, q0 to q3 are the cubic in s that multiplies d^2, and r0 and
        // r1 the line in s that multiplies d^4. The callers fill them by position, so the order
        // matters.
        __m256 b2, b3, b4, b5, q0, q1, q2, q3, r0, r1;
    };

    // Evaluates the curve's mean between p and c as an expansion around their midpoint. Only even
    // powers of d appear, so swapping p and c changes nothing, and p = c simply leaves fm, with no
    // division by d to guard.
    VELMOR_AVX2 inline __m256 firstOrderPs (__m256 p, __m256 c, const FirstOrderPs& k) noexcept
    {
        const auto s = _mm256_add_ps (c, p);
        const auto d = _mm256_sub_ps (c, p);
        const auto d2 = _mm256_mul_ps (d, d);
        // Horner's scheme from the highest power down, so each line wraps the previous one in
        // another factor of s.
        auto fm = _mm256_add_ps (k.b4, _mm256_mul_ps (s, k.b5));
        fm = _mm256_add_ps (k.b3, _mm256_mul_ps (s, fm));
        fm = _mm256_add_ps (k.b2, _mm256_mul_ps (s, fm));
        // The linear term is the same for every curve: 0.1 s is 0.2 times the midpoint s / 2.
        fm = _mm256_mul_ps (s, _mm256_add_ps (_mm256_set1_ps (0.1f), _mm256_mul_ps (s, fm)));
        auto q = _mm256_add_ps (k.q2, _mm256_mul_ps (s, k.q3));
        q = _mm256_add_ps (k.q0, _mm256_mul_ps (s, _mm256_add_ps (k.q1, _mm256_mul_ps (s, q))));
        const auto r = _mm256_add_ps (k.r0, _mm256_mul_ps (s, k.r1));
        // Worked for a pure x^3 term, where b3 = q1 = 1/8: p = 0 and c = 1 give s = d = 1, so 1/8
        // + 1/8 = 1/4, the mean of x^3 from 0 to 1.
        const auto y = _mm256_add_ps (fm, _mm256_mul_ps (d2, _mm256_add_ps (q, _mm256_mul_ps (d2, r))));
        return _mm256_min_ps (_mm256_max_ps (y, _mm256_set1_ps (-outputLimit)), _mm256_set1_ps (outputLimit));
    }

    VELMOR_AVX2 void firstOrderAvx (const float* previous, const float* current, const FirstOrderFloat& c, float* out, int n) noexcept
    {
        const FirstOrderPs k { _mm256_set1_ps (c.b2), _mm256_set1_ps (c.b3), _mm256_set1_ps (c.b4), _mm256_set1_ps (c.b5),
                               _mm256_set1_ps (c.q0), _mm256_set1_ps (c.q1), _mm256_set1_ps (c.q2), _mm256_set1_ps (c.q3),
                               _mm256_set1_ps (c.r0), _mm256_set1_ps (c.r1) };

        for (int i = 0; i < n; i += 8)
            _mm256_storeu_ps (out + i, firstOrderPs (_mm256_loadu_ps (previous + i), _mm256_loadu_ps (current + i), k));
    }

    /** Four double lanes of a3 (or a5) as floats after the exact power-of-two scaling. */
    VELMOR_AVX2 inline __m256 scaledToFloats (__m256d low, __m256d high, __m256d scale) noexcept
    {
        // The cast leaves the upper half undefined until the insert fills it. Elements of low
        // become lanes 0 to 3 and those of high lanes 4 to 7, matching the order of the outputs.
        return _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm256_cvtpd_ps (_mm256_mul_pd (low, scale))),
                                     _mm256_cvtpd_ps (_mm256_mul_pd (high, scale)), 1);
    }
}

//==============================================================================
VELMOR_AVX2 void classicCurveAdaa2Avx (const float* X, float* out, int n) noexcept
{
    secondOrderAvx (X, classicWeights, out, n);
}

VELMOR_AVX2 void punchCurveAdaa2Avx (const float* X, float* out, int n) noexcept
{
    secondOrderAvx (X, punchWeights, out, n);
}

// As secondOrderAvx, but the third- and fifth-order weights are straight lines in the shape value
// and so differ per lane. The one value shape[i] serves all three inputs of output i.
VELMOR_AVX2 void vintageCurveAdaa2Avx (const float* X, const float* shape, float* out, int n) noexcept
{
    const auto w1 = _mm256_set1_ps ((float) classicWeights.w1), zero = _mm256_setzero_ps();
    const auto w3Base = _mm256_set1_ps ((float) vintageW3Base), w3Slope = _mm256_set1_ps ((float) vintageW3Slope);
    const auto w5Base = _mm256_set1_ps ((float) vintageW5Base), w5Slope = _mm256_set1_ps ((float) vintageW5Slope);

    for (int i = 0; i < n; i += 8)
    {
        const auto v = _mm256_loadu_ps (shape + i);
        const auto w3 = _mm256_add_ps (w3Base, _mm256_mul_ps (w3Slope, v));
        const auto w5 = _mm256_add_ps (w5Base, _mm256_mul_ps (w5Slope, v));
        // The zeros only fill the w2 and w4 parameters, which the odd-only form does not read.
        _mm256_storeu_ps (out + i, secondOrderPs<true> (_mm256_loadu_ps (X + i), _mm256_loadu_ps (X + i + 1),
                                                        _mm256_loadu_ps (X + i + 2), w1, zero, w3, zero, w5));
    }
}

VELMOR_AVX2 void classicCurveAdaa2AvxDouble (const double* X, float* out, int n) noexcept
{
    secondOrderAvxDouble (X, classicWeights, out, n);
}

VELMOR_AVX2 void punchCurveAdaa2AvxDouble (const double* X, float* out, int n) noexcept
{
    secondOrderAvxDouble (X, punchWeights, out, n);
}

VELMOR_AVX2 void vintageCurveAdaa2AvxDouble (const double* X, const float* shape, float* out, int n) noexcept
{
    const auto w1 = _mm256_set1_pd (classicWeights.w1), zero = _mm256_setzero_pd();
    const auto w3Base = _mm256_set1_pd (vintageW3Base), w3Slope = _mm256_set1_pd (vintageW3Slope);
    const auto w5Base = _mm256_set1_pd (vintageW5Base), w5Slope = _mm256_set1_pd (vintageW5Slope);

    for (int i = 0; i < n; i += 4)
    {
        // Four floats widen to four doubles, so shape advances in step with the four outputs of
        // this loop.
        const auto v = _mm256_cvtps_pd (_mm_loadu_ps (shape + i));
        const auto w3 = _mm256_add_pd (w3Base, _mm256_mul_pd (w3Slope, v));
        const auto w5 = _mm256_add_pd (w5Base, _mm256_mul_pd (w5Slope, v));
        _mm_storeu_ps (out + i, _mm256_cvtpd_ps (secondOrderPd<true> (_mm256_loadu_pd (X + i), _mm256_loadu_pd (X + i + 1),
                                                                      _mm256_loadu_pd (X + i + 2), w1, zero, w3, zero, w5)));
    }
}

VELMOR_AVX2 void classicCurveAdaa1Avx (const float* previous, const float* current, float* out, int n) noexcept
{
    firstOrderAvx (previous, current, classicFirstOrder, out, n);
}

VELMOR_AVX2 void punchCurveAdaa1Avx (const float* previous, const float* current, float* out, int n) noexcept
{
    firstOrderAvx (previous, current, punchFirstOrder, out, n);
}

// Derives the first-order coefficients per output from the shape value, then uses the same form as
// the fixed curves. a3 and a5 are computed in double and narrowed only after scaling, so each
// coefficient is rounded to float once.
VELMOR_AVX2 void vintageCurveAdaa1Avx (const float* previous, const float* current, const float* shape, float* out, int n) noexcept
{
    const auto a3Base = _mm256_set1_pd (vintageA3Base), a3Slope = _mm256_set1_pd (vintageA3Slope);
    const auto a5Base = _mm256_set1_pd (vintageA5Base), a5Slope = _mm256_set1_pd (vintageA5Slope);
    // The form runs on s = 2m, with m the midpoint, so a3 m^3 becomes (a3 / 8) s^3 and a5 m^5
    // becomes (a5 / 32) s^5.
    const auto eighth = _mm256_set1_pd (0.125), thirtySecond = _mm256_set1_pd (0.03125);
    const auto five = _mm256_set1_pd (5.0), fortyEight = _mm256_set1_pd (48.0);
    const auto zero = _mm256_setzero_ps();

    for (int i = 0; i < n; i += 8)
    {
        const auto low = _mm256_cvtps_pd (_mm_loadu_ps (shape + i));
        const auto high = _mm256_cvtps_pd (_mm_loadu_ps (shape + i + 4));
        const auto a3Low = _mm256_add_pd (a3Base, _mm256_mul_pd (a3Slope, low));
        const auto a3High = _mm256_add_pd (a3Base, _mm256_mul_pd (a3Slope, high));
        const auto a5Low = _mm256_add_pd (a5Base, _mm256_mul_pd (a5Slope, low));
        const auto a5High = _mm256_add_pd (a5Base, _mm256_mul_pd (a5Slope, high));
        const auto b3 = scaledToFloats (a3Low, a3High, eighth);
        const auto b5 = scaledToFloats (a5Low, a5High, thirtySecond);
        // The d^2 part of the fifth-order term is 5 a5 / 48. For a5 = 1, p = 0 and c = 1 the three
        // parts are 1/32 + 5/48 + 1/32 = 1/6, the mean of x^5 from 0 to 1.
        const auto q3 = _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm256_cvtpd_ps (_mm256_div_pd (_mm256_mul_pd (five, a5Low), fortyEight))),
                                              _mm256_cvtpd_ps (_mm256_div_pd (_mm256_mul_pd (five, a5High), fortyEight)), 1);
        // Even-order slots are zero. b3 also serves as q1 and b5 as r1, because those factors come
        // out equal in the expansion.
        const FirstOrderPs k { zero, b3, zero, b5, zero, b3, zero, q3, zero, b5 };
        _mm256_storeu_ps (out + i, firstOrderPs (_mm256_loadu_ps (previous + i), _mm256_loadu_ps (current + i), k));
    }
}

// Fills X for the float loops and reports whether the history, the scaled inputs and any shape
// values lie in the range checked here. X is filled completely even when the answer is false. It
// needs room for curveLaneBlock + 2 floats.
VELMOR_AVX2 bool fillSinglePrecisionAdaa2Avx (const CurveHistory& h, const float* x, const float* s, float* X) noexcept
{
    bool fits = std::abs (h.u1) <= 2.0 && std::abs (h.u2) <= 2.0;
    // Older history word first, so that output 0 is formed from u2, u1 and the first new input.
    X[0] = (float) h.u2;
    X[1] = (float) h.u1;

    // Four inputs per step: u = 0.965 x in double, |u| <= 2 (false for NaN), stored as floats.
    const __m256d scale = _mm256_set1_pd (saturator::inputScale), limit = _mm256_set1_pd (2.0), signBit = _mm256_set1_pd (-0.0);
    // Comparing a number with itself sets every bit, the neutral start for the ANDs below; one
    // failing lane then stays cleared to the end.
    __m256d within = _mm256_cmp_pd (limit, limit, _CMP_EQ_OQ);

    for (int i = 0; i < curveLaneBlock; i += 4)
    {
        const __m256d u = _mm256_mul_pd (scale, _mm256_cvtps_pd (_mm_loadu_ps (x + i)));
        // Clearing the sign bit gives |u|. With the 0.965 scale an input of 2.0 gives 1.93 and
        // passes, while 2.1 gives 2.0265 and fails. The test uses the double, before it is rounded
        // for X.
        within = _mm256_and_pd (within, _mm256_cmp_pd (_mm256_andnot_pd (signBit, u), limit, _CMP_LE_OQ));
        _mm_storeu_ps (X + 2 + i, _mm256_cvtpd_ps (u));
    }

    // One sign bit per double lane, so 15 means all four lanes passed in every step.
    fits = fits && _mm256_movemask_pd (within) == 15;

    // A null s means the curve has no shape input; otherwise each value must lie in -1 to 1, ends
    // included, and a NaN fails.
    if (s != nullptr)
    {
        const __m256 one = _mm256_set1_ps (1.0f), signBits = _mm256_set1_ps (-0.0f);
        __m256 shapeWithin = _mm256_cmp_ps (one, one, _CMP_EQ_OQ);

        for (int i = 0; i < curveLaneBlock; i += 8)
            shapeWithin = _mm256_and_ps (shapeWithin, _mm256_cmp_ps (_mm256_andnot_ps (signBits, _mm256_loadu_ps (s + i)), one, _CMP_LE_OQ));

        // Eight float lanes here, hence 255 rather than 15.
        fits = fits && _mm256_movemask_ps (shapeWithin) == 255;
    }

    return fits;
}
