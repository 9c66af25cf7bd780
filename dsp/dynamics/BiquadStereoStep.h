#pragma once

#include <cstddef>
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

/** The coefficients and memory of up to maxCount left/right section pairs held as two-lane
    values (lane 0 left, lane 1 right) while a block runs through them: step is
    biquadStereoStep without the loads and stores, so each lane stays bit-identical to the
    scalar processSample. load takes both from the sections, store gives the memory back.
    Audio thread; no allocation. */
template <int maxCount>
struct StereoSectionLanes
{
    static constexpr size_t size = (size_t) maxCount;
    __m128d b0[size], b1[size], b2[size], a1[size], a2[size];
    __m128d x1[size], x2[size], y1[size], y2[size];

    template <typename Section>
    void load (const Section* l, const Section* r, int count) noexcept
    {
        for (size_t k = 0; k < (size_t) count; ++k)
        {
            b0[k] = _mm_set_pd (r[k].b0, l[k].b0);
            b1[k] = _mm_set_pd (r[k].b1, l[k].b1);
            b2[k] = _mm_set_pd (r[k].b2, l[k].b2);
            a1[k] = _mm_set_pd (r[k].a1, l[k].a1);
            a2[k] = _mm_set_pd (r[k].a2, l[k].a2);
            x1[k] = _mm_set_pd (r[k].x1, l[k].x1);
            x2[k] = _mm_set_pd (r[k].x2, l[k].x2);
            y1[k] = _mm_set_pd (r[k].y1, l[k].y1);
            y2[k] = _mm_set_pd (r[k].y2, l[k].y2);
        }
    }

    template <typename Section>
    void store (Section* l, Section* r, int count) const noexcept
    {
        for (size_t k = 0; k < (size_t) count; ++k)
            storeBiquadStereoMemory (l[k], r[k], x1[k], x2[k], y1[k], y2[k]);
    }

    __m128d step (size_t k, __m128d x) noexcept
    {
        const auto y = biquadStereoOutput (b0[k], b1[k], b2[k], a1[k], a2[k], x, x1[k], x2[k], y1[k], y2[k]);
        x2[k] = x1[k];
        x1[k] = x;
        y2[k] = y1[k];
        y1[k] = y;
        return y;
    }
};
