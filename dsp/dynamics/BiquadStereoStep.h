#pragma once

#include <emmintrin.h>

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

    auto y = _mm_mul_pd (_mm_set_pd (r.b0, l.b0), x);
    y = _mm_add_pd (y, _mm_mul_pd (_mm_set_pd (r.b1, l.b1), x1));
    y = _mm_add_pd (y, _mm_mul_pd (_mm_set_pd (r.b2, l.b2), x2));
    y = _mm_sub_pd (y, _mm_mul_pd (_mm_set_pd (r.a1, l.a1), y1));
    y = _mm_sub_pd (y, _mm_mul_pd (_mm_set_pd (r.a2, l.a2), y2));

    _mm_storel_pd (&l.x2, x1);
    _mm_storeh_pd (&r.x2, x1);
    _mm_storel_pd (&l.x1, x);
    _mm_storeh_pd (&r.x1, x);
    _mm_storel_pd (&l.y2, y1);
    _mm_storeh_pd (&r.y2, y1);
    _mm_storel_pd (&l.y1, y);
    _mm_storeh_pd (&r.y1, y);
    return y;
}
