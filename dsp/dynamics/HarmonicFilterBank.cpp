/*
 * Low-pass filters complex samples through a chain of second-order sections and computes their
 * coefficients. designHarmonicFilterBank fills the table of designs, selectDesign copies one into
 * active, and processing updates only that copy. The states in the table therefore stay zero, and
 * selecting a design restarts the filter from silence. The two-lane and four-lane forms do the
 * same operations in the same order, so a change to one must be made in the other.
 */
#include "HarmonicFilterBank.h"

#include <algorithm>
#include <cmath>
#include <immintrin.h>

namespace
{
    constexpr double pi = 3.141592653589793;

    // Lane arithmetic of one section; the same sequence of roundings in every form.
    inline __m128d sectionStep (HarmonicFilterBank::Section& s, __m128d x) noexcept
    {
        const auto b0 = _mm_set1_pd (s.b0);
        const auto bx = _mm_mul_pd (b0, x);
        const auto y = _mm_add_pd (bx, _mm_load_pd (s.s1));
        // Doubling bx stands in for b1 x. The old s2 is read here, before the store below replaces
        // it.
        const auto s1 = _mm_add_pd (_mm_sub_pd (_mm_add_pd (bx, bx), _mm_mul_pd (_mm_set1_pd (s.a1), y)), _mm_load_pd (s.s2));
        const auto s2 = _mm_sub_pd (bx, _mm_mul_pd (_mm_set1_pd (s.a2), y));
        _mm_store_pd (s.s1, s1);
        _mm_store_pd (s.s2, s2);
        return y;
    }

    __attribute__ ((target ("avx2"), always_inline)) inline __m256d pairOf (__m128d low, __m128d high) noexcept
    {
        return _mm256_insertf128_pd (_mm256_castpd128_pd256 (low), high, 1);
    }

    // a and b must be different arrays: both states are loaded before either is stored, so with a
    // shared array the second store would discard the first update.
    __attribute__ ((target ("avx2"))) void pairPass (HarmonicFilterBank::Section* a, HarmonicFilterBank::Section* b, int count,
                                                     ComplexSample& xa, ComplexSample& xb) noexcept
    {
        // The arguments run from the highest lane down, so lanes 0 to 3 hold xa.re, xa.im, xb.re
        // and xb.im.
        auto x = _mm256_set_pd (xb.im, xb.re, xa.im, xa.re);

        for (int k = 0; k < count; ++k)
        {
            auto& sa = a[k];
            auto& sb = b[k];
            const auto b0 = pairOf (_mm_set1_pd (sa.b0), _mm_set1_pd (sb.b0));
            const auto a1 = pairOf (_mm_set1_pd (sa.a1), _mm_set1_pd (sb.a1));
            const auto a2 = pairOf (_mm_set1_pd (sa.a2), _mm_set1_pd (sb.a2));
            const auto s1 = pairOf (_mm_load_pd (sa.s1), _mm_load_pd (sb.s1));
            const auto s2 = pairOf (_mm_load_pd (sa.s2), _mm_load_pd (sb.s2));

            const auto bx = _mm256_mul_pd (b0, x);
            const auto y = _mm256_add_pd (bx, s1);
            const auto n1 = _mm256_add_pd (_mm256_sub_pd (_mm256_add_pd (bx, bx), _mm256_mul_pd (a1, y)), s2);
            const auto n2 = _mm256_sub_pd (bx, _mm256_mul_pd (a2, y));

            _mm_store_pd (sa.s1, _mm256_castpd256_pd128 (n1));
            _mm_store_pd (sb.s1, _mm256_extractf128_pd (n1, 1));
            _mm_store_pd (sa.s2, _mm256_castpd256_pd128 (n2));
            _mm_store_pd (sb.s2, _mm256_extractf128_pd (n2, 1));
            x = y;
        }

        alignas (32) double lanes[4];
        _mm256_store_pd (lanes, x);
        xa = { lanes[0], lanes[1] };
        xb = { lanes[2], lanes[3] };
    }
}

void HarmonicFilterBank::selectDesign (int index, int count) noexcept
{
    const auto& source = designs[std::clamp (index, 0, designCount - 1)];
    activeCount = std::clamp (count, 0, maxSections);
    std::copy (source, source + maxSections, active);
}

void HarmonicFilterBank::clearState() noexcept
{
    for (int k = 0; k < activeCount; ++k)
        active[k].s1[0] = active[k].s1[1] = active[k].s2[0] = active[k].s2[1] = 0.0;
}

ComplexSample HarmonicFilterBank::process (ComplexSample x) noexcept
{
    auto v = _mm_set_pd (x.im, x.re);

    for (int k = 0; k < activeCount; ++k)
        v = sectionStep (active[k], v);

    alignas (16) double lanes[2];
    _mm_store_pd (lanes, v);
    return { lanes[0], lanes[1] };
}

void HarmonicFilterBank::processPair (HarmonicFilterBank& a, ComplexSample& xa, HarmonicFilterBank& b, ComplexSample& xb,
                                      bool useFourLane) noexcept
{
    // A bank paired with itself takes the sequential path, where xb meets the states that xa has
    // left.
    if (useFourLane && a.activeCount == b.activeCount && &a != &b)
    {
        pairPass (a.active, b.active, a.activeCount, xa, xb);
        return;
    }

    xa = a.process (xa);
    xb = b.process (xb);
}

void designHarmonicFilterBank (HarmonicFilterBank& bank, const int* counts, double c, bool exactPrewarp) noexcept
{
    for (int i = 0; i < 4; ++i)
        bank.counts[i] = std::clamp (counts[i], 0, HarmonicFilterBank::maxSections);

    // For c = 0.075, K is about 0.240 with exact prewarping and 0.205 without, which gives a lower
    // cutoff.
    const auto K = exactPrewarp ? std::tan (c * pi) : std::tan (c * 2.701769682087222);
    const auto K2 = K * K;

    for (int i = 0; i < HarmonicFilterBank::designCount; ++i)
    {
        const auto n = bank.counts[i % 4];

        for (int j = 0; j < HarmonicFilterBank::maxSections; ++j)
        {
            auto& s = bank.designs[i][j];
            s = HarmonicFilterBank::Section {};

            // The unused sections keep b0 = 1, which is no pass-through in the processing form: an
            // impulse of 1 would come out as 1, 2, 1. They must stay beyond activeCount.
            if (j >= n)
                continue;

            // For n = 2 the qualities are about 0.541 and 1.307; in designs 4 to 7 only the second
            // is lowered, to 0.707.
            auto q = 0.5 / std::cos ((double) (2 * j + 1) * pi / (double) (4 * n));

            if (i >= 4)
                q = std::min (q, 0.7071067811865476);

            // Dividing by m normalises the section; its gain at 0 Hz, 4 b0 / (1 + a1 + a2), is
            // then 1.
            const auto g = K / q;
            const auto m = K2 + g + 1.0;
            s.b0 = K2 / m;
            s.b1 = 2.0 * K2 / m;
            s.b2 = K2 / m;
            s.a1 = (2.0 * K2 - 2.0) / m;
            s.a2 = (K2 + 1.0 - g) / m;
        }
    }

    // The active sections are a copy, so new coefficients reach the processing only through this
    // call.
    bank.selectDesign (2, bank.counts[2]);
}
