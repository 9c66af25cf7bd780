/*
 * Decimates four or eight channels at once by holding sample i of every channel in one SIMD
 * vector. A call checks the limits and ring positions, gathers the lanes' rings into local arrays
 * rotated to position 0, runs the block there, and scatters the state back. After the gather one
 * pair of positions p and q serves all lanes, which is what lets a single vector load read the
 * same age of sample in each. The two width-specific functions follow the same steps and the same
 * order of arithmetic, so a change to one belongs in the other too.
 */
#include "FirStageBlock.h"

#include "CpuFeatures.h"

#include <immintrin.h>

namespace
{
    // These limits size the stack arrays below, and firStageBlockSupports() enforces them before
    // anything is written there.
    constexpr int32_t maxFirLength = 512;
    constexpr int32_t maxDelayLength = 256;

    /** Gathers every lane's rings into lane-interleaved arrays of `width` floats per sample,
        both starting at position 0. */
    void gatherLanes (const FirStageLane* lanes, int32_t width, int32_t firLength, int32_t delayLength,
                      float* fir, float* delay) noexcept
    {
        for (int32_t w = 0; w < width; ++w)
        {
            const auto& lane = lanes[w];
            const auto p = *lane.firPosition;
            const auto q = *lane.delayPosition;

            for (int32_t i = 0; i < firLength; ++i)
            {
                // The newest sample of the lane sits at p and older ones follow, so i counts age:
                // after the gather, slot 0 is the newest in every lane. Only the first copy of the
                // doubled ring is read.
                const auto value = lane.firRing[(p + i) % firLength];
                fir[i * width + w] = value;
                // The second copy, firLength slots on, keeps any window of firLength samples
                // contiguous, so the inner loop needs no wrap-around.
                fir[(i + firLength) * width + w] = value;
            }

            for (int32_t i = 0; i < delayLength; ++i)
                delay[i * width + w] = lane.delayRing[(q + i) % delayLength];
        }
    }

    // Writes the state back with both copies of the FIR ring and gives all lanes the same p and q.
    // The positions must be those the block ended on, since the arrays are stored unrotated and
    // mean nothing without them.
    void scatterLanes (const FirStageLane* lanes, int32_t width, int32_t firLength, int32_t delayLength,
                       const float* fir, const float* delay, int32_t p, int32_t q) noexcept
    {
        for (int32_t w = 0; w < width; ++w)
        {
            const auto& lane = lanes[w];

            for (int32_t i = 0; i < firLength; ++i)
            {
                const auto value = fir[i * width + w];
                lane.firRing[i] = value;
                lane.firRing[i + firLength] = value;
            }

            for (int32_t i = 0; i < delayLength; ++i)
                lane.delayRing[i] = delay[i * width + w];

            *lane.firPosition = p;
            *lane.delayPosition = q;
        }
    }

    // Runs before the gather, where a negative position would make the % operator yield a negative
    // index. It only reads, so a refusal leaves the lanes as they were.
    bool positionsValid (const FirStageLane* lanes, int32_t width, int32_t firLength, int32_t delayLength) noexcept
    {
        for (int32_t w = 0; w < width; ++w)
        {
            const auto p = *lanes[w].firPosition;
            const auto q = *lanes[w].delayPosition;

            if (p < 0 || p >= firLength || q < 0 || q >= delayLength)
                return false;
        }

        return true;
    }
}

bool firStageBlockSupports (int32_t laneWidth, int32_t m, int32_t firLength, int32_t delayLength, int32_t centreDelay) noexcept
{
    if (laneWidth != 4 && ! (laneWidth == 8 && getCpuFeatures().hasAvx2))
        return false;

    // 2K <= L keeps the two halves of the folded sum apart: the newest side reads ages 0 to K - 1
    // and the oldest side L - 1 down to L - K. centreDelay needs no upper limit because it is
    // reduced modulo delayLength.
    return m >= 1
        && firLength >= 1 && firLength <= maxFirLength && firLength % 2 == 0
        && delayLength >= 1 && delayLength <= maxDelayLength && 2 * delayLength <= firLength
        && centreDelay >= 0;
}

// Picks the variant by lane width alone and refuses other widths; the remaining limits are checked
// inside the variant.
bool firStageBlock (const FirStageLane* lanes, int32_t laneWidth, int32_t m, int32_t phaseBit,
                    int32_t firLength, int32_t delayLength, int32_t centreDelay, float centreTap,
                    const float* foldedTaps) noexcept
{
    if (laneWidth == 4)
        return firStageBlock4 (lanes, m, phaseBit, firLength, delayLength, centreDelay, centreTap, foldedTaps);

    if (laneWidth == 8)
        return firStageBlock8 (lanes, m, phaseBit, firLength, delayLength, centreDelay, centreTap, foldedTaps);

    return false;
}

bool firStageBlock4 (const FirStageLane* lanes, int32_t m, int32_t phaseBit,
                     int32_t firLength, int32_t delayLength, int32_t centreDelay, float centreTap,
                     const float* foldedTaps) noexcept
{
    constexpr int32_t width = 4;

    if (! firStageBlockSupports (width, m, firLength, delayLength, centreDelay)
        || ! positionsValid (lanes, width, firLength, delayLength))
        return false;

    // Left uninitialised on purpose of cost: the gather fills the first 2L and K vectors, and the
    // loop reads no others. The alignment is required by the aligned loads and stores, whose
    // offsets are whole vectors.
    alignas (16) float fir[2 * maxFirLength * width];
    alignas (16) float delay[maxDelayLength * width];
    alignas (16) float result[width];
    gatherLanes (lanes, width, firLength, delayLength, fir, delay);

    const auto taps = delayLength;   // K folded taps
    const auto c0 = _mm_set1_ps (centreTap);
    // Only the lowest bit counts. With parity 0, samples 0, 2, 4 enter the FIR branch and produce
    // outputs, while 1, 3, 5 enter the delay. phaseBit is not advanced here, so after an odd m the
    // caller must flip it to keep the alternation.
    const auto parity = phaseBit & 1;
    int32_t p = 0, q = 0;

    for (int32_t j = 0; j < m; ++j)
    {
        const auto x = _mm_setr_ps (lanes[0].input[j], lanes[1].input[j], lanes[2].input[j], lanes[3].input[j]);

        if ((j & 1) != parity)
        {
            // Positions move downwards, so the newest sample is at q and older ones lie above it,
            // wrapping from 0 to delayLength - 1.
            q = (q > 0 ? q : delayLength) - 1;
            _mm_store_ps (delay + q * width, x);
            continue;
        }

        // With L = 8 the first step goes from p = 0 to 7 and writes slots 7 and 15; newest is then
        // slot 7 and oldest slot 14, which holds the same sample as slot 6.
        p = (p > 0 ? p : firLength) - 1;
        _mm_store_ps (fir + p * width, x);
        _mm_store_ps (fir + (p + firLength) * width, x);

        const auto* newest = fir + p * width;
        const auto* oldest = fir + (p + firLength - 1) * width;
        auto acc0 = _mm_setzero_ps();
        auto acc1 = _mm_setzero_ps();
        auto acc2 = _mm_setzero_ps();
        auto acc3 = _mm_setzero_ps();
        int32_t k = 0;

        // Symmetric taps let each coefficient multiply the sum of two samples, halving the
        // multiplications. Four separate accumulators keep one addition from waiting for the
        // previous one.
        for (; k + 4 <= taps; k += 4)
        {
            acc0 = _mm_add_ps (acc0, _mm_mul_ps (_mm_set1_ps (foldedTaps[k]),
                                                 _mm_add_ps (_mm_load_ps (newest + k * width),       _mm_load_ps (oldest - k * width))));
            acc1 = _mm_add_ps (acc1, _mm_mul_ps (_mm_set1_ps (foldedTaps[k + 1]),
                                                 _mm_add_ps (_mm_load_ps (newest + (k + 1) * width), _mm_load_ps (oldest - (k + 1) * width))));
            acc2 = _mm_add_ps (acc2, _mm_mul_ps (_mm_set1_ps (foldedTaps[k + 2]),
                                                 _mm_add_ps (_mm_load_ps (newest + (k + 2) * width), _mm_load_ps (oldest - (k + 2) * width))));
            acc3 = _mm_add_ps (acc3, _mm_mul_ps (_mm_set1_ps (foldedTaps[k + 3]),
                                                 _mm_add_ps (_mm_load_ps (newest + (k + 3) * width), _mm_load_ps (oldest - (k + 3) * width))));
        }

        // Takes the taps left when K is not a multiple of 4: for K = 6, taps 4 and 5 go into acc0.
        for (; k < taps; ++k)
            acc0 = _mm_add_ps (acc0, _mm_mul_ps (_mm_set1_ps (foldedTaps[k]),
                                                 _mm_add_ps (_mm_load_ps (newest + k * width), _mm_load_ps (oldest - k * width))));

        const auto sum = _mm_add_ps (_mm_add_ps (acc0, acc1), _mm_add_ps (acc2, acc3));
        // Looks centreDelay samples back from the newest. With K = 4, q = 3 and centreDelay = 3
        // this is slot 2, the oldest in the ring.
        const auto centre = _mm_load_ps (delay + ((q + centreDelay) % delayLength) * width);
        _mm_store_ps (result, _mm_add_ps (sum, _mm_mul_ps (c0, centre)));

        // Both parities start at output 0: j = 0, 2 give 0, 1 and so do j = 1, 3. An odd m = 5
        // gives 3 outputs with parity 0 but 2 with parity 1.
        const auto index = j >> 1;

        for (int32_t w = 0; w < width; ++w)
            lanes[w].output[index] = result[w];
    }

    scatterLanes (lanes, width, firLength, delayLength, fir, delay, p, q);
    return true;
}

// The attribute enables AVX2 for this function alone, so the rest of the file can be built for the
// baseline. FMA is not enabled, which keeps multiply and add as two rounded steps, as in the
// four-lane variant.
__attribute__ ((target ("avx2")))
bool firStageBlock8 (const FirStageLane* lanes, int32_t m, int32_t phaseBit,
                     int32_t firLength, int32_t delayLength, int32_t centreDelay, float centreTap,
                     const float* foldedTaps) noexcept
{
    constexpr int32_t width = 8;

    // For width 8 this also tests hasAvx2, ahead of the first 256-bit intrinsic.
    if (! firStageBlockSupports (width, m, firLength, delayLength, centreDelay)
        || ! positionsValid (lanes, width, firLength, delayLength))
        return false;

    // Aligned to 32 bytes because the 256-bit loads and stores used here fault on less.
    alignas (32) float fir[2 * maxFirLength * width];
    alignas (32) float delay[maxDelayLength * width];
    alignas (32) float result[width];
    gatherLanes (lanes, width, firLength, delayLength, fir, delay);

    const auto taps = delayLength;
    const auto c0 = _mm256_set1_ps (centreTap);
    const auto parity = phaseBit & 1;
    int32_t p = 0, q = 0;

    for (int32_t j = 0; j < m; ++j)
    {
        const auto x = _mm256_setr_ps (lanes[0].input[j], lanes[1].input[j], lanes[2].input[j], lanes[3].input[j],
                                       lanes[4].input[j], lanes[5].input[j], lanes[6].input[j], lanes[7].input[j]);

        if ((j & 1) != parity)
        {
            q = (q > 0 ? q : delayLength) - 1;
            _mm256_store_ps (delay + q * width, x);
            continue;
        }

        p = (p > 0 ? p : firLength) - 1;
        _mm256_store_ps (fir + p * width, x);
        _mm256_store_ps (fir + (p + firLength) * width, x);

        const auto* newest = fir + p * width;
        const auto* oldest = fir + (p + firLength - 1) * width;
        auto acc0 = _mm256_setzero_ps();
        auto acc1 = _mm256_setzero_ps();
        auto acc2 = _mm256_setzero_ps();
        auto acc3 = _mm256_setzero_ps();
        int32_t k = 0;

        for (; k + 4 <= taps; k += 4)
        {
            acc0 = _mm256_add_ps (acc0, _mm256_mul_ps (_mm256_set1_ps (foldedTaps[k]),
                                                       _mm256_add_ps (_mm256_load_ps (newest + k * width),       _mm256_load_ps (oldest - k * width))));
            acc1 = _mm256_add_ps (acc1, _mm256_mul_ps (_mm256_set1_ps (foldedTaps[k + 1]),
                                                       _mm256_add_ps (_mm256_load_ps (newest + (k + 1) * width), _mm256_load_ps (oldest - (k + 1) * width))));
            acc2 = _mm256_add_ps (acc2, _mm256_mul_ps (_mm256_set1_ps (foldedTaps[k + 2]),
                                                       _mm256_add_ps (_mm256_load_ps (newest + (k + 2) * width), _mm256_load_ps (oldest - (k + 2) * width))));
            acc3 = _mm256_add_ps (acc3, _mm256_mul_ps (_mm256_set1_ps (foldedTaps[k + 3]),
                                                       _mm256_add_ps (_mm256_load_ps (newest + (k + 3) * width), _mm256_load_ps (oldest - (k + 3) * width))));
        }

        for (; k < taps; ++k)
            acc0 = _mm256_add_ps (acc0, _mm256_mul_ps (_mm256_set1_ps (foldedTaps[k]),
                                                       _mm256_add_ps (_mm256_load_ps (newest + k * width), _mm256_load_ps (oldest - k * width))));

        // The accumulators are added in the same grouping as for four lanes; another grouping
        // could change the rounding of the result.
        const auto sum = _mm256_add_ps (_mm256_add_ps (acc0, acc1), _mm256_add_ps (acc2, acc3));
        const auto centre = _mm256_load_ps (delay + ((q + centreDelay) % delayLength) * width);
        _mm256_store_ps (result, _mm256_add_ps (sum, _mm256_mul_ps (c0, centre)));

        const auto index = j >> 1;

        for (int32_t w = 0; w < width; ++w)
            lanes[w].output[index] = result[w];
    }

    // Reached even when the block produced no output, for example m = 1 with parity 1, because the
    // delay ring has still taken a sample.
    scatterLanes (lanes, width, firLength, delayLength, fir, delay, p, q);
    return true;
}
