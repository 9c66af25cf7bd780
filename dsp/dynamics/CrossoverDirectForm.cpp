/*
 * Filters interleaved complex samples with a symmetric kernel, adding the two samples at equal
 * distance from the centre before one multiplication by their shared tap. Leftover samples pass
 * from the AVX2 form to the SSE form and on to the scalar one. The output must not overlap the
 * input, because later outputs still read earlier input samples.
 */
#include "CrossoverDirectForm.h"

#include "dsp/oversampling/CpuFeatures.h"

#include <immintrin.h>

void symmetricComplexFirScalar (const float* h, int32_t taps, const float* x, float* out, int32_t n) noexcept
{
    for (int32_t k = 0; k < n; ++k)
    {
        auto re = h[0] * x[2 * k];
        auto im = h[0] * x[2 * k + 1];

        // With h = (0.5, 0.25) and real parts 1, 2, 3 around the centre, the result is 0.5 * 2 +
        // 0.25 * (1 + 3) = 2.
        for (int32_t m = 1; m <= taps; ++m)
        {
            re += h[m] * (x[2 * (k - m)] + x[2 * (k + m)]);
            im += h[m] * (x[2 * (k - m) + 1] + x[2 * (k + m) + 1]);
        }

        out[2 * k] = re;
        out[2 * k + 1] = im;
    }
}

void symmetricComplexFirSse (const float* h, int32_t taps, const float* x, float* out, int32_t n) noexcept
{
    // Two outputs (four floats) per vector; every tap broadcast over them.
    int32_t k = 0;

    for (; k + 2 <= n; k += 2)
    {
        const auto* centre = x + 2 * k;
        auto sum = _mm_mul_ps (_mm_set1_ps (h[0]), _mm_loadu_ps (centre));

        for (int32_t m = 1; m <= taps; ++m)
        {
            // An offset of 2m floats is m complex samples. The taps are real, so both parts filter
            // alike without shuffling.
            const auto pair = _mm_add_ps (_mm_loadu_ps (centre - 2 * m), _mm_loadu_ps (centre + 2 * m));
            sum = _mm_add_ps (sum, _mm_mul_ps (_mm_set1_ps (h[m]), pair));
        }

        _mm_storeu_ps (out + 2 * k, sum);
    }

    // The advanced pointer still reaches the samples before it through negative indices.
    if (k < n)
        symmetricComplexFirScalar (h, taps, x + 2 * k, out + 2 * k, n - k);
}

// Only AVX2 is enabled here, not FMA: fused steps would round differently from the other forms.
__attribute__ ((target ("avx2")))
void symmetricComplexFirAvx2 (const float* h, int32_t taps, const float* x, float* out, int32_t n) noexcept
{
    // Eight outputs (two vectors) per step; the rest in the SSE2 form.
    int32_t k = 0;

    for (; k + 8 <= n; k += 8)
    {
        const auto* centre = x + 2 * k;
        const auto h0 = _mm256_set1_ps (h[0]);
        auto sum0 = _mm256_mul_ps (h0, _mm256_loadu_ps (centre));
        // Eight floats further on is four complex samples.
        auto sum1 = _mm256_mul_ps (h0, _mm256_loadu_ps (centre + 8));

        for (int32_t m = 1; m <= taps; ++m)
        {
            const auto tap = _mm256_set1_ps (h[m]);
            const auto pair0 = _mm256_add_ps (_mm256_loadu_ps (centre - 2 * m), _mm256_loadu_ps (centre + 2 * m));
            const auto pair1 = _mm256_add_ps (_mm256_loadu_ps (centre + 8 - 2 * m), _mm256_loadu_ps (centre + 8 + 2 * m));
            sum0 = _mm256_add_ps (sum0, _mm256_mul_ps (tap, pair0));
            sum1 = _mm256_add_ps (sum1, _mm256_mul_ps (tap, pair1));
        }

        _mm256_storeu_ps (out + 2 * k, sum0);
        _mm256_storeu_ps (out + 2 * k + 8, sum1);
    }

    // Up to seven samples are left: n = 11 runs as 8, 2 and 1.
    if (k < n)
        symmetricComplexFirSse (h, taps, x + 2 * k, out + 2 * k, n - k);
}

SymmetricComplexFir chooseSymmetricComplexFir() noexcept
{
    return getCpuFeatures().hasAvx2 ? symmetricComplexFirAvx2 : symmetricComplexFirSse;
}
