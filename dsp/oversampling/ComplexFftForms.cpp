// The three forms of ComplexFft: the passes of ComplexFftPasses.h over one complex value
// (scalar), two (SSE2) and four (AVX2 with FMA) per vector. Each form lives in its own
// namespace with its own lane type, so no instantiation of one form can stand in for
// another's; the AVX2 form is reached only when getCpuFeatures().hasAvx2Fma.

#include "ComplexFftTables.h"

#include <immintrin.h>

namespace
{
namespace scalarForm
{
    /** One complex value; the operations in the order the SSE2 lanes perform them. */
    struct Lanes
    {
        struct V
        {
            float re, im;
        };

        static constexpr int32_t points = 1;

        static V load (const float* p) noexcept { return { p[0], p[1] }; }
        static void store (float* p, V v) noexcept { p[0] = v.re; p[1] = v.im; }
        static V add (V a, V b) noexcept { return { a.re + b.re, a.im + b.im }; }
        static V sub (V a, V b) noexcept { return { a.re - b.re, a.im - b.im }; }
        static V mul (V a, V b) noexcept { return { a.re * b.re, a.im * b.im }; }
        static V broadcast (float x) noexcept { return { x, x }; }

        // Multiplying by -i swaps the parts and negates the new imaginary one, by +i the new real
        // one: (3, 4) becomes (4, -3) forward and (-4, 3) inverse.
        template <bool inverse>
        static V rotate (V e) noexcept
        {
            return inverse ? V { -e.im, e.re } : V { e.im, -e.re };
        }

        // Reads only the re fields of wr and wi, since broadcast puts the same value in both.
        // Subtracting a product equals the SSE2 form's adding it with the sign flipped, so the
        // pairing of terms must stay the same in both.
        template <bool inverse>
        static V twiddle (V z, V wr, V wi) noexcept
        {
            if (inverse)
                return { z.re * wr.re + z.im * wi.re, z.im * wr.re - z.re * wi.re };

            return { z.re * wr.re - z.im * wi.re, z.im * wr.re + z.re * wi.re };
        }

        // Has to exist although transform keeps this form out of firstPass: the test on points
        // there is a plain if, so firstPass is still instantiated with these lanes.
        static void storeQuad (float* y, V y0, V y1, V y2, V y3) noexcept
        {
            store (y, y0);
            store (y + 2, y1);
            store (y + 4, y2);
            store (y + 6, y3);
        }
    };

#define VELMOR_FFT_TARGET
#include "ComplexFftPasses.h"
#undef VELMOR_FFT_TARGET
}

namespace sse2Form
{
    /** Two complex values per 128-bit vector. */
    struct Lanes
    {
        using V = __m128;

        static constexpr int32_t points = 2;

        static V load (const float* p) noexcept { return _mm_loadu_ps (p); }
        static void store (float* p, V v) noexcept { _mm_storeu_ps (p, v); }
        static V add (V a, V b) noexcept { return _mm_add_ps (a, b); }
        static V sub (V a, V b) noexcept { return _mm_sub_ps (a, b); }
        static V mul (V a, V b) noexcept { return _mm_mul_ps (a, b); }
        static V broadcast (float x) noexcept { return _mm_set1_ps (x); }

        // (re0, im0, re1, im1) becomes (im0, re0, im1, re1); the macro names source lanes from the
        // highest result lane down.
        static V swapParts (V v) noexcept { return _mm_shuffle_ps (v, v, _MM_SHUFFLE (2, 3, 0, 1)); }

        template <bool inverse>
        static V rotate (V e) noexcept
        {
            // XOR with -0.0f flips only the sign bit, as the scalar minus does. _mm_setr_ps lists
            // lanes from the lowest, so the inverse negates the real lanes of the swapped value.
            const auto sign = inverse ? _mm_setr_ps (-0.0f, 0.0f, -0.0f, 0.0f) : _mm_setr_ps (0.0f, -0.0f, 0.0f, -0.0f);
            return _mm_xor_ps (swapParts (e), sign);
        }

        template <bool inverse>
        static V twiddle (V z, V wr, V wi) noexcept
        {
            // z wr + (zi wi, zr wi) with the real (forward) or the imaginary (inverse) lane negated.
            const auto sign = inverse ? _mm_setr_ps (0.0f, -0.0f, 0.0f, -0.0f) : _mm_setr_ps (-0.0f, 0.0f, -0.0f, 0.0f);
            // With z = 1 + 2i and w = 3 + 4i the products are (3, 6) and (8, 4); forward adds (-8,
            // 4) for (-5, 10), inverse adds (8, -4) for (11, 2).
            return _mm_add_ps (_mm_mul_ps (z, wr), _mm_xor_ps (_mm_mul_ps (swapParts (z), wi), sign));
        }

        static void storeQuad (float* y, V y0, V y1, V y2, V y3) noexcept
        {
            _mm_storeu_ps (y, _mm_movelh_ps (y0, y1));
            _mm_storeu_ps (y + 4, _mm_movelh_ps (y2, y3));
            // _mm_movehl_ps puts the high half of its second argument first, hence the reversed
            // operands: this stores y0[1], y1[1].
            _mm_storeu_ps (y + 8, _mm_movehl_ps (y1, y0));
            _mm_storeu_ps (y + 12, _mm_movehl_ps (y3, y2));
        }
    };

#define VELMOR_FFT_TARGET
#include "ComplexFftPasses.h"
#undef VELMOR_FFT_TARGET
}

namespace avx2FmaForm
{
// Defined ahead of Lanes, unlike in the other forms, because the lane functions themselves use
// AVX2 and FMA intrinsics. Sharing one target with the passes lets them inline there.
#define VELMOR_FFT_TARGET __attribute__ ((target ("avx2,fma")))

    /** Four complex values per 256-bit vector; complex products fused. */
    struct Lanes
    {
        using V = __m256;

        // Eight floats per step make order 4 the smallest usable size: there m = 4, so a quarter
        // is exactly one vector, while order 3 would have runs of only four floats.
        static constexpr int32_t points = 4;

        VELMOR_FFT_TARGET static V load (const float* p) noexcept { return _mm256_loadu_ps (p); }
        VELMOR_FFT_TARGET static void store (float* p, V v) noexcept { _mm256_storeu_ps (p, v); }
        VELMOR_FFT_TARGET static V add (V a, V b) noexcept { return _mm256_add_ps (a, b); }
        VELMOR_FFT_TARGET static V sub (V a, V b) noexcept { return _mm256_sub_ps (a, b); }
        VELMOR_FFT_TARGET static V mul (V a, V b) noexcept { return _mm256_mul_ps (a, b); }
        VELMOR_FFT_TARGET static V broadcast (float x) noexcept { return _mm256_set1_ps (x); }

        VELMOR_FFT_TARGET static V swapParts (V v) noexcept { return _mm256_permute_ps (v, _MM_SHUFFLE (2, 3, 0, 1)); }

        template <bool inverse>
        VELMOR_FFT_TARGET static V rotate (V e) noexcept
        {
            const auto sign = inverse ? _mm256_setr_ps (-0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f)
                                      : _mm256_setr_ps (0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f);
            return _mm256_xor_ps (swapParts (e), sign);
        }

        template <bool inverse>
        VELMOR_FFT_TARGET static V twiddle (V z, V wr, V wi) noexcept
        {
            // z wr -+ (zi wi, zr wi), subtracting in the real lanes (forward) or the imaginary
            // lanes (inverse), rounded once.
            const auto cross = _mm256_mul_ps (swapParts (z), wi);
            // fmaddsub subtracts in the even (real) lanes and adds in the odd ones; fmsubadd does
            // the opposite. Only cross is rounded beforehand, so results can differ from the other
            // forms in the last bits.
            return inverse ? _mm256_fmsubadd_ps (z, wr, cross) : _mm256_fmaddsub_ps (z, wr, cross);
        }

        /** A 4 x 4 transpose of 64-bit complex values. */
        VELMOR_FFT_TARGET static void storeQuad (float* y, V y0, V y1, V y2, V y3) noexcept
        {
            // Treating each complex value as one double moves both parts together. The unpacks
            // work per 128-bit half, so low01 holds y0[0], y1[0], y0[2], y1[2] and high01 holds
            // y0[1], y1[1], y0[3], y1[3].
            const auto low01 = _mm256_castpd_ps (_mm256_unpacklo_pd (_mm256_castps_pd (y0), _mm256_castps_pd (y1)));
            const auto high01 = _mm256_castpd_ps (_mm256_unpackhi_pd (_mm256_castps_pd (y0), _mm256_castps_pd (y1)));
            const auto low23 = _mm256_castpd_ps (_mm256_unpacklo_pd (_mm256_castps_pd (y2), _mm256_castps_pd (y3)));
            const auto high23 = _mm256_castpd_ps (_mm256_unpackhi_pd (_mm256_castps_pd (y2), _mm256_castps_pd (y3)));
            // 0x20 joins the two lower halves and 0x31 the two upper ones, so low, high, low, high
            // yields points 0, 1, 2, 3.
            _mm256_storeu_ps (y, _mm256_permute2f128_ps (low01, low23, 0x20));
            _mm256_storeu_ps (y + 8, _mm256_permute2f128_ps (high01, high23, 0x20));
            _mm256_storeu_ps (y + 16, _mm256_permute2f128_ps (low01, low23, 0x31));
            _mm256_storeu_ps (y + 24, _mm256_permute2f128_ps (high01, high23, 0x31));
        }
    };

#include "ComplexFftPasses.h"
#undef VELMOR_FFT_TARGET
}
}

//==============================================================================
void complexFftScalar (const ComplexFftTables& tables, const float* input, float* output, bool inverse) noexcept
{
    // Turns the run-time flag into a template argument once per call, so the loops contain no test
    // of direction.
    if (inverse)
        scalarForm::transform<true> (tables, input, output);
    else
        scalarForm::transform<false> (tables, input, output);
}

void complexFftSse2 (const ComplexFftTables& tables, const float* input, float* output, bool inverse) noexcept
{
    if (inverse)
        sse2Form::transform<true> (tables, input, output);
    else
        sse2Form::transform<false> (tables, input, output);
}

__attribute__ ((target ("avx2,fma")))
void complexFftAvx2Fma (const ComplexFftTables& tables, const float* input, float* output, bool inverse) noexcept
{
    if (inverse)
        avx2FmaForm::transform<true> (tables, input, output);
    else
        avx2FmaForm::transform<false> (tables, input, output);
}
