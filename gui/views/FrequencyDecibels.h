#pragma once

#include <emmintrin.h>

/** Four base-2 logarithms and powers at a time (SSE2, every x86-64 processor), for the
    spectrum's decibel conversions: a few float roundings from the exact value, where the C
    library's log10f and powf cost tens of nanoseconds a call.

    log2Of4: x positive, finite and normal (the caller keeps zeros, denormals, infinities
    and NaN away); the result is within 2e-7 of log2 (x) plus 1e-7 of its size.
    exp2Of4: y in [-126, 126]; the result is within 3e-7 of exp2 (y), relatively.
*/
namespace FrequencyDecibels
{
    inline __m128 log2Of4 (__m128 x) noexcept
    {
        // x = 2^e * m with m in [sqrt(1/2), sqrt(2)), then
        // log2 (m) = 2 / ln 2 * atanh (t) for t = (m - 1) / (m + 1), |t| <= 0.1716.
        const auto bits = _mm_castps_si128 (x);
        auto e = _mm_sub_epi32 (_mm_srli_epi32 (bits, 23), _mm_set1_epi32 (127));
        auto m = _mm_castsi128_ps (_mm_or_si128 (_mm_and_si128 (bits, _mm_set1_epi32 (0x007fffff)),
                                                 _mm_set1_epi32 (0x3f800000)));

        const auto high = _mm_cmpgt_ps (m, _mm_set1_ps (1.41421356f));
        m = _mm_or_ps (_mm_andnot_ps (high, m), _mm_and_ps (high, _mm_mul_ps (m, _mm_set1_ps (0.5f))));
        e = _mm_sub_epi32 (e, _mm_castps_si128 (high));     // a true lane is -1

        const auto one = _mm_set1_ps (1.0f);
        const auto t = _mm_div_ps (_mm_sub_ps (m, one), _mm_add_ps (m, one));
        const auto t2 = _mm_mul_ps (t, t);

        // atanh (t) = t (1 + t^2/3 + t^4/5 + t^6/7 + t^8/9 + ...); the next term is below 2e-9 of t.
        auto p = _mm_set1_ps (1.0f / 9.0f);
        p = _mm_add_ps (_mm_mul_ps (p, t2), _mm_set1_ps (1.0f / 7.0f));
        p = _mm_add_ps (_mm_mul_ps (p, t2), _mm_set1_ps (1.0f / 5.0f));
        p = _mm_add_ps (_mm_mul_ps (p, t2), _mm_set1_ps (1.0f / 3.0f));
        p = _mm_mul_ps (_mm_mul_ps (p, t2), t);

        const auto twoOverLn2 = _mm_set1_ps (2.88539008f);
        const auto logOfM = _mm_add_ps (_mm_mul_ps (t, twoOverLn2), _mm_mul_ps (p, twoOverLn2));
        return _mm_add_ps (_mm_cvtepi32_ps (e), logOfM);
    }

    inline __m128 exp2Of4 (__m128 y) noexcept
    {
        // y = n + f with n whole and |f| <= 1/2: 2^y = 2^n * e^(f ln 2), the exponential
        // by its series to the 7th power (the rest is below 5e-9).
        const auto n = _mm_cvtps_epi32 (y);
        const auto r = _mm_mul_ps (_mm_sub_ps (y, _mm_cvtepi32_ps (n)), _mm_set1_ps (0.693147181f));

        auto p = _mm_set1_ps (1.0f / 5040.0f);
        p = _mm_add_ps (_mm_mul_ps (p, r), _mm_set1_ps (1.0f / 720.0f));
        p = _mm_add_ps (_mm_mul_ps (p, r), _mm_set1_ps (1.0f / 120.0f));
        p = _mm_add_ps (_mm_mul_ps (p, r), _mm_set1_ps (1.0f / 24.0f));
        p = _mm_add_ps (_mm_mul_ps (p, r), _mm_set1_ps (1.0f / 6.0f));
        p = _mm_add_ps (_mm_mul_ps (p, r), _mm_set1_ps (0.5f));
        p = _mm_add_ps (_mm_mul_ps (p, r), _mm_set1_ps (1.0f));
        p = _mm_add_ps (_mm_mul_ps (p, r), _mm_set1_ps (1.0f));

        const auto scale = _mm_castsi128_ps (_mm_slli_epi32 (_mm_add_epi32 (n, _mm_set1_epi32 (127)), 23));
        return _mm_mul_ps (p, scale);
    }
}
