// The curve stages of the block kernels: range tests, four-lane (SSE2) loops, scalar
// routes, and the choice of the eight-lane loops.

#include "StyleCurveLanes.h"

#include "StyleCurveLaneForms.h"
#include "StyleCurveLanesAvx.h"
#include "dsp/oversampling/CpuFeatures.h"
#include "dsp/saturation/SaturatorNumerics.h"

#include <cmath>
#include <immintrin.h>

using namespace curvelanes;
using saturator::inputScale;
using saturator::isFinite;

namespace
{
    // Each stage runs one block of antiderivative-antialiased curve samples. It picks a lane
    // width, copies the scaled inputs behind the history words into a local buffer while testing
    // their range, and evaluates the curve on overlapping loads from that buffer. Nothing carries
    // over between lanes, because each output depends only on its own two or three neighbouring
    // inputs. The history is written after the lanes finish, so a block that fails its range test
    // can still start over in double precision or sample by sample. The loops step by four, so the
    // block length must stay a multiple of four.
    constexpr int n = curveLaneBlock;

    // Selects the curve as a template argument of the two stages, which settles the Vintage
    // branches at compile time; scalarRoute2 takes it as an ordinary value.
    enum class Curve { classic, vintage, punch };

    //==============================================================================
    // Second order, four float lanes or two double lanes per step.

    template <bool oddOnly>
    inline __m128 secondOrderPs (__m128 a, __m128 b, __m128 c, __m128 w1, __m128 w2, __m128 w3, __m128 w4, __m128 w5) noexcept
    {
        // S, e2 and e3 are the elementary symmetric sums of the three inputs. The recurrence h_k =
        // h_(k-1) S - h_(k-2) e2 + h_(k-3) e3 then builds the complete homogeneous sums, which are
        // the second divided differences of u^(k+2). No division occurs, so equal or nearly equal
        // inputs need no special case. With a = b = c = 1: S = 3, e2 = 3, e3 = 1, and h2..h5 come
        // out as 6, 10, 15, 21.
        const auto S = _mm_add_ps (a, _mm_add_ps (b, c));
        const auto e2 = _mm_add_ps (_mm_mul_ps (c, _mm_add_ps (a, b)), _mm_mul_ps (a, b));
        const auto e3 = _mm_mul_ps (a, _mm_mul_ps (b, c));
        const auto h2 = _mm_sub_ps (_mm_mul_ps (S, S), e2);
        const auto h3 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (h2, S), _mm_mul_ps (e2, S)), e3);
        const auto h4 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (h3, S), _mm_mul_ps (h2, e2)), _mm_mul_ps (e3, S));
        const auto h5 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (h4, S), _mm_mul_ps (h3, e2)), _mm_mul_ps (e3, h2));

        __m128 y;
        // The odd form leaves out w2 and w4, but h2 and h4 are still computed because h3 and h5
        // are built from them.
        if constexpr (oddOnly)
            y = _mm_add_ps (_mm_add_ps (_mm_mul_ps (w1, S), _mm_mul_ps (w3, h3)), _mm_mul_ps (w5, h5));
        else
            y = _mm_add_ps (_mm_add_ps (_mm_add_ps (_mm_add_ps (_mm_mul_ps (w1, S), _mm_mul_ps (w2, h2)),
                                                    _mm_mul_ps (w3, h3)), _mm_mul_ps (w4, h4)), _mm_mul_ps (w5, h5));

        // The operand order decides what a NaN becomes: max returns its second operand when either
        // is NaN, so a NaN y leaves as -32 and not as NaN.
        return _mm_min_ps (_mm_max_ps (y, _mm_set1_ps (-outputLimit)), _mm_set1_ps (outputLimit));
    }

    // Double-precision twin of secondOrderPs, for blocks outside the single-precision range. Keep
    // the grouping of sums and products as it is: regrouping changes the rounding, and this form
    // has to follow the per-sample expression term for term.
    template <bool oddOnly>
    inline __m128d secondOrderPd (__m128d a, __m128d b, __m128d c, __m128d w1, __m128d w2, __m128d w3, __m128d w4, __m128d w5) noexcept
    {
        const auto S = _mm_add_pd (a, _mm_add_pd (b, c));
        const auto e2 = _mm_add_pd (_mm_mul_pd (c, _mm_add_pd (a, b)), _mm_mul_pd (a, b));
        const auto e3 = _mm_mul_pd (a, _mm_mul_pd (b, c));
        const auto h2 = _mm_sub_pd (_mm_mul_pd (S, S), e2);
        const auto h3 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (h2, S), _mm_mul_pd (e2, S)), e3);
        const auto h4 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (h3, S), _mm_mul_pd (h2, e2)), _mm_mul_pd (e3, S));
        const auto h5 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (h4, S), _mm_mul_pd (h3, e2)), _mm_mul_pd (e3, h2));

        __m128d y;
        if constexpr (oddOnly)
            y = _mm_add_pd (_mm_add_pd (_mm_mul_pd (w1, S), _mm_mul_pd (w3, h3)), _mm_mul_pd (w5, h5));
        else
            y = _mm_add_pd (_mm_add_pd (_mm_add_pd (_mm_add_pd (_mm_mul_pd (w1, S), _mm_mul_pd (w2, h2)),
                                                    _mm_mul_pd (w3, h3)), _mm_mul_pd (w4, h4)), _mm_mul_pd (w5, h5));

        // Even inputs near the largest float reach this limit without overflow: the fifth-order
        // terms are then around 1e194, far below the double maximum.
        return _mm_min_pd (_mm_max_pd (y, _mm_set1_pd (-(double) outputLimit)), _mm_set1_pd ((double) outputLimit));
    }

    // X holds n + 2 values, with the two history words first, so output i reads X[i], X[i + 1] and
    // X[i + 2], oldest input first. The three loads overlap and therefore have to be unaligned.
    // The last step, i = 28, reads up to X[33].
    void secondOrderSse (const float* X, const SecondOrderWeights& w, float* out) noexcept
    {
        const auto w1 = _mm_set1_ps ((float) w.w1), w2 = _mm_set1_ps ((float) w.w2), w3 = _mm_set1_ps ((float) w.w3);
        const auto w4 = _mm_set1_ps ((float) w.w4), w5 = _mm_set1_ps ((float) w.w5);

        for (int i = 0; i < n; i += 4)
            _mm_storeu_ps (out + i, secondOrderPs<false> (_mm_loadu_ps (X + i), _mm_loadu_ps (X + i + 1), _mm_loadu_ps (X + i + 2),
                                                          w1, w2, w3, w4, w5));
    }

    // The shape value is per sample, so w3 and w5 are rebuilt for every group of four; w1 is
    // shared with Classic. For v = 1, w3 = 0.0684 + 0.012312 = 0.080712.
    void vintageSecondOrderSse (const float* X, const float* shape, float* out) noexcept
    {
        const auto w1 = _mm_set1_ps ((float) classicWeights.w1), zero = _mm_setzero_ps();
        const auto w3Base = _mm_set1_ps ((float) vintageW3Base), w3Slope = _mm_set1_ps ((float) vintageW3Slope);
        const auto w5Base = _mm_set1_ps ((float) vintageW5Base), w5Slope = _mm_set1_ps ((float) vintageW5Slope);

        for (int i = 0; i < n; i += 4)
        {
            const auto v = _mm_loadu_ps (shape + i);
            const auto w3 = _mm_add_ps (w3Base, _mm_mul_ps (w3Slope, v));
            const auto w5 = _mm_add_ps (w5Base, _mm_mul_ps (w5Slope, v));
            _mm_storeu_ps (out + i, secondOrderPs<true> (_mm_loadu_ps (X + i), _mm_loadu_ps (X + i + 1), _mm_loadu_ps (X + i + 2),
                                                         w1, zero, w3, zero, w5));
        }
    }

    /** Two double steps, stored as four floats. */
    inline void storePairOfPd (float* out, __m128d low, __m128d high) noexcept
    {
        // Each conversion leaves its two floats in the lower half of the register; movelh joins
        // the halves with low first, which keeps the samples in order.
        _mm_storeu_ps (out, _mm_movelh_ps (_mm_cvtpd_ps (low), _mm_cvtpd_ps (high)));
    }

    // Each pass makes two steps of two doubles, at i and i + 2, to fill four float outputs. The
    // last step, at 30, reads up to X[33].
    void secondOrderSseDouble (const double* X, const SecondOrderWeights& w, float* out) noexcept
    {
        const auto w1 = _mm_set1_pd (w.w1), w2 = _mm_set1_pd (w.w2), w3 = _mm_set1_pd (w.w3);
        const auto w4 = _mm_set1_pd (w.w4), w5 = _mm_set1_pd (w.w5);
        const auto step = [&] (int i)
        {
            return secondOrderPd<false> (_mm_loadu_pd (X + i), _mm_loadu_pd (X + i + 1), _mm_loadu_pd (X + i + 2), w1, w2, w3, w4, w5);
        };

        for (int i = 0; i < n; i += 4)
            storePairOfPd (out + i, step (i), step (i + 2));
    }

    void vintageSecondOrderSseDouble (const double* X, const float* shape, float* out) noexcept
    {
        const auto w1 = _mm_set1_pd (classicWeights.w1), zero = _mm_setzero_pd();
        const auto w3Base = _mm_set1_pd (vintageW3Base), w3Slope = _mm_set1_pd (vintageW3Slope);
        const auto w5Base = _mm_set1_pd (vintageW5Base), w5Slope = _mm_set1_pd (vintageW5Slope);
        const auto step = [&] (int i, __m128d v)
        {
            const auto w3 = _mm_add_pd (w3Base, _mm_mul_pd (w3Slope, v));
            const auto w5 = _mm_add_pd (w5Base, _mm_mul_pd (w5Slope, v));
            return secondOrderPd<true> (_mm_loadu_pd (X + i), _mm_loadu_pd (X + i + 1), _mm_loadu_pd (X + i + 2), w1, zero, w3, zero, w5);
        };

        for (int i = 0; i < n; i += 4)
        {
            const auto v = _mm_loadu_ps (shape + i);
            // movehl brings the upper two shape values down so that the second step widens v[2]
            // and v[3]. Float to double is exact, so the shape loses nothing here.
            storePairOfPd (out + i, step (i, _mm_cvtps_pd (v)), step (i + 2, _mm_cvtps_pd (_mm_movehl_ps (v, v))));
        }
    }

    //==============================================================================
    // First order, four float lanes.

    struct FirstOrderPs
    {
        // The order must match the positional initialisers in broadcast and vintageFirstOrderPs;
        // swapping two members would compile and give a wrong curve.
        __m128 b2, b3, b4, b5, q0, q1, q2, q3, r0, r1;
    };

    FirstOrderPs broadcast (const FirstOrderFloat& k) noexcept
    {
        return { _mm_set1_ps (k.b2), _mm_set1_ps (k.b3), _mm_set1_ps (k.b4), _mm_set1_ps (k.b5), _mm_set1_ps (k.q0),
                 _mm_set1_ps (k.q1), _mm_set1_ps (k.q2), _mm_set1_ps (k.q3), _mm_set1_ps (k.r0), _mm_set1_ps (k.r1) };
    }

    // Mean of the curve between the previous input p and the current input c, written without
    // dividing by c - p, so p = c needs no special case. fm is the curve at the midpoint, and the
    // d2 terms correct for the width of the step. Classic with p = 0, c = 1: s = d = 1, fm =
    // 0.392125, q = 0.178917, r = 0.005225, y = 0.576267. That equals 0.2/2 + 0.779/3 + 0.684/4 +
    // 0.133/5 + 0.114/6. Changing the nesting would break the bit-for-bit match with the
    // per-sample form.
    inline __m128 firstOrderPs (__m128 p, __m128 c, const FirstOrderPs& k) noexcept
    {
        const auto s = _mm_add_ps (c, p);
        const auto d = _mm_sub_ps (c, p);
        const auto d2 = _mm_mul_ps (d, d);
        auto fm = _mm_add_ps (k.b4, _mm_mul_ps (s, k.b5));
        fm = _mm_add_ps (k.b3, _mm_mul_ps (s, fm));
        fm = _mm_add_ps (k.b2, _mm_mul_ps (s, fm));
        fm = _mm_mul_ps (s, _mm_add_ps (_mm_set1_ps (0.1f), _mm_mul_ps (s, fm)));
        auto q = _mm_add_ps (k.q2, _mm_mul_ps (s, k.q3));
        q = _mm_add_ps (k.q0, _mm_mul_ps (s, _mm_add_ps (k.q1, _mm_mul_ps (s, q))));
        const auto r = _mm_add_ps (k.r0, _mm_mul_ps (s, k.r1));
        const auto y = _mm_add_ps (fm, _mm_mul_ps (d2, _mm_add_ps (q, _mm_mul_ps (d2, r))));
        return _mm_min_ps (_mm_max_ps (y, _mm_set1_ps (-outputLimit)), _mm_set1_ps (outputLimit));
    }

    void firstOrderSse (const float* previous, const float* current, const FirstOrderFloat& coefficients, float* out) noexcept
    {
        const auto k = broadcast (coefficients);

        for (int i = 0; i < n; i += 4)
            _mm_storeu_ps (out + i, firstOrderPs (_mm_loadu_ps (previous + i), _mm_loadu_ps (current + i), k));
    }

    /** The Vintage constants of four lanes, rounded from double as the per-sample form
        rounds them. */
    inline FirstOrderPs vintageFirstOrderPs (__m128 v) noexcept
    {
        // Takes two double pairs to one float register, rounding once at the very end; computing
        // a3 and a5 in float would round earlier and could change the last bit.
        const auto toFloats = [] (__m128d low, __m128d high) { return _mm_movelh_ps (_mm_cvtpd_ps (low), _mm_cvtpd_ps (high)); };
        const __m128d half[2] = { _mm_cvtps_pd (v), _mm_cvtps_pd (_mm_movehl_ps (v, v)) };
        __m128d a3[2], a5[2];

        for (int j = 0; j < 2; ++j)
        {
            a3[j] = _mm_add_pd (_mm_set1_pd (vintageA3Base), _mm_mul_pd (_mm_set1_pd (vintageA3Slope), half[j]));
            a5[j] = _mm_add_pd (_mm_set1_pd (vintageA5Base), _mm_mul_pd (_mm_set1_pd (vintageA5Slope), half[j]));
        }

        // Multiplying by 1/8 and 1/32 is exact, so it equals the divisions in firstOrderFloat. 48
        // is not a power of two, so q3 keeps a true division, after the product 5 a5.
        const auto eighth = _mm_set1_pd (0.125), thirtySecond = _mm_set1_pd (0.03125);
        const auto five = _mm_set1_pd (5.0), fortyEight = _mm_set1_pd (48.0);
        const auto b3 = toFloats (_mm_mul_pd (a3[0], eighth), _mm_mul_pd (a3[1], eighth));
        const auto b5 = toFloats (_mm_mul_pd (a5[0], thirtySecond), _mm_mul_pd (a5[1], thirtySecond));
        const auto q3 = toFloats (_mm_div_pd (_mm_mul_pd (five, a5[0]), fortyEight), _mm_div_pd (_mm_mul_pd (five, a5[1]), fortyEight));
        const auto zero = _mm_setzero_ps();
        // Members in order b2..b5, q0..q3, r0, r1. The zeros are the even-coefficient terms; b3
        // also serves as q1 (both a3 / 8) and b5 as r1 (both a5 / 32).
        return { zero, b3, zero, b5, zero, b3, zero, q3, zero, b5 };
    }

    void vintageFirstOrderSse (const float* previous, const float* current, const float* shape, float* out) noexcept
    {
        for (int i = 0; i < n; i += 4)
            _mm_storeu_ps (out + i, firstOrderPs (_mm_loadu_ps (previous + i), _mm_loadu_ps (current + i),
                                                  vintageFirstOrderPs (_mm_loadu_ps (shape + i))));
    }

    //==============================================================================
    /** lanes 4, or 8 with AVX2: the lane width to run; 0 for the scalar route. */
    int laneWidth (int lanes) noexcept
    {
        // A request for 8 without AVX2 gives 0, not 4: it does not step down to the four-lane
        // loops.
        if (lanes == 4)
            return 4;
        if (lanes == 8 && getCpuFeatures().hasAvx2)
            return 8;
        return 0;
    }

    bool allFinite (const float* v) noexcept
    {
        bool finite = true;
        for (int i = 0; i < n; ++i)
            finite &= isFinite (v[i]);
        return finite;
    }

    // s is passed on for Vintage alone. The per-sample operations advance h themselves, so the
    // caller must return without writing the history again.
    void scalarRoute2 (Curve curve, CurveHistory& h, const float* x, const float* s, float* y) noexcept
    {
        switch (curve)
        {
            case Curve::classic: classicCurveAdaa2Loop (h, x, y); return;
            case Curve::vintage: vintageCurveAdaa2Loop (h, x, s, y); return;
            case Curve::punch:   punchCurveAdaa2Loop (h, x, y); return;
        }
    }

    // Tries single precision, then double lanes, then the scalar route. The history is unchanged
    // until one route has been chosen, so each starts from the same state. Classic and Punch never
    // read s here. x is read again after y is written, so the two must not overlap.
    template <Curve curve>
    void secondOrderStage (CurveHistory& h, const float* x, const float* s, float* y, int lanes) noexcept
    {
        constexpr bool vintage = curve == Curve::vintage;
        const auto& weights = curve == Curve::punch ? punchWeights : classicWeights;
        const int width = laneWidth (lanes);

        if (width == 0)
        {
            scalarRoute2 (curve, h, x, s, y);
            return;
        }

        alignas (32) float X[n + 2];

        // A null pointer skips the shape test, so a shape value cannot push a Classic or Punch
        // block out of single precision.
        const float* shapeTested = vintage ? s : nullptr;

        if (width == 8 ? fillSinglePrecisionAdaa2Avx (h, x, shapeTested, X) : fillSinglePrecisionAdaa2 (h, x, shapeTested, X))
        {
            if constexpr (vintage)
                width == 8 ? vintageCurveAdaa2Avx (X, s, y, n) : vintageSecondOrderSse (X, s, y);
            else if (width == 8)
                curve == Curve::punch ? punchCurveAdaa2Avx (X, y, n) : classicCurveAdaa2Avx (X, y, n);
            else
                secondOrderSse (X, weights, y);
        }
        else
        {
            // Reached when a value is out of range or NaN. An input of 3 scales to 2.895, fails
            // the limit of 2 but is finite, and goes on to the double lanes; an infinity or NaN
            // goes to the scalar route.
            if (! allFinite (x) || (vintage && ! allFinite (s)))
            {
                scalarRoute2 (curve, h, x, s, y);
                return;
            }

            // Rebuilt from h and x, not widened from X, whose values are already rounded to float.
            alignas (32) double Xd[n + 2];
            Xd[0] = h.u2;
            Xd[1] = h.u1;
            for (int i = 0; i < n; ++i)
                Xd[i + 2] = inputScale * (double) x[i];

            if constexpr (vintage)
                width == 8 ? vintageCurveAdaa2AvxDouble (Xd, s, y, n) : vintageSecondOrderSseDouble (Xd, s, y);
            else if (width == 8)
                curve == Curve::punch ? punchCurveAdaa2AvxDouble (Xd, y, n) : classicCurveAdaa2AvxDouble (Xd, y, n);
            else
                secondOrderSseDouble (Xd, weights, y);
        }

        // Recomputed in double from x so that the next block sees the unrounded values, not the
        // floats in X. u1 is the newest input and u2 the one before it.
        h.u2 = inputScale * (double) x[n - 2];
        h.u1 = inputScale * (double) x[n - 1];
    }

    template <Curve curve>
    void firstOrderStage (CurveHistory& h, const float* x, const float* s, float* y, int lanes) noexcept
    {
        const int width = laneWidth (lanes);
        alignas (32) float previous[n], current[n];

        // With width 0 the fill is skipped, so s is not tested. Otherwise s must point to n
        // readable floats for every curve, and a single non-finite shape value sends even Classic
        // and Punch down the scalar route.
        if (width == 0 || ! fillSinglePrecisionAdaa1 (h, x, s, previous, current))
        {
            for (int i = 0; i < n; ++i)
            {
                if constexpr (curve == Curve::vintage)
                    y[i] = vintageCurveAdaa1 (h, x[i], s[i]);
                else if constexpr (curve == Curve::punch)
                    y[i] = punchCurveAdaa1 (h, x[i]);
                else
                    y[i] = classicCurveAdaa1 (h, x[i]);
            }
            return;
        }

        if constexpr (curve == Curve::vintage)
            width == 8 ? vintageCurveAdaa1Avx (previous, current, s, y, n) : vintageFirstOrderSse (previous, current, s, y);
        else if (width == 8)
            curve == Curve::punch ? punchCurveAdaa1Avx (previous, current, y, n) : classicCurveAdaa1Avx (previous, current, y, n);
        else
            firstOrderSse (previous, current, curve == Curve::punch ? punchFirstOrder : classicFirstOrder, y);

        // The first-order lanes use u1 alone, but u2 is stored too, so that the history ends as
        // the per-sample calls would leave it. As in secondOrderStage, y must not overlap x.
        h.u2 = inputScale * (double) x[n - 2];
        h.u1 = inputScale * (double) x[n - 1];
    }
}

//==============================================================================
bool fillSinglePrecisionAdaa2 (const CurveHistory& h, const float* x, const float* s, float* X) noexcept
{
    // A NaN history word compares false and fails the block. X is filled whatever the result, so
    // its contents count only when the function returns true.
    bool fits = std::abs (h.u1) <= 2.0 && std::abs (h.u2) <= 2.0;
    X[0] = (float) h.u2;
    X[1] = (float) h.u1;

    // Four inputs per step: u = 0.965 x in double, |u| <= 2 (false for NaN), stored as floats.
    const __m128d scale = _mm_set1_pd (inputScale), limit = _mm_set1_pd (2.0), signBit = _mm_set1_pd (-0.0);
    // All bits set, the neutral start for the ANDs below; one failing input clears its lane for
    // the rest of the block.
    __m128d within = _mm_cmpeq_pd (limit, limit);

    for (int i = 0; i < n; i += 4)
    {
        const __m128 v = _mm_loadu_ps (x + i);
        const __m128d low = _mm_mul_pd (scale, _mm_cvtps_pd (v));
        const __m128d high = _mm_mul_pd (scale, _mm_cvtps_pd (_mm_movehl_ps (v, v)));
        // The test runs on the double before rounding, so a value just above 2 fails even if it
        // would round to 2.0f. An input of 2.072 scales to 1.99948 and passes; 2.073 scales to
        // 2.000445 and fails.
        within = _mm_and_pd (within, _mm_and_pd (_mm_cmple_pd (_mm_andnot_pd (signBit, low), limit),
                                                 _mm_cmple_pd (_mm_andnot_pd (signBit, high), limit)));
        _mm_storeu_ps (X + 2 + i, _mm_movelh_ps (_mm_cvtpd_ps (low), _mm_cvtpd_ps (high)));
    }

    // Both double lanes must have stayed set, hence mask 3; the four float lanes of the shape test
    // below need 15.
    fits = fits && _mm_movemask_pd (within) == 3;

    if (s != nullptr)
    {
        const __m128 one = _mm_set1_ps (1.0f), signBits = _mm_set1_ps (-0.0f);
        __m128 shapeWithin = _mm_cmpeq_ps (one, one);

        for (int i = 0; i < n; i += 4)
            shapeWithin = _mm_and_ps (shapeWithin, _mm_cmple_ps (_mm_andnot_ps (signBits, _mm_loadu_ps (s + i)), one));

        fits = fits && _mm_movemask_ps (shapeWithin) == 15;
    }

    return fits;
}

bool fillSinglePrecisionAdaa1 (const CurveHistory& h, const float* x, const float* s, float* previous, float* current) noexcept
{
    // Every input but the last is also the next output's previous input, so the test
    // covers the history word and the 32 inputs once each.
    bool fits = std::abs (h.u1) <= 8.0;
    // The first output's previous input comes from the preceding block; the shift loop below
    // supplies the other 31 from current.
    previous[0] = (float) h.u1;

    for (int i = 0; i < n; ++i)
    {
        const double u = inputScale * (double) x[i];
        fits &= std::abs (u) <= 8.0;
        fits &= isFinite (s[i]);
        current[i] = (float) u;
    }

    for (int i = 1; i < n; ++i)
        previous[i] = current[i - 1];

    return fits;
}

// Each call reads the history left by the one before and advances it, so the samples have to run
// in order.
void classicCurveAdaa2Loop (CurveHistory& h, const float* x, float* y) noexcept
{
    for (int i = 0; i < n; ++i)
        y[i] = classicCurveAdaa2 (h, x[i]);
}

void vintageCurveAdaa2Loop (CurveHistory& h, const float* x, const float* s, float* y) noexcept
{
    for (int i = 0; i < n; ++i)
        y[i] = vintageCurveAdaa2 (h, x[i], s[i]);
}

void punchCurveAdaa2Loop (CurveHistory& h, const float* x, float* y) noexcept
{
    for (int i = 0; i < n; ++i)
        y[i] = punchCurveAdaa2 (h, x[i]);
}

void classicCurveAdaa2Lanes (CurveHistory& h, const float* x, const float* s, float* y, int lanes) noexcept
{
    secondOrderStage<Curve::classic> (h, x, s, y, lanes);
}

void vintageCurveAdaa2Lanes (CurveHistory& h, const float* x, const float* s, float* y, int lanes) noexcept
{
    secondOrderStage<Curve::vintage> (h, x, s, y, lanes);
}

void punchCurveAdaa2Lanes (CurveHistory& h, const float* x, const float* s, float* y, int lanes) noexcept
{
    secondOrderStage<Curve::punch> (h, x, s, y, lanes);
}

void classicCurveAdaa1Lanes (CurveHistory& h, const float* x, const float* s, float* y, int lanes) noexcept
{
    firstOrderStage<Curve::classic> (h, x, s, y, lanes);
}

void vintageCurveAdaa1Lanes (CurveHistory& h, const float* x, const float* s, float* y, int lanes) noexcept
{
    firstOrderStage<Curve::vintage> (h, x, s, y, lanes);
}

void punchCurveAdaa1Lanes (CurveHistory& h, const float* x, const float* s, float* y, int lanes) noexcept
{
    firstOrderStage<Curve::punch> (h, x, s, y, lanes);
}
