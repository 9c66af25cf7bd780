/*
 * Multiplies rows of complex bins by the matching kernel partitions and sums over the rows, with
 * scalar, SSE2 and AVX2/FMA loops behind the public functions. Each public summing function packs
 * its pointers into Signals, from which the loop it calls deduces Pair. The loops go over bins
 * outside and partitions inside, so sums stay in locals and each output bin is stored once. A
 * wider loop hands its leftover bins to the next narrower one: 13 bins split into 8, 4 and 1.
 */
#include "ComplexMultiplySum.h"

#include "CpuFeatures.h"

#include <immintrin.h>

namespace
{
    using Rows = const float* const*;

    /** The signals of one call: one or two accumulators with their input rows. The single
        forms pass bRows and accB as null and Pair false, so the second signal's work is
        left out at compile time. */
    template <bool Pair>
    struct Signals
    {
        // Outputs of 2 n floats, overwritten rather than added to, so they need no clearing first.
        float* accA;
        float* accB;
        Rows aRows;
        Rows bRows;
    };

    /** Bins [from, to) one at a time, partition after partition. */
    template <bool Pair>
    void sumBinsScalar (const Signals<Pair>& s, const float* kernel, int32_t rows, int32_t n, int32_t from, int32_t to) noexcept
    {
        for (int32_t i = from; i < to; ++i)
        {
            // Real and imaginary sum of A, then of B. Starting from zero means that rows = 0
            // writes zeros.
            float sums[4] {};

            for (int32_t q = 0; q < rows; ++q)
            {
                // The casts keep n q out of 32-bit arithmetic. For n = 512, q = 3, i = 5 the
                // offset is 2 * (1536 + 5) = 3082 floats.
                const auto* k = kernel + 2 * ((size_t) n * (size_t) q + (size_t) i);
                const auto kr = k[0], ki = k[1];
                const auto ar = s.aRows[q][2 * i], ai = s.aRows[q][2 * i + 1];
                // The product is completed before it joins the sum, as in the SSE2 loop; adding
                // the two terms to the sum one by one would round differently and lose the
                // bit-for-bit match.
                sums[0] += ar * kr - ai * ki;
                sums[1] += ar * ki + ai * kr;

                if constexpr (Pair)
                {
                    const auto br = s.bRows[q][2 * i], bi = s.bRows[q][2 * i + 1];
                    sums[2] += br * kr - bi * ki;
                    sums[3] += br * ki + bi * kr;
                }
            }

            s.accA[2 * i] = sums[0];
            s.accA[2 * i + 1] = sums[1];

            if constexpr (Pair)
            {
                s.accB[2 * i] = sums[2];
                s.accB[2 * i + 1] = sums[3];
            }
        }
    }

    /** x * k for two bins, with the kernel split into (kr, kr) and signed (-ki, ki) lanes:
        x kr + swap (x) ki, swap (x) = (xi, xr). */
    inline __m128 productSse (__m128 x, __m128 kr, __m128 ki) noexcept
    {
        // For x = 1 + 2i and k = 3 + 4i: (3, 6) + (2, 1) * (-4, 4) = (-5, 10).
        return _mm_add_ps (_mm_mul_ps (x, kr), _mm_mul_ps (_mm_shuffle_ps (x, x, _MM_SHUFFLE (2, 3, 0, 1)), ki));
    }

    // Two kernel bins prepared once per partition, so that the pair form uses the same lanes for
    // both signals.
    struct KernelLanesSse
    {
        __m128 real, imaginary;

        explicit KernelLanesSse (const float* k) noexcept
        {
            const auto v = _mm_loadu_ps (k);
            // Gives (kr0, kr0, kr1, kr1); the imaginary parts are spread alike below. Multiplying
            // by 1 or -1 is exact, so only signs change there.
            real = _mm_shuffle_ps (v, v, _MM_SHUFFLE (2, 2, 0, 0));
            imaginary = _mm_mul_ps (_mm_setr_ps (-1.0f, 1.0f, -1.0f, 1.0f), _mm_shuffle_ps (v, v, _MM_SHUFFLE (3, 3, 1, 1)));
        }
    };

    /** Bins [from, to) four at a time (two vectors per signal), the rest one at a time. */
    template <bool Pair>
    void sumBinsSse (const Signals<Pair>& s, const float* kernel, int32_t rows, int32_t n, int32_t from, int32_t to) noexcept
    {
        auto i = from;

        for (; i + 4 <= to; i += 4)
        {
            auto a0 = _mm_setzero_ps(), a1 = _mm_setzero_ps(), b0 = _mm_setzero_ps(), b1 = _mm_setzero_ps();

            for (int32_t q = 0; q < rows; ++q)
            {
                const auto* k = kernel + 2 * ((size_t) n * (size_t) q + (size_t) i);
                const KernelLanesSse k0 (k), k1 (k + 4);
                const auto* a = s.aRows[q] + 2 * i;
                a0 = _mm_add_ps (a0, productSse (_mm_loadu_ps (a), k0.real, k0.imaginary));
                a1 = _mm_add_ps (a1, productSse (_mm_loadu_ps (a + 4), k1.real, k1.imaginary));

                if constexpr (Pair)
                {
                    const auto* b = s.bRows[q] + 2 * i;
                    b0 = _mm_add_ps (b0, productSse (_mm_loadu_ps (b), k0.real, k0.imaginary));
                    b1 = _mm_add_ps (b1, productSse (_mm_loadu_ps (b + 4), k1.real, k1.imaginary));
                }
            }

            _mm_storeu_ps (s.accA + 2 * i, a0);
            _mm_storeu_ps (s.accA + 2 * i + 4, a1);

            if constexpr (Pair)
            {
                _mm_storeu_ps (s.accB + 2 * i, b0);
                _mm_storeu_ps (s.accB + 2 * i + 4, b1);
            }
        }

        // Takes the zero to three bins left over; a range shorter than four is done here entirely.
        sumBinsScalar (s, kernel, rows, n, i, to);
    }

    struct KernelLanesAvx
    {
        __m256 real, imaginary;

        __attribute__ ((target ("avx2,fma")))
        explicit KernelLanesAvx (const float* k) noexcept
        {
            const auto v = _mm256_loadu_ps (k);
            real = _mm256_moveldup_ps (v);
            imaginary = _mm256_mul_ps (_mm256_setr_ps (-1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f), _mm256_movehdup_ps (v));
        }
    };

    /** acc + x * k for four bins: acc + x kr, then + swap (x) ki, each step fused. */
    __attribute__ ((target ("avx2,fma"), always_inline))
    inline __m256 accumulateFma (__m256 acc, __m256 x, const KernelLanesAvx& k) noexcept
    {
        const auto swapped = _mm256_permute_ps (x, _MM_SHUFFLE (2, 3, 0, 1));
        // The inner step adds x kr to acc, the outer one the signed cross terms, so acc is rounded
        // twice per partition and the product never stands alone. The other forms finish the
        // product first, hence agreement only within rounding.
        return _mm256_fmadd_ps (swapped, k.imaginary, _mm256_fmadd_ps (x, k.real, acc));
    }

    /** Eight bins (two vectors per signal) at a time; the rest in the SSE2 form. */
    template <bool Pair>
    __attribute__ ((target ("avx2,fma")))
    void sumBinsFma (const Signals<Pair>& s, const float* kernel, int32_t rows, int32_t n) noexcept
    {
        int32_t i = 0;

        for (; i + 8 <= n; i += 8)
        {
            auto a0 = _mm256_setzero_ps(), a1 = _mm256_setzero_ps(), b0 = _mm256_setzero_ps(), b1 = _mm256_setzero_ps();

            for (int32_t q = 0; q < rows; ++q)
            {
                const auto* k = kernel + 2 * ((size_t) n * (size_t) q + (size_t) i);
                const KernelLanesAvx k0 (k), k1 (k + 8);
                const auto* a = s.aRows[q] + 2 * i;
                a0 = accumulateFma (a0, _mm256_loadu_ps (a), k0);
                a1 = accumulateFma (a1, _mm256_loadu_ps (a + 8), k1);

                if constexpr (Pair)
                {
                    const auto* b = s.bRows[q] + 2 * i;
                    b0 = accumulateFma (b0, _mm256_loadu_ps (b), k0);
                    b1 = accumulateFma (b1, _mm256_loadu_ps (b + 8), k1);
                }
            }

            _mm256_storeu_ps (s.accA + 2 * i, a0);
            _mm256_storeu_ps (s.accA + 2 * i + 8, a1);

            if constexpr (Pair)
            {
                _mm256_storeu_ps (s.accB + 2 * i, b0);
                _mm256_storeu_ps (s.accB + 2 * i + 8, b1);
            }
        }

        // At most seven bins remain, and they carry the SSE2 form's exact values; with n below 8
        // that is the whole result.
        sumBinsSse (s, kernel, rows, n, i, n);
    }

    Signals<true> pairOf (float* accA, float* accB, Rows aRows, Rows bRows) noexcept
    {
        return { accA, accB, aRows, bRows };
    }

    // The nulls are never dereferenced, since each use of accB and bRows sits under if constexpr
    // (Pair).
    Signals<false> singleOf (float* acc, Rows xRows) noexcept
    {
        return { acc, nullptr, xRows, nullptr };
    }
}

void complexMultiplySumPairScalar (float* accA, float* accB, const float* const* aRows, const float* const* bRows,
                                   const float* kernel, int32_t rows, int32_t n) noexcept
{
    sumBinsScalar (pairOf (accA, accB, aRows, bRows), kernel, rows, n, 0, n);
}

// Each row must hold 2 n floats and the kernel 2 n rows floats. Loads and stores are unaligned, so
// the vector forms ask for no particular alignment.
void complexMultiplySumPairSse (float* accA, float* accB, const float* const* aRows, const float* const* bRows,
                                const float* kernel, int32_t rows, int32_t n) noexcept
{
    sumBinsSse (pairOf (accA, accB, aRows, bRows), kernel, rows, n, 0, n);
}

__attribute__ ((target ("avx2,fma")))
void complexMultiplySumPairFma (float* accA, float* accB, const float* const* aRows, const float* const* bRows,
                                const float* kernel, int32_t rows, int32_t n) noexcept
{
    sumBinsFma (pairOf (accA, accB, aRows, bRows), kernel, rows, n);
}

void complexMultiplySumScalar (float* acc, const float* const* xRows, const float* kernel, int32_t rows, int32_t n) noexcept
{
    sumBinsScalar (singleOf (acc, xRows), kernel, rows, n, 0, n);
}

void complexMultiplySumSse (float* acc, const float* const* xRows, const float* kernel, int32_t rows, int32_t n) noexcept
{
    sumBinsSse (singleOf (acc, xRows), kernel, rows, n, 0, n);
}

__attribute__ ((target ("avx2,fma")))
void complexMultiplySumFma (float* acc, const float* const* xRows, const float* kernel, int32_t rows, int32_t n) noexcept
{
    sumBinsFma (singleOf (acc, xRows), kernel, rows, n);
}

// Reads the flags at the moment of the call, so an override affects only pointers chosen while it
// is active, and a stored pointer keeps its choice afterwards.
ComplexMultiplySumPair chooseComplexMultiplySumPair() noexcept
{
    return getCpuFeatures().hasAvx2Fma ? complexMultiplySumPairFma : complexMultiplySumPairSse;
}

ComplexMultiplySum chooseComplexMultiplySum() noexcept
{
    return getCpuFeatures().hasAvx2Fma ? complexMultiplySumFma : complexMultiplySumSse;
}
