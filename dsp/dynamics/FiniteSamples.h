#pragma once

#include <cmath>
#include <immintrin.h>

/** Looks for infinite and NaN samples (exponent bits all ones) in a block, four samples at a
    time on the SSE2 baseline: the fast check ahead of the per-sample handling of odd
    samples, which then runs only in the rare blocks that hold one. No state; any thread. */
namespace FiniteSamples
{
    /** Whether none of the n samples is infinite or NaN (n <= 0: true). */
    inline bool allFinite (const float* samples, int n) noexcept
    {
        const auto exponent = _mm_set1_epi32 (0x7f800000);
        auto bad = _mm_setzero_si128();
        int i = 0;

        for (; i + 4 <= n; i += 4)
        {
            const auto bits = _mm_and_si128 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (samples + i)), exponent);
            bad = _mm_or_si128 (bad, _mm_cmpeq_epi32 (bits, exponent));
        }

        if (_mm_movemask_epi8 (bad) != 0)
            return false;

        for (; i < n; ++i)
            if (! std::isfinite (samples[i]))
                return false;

        return true;
    }

    /** Replaces every infinite or NaN sample of the n by 0. */
    inline void replaceNonFinite (float* samples, int n) noexcept
    {
        if (allFinite (samples, n))
            return;

        for (int i = 0; i < n; ++i)
            if (! std::isfinite (samples[i]))
                samples[i] = 0.0f;
    }
}
