#pragma once

#include <emmintrin.h>

/** The output of one Direct Form I step of two sections whose coefficients and memory are
    held in register pairs (lane 0 left, lane 1 right), in the order of operations of the
    scalar processSample, so each lane is bit-identical to it. */
inline __m128d biquadStereoOutput (__m128d b0, __m128d b1, __m128d b2, __m128d a1, __m128d a2, __m128d x, __m128d x1,
                                   __m128d x2, __m128d y1, __m128d y2) noexcept
{
    auto y = _mm_mul_pd (b0, x);
    y = _mm_add_pd (y, _mm_mul_pd (b1, x1));
    y = _mm_add_pd (y, _mm_mul_pd (b2, x2));
    y = _mm_sub_pd (y, _mm_mul_pd (a1, y1));
    return _mm_sub_pd (y, _mm_mul_pd (a2, y2));
}

/** Writes memory pairs (lane 0 left, lane 1 right) into two sections' x1, x2, y1, y2. */
template <typename Section>
inline void storeBiquadStereoMemory (Section& l, Section& r, __m128d x1, __m128d x2, __m128d y1, __m128d y2) noexcept
{
    _mm_storel_pd (&l.x1, x1);
    _mm_storeh_pd (&r.x1, x1);
    _mm_storel_pd (&l.x2, x2);
    _mm_storeh_pd (&r.x2, x2);
    _mm_storel_pd (&l.y1, y1);
    _mm_storeh_pd (&r.y1, y1);
    _mm_storel_pd (&l.y2, y2);
    _mm_storeh_pd (&r.y2, y2);
}

/** One Direct Form I step of a left and a right section that share their layout (fields
    b0, b1, b2, a1, a2 and the memory x1, x2, y1, y2): lane 0 is the left section, lane 1 the
    right. The order of operations is the scalar processSample's, so each lane is
    bit-identical to it. Updates both memories and returns the output pair.
    Audio thread; no allocation. */
template <typename Section>
inline __m128d biquadStereoStep (Section& l, Section& r, __m128d x) noexcept
{
    const auto x1 = _mm_set_pd (r.x1, l.x1);
    const auto x2 = _mm_set_pd (r.x2, l.x2);
    const auto y1 = _mm_set_pd (r.y1, l.y1);
    const auto y2 = _mm_set_pd (r.y2, l.y2);

    const auto y = biquadStereoOutput (_mm_set_pd (r.b0, l.b0), _mm_set_pd (r.b1, l.b1), _mm_set_pd (r.b2, l.b2),
                                       _mm_set_pd (r.a1, l.a1), _mm_set_pd (r.a2, l.a2), x, x1, x2, y1, y2);

    storeBiquadStereoMemory (l, r, x, x1, y, y1);
    return y;
}
