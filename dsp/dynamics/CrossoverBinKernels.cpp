/*
 * Multiplies two complex spectra by one kernel spectrum and adds the products to two accumulators.
 * The accumulators are added to and not cleared, so the caller must zero them before the first
 * partition. Each vector form handles whole vectors and hands the leftover bins to the next
 * narrower form, down to the scalar one. The chooser picks the FMA or the SSE form from the
 * processor's features.
 */
#include "CrossoverBinKernels.h"

#include "dsp/oversampling/CpuFeatures.h"

#include <immintrin.h>

// n counts complex bins, so each array holds 2n floats. For example, (1 + 2i)(3 + 4i) adds -5 to
// the real part and 10 to the imaginary part.
void complexMultiplyAccumulatePairScalar (float* accA, float* accB, const float* a, const float* b,
                                          const float* kernel, int32_t n) noexcept
{
    for (int32_t i = 0; i < n; ++i)
    {
        const auto kr = kernel[2 * i], ki = kernel[2 * i + 1];
        const auto ar = a[2 * i], ai = a[2 * i + 1];
        const auto br = b[2 * i], bi = b[2 * i + 1];
        accA[2 * i] += ar * kr - ai * ki;
        accA[2 * i + 1] += ar * ki + ai * kr;
        accB[2 * i] += br * kr - bi * ki;
        accB[2 * i + 1] += br * ki + bi * kr;
    }
}

void complexMultiplyAccumulatePairSse (float* accA, float* accB, const float* a, const float* b,
                                       const float* kernel, int32_t n) noexcept
{
    // Two bins per vector. With the kernel split into (kr, kr) and (ki, ki) lanes:
    // product = x * kr + swap (x) * ki * (-1, +1), swap (x) = (xi, xr).
    const auto signs = _mm_setr_ps (-1.0f, 1.0f, -1.0f, 1.0f);
    int32_t i = 0;

    for (; i + 2 <= n; i += 2)
    {
        const auto k = _mm_loadu_ps (kernel + 2 * i);
        const auto kr = _mm_shuffle_ps (k, k, _MM_SHUFFLE (2, 2, 0, 0));
        // With the signs folded into ki, one plain addition later does both the subtraction in the
        // real part and the addition in the imaginary part.
        const auto ki = _mm_mul_ps (signs, _mm_shuffle_ps (k, k, _MM_SHUFFLE (3, 3, 1, 1)));

        const auto va = _mm_loadu_ps (a + 2 * i);
        const auto vb = _mm_loadu_ps (b + 2 * i);
        // Swaps the parts within each bin: (r0, i0, r1, i1) becomes (i0, r0, i1, r1).
        const auto sa = _mm_shuffle_ps (va, va, _MM_SHUFFLE (2, 3, 0, 1));
        const auto sb = _mm_shuffle_ps (vb, vb, _MM_SHUFFLE (2, 3, 0, 1));

        const auto pa = _mm_add_ps (_mm_mul_ps (va, kr), _mm_mul_ps (sa, ki));
        const auto pb = _mm_add_ps (_mm_mul_ps (vb, kr), _mm_mul_ps (sb, ki));
        _mm_storeu_ps (accA + 2 * i, _mm_add_ps (_mm_loadu_ps (accA + 2 * i), pa));
        _mm_storeu_ps (accB + 2 * i, _mm_add_ps (_mm_loadu_ps (accB + 2 * i), pb));
    }

    // At most one bin is left here.
    if (i < n)
        complexMultiplyAccumulatePairScalar (accA + 2 * i, accB + 2 * i, a + 2 * i, b + 2 * i, kernel + 2 * i, n - i);
}

// The attribute enables these instructions for this function alone, so it must be called only
// where the processor has both AVX2 and FMA.
__attribute__ ((target ("avx2,fma")))
void complexMultiplyAccumulatePairFma (float* accA, float* accB, const float* a, const float* b,
                                       const float* kernel, int32_t n) noexcept
{
    // Four bins per vector: acc += x * kr, then acc += swap (x) * (ki * (-1, +1)).
    const auto signs = _mm256_setr_ps (-1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f);
    int32_t i = 0;

    for (; i + 4 <= n; i += 4)
    {
        const auto k = _mm256_loadu_ps (kernel + 2 * i);
        const auto kr = _mm256_moveldup_ps (k);
        const auto ki = _mm256_mul_ps (signs, _mm256_movehdup_ps (k));

        const auto va = _mm256_loadu_ps (a + 2 * i);
        const auto vb = _mm256_loadu_ps (b + 2 * i);
        // The permute works within each 128-bit half, which is enough because no bin straddles the
        // halves.
        const auto sa = _mm256_permute_ps (va, _MM_SHUFFLE (2, 3, 0, 1));
        const auto sb = _mm256_permute_ps (vb, _MM_SHUFFLE (2, 3, 0, 1));

        auto accumA = _mm256_loadu_ps (accA + 2 * i);
        auto accumB = _mm256_loadu_ps (accB + 2 * i);
        accumA = _mm256_fmadd_ps (sa, ki, _mm256_fmadd_ps (va, kr, accumA));
        accumB = _mm256_fmadd_ps (sb, ki, _mm256_fmadd_ps (vb, kr, accumB));
        _mm256_storeu_ps (accA + 2 * i, accumA);
        _mm256_storeu_ps (accB + 2 * i, accumB);
    }

    // Up to three bins are left: n = 7 runs as 4 here, 2 in the SSE form and 1 in the scalar form.
    if (i < n)
        complexMultiplyAccumulatePairSse (accA + 2 * i, accB + 2 * i, a + 2 * i, b + 2 * i, kernel + 2 * i, n - i);
}

ComplexMultiplyAccumulatePair chooseComplexMultiplyAccumulatePair() noexcept
{
    // SSE2 is part of every x86-64 processor, so the fallback needs no check.
    return getCpuFeatures().hasAvx2Fma ? complexMultiplyAccumulatePairFma : complexMultiplyAccumulatePairSse;
}
