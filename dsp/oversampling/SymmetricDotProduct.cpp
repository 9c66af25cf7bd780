/*
 * Computes the folded sum of a symmetric filter in several instruction sets and picks a kernel per
 * call or per stage. Each vector kernel takes 16 pairs per step, joins its accumulators into one
 * float and hands the last pairs to leftoverPairs. The kernels differ in lane width, rounding and
 * tail handling, not in the pairs they add. On AMD processors with FMA, three flags choose between
 * 128 and 256 bits; they are measured once on synthetic data and shared by both dispatch
 * functions.
 */
#include "SymmetricDotProduct.h"

#include "SseLanes.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <immintrin.h>

namespace
{
    // --- 128-bit helpers (SSE baseline) -------------------------------------------------

    using sseLanes::reverse4;
    using sseLanes::sumLanes;

    /** (window[i..i+3] + mirrored window[length-1-i .. length-4-i]), lane k holding pair i+k. */
    inline __m128 foldedPairs4 (const float* window, int32_t length, int32_t i) noexcept
    {
        // Needs i + 4 <= length / 2. The mirrored load then starts at or above the middle, so
        // neither load leaves the window and no sample is used twice. With length 48 and i = 0 it
        // reads window[44..47], and the reversal puts window[47] in lane 0 beside window[0].
        const auto outer = _mm_loadu_ps (window + i);
        const auto mirrored = reverse4 (_mm_loadu_ps (window + length - 4 - i));
        return _mm_add_ps (outer, mirrored);
    }

    inline float leftoverPairs (const float* window, const float* taps, int32_t length,
                                int32_t from, int32_t half, float sum) noexcept
    {
        // Continues from the sum of the vector part; from is the first pair not yet added. When
        // from already equals half, the sum comes back unchanged.
        for (auto i = from; i < half; ++i)
            sum += (window[i] + window[length - 1 - i]) * taps[i];

        return sum;
    }

    // --- 256-bit helpers ----------------------------------------------------------------

    __attribute__ ((target ("avx2"), always_inline)) inline __m256 foldedPairs8 (const float* window, int32_t length, int32_t i) noexcept
    {
        // This index order reverses all eight lanes across both 128-bit halves, which an in-lane
        // shuffle could not do. Needs i + 8 <= length / 2.
        const auto reversal = _mm256_setr_epi32 (7, 6, 5, 4, 3, 2, 1, 0);
        const auto outer = _mm256_loadu_ps (window + i);
        const auto mirrored = _mm256_permutevar8x32_ps (_mm256_loadu_ps (window + length - 8 - i), reversal);
        return _mm256_add_ps (outer, mirrored);
    }

    __attribute__ ((target ("avx2"), always_inline)) inline __m128 halvesAdded (__m256 v) noexcept
    {
        // Adds lane k + 4 to lane k, so that the 256-bit kernels can join their 128-bit tail
        // accumulators and finish with sumLanes.
        return _mm_add_ps (_mm256_castps256_ps128 (v), _mm256_extractf128_ps (v, 1));
    }

    // --- narrow-FMA measurement data ----------------------------------------------------

    constexpr int measurementSize = 640;
    // The highest window index read is 15 + 256 - 1 = 270, inside measurementSize. A larger offset
    // count or class length must keep it there.
    constexpr int measurementOffsets = 16;
    constexpr int batchCalls = 2048;
    constexpr int trials = 4;
    // One length per class, in the order of narrowFmaLengthClass: 48 is in class 0, 128 in class
    // 1, 256 in class 2. If the class limits move, these must still match.
    constexpr int32_t classLengths[3] = { 48, 128, 256 };

    // Receives the sums of the timed calls, so that no call can be dropped.
    volatile float measurementSink = 0.0f;

    struct MeasurementData
    {
        float window[measurementSize];
        float taps[measurementSize];

        MeasurementData() noexcept
        {
            for (int i = 0; i < measurementSize; ++i)
            {
                window[i] = (float) std::sin (0.173 * (double) i);
                taps[i] = (float) (std::cos (0.031 * (double) i) / (double) (i + 1));
            }
        }
    };

    double timeBatch (SymmetricDotProductFunction function, const MeasurementData& data,
                      int32_t length, float& sink) noexcept
    {
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        auto sum = 0.0f;

        // The start offset cycles through 0 to 15, each used 128 times per batch, so the time
        // covers many window alignments instead of favouring one.
        for (int m = 0; m < batchCalls; ++m)
            sum += function (data.window + (m % measurementOffsets), data.taps, length);

        const auto elapsed = std::chrono::duration<double> (Clock::now() - start).count();
        sink += sum;
        return elapsed;
    }
}

float symmetricDotProductSse (const float* window, const float* taps, int32_t length) noexcept
{
    const auto half = length / 2;
    auto acc0 = _mm_setzero_ps();
    auto acc1 = _mm_setzero_ps();
    auto acc2 = _mm_setzero_ps();
    auto acc3 = _mm_setzero_ps();
    int32_t i = 0;

    // Four separate accumulators let the additions overlap instead of each waiting for the one
    // before. For length 95, half is 47: two steps take 32 pairs and the other 15 go to
    // leftoverPairs. Below length 32 this loop does not run.
    for (; i + 16 <= half; i += 16)
    {
        acc0 = _mm_add_ps (acc0, _mm_mul_ps (foldedPairs4 (window, length, i),      _mm_loadu_ps (taps + i)));
        acc1 = _mm_add_ps (acc1, _mm_mul_ps (foldedPairs4 (window, length, i + 4),  _mm_loadu_ps (taps + i + 4)));
        acc2 = _mm_add_ps (acc2, _mm_mul_ps (foldedPairs4 (window, length, i + 8),  _mm_loadu_ps (taps + i + 8)));
        acc3 = _mm_add_ps (acc3, _mm_mul_ps (foldedPairs4 (window, length, i + 12), _mm_loadu_ps (taps + i + 12)));
    }

    const auto total = _mm_add_ps (_mm_add_ps (acc0, acc1), _mm_add_ps (acc2, acc3));
    return leftoverPairs (window, taps, length, i, half, sumLanes (total));
}

__attribute__ ((target ("avx2")))
float symmetricDotProductAvx256 (const float* window, const float* taps, int32_t length) noexcept
{
    const auto half = length / 2;
    auto acc0 = _mm256_setzero_ps();
    auto acc1 = _mm256_setzero_ps();
    int32_t i = 0;

    for (; i + 16 <= half; i += 16)
    {
        acc0 = _mm256_add_ps (acc0, _mm256_mul_ps (foldedPairs8 (window, length, i),     _mm256_loadu_ps (taps + i)));
        acc1 = _mm256_add_ps (acc1, _mm256_mul_ps (foldedPairs8 (window, length, i + 8), _mm256_loadu_ps (taps + i + 8)));
    }

    auto narrow0 = _mm_setzero_ps();
    auto narrow1 = _mm_setzero_ps();

    // Fewer than 16 pairs remain, so one test for 8 and one for 4 are enough, and at most three
    // pairs reach leftoverPairs. For length 95 the remaining 15 split into 8, 4 and 3.
    if (i + 8 <= half)
    {
        narrow0 = _mm_add_ps (narrow0, _mm_mul_ps (foldedPairs4 (window, length, i),     _mm_loadu_ps (taps + i)));
        narrow1 = _mm_add_ps (narrow1, _mm_mul_ps (foldedPairs4 (window, length, i + 4), _mm_loadu_ps (taps + i + 4)));
        i += 8;
    }

    if (i + 4 <= half)
    {
        narrow0 = _mm_add_ps (narrow0, _mm_mul_ps (foldedPairs4 (window, length, i), _mm_loadu_ps (taps + i)));
        i += 4;
    }

    const auto total = _mm_add_ps (halvesAdded (_mm256_add_ps (acc0, acc1)), _mm_add_ps (narrow0, narrow1));
    return leftoverPairs (window, taps, length, i, half, sumLanes (total));
}

__attribute__ ((target ("avx2,fma")))
float symmetricDotProductFma256 (const float* window, const float* taps, int32_t length) noexcept
{
    const auto half = length / 2;
    auto acc0 = _mm256_setzero_ps();
    auto acc1 = _mm256_setzero_ps();
    int32_t i = 0;

    for (; i + 16 <= half; i += 16)
    {
        // The fused form rounds once where a separate multiply and add round twice, so the last
        // bits may differ from symmetricDotProductAvx256. Compare the two with kernelResultsAgree,
        // not for equality.
        acc0 = _mm256_fmadd_ps (foldedPairs8 (window, length, i),     _mm256_loadu_ps (taps + i),     acc0);
        acc1 = _mm256_fmadd_ps (foldedPairs8 (window, length, i + 8), _mm256_loadu_ps (taps + i + 8), acc1);
    }

    auto narrow0 = _mm_setzero_ps();
    auto narrow1 = _mm_setzero_ps();

    if (i + 8 <= half)
    {
        narrow0 = _mm_fmadd_ps (foldedPairs4 (window, length, i),     _mm_loadu_ps (taps + i),     narrow0);
        narrow1 = _mm_fmadd_ps (foldedPairs4 (window, length, i + 4), _mm_loadu_ps (taps + i + 4), narrow1);
        i += 8;
    }

    if (i + 4 <= half)
    {
        narrow0 = _mm_fmadd_ps (foldedPairs4 (window, length, i), _mm_loadu_ps (taps + i), narrow0);
        i += 4;
    }

    const auto total = _mm_add_ps (halvesAdded (_mm256_add_ps (acc0, acc1)), _mm_add_ps (narrow0, narrow1));
    return leftoverPairs (window, taps, length, i, half, sumLanes (total));
}

__attribute__ ((target ("avx2,fma")))
float symmetricDotProductFma128 (const float* window, const float* taps, int32_t length) noexcept
{
    const auto half = length / 2;
    auto acc0 = _mm_setzero_ps();
    auto acc1 = _mm_setzero_ps();
    auto acc2 = _mm_setzero_ps();
    auto acc3 = _mm_setzero_ps();
    int32_t i = 0;

    for (; i + 16 <= half; i += 16)
    {
        acc0 = _mm_fmadd_ps (foldedPairs4 (window, length, i),      _mm_loadu_ps (taps + i),      acc0);
        acc1 = _mm_fmadd_ps (foldedPairs4 (window, length, i + 4),  _mm_loadu_ps (taps + i + 4),  acc1);
        acc2 = _mm_fmadd_ps (foldedPairs4 (window, length, i + 8),  _mm_loadu_ps (taps + i + 8),  acc2);
        acc3 = _mm_fmadd_ps (foldedPairs4 (window, length, i + 12), _mm_loadu_ps (taps + i + 12), acc3);
    }

    // Runs at most three times. With length 48, half is 24: one 16-pair step, then two of these,
    // and nothing is left for leftoverPairs.
    for (; i + 4 <= half; i += 4)
        acc0 = _mm_fmadd_ps (foldedPairs4 (window, length, i), _mm_loadu_ps (taps + i), acc0);

    const auto total = _mm_add_ps (_mm_add_ps (acc0, acc1), _mm_add_ps (acc2, acc3));
    return leftoverPairs (window, taps, length, i, half, sumLanes (total));
}

float symmetricDotProductScalar (const float* window, const float* taps, int32_t length) noexcept
{
    const auto half = length / 2;
    auto sum = 0.0;

    // The samples are widened before they are added, because a float sum of a large and a small
    // sample would already have lost bits.
    for (int32_t i = 0; i < half; ++i)
        sum += ((double) window[i] + (double) window[length - 1 - i]) * (double) taps[i];

    return (float) sum;
}

bool kernelResultsAgree (float reference, float candidate) noexcept
{
    if (! std::isfinite (candidate))
        return false;

    const auto difference = std::abs (candidate - reference);
    // The fixed part carries the test when the reference is near zero, where a purely relative
    // limit would reject ordinary rounding. A reference of 1 allows about 0.00004, a reference of
    // 0 allows 0.00002.
    const auto tolerance = std::abs (reference) * 2.0e-5f + 2.0e-5f;
    return difference <= tolerance;
}

int narrowFmaLengthClass (int32_t length) noexcept
{
    if (length <= 64)
        return 0;

    return length <= 192 ? 1 : 2;
}

SymmetricDotProductFunction selectSymmetricDotProduct (int32_t length) noexcept
{
    const auto& features = getCpuFeatures();

    if (features.hasAvx2Fma)
    {
        // isAmd is tested before the call, so other processors do not start the measurement behind
        // preferNarrowFma() from here.
        if (features.isAmd && preferNarrowFma()[(size_t) narrowFmaLengthClass (length)])
            return symmetricDotProductFma128;

        return symmetricDotProductFma256;
    }

    if (features.hasAvx2)
        return symmetricDotProductAvx256;

    return symmetricDotProductSse;
}

float symmetricDotProduct (const float* window, const float* taps, int32_t length) noexcept
{
    // The rule of selectSymmetricDotProduct with direct calls (no indirect jump).
    const auto& features = getCpuFeatures();

    if (features.hasAvx2Fma)
    {
        // Keep these tests in step with selectSymmetricDotProduct; otherwise a stage that stored a
        // pointer and a caller of this function could run different kernels for the same length.
        if (features.isAmd && preferNarrowFma()[(size_t) narrowFmaLengthClass (length)])
            return symmetricDotProductFma128 (window, taps, length);

        return symmetricDotProductFma256 (window, taps, length);
    }

    if (features.hasAvx2)
        return symmetricDotProductAvx256 (window, taps, length);

    return symmetricDotProductSse (window, taps, length);
}

std::array<bool, 3> measureNarrowFmaPreference (const CpuFeatures& features,
                                                SymmetricDotProductFunction wide,
                                                SymmetricDotProductFunction narrow) noexcept
{
    std::array<bool, 3> prefer { false, false, false };

    // Must stay ahead of the first call to wide or narrow, which may contain instructions that
    // this processor lacks.
    if (! (features.isAmd && features.hasAvx2Fma))
        return prefer;

    static const MeasurementData data;
    auto sink = 0.0f;

    for (size_t c = 0; c < prefer.size(); ++c)
    {
        const auto length = classLengths[c];
        auto valid = true;

        for (int k = 0; k < measurementOffsets && valid; ++k)
            valid = kernelResultsAgree (wide (data.window + k, data.taps, length),
                                        narrow (data.window + k, data.taps, length));

        if (! valid)
            continue;

        auto bestWide = 1.0e30;
        auto bestNarrow = 1.0e30;

        for (int trial = 0; trial < trials; ++trial)
        {
            // Swapping which kernel goes first in every other trial keeps warm-up or a changing
            // clock speed from favouring one throughout. The minimum is kept because interruptions
            // only lengthen a batch.
            if (trial % 2 == 0)
            {
                bestWide = std::min (bestWide, timeBatch (wide, data, length, sink));
                bestNarrow = std::min (bestNarrow, timeBatch (narrow, data, length, sink));
            }
            else
            {
                bestNarrow = std::min (bestNarrow, timeBatch (narrow, data, length, sink));
                bestWide = std::min (bestWide, timeBatch (wide, data, length, sink));
            }
        }

        // The margin leaves ties and timing noise with the wide kernel: if its best batch takes
        // 100 units, 96 keeps it and 94 switches to the narrow one.
        prefer[c] = bestNarrow < 0.95 * bestWide;
    }

    measurementSink = sink;
    return prefer;
}

const std::array<bool, 3>& preferNarrowFma() noexcept
{
    // Uses the detected features, not getCpuFeatures(), so the stored flags do not depend on what
    // the latter returns at the first call.
    static const std::array<bool, 3> prefer = measureNarrowFmaPreference (getDetectedCpuFeatures(),
                                                                          symmetricDotProductFma256,
                                                                          symmetricDotProductFma128);
    return prefer;
}
