#pragma once

#include <immintrin.h>

/*  Lane helpers on 128-bit SSE vectors (the x86-64 baseline), shared by the oversampler's
    kernels. They carry no target attribute, so every copy the compiler emits runs on any
    x86-64 processor; the AVX2 and FMA kernels inline them as they are. Stateless; any
    thread.
*/
namespace sseLanes
{
    /** The four lanes in reverse order. */
    inline __m128 reverse4 (__m128 v) noexcept
    {
        return _mm_shuffle_ps (v, v, _MM_SHUFFLE (0, 1, 2, 3));
    }

    /** The sum of the four lanes: (v0 + v2) + (v1 + v3). */
    inline float sumLanes (__m128 v) noexcept
    {
        const auto high = _mm_movehl_ps (v, v);
        const auto pairs = _mm_add_ps (v, high);
        return _mm_cvtss_f32 (_mm_add_ss (pairs, _mm_shuffle_ps (pairs, pairs, _MM_SHUFFLE (1, 1, 1, 1))));
    }
}
