// The head sums of PartitionedConvolver: per sample (one window) and per run of samples
// (one output per vector lane). The AVX2/FMA forms are reached only when
// getCpuFeatures().hasAvx2Fma.

#include "PartitionedConvolver.h"

#include "SseLanes.h"

#include <immintrin.h>

namespace
{
    using sseLanes::sumLanes;

    // Adds the upper four lanes onto the lower four before the final sum: 1 to 8 become 6, 8, 10,
    // 12, then (6 + 10) + (8 + 12) = 36. The callers need the same target, or the forced inlining
    // does not compile.
    __attribute__ ((target ("avx2,fma"), always_inline))
    inline float sumLanes256 (__m256 v) noexcept
    {
        return sumLanes (_mm_add_ps (_mm256_castps256_ps128 (v), _mm256_extractf128_ps (v, 1)));
    }
}

//==============================================================================
void convolverHeadPairSse (const float* taps, const float* windowA, const float* windowB, int32_t length,
                           float& sumA, float& sumB) noexcept
{
    auto accA = _mm_setzero_ps();
    auto accB = _mm_setzero_ps();

    // Taps past the last whole group of four would be dropped, so the length must be a multiple of
    // 4, as setKernel() makes it.
    for (int32_t k = 0; k + 4 <= length; k += 4)
    {
        // Unaligned loads, because the window's start moves by one sample per call; both channels
        // share the one load of the taps.
        const auto t = _mm_loadu_ps (taps + k);
        accA = _mm_add_ps (accA, _mm_mul_ps (t, _mm_loadu_ps (windowA + k)));
        accB = _mm_add_ps (accB, _mm_mul_ps (t, _mm_loadu_ps (windowB + k)));
    }

    sumA = sumLanes (accA);
    sumB = sumLanes (accB);
}

__attribute__ ((target ("avx2,fma")))
void convolverHeadPairFma (const float* taps, const float* windowA, const float* windowB, int32_t length,
                           float& sumA, float& sumB) noexcept
{
    auto accA = _mm256_setzero_ps();
    auto accB = _mm256_setzero_ps();
    int32_t k = 0;

    // Whole groups of eight only: a head of 12 taps takes one pass here and leaves four to the
    // loop after the sums.
    for (; k + 8 <= length; k += 8)
    {
        const auto t = _mm256_loadu_ps (taps + k);
        accA = _mm256_fmadd_ps (t, _mm256_loadu_ps (windowA + k), accA);
        accB = _mm256_fmadd_ps (t, _mm256_loadu_ps (windowB + k), accB);
    }

    auto a = sumLanes256 (accA);
    auto b = sumLanes256 (accB);

    // The zero padding sits at the front of the taps, so these leftover ones belong to the newest
    // samples, kernel[0] included, and must not be skipped.
    for (; k < length; ++k)
    {
        a += taps[k] * windowA[k];
        b += taps[k] * windowB[k];
    }

    sumA = a;
    sumB = b;
}

float convolverHeadSse (const float* taps, const float* window, int32_t length) noexcept
{
    // Two accumulators form separate chains of additions, which can overlap in the processor. The
    // grouping differs from convolverHeadPairSse(), so the last bits may differ between filtering
    // one channel and two.
    auto acc0 = _mm_setzero_ps();
    auto acc1 = _mm_setzero_ps();
    int32_t k = 0;

    for (; k + 8 <= length; k += 8)
    {
        acc0 = _mm_add_ps (acc0, _mm_mul_ps (_mm_loadu_ps (taps + k),     _mm_loadu_ps (window + k)));
        acc1 = _mm_add_ps (acc1, _mm_mul_ps (_mm_loadu_ps (taps + k + 4), _mm_loadu_ps (window + k + 4)));
    }

    // At most one group of four remains when the length is a multiple of 4: 12 taps are one pass
    // of eight and this one.
    if (k + 4 <= length)
        acc0 = _mm_add_ps (acc0, _mm_mul_ps (_mm_loadu_ps (taps + k), _mm_loadu_ps (window + k)));

    return sumLanes (_mm_add_ps (acc0, acc1));
}

__attribute__ ((target ("avx2,fma")))
float convolverHeadFma (const float* taps, const float* window, int32_t length) noexcept
{
    auto acc = _mm256_setzero_ps();
    int32_t k = 0;

    for (; k + 8 <= length; k += 8)
        acc = _mm256_fmadd_ps (_mm256_loadu_ps (taps + k), _mm256_loadu_ps (window + k), acc);

    auto sum = sumLanes256 (acc);

    for (; k < length; ++k)
        sum += taps[k] * window[k];

    return sum;
}

//==============================================================================
void convolverHeadRunPairSse (const float* taps, int32_t length, const float* windowA, const float* windowB,
                              float* outA, float* outB, int32_t n) noexcept
{
    // Sixteen outputs per channel at a time (four accumulators each), then four, then one.
    int32_t i = 0;

    // Each lane holds a different output, not a part of one: lane j of a0 gathers taps[k] *
    // windowA[i + j + k]. A run of 23 is done as 16, 4 and 3 outputs.
    for (; i + 16 <= n; i += 16)
    {
        auto a0 = _mm_setzero_ps(), a1 = _mm_setzero_ps(), a2 = _mm_setzero_ps(), a3 = _mm_setzero_ps();
        auto b0 = _mm_setzero_ps(), b1 = _mm_setzero_ps(), b2 = _mm_setzero_ps(), b3 = _mm_setzero_ps();

        // The tap loop is the inner one, so the accumulators can stay in registers until the taps
        // are summed. The furthest read of a call is window index n + length - 2, the newest
        // sample of the run.
        for (int32_t k = 0; k < length; ++k)
        {
            const auto t = _mm_set1_ps (taps[k]);
            const auto* wa = windowA + i + k;
            const auto* wb = windowB + i + k;
            a0 = _mm_add_ps (a0, _mm_mul_ps (t, _mm_loadu_ps (wa)));
            a1 = _mm_add_ps (a1, _mm_mul_ps (t, _mm_loadu_ps (wa + 4)));
            a2 = _mm_add_ps (a2, _mm_mul_ps (t, _mm_loadu_ps (wa + 8)));
            a3 = _mm_add_ps (a3, _mm_mul_ps (t, _mm_loadu_ps (wa + 12)));
            b0 = _mm_add_ps (b0, _mm_mul_ps (t, _mm_loadu_ps (wb)));
            b1 = _mm_add_ps (b1, _mm_mul_ps (t, _mm_loadu_ps (wb + 4)));
            b2 = _mm_add_ps (b2, _mm_mul_ps (t, _mm_loadu_ps (wb + 8)));
            b3 = _mm_add_ps (b3, _mm_mul_ps (t, _mm_loadu_ps (wb + 12)));
        }

        // Later groups still read window samples, so the outputs must not overlap the windows;
        // processRun() passes its history as windows and other arrays as outputs.
        _mm_storeu_ps (outA + i, a0);
        _mm_storeu_ps (outA + i + 4, a1);
        _mm_storeu_ps (outA + i + 8, a2);
        _mm_storeu_ps (outA + i + 12, a3);
        _mm_storeu_ps (outB + i, b0);
        _mm_storeu_ps (outB + i + 4, b1);
        _mm_storeu_ps (outB + i + 8, b2);
        _mm_storeu_ps (outB + i + 12, b3);
    }

    for (; i + 4 <= n; i += 4)
    {
        auto a0 = _mm_setzero_ps(), b0 = _mm_setzero_ps();

        for (int32_t k = 0; k < length; ++k)
        {
            const auto t = _mm_set1_ps (taps[k]);
            a0 = _mm_add_ps (a0, _mm_mul_ps (t, _mm_loadu_ps (windowA + i + k)));
            b0 = _mm_add_ps (b0, _mm_mul_ps (t, _mm_loadu_ps (windowB + i + k)));
        }

        _mm_storeu_ps (outA + i, a0);
        _mm_storeu_ps (outB + i, b0);
    }

    // Up to three outputs are left here. Starting from zero and going through k in order repeats
    // the additions of one lane.
    for (; i < n; ++i)
    {
        auto a = 0.0f, b = 0.0f;

        for (int32_t k = 0; k < length; ++k)
        {
            a = a + taps[k] * windowA[i + k];
            b = b + taps[k] * windowB[i + k];
        }

        outA[i] = a;
        outB[i] = b;
    }
}

// The same scheme as convolverHeadRunPairSse() with lanes twice as many: a run of 45 is done as
// 32, 8 and 5 outputs.
__attribute__ ((target ("avx2,fma")))
void convolverHeadRunPairFma (const float* taps, int32_t length, const float* windowA, const float* windowB,
                              float* outA, float* outB, int32_t n) noexcept
{
    // Thirty-two outputs per channel at a time (four accumulators each), then eight, then one.
    int32_t i = 0;

    for (; i + 32 <= n; i += 32)
    {
        auto a0 = _mm256_setzero_ps(), a1 = _mm256_setzero_ps(), a2 = _mm256_setzero_ps(), a3 = _mm256_setzero_ps();
        auto b0 = _mm256_setzero_ps(), b1 = _mm256_setzero_ps(), b2 = _mm256_setzero_ps(), b3 = _mm256_setzero_ps();

        // Eight accumulators and the tap take nine of the sixteen vector registers, so none has to
        // go to memory between taps.
        for (int32_t k = 0; k < length; ++k)
        {
            const auto t = _mm256_set1_ps (taps[k]);
            const auto* wa = windowA + i + k;
            const auto* wb = windowB + i + k;
            a0 = _mm256_fmadd_ps (t, _mm256_loadu_ps (wa), a0);
            a1 = _mm256_fmadd_ps (t, _mm256_loadu_ps (wa + 8), a1);
            a2 = _mm256_fmadd_ps (t, _mm256_loadu_ps (wa + 16), a2);
            a3 = _mm256_fmadd_ps (t, _mm256_loadu_ps (wa + 24), a3);
            b0 = _mm256_fmadd_ps (t, _mm256_loadu_ps (wb), b0);
            b1 = _mm256_fmadd_ps (t, _mm256_loadu_ps (wb + 8), b1);
            b2 = _mm256_fmadd_ps (t, _mm256_loadu_ps (wb + 16), b2);
            b3 = _mm256_fmadd_ps (t, _mm256_loadu_ps (wb + 24), b3);
        }

        _mm256_storeu_ps (outA + i, a0);
        _mm256_storeu_ps (outA + i + 8, a1);
        _mm256_storeu_ps (outA + i + 16, a2);
        _mm256_storeu_ps (outA + i + 24, a3);
        _mm256_storeu_ps (outB + i, b0);
        _mm256_storeu_ps (outB + i + 8, b1);
        _mm256_storeu_ps (outB + i + 16, b2);
        _mm256_storeu_ps (outB + i + 24, b3);
    }

    for (; i + 8 <= n; i += 8)
    {
        auto a0 = _mm256_setzero_ps(), b0 = _mm256_setzero_ps();

        for (int32_t k = 0; k < length; ++k)
        {
            const auto t = _mm256_set1_ps (taps[k]);
            a0 = _mm256_fmadd_ps (t, _mm256_loadu_ps (windowA + i + k), a0);
            b0 = _mm256_fmadd_ps (t, _mm256_loadu_ps (windowB + i + k), b0);
        }

        _mm256_storeu_ps (outA + i, a0);
        _mm256_storeu_ps (outB + i, b0);
    }

    for (; i < n; ++i)
    {
        auto a = 0.0f, b = 0.0f;

        for (int32_t k = 0; k < length; ++k)
        {
            // Fused explicitly to round once per tap like the lanes above; a separate multiply and
            // add would round twice, and an output could then change with its place in the run.
            a = __builtin_fmaf (taps[k], windowA[i + k], a);
            b = __builtin_fmaf (taps[k], windowB[i + k], b);
        }

        outA[i] = a;
        outB[i] = b;
    }
}
