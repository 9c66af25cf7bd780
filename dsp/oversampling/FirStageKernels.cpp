#include "FirStageKernels.h"

#include "SseLanes.h"

#include <algorithm>
#include <cstddef>
#include <immintrin.h>

namespace
{
    using sseLanes::reverse4;
    using sseLanes::sumLanes;

    /** Lane i: x[t + i + k] + x[t + i + L - 1 - k], the folded pair of tap k for outputs t .. t + 3. */
    inline __m128 foldedOutputs4 (const float* x, int32_t firLength, int32_t k) noexcept
    {
        return _mm_add_ps (_mm_loadu_ps (x + k), _mm_loadu_ps (x + firLength - 1 - k));
    }

    /** The FIR sum of four consecutive outputs starting at x, two accumulators (even and odd taps). */
    inline __m128 firSum4 (const float* x, int32_t firLength, const float* taps) noexcept
    {
        const auto half = firLength / 2;
        auto even = _mm_setzero_ps();
        auto odd = _mm_setzero_ps();
        int32_t k = 0;

        for (; k + 2 <= half; k += 2)
        {
            even = _mm_add_ps (even, _mm_mul_ps (_mm_set1_ps (taps[k]),     foldedOutputs4 (x, firLength, k)));
            odd  = _mm_add_ps (odd,  _mm_mul_ps (_mm_set1_ps (taps[k + 1]), foldedOutputs4 (x, firLength, k + 1)));
        }

        if (k < half)
            even = _mm_add_ps (even, _mm_mul_ps (_mm_set1_ps (taps[k]), foldedOutputs4 (x, firLength, k)));

        return _mm_add_ps (even, odd);
    }

    /** The FIR sums of eight consecutive outputs as two 4-lane vectors, four accumulators. */
    inline void firSum8 (const float* x, int32_t firLength, const float* taps, __m128& low, __m128& high) noexcept
    {
        const auto half = firLength / 2;
        auto evenLow = _mm_setzero_ps();
        auto oddLow = _mm_setzero_ps();
        auto evenHigh = _mm_setzero_ps();
        auto oddHigh = _mm_setzero_ps();
        int32_t k = 0;

        for (; k + 2 <= half; k += 2)
        {
            const auto f0 = _mm_set1_ps (taps[k]);
            const auto f1 = _mm_set1_ps (taps[k + 1]);
            evenLow  = _mm_add_ps (evenLow,  _mm_mul_ps (f0, foldedOutputs4 (x,     firLength, k)));
            evenHigh = _mm_add_ps (evenHigh, _mm_mul_ps (f0, foldedOutputs4 (x + 4, firLength, k)));
            oddLow   = _mm_add_ps (oddLow,   _mm_mul_ps (f1, foldedOutputs4 (x,     firLength, k + 1)));
            oddHigh  = _mm_add_ps (oddHigh,  _mm_mul_ps (f1, foldedOutputs4 (x + 4, firLength, k + 1)));
        }

        if (k < half)
        {
            const auto f0 = _mm_set1_ps (taps[k]);
            evenLow  = _mm_add_ps (evenLow,  _mm_mul_ps (f0, foldedOutputs4 (x,     firLength, k)));
            evenHigh = _mm_add_ps (evenHigh, _mm_mul_ps (f0, foldedOutputs4 (x + 4, firLength, k)));
        }

        low = _mm_add_ps (evenLow, oddLow);
        high = _mm_add_ps (evenHigh, oddHigh);
    }

    /** The FIR sum of one output whose window starts at x: taps 8 at a time into two 4-wide
        accumulators, then 4, then one at a time. */
    inline float firSumOne (const float* x, int32_t firLength, const float* taps) noexcept
    {
        const auto half = firLength / 2;
        auto acc0 = _mm_setzero_ps();
        auto acc1 = _mm_setzero_ps();
        int32_t k = 0;

        for (; k + 8 <= half; k += 8)
        {
            const auto pairs0 = _mm_add_ps (_mm_loadu_ps (x + k),     reverse4 (_mm_loadu_ps (x + firLength - 4 - k)));
            const auto pairs1 = _mm_add_ps (_mm_loadu_ps (x + k + 4), reverse4 (_mm_loadu_ps (x + firLength - 8 - k)));
            acc0 = _mm_add_ps (acc0, _mm_mul_ps (_mm_loadu_ps (taps + k),     pairs0));
            acc1 = _mm_add_ps (acc1, _mm_mul_ps (_mm_loadu_ps (taps + k + 4), pairs1));
        }

        if (k + 4 <= half)
        {
            const auto pairs0 = _mm_add_ps (_mm_loadu_ps (x + k), reverse4 (_mm_loadu_ps (x + firLength - 4 - k)));
            acc0 = _mm_add_ps (acc0, _mm_mul_ps (_mm_loadu_ps (taps + k), pairs0));
            k += 4;
        }

        auto sum = sumLanes (_mm_add_ps (acc0, acc1));

        for (; k < half; ++k)
            sum += taps[k] * (x[k] + x[firLength - 1 - k]);

        return sum;
    }

    /** Stores four (FIR, centre) pairs. */
    inline void storePairs4 (float* outputPairs, __m128 fir, __m128 centre) noexcept
    {
        _mm_storeu_ps (outputPairs,     _mm_unpacklo_ps (fir, centre));
        _mm_storeu_ps (outputPairs + 4, _mm_unpackhi_ps (fir, centre));
    }

    // --- 256-bit helpers --------------------------------------------------------------

    __attribute__ ((target ("avx2,fma"), always_inline))
    inline __m256 foldedOutputs8 (const float* x, int32_t firLength, int32_t k) noexcept
    {
        return _mm256_add_ps (_mm256_loadu_ps (x + k), _mm256_loadu_ps (x + firLength - 1 - k));
    }

    /** The FIR sums of 8 * groups consecutive outputs starting at x, one 8-lane accumulator
        per group, in the residue order: the taps go by their residue r = k mod 8, and for tap
        k = r + 8j group g takes x[8 (g + j) + r .. + 7] and x[L - 1 - r + 8 (g - j) .. + 7].
        Each output accumulates its taps in the order r, then j, whatever the number of
        groups and the loading, so every form gives the same bits. The newer windows are
        loaded once and shared by the groups (moving from j to j + 1 drops one vector and
        loads one); the older ones too when shareOlder is set, else they are loaded per group,
        which leaves registers for up to seven accumulators. */
    template <int groups, bool shareOlder>
    __attribute__ ((target ("avx2,fma"), always_inline))
    inline void firSumResidueOrderFma (const float* x, int32_t firLength, const float* taps, __m256* acc) noexcept
    {
        const auto half = firLength / 2;
        __m256 sums[(size_t) groups];   // in registers: stores to acc inside the loop would not be sunk

        for (int g = 0; g < groups; ++g)
            sums[g] = _mm256_setzero_ps();

        for (int32_t r = 0; r < 8 && r < half; ++r)
        {
            const auto* newer = x + r;
            const auto* older = x + firLength - 1 - r;
            __m256 front[(size_t) groups], back[(size_t) groups];

            for (int g = 0; g < groups; ++g)
            {
                front[g] = _mm256_loadu_ps (newer + 8 * g);

                if (shareOlder)
                    back[g] = _mm256_loadu_ps (older + 8 * g);
            }

            for (auto k = r;;)
            {
                const auto f = _mm256_broadcast_ss (taps + k);

                for (int g = 0; g < groups; ++g)
                    sums[g] = _mm256_fmadd_ps (f, _mm256_add_ps (front[g], shareOlder ? back[g] : _mm256_loadu_ps (older + 8 * g)),
                                               sums[g]);

                k += 8;

                if (k >= half)
                    break;

                for (int g = 0; g < groups - 1; ++g)
                    front[g] = front[g + 1];

                if (shareOlder)
                    for (int g = groups - 1; g > 0; --g)
                        back[g] = back[g - 1];

                newer += 8;
                older -= 8;
                front[groups - 1] = _mm256_loadu_ps (newer + 8 * (groups - 1));

                if (shareOlder)
                    back[0] = _mm256_loadu_ps (older);
            }
        }

        for (int g = 0; g < groups; ++g)
            acc[g] = sums[g];
    }

    /** The most groups firSumResidueOrderFma takes at a time: seven with the older windows
        loaded per group, five with both sides shared (all sixteen registers). */
    constexpr int maxResidueGroups = 7;
    constexpr int maxSharedResidueGroups = 5;

    /** Kernels from this length take the per-group older windows: their long runs of taps per
        residue hide the extra loads, and seven chains hide the multiply-add latency better
        than five (measured: 416 taps faster, 256 slower). */
    constexpr int32_t longResidueKernel = 384;

    /** The residue-order sums of the next chunk of a run of `remaining` outputs (a positive
        multiple of 8). The run is cut into as few chunks as it takes, all of about the same
        size: a chunk of few groups costs nearly the time of a full one (its multiply-add
        chains wait on their latency). Returns the number of groups written to acc. */
    __attribute__ ((target ("avx2,fma"), always_inline))
    inline int firSumResidueChunkFma (const float* x, int32_t remaining, int32_t firLength, const float* taps,
                                      __m256* acc) noexcept
    {
        const auto perGroup = firLength >= longResidueKernel;
        const auto most = perGroup ? maxResidueGroups : maxSharedResidueGroups;
        const auto groupsLeft = remaining / 8;
        const auto chunks = (groupsLeft + most - 1) / most;
        const auto groups = (groupsLeft + chunks - 1) / chunks;

        if (perGroup)
        {
            switch (groups)
            {
                case 7:  firSumResidueOrderFma<7, false> (x, firLength, taps, acc); break;
                case 6:  firSumResidueOrderFma<6, false> (x, firLength, taps, acc); break;
                case 5:  firSumResidueOrderFma<5, false> (x, firLength, taps, acc); break;
                case 4:  firSumResidueOrderFma<4, false> (x, firLength, taps, acc); break;
                case 3:  firSumResidueOrderFma<3, false> (x, firLength, taps, acc); break;
                case 2:  firSumResidueOrderFma<2, false> (x, firLength, taps, acc); break;
                default: firSumResidueOrderFma<1, false> (x, firLength, taps, acc); break;
            }
        }
        else
        {
            switch (groups)
            {
                case 5:  firSumResidueOrderFma<5, true> (x, firLength, taps, acc); break;
                case 4:  firSumResidueOrderFma<4, true> (x, firLength, taps, acc); break;
                case 3:  firSumResidueOrderFma<3, true> (x, firLength, taps, acc); break;
                case 2:  firSumResidueOrderFma<2, true> (x, firLength, taps, acc); break;
                default: firSumResidueOrderFma<1, true> (x, firLength, taps, acc); break;
            }
        }

        return groups;
    }

    __attribute__ ((target ("avx2,fma"), always_inline))
    inline __m256 firSum8Fma (const float* x, int32_t firLength, const float* taps) noexcept
    {
        const auto half = firLength / 2;
        auto even = _mm256_setzero_ps();
        auto odd = _mm256_setzero_ps();
        int32_t k = 0;

        for (; k + 2 <= half; k += 2)
        {
            even = _mm256_fmadd_ps (_mm256_set1_ps (taps[k]),     foldedOutputs8 (x, firLength, k),     even);
            odd  = _mm256_fmadd_ps (_mm256_set1_ps (taps[k + 1]), foldedOutputs8 (x, firLength, k + 1), odd);
        }

        if (k < half)
            even = _mm256_fmadd_ps (_mm256_set1_ps (taps[k]), foldedOutputs8 (x, firLength, k), even);

        return _mm256_add_ps (even, odd);
    }

    /** Stores eight (FIR, centre) pairs. */
    __attribute__ ((target ("avx2,fma"), always_inline))
    inline void storePairs8Avx (float* outputPairs, __m256 fir, __m256 centre) noexcept
    {
        const auto low = _mm256_unpacklo_ps (fir, centre);    // pairs 0, 1 | 4, 5
        const auto high = _mm256_unpackhi_ps (fir, centre);   // pairs 2, 3 | 6, 7
        _mm256_storeu_ps (outputPairs,     _mm256_permute2f128_ps (low, high, 0x20));
        _mm256_storeu_ps (outputPairs + 8, _mm256_permute2f128_ps (low, high, 0x31));
    }

    /** Copies the n floats before `end` into destination in reverse order:
        destination[i] = end[-1 - i]. */
    inline void copyReversed (const float* end, int32_t n, float* destination) noexcept
    {
        int32_t i = 0;

        for (; i + 4 <= n; i += 4)
            _mm_storeu_ps (destination + i, reverse4 (_mm_loadu_ps (end - i - 4)));

        for (; i < n; ++i)
            destination[i] = end[-1 - i];
    }

    /** The L - 1 newest samples of the ring, oldest first: work[i] = ring[p + L - 2 - i]. */
    inline void linearise (const float* ring, int32_t position, int32_t firLength, float* work) noexcept
    {
        copyReversed (ring + position + firLength - 1, firLength - 1, work);
    }


    /** Pushes the n samples input[0], input[stride], ... into a centre delay ring of `length`
        floats. As with the FIR ring, only the last `length` pushes decide its contents: when
        there are that many, they end with the position where the first of them began, the
        newest sample there and the older ones after it (wrapping). */
    inline void pushCentreBlock (const float* input, int32_t stride, int32_t n, float* ring, int32_t& position,
                                 int32_t length) noexcept
    {
        const auto skipped = std::max (0, n - length);
        position = (int32_t) (((int64_t) position - skipped % length + length) % length);

        if (n < length)
        {
            for (int32_t i = 0; i < n; ++i)
                pushCentreDelay (ring, position, length, input[(size_t) i * (size_t) stride]);

            return;
        }

        const auto* newest = input + (size_t) (n - 1) * (size_t) stride;
        const auto tail = length - position;

        for (int32_t i = 0; i < tail; ++i)
            ring[position + i] = newest[-(ptrdiff_t) i * stride];

        for (int32_t i = tail; i < length; ++i)
            ring[position + i - length] = newest[-(ptrdiff_t) i * stride];
    }

    /** The push loop of a decimation block, sample by sample in block order, for any phase
        bit: FIR-phase samples go into the FIR ring, the others into the centre ring. After
        the t-th FIR-phase sample x is pushed, firOutput (t, x, p, q) gets the rings'
        positions. Returns the number of FIR-phase samples. */
    template <typename FirOutput>
    inline int32_t walkDecimationSamples (const float* input, int32_t m, int32_t phaseBit, float* ring, float* delayRing,
                                          int32_t& position, int32_t& delayPosition, int32_t firLength,
                                          int32_t delayLength, FirOutput&& firOutput) noexcept
    {
        auto p = position;
        auto q = delayPosition;
        int32_t written = 0;

        for (int32_t j = 0; j < m; ++j)
        {
            const auto x = input[j];

            if ((j & 1) == phaseBit)
            {
                pushFirHistory (ring, p, firLength, x);
                firOutput (written++, x, p, q);
            }
            else
            {
                pushCentreDelay (delayRing, q, delayLength, x);
            }
        }

        position = p;
        delayPosition = q;
        return written;
    }

    /** The push loop for any phase bit and centre delay: FIR-phase samples also go into the
        linear `stream` and write the centre branch of their output. Returns the number of
        outputs. */
    int32_t splitDecimationSamples (const float* input, float* output, int32_t m, int32_t phaseBit,
                                    float* ring, float* delayRing, int32_t& position, int32_t& delayPosition,
                                    int32_t firLength, int32_t delayLength, int32_t centreDelay, float centreTap,
                                    float* stream) noexcept
    {
        return walkDecimationSamples (input, m, phaseBit, ring, delayRing, position, delayPosition, firLength, delayLength,
                                      [=] (int32_t t, float x, int32_t, int32_t q)
                                      {
                                          stream[t] = x;
                                          output[t] = centreTap * delayRing[(q + centreDelay) % delayLength];
                                      });
    }

    /** splitDecimationSamples for phase bit 0 or 1 and the centre delay K - 1, stream by
        stream: output t takes the centre sample that the ring held as its oldest when the
        t-th FIR-phase sample arrived, which is centre-stream sample t + P counted from the
        oldest one in the ring. The rings end exactly as after the per-sample pushes. */
    int32_t splitDecimationStreams (const float* input, float* output, int32_t m, int32_t phaseBit,
                                    float* ring, float* delayRing, int32_t& position, int32_t& delayPosition,
                                    int32_t firLength, int32_t delayLength, float centreTap, float* stream) noexcept
    {
        const auto written = phaseBit == 0 ? (m + 1) / 2 : m / 2;
        const auto centreCount = m - written;
        const auto* centre = input + (1 - phaseBit);
        const auto q = delayPosition;

        for (int32_t t = 0; t < written; ++t)
            stream[t] = input[2 * t + phaseBit];

        // Centre-stream sample s: the ring's K samples oldest first, then the block's.
        const auto fromRing = std::min (written, delayLength - phaseBit);

        for (int32_t t = 0; t < fromRing; ++t)
        {
            auto index = q + delayLength - 1 - (t + phaseBit);
            index -= index >= delayLength ? delayLength : 0;
            output[t] = centreTap * delayRing[index];
        }

        for (int32_t t = fromRing; t < written; ++t)
            output[t] = centreTap * centre[2 * (t + phaseBit - delayLength)];

        pushFirHistoryBlock (stream, written, ring, position, firLength);
        pushCentreBlock (centre, 2, centreCount, delayRing, delayPosition, delayLength);
        return written;
    }
}

//==============================================================================
void pushFirHistoryBlock (const float* input, int32_t n, float* ring, int32_t& position, int32_t firLength) noexcept
{
    // Only the last L pushes decide the ring's contents; earlier ones only move the position.
    const auto skipped = std::max (0, n - firLength);
    const auto p = (int32_t) (((int64_t) position - skipped % firLength + firLength) % firLength);
    position = p;

    if (n < firLength)
    {
        for (int32_t t = 0; t < n; ++t)
            pushFirHistory (ring, position, firLength, input[t]);

        return;
    }

    // L pushes bring the position back to p and leave ring[p] ... ring[p + L - 1] holding the
    // last L samples, newest first; each sample's second copy is L away in the other half.
    copyReversed (input + n, firLength, ring + p);
    std::copy (ring + p, ring + firLength, ring + p + firLength);
    std::copy (ring + firLength, ring + firLength + p, ring);
}

void addFoldedFirBlock (const float* x, float* output, int32_t n, int32_t firLength, const float* foldedTaps) noexcept
{
    if (getCpuFeatures().hasAvx2Fma)
        decimateBlockFma8 (x, output, n, firLength, foldedTaps);
    else
        decimateBlockSse8 (x, output, n, firLength, foldedTaps);
}

//==============================================================================
void interpolateSamples (const float* input, float* output, int32_t n,
                         float* ring, int32_t& position, int32_t firLength,
                         const float* foldedTaps, int32_t centreDelay, float centreTap,
                         SymmetricDotProductFunction dot) noexcept
{
    auto p = position;

    for (int32_t k = 0; k < n; ++k)
    {
        pushFirHistory (ring, p, firLength, input[k]);
        output[2 * k] = dot (ring + p, foldedTaps, firLength);
        output[2 * k + 1] = centreTap * ring[p + centreDelay];
    }

    position = p;
}

int32_t decimateSamples (const float* input, float* output, int32_t m, int32_t phaseBit,
                         float* ring, float* delayRing, int32_t& position, int32_t& delayPosition,
                         int32_t firLength, int32_t delayLength, int32_t centreDelay, float centreTap,
                         const float* foldedTaps, SymmetricDotProductFunction dot) noexcept
{
    return walkDecimationSamples (input, m, phaseBit, ring, delayRing, position, delayPosition, firLength, delayLength,
                                  [=] (int32_t t, float, int32_t p, int32_t q)
                                  {
                                      output[t] = centreTap * delayRing[(q + centreDelay) % delayLength]
                                                + dot (ring + p, foldedTaps, firLength);
                                  });
}

//==============================================================================
void interpolateStageSse (const float* input, float* output, int32_t n,
                          float* ring, int32_t* position, int32_t firLength,
                          const float* foldedTaps, int32_t centreDelay, float centreTap,
                          float* work) noexcept
{
    linearise (ring, *position, firLength, work);
    std::copy (input, input + n, work + firLength - 1);
    interpolateBlockSse8 (work, output, n, firLength, foldedTaps, centreDelay, centreTap);
    pushFirHistoryBlock (input, n, ring, *position, firLength);
}

void interpolateStage (const float* input, float* output, int32_t n,
                       float* ring, int32_t* position, int32_t firLength,
                       const float* foldedTaps, int32_t centreDelay, float centreTap,
                       float* work) noexcept
{
    linearise (ring, *position, firLength, work);
    std::copy (input, input + n, work + firLength - 1);

    if (getCpuFeatures().hasAvx2Fma)
        interpolateBlockFma8 (work, output, n, firLength, foldedTaps, centreDelay, centreTap);
    else
        interpolateBlockSse4 (work, output, n, firLength, foldedTaps, centreDelay, centreTap);

    pushFirHistoryBlock (input, n, ring, *position, firLength);
}

int32_t decimateStage (const float* input, float* output, int32_t m, int32_t phaseBit,
                       float* ring, float* delayRing, int32_t* position, int32_t* delayPosition,
                       int32_t firLength, int32_t delayLength, int32_t centreDelay, float centreTap,
                       const float* foldedTaps, float* work, bool wide) noexcept
{
    linearise (ring, *position, firLength, work);
    auto* stream = work + firLength - 1;
    int32_t written = 0;

    if ((phaseBit == 0 || phaseBit == 1) && centreDelay == delayLength - 1)
        written = splitDecimationStreams (input, output, m, phaseBit, ring, delayRing, *position, *delayPosition,
                                          firLength, delayLength, centreTap, stream);
    else
        written = splitDecimationSamples (input, output, m, phaseBit, ring, delayRing, *position, *delayPosition,
                                          firLength, delayLength, centreDelay, centreTap, stream);

    if (wide)
        decimateBlockSse8 (work, output, written, firLength, foldedTaps);
    else if (getCpuFeatures().hasAvx2Fma)
        decimateBlockFma8 (work, output, written, firLength, foldedTaps);
    else
        decimateBlockSse4 (work, output, written, firLength, foldedTaps);

    return written;
}

//==============================================================================
void interpolateBlockSse8 (const float* x, float* outputPairs, int32_t n, int32_t firLength,
                           const float* foldedTaps, int32_t centreDelay, float centreTap) noexcept
{
    const auto c0 = _mm_set1_ps (centreTap);
    const auto centreOffset = firLength - 1 - centreDelay;
    int32_t t = 0;

    for (; t + 8 <= n; t += 8)
    {
        __m128 low, high;
        firSum8 (x + t, firLength, foldedTaps, low, high);
        storePairs4 (outputPairs + 2 * t,     low,  _mm_mul_ps (c0, _mm_loadu_ps (x + t + centreOffset)));
        storePairs4 (outputPairs + 2 * t + 8, high, _mm_mul_ps (c0, _mm_loadu_ps (x + t + 4 + centreOffset)));
    }

    interpolateBlockSse4 (x + t, outputPairs + 2 * t, n - t, firLength, foldedTaps, centreDelay, centreTap);
}

__attribute__ ((target ("avx2,fma")))
void interpolateBlockFma8 (const float* x, float* outputPairs, int32_t n, int32_t firLength,
                           const float* foldedTaps, int32_t centreDelay, float centreTap) noexcept
{
    const auto c0 = _mm256_set1_ps (centreTap);
    const auto centreOffset = firLength - 1 - centreDelay;
    int32_t t = 0;

    // The outputs below the last multiple of 32 in the residue order, then 8 at a time.
    const auto ordered = n - n % 32;

    while (t < ordered)
    {
        __m256 fir[maxResidueGroups];
        const auto groups = firSumResidueChunkFma (x + t, ordered - t, firLength, foldedTaps, fir);

        for (int g = 0; g < groups; ++g)
            storePairs8Avx (outputPairs + 2 * (t + 8 * g), fir[g], _mm256_mul_ps (c0, _mm256_loadu_ps (x + t + 8 * g + centreOffset)));

        t += 8 * groups;
    }

    for (; t + 8 <= n; t += 8)
        storePairs8Avx (outputPairs + 2 * t, firSum8Fma (x + t, firLength, foldedTaps),
                        _mm256_mul_ps (c0, _mm256_loadu_ps (x + t + centreOffset)));

    // The SSE code that follows must not run with the upper register halves in use.
    _mm256_zeroupper();
    interpolateBlockTail (x + t, outputPairs + 2 * t, n - t, firLength, foldedTaps, centreDelay, centreTap);
}

void interpolateBlockSse4 (const float* x, float* outputPairs, int32_t n, int32_t firLength,
                           const float* foldedTaps, int32_t centreDelay, float centreTap) noexcept
{
    const auto c0 = _mm_set1_ps (centreTap);
    const auto centreOffset = firLength - 1 - centreDelay;
    int32_t t = 0;

    for (; t + 4 <= n; t += 4)
        storePairs4 (outputPairs + 2 * t, firSum4 (x + t, firLength, foldedTaps),
                     _mm_mul_ps (c0, _mm_loadu_ps (x + t + centreOffset)));

    interpolateBlockTail (x + t, outputPairs + 2 * t, n - t, firLength, foldedTaps, centreDelay, centreTap);
}

void interpolateBlockTail (const float* x, float* outputPairs, int32_t n, int32_t firLength,
                           const float* foldedTaps, int32_t centreDelay, float centreTap) noexcept
{
    const auto centreOffset = firLength - 1 - centreDelay;

    for (int32_t t = 0; t < n; ++t)
    {
        outputPairs[2 * t] = firSumOne (x + t, firLength, foldedTaps);
        outputPairs[2 * t + 1] = centreTap * x[t + centreOffset];
    }
}

//==============================================================================
void decimateBlockSse8 (const float* x, float* output, int32_t n, int32_t firLength, const float* foldedTaps) noexcept
{
    int32_t t = 0;

    for (; t + 8 <= n; t += 8)
    {
        __m128 low, high;
        firSum8 (x + t, firLength, foldedTaps, low, high);
        _mm_storeu_ps (output + t,     _mm_add_ps (_mm_loadu_ps (output + t),     low));
        _mm_storeu_ps (output + t + 4, _mm_add_ps (_mm_loadu_ps (output + t + 4), high));
    }

    decimateBlockSse4 (x + t, output + t, n - t, firLength, foldedTaps);
}

__attribute__ ((target ("avx2,fma")))
void decimateBlockFma8 (const float* x, float* output, int32_t n, int32_t firLength, const float* foldedTaps) noexcept
{
    int32_t t = 0;

    const auto ordered = n - n % 32;

    while (t < ordered)
    {
        __m256 fir[maxResidueGroups];
        const auto groups = firSumResidueChunkFma (x + t, ordered - t, firLength, foldedTaps, fir);

        for (int g = 0; g < groups; ++g)
            _mm256_storeu_ps (output + t + 8 * g, _mm256_add_ps (_mm256_loadu_ps (output + t + 8 * g), fir[g]));

        t += 8 * groups;
    }

    for (; t + 8 <= n; t += 8)
        _mm256_storeu_ps (output + t, _mm256_add_ps (_mm256_loadu_ps (output + t), firSum8Fma (x + t, firLength, foldedTaps)));

    _mm256_zeroupper();
    decimateBlockTail (x + t, output + t, n - t, firLength, foldedTaps);
}

void decimateBlockSse4 (const float* x, float* output, int32_t n, int32_t firLength, const float* foldedTaps) noexcept
{
    int32_t t = 0;

    for (; t + 4 <= n; t += 4)
        _mm_storeu_ps (output + t, _mm_add_ps (_mm_loadu_ps (output + t), firSum4 (x + t, firLength, foldedTaps)));

    decimateBlockTail (x + t, output + t, n - t, firLength, foldedTaps);
}

void decimateBlockTail (const float* x, float* output, int32_t n, int32_t firLength, const float* foldedTaps) noexcept
{
    for (int32_t t = 0; t < n; ++t)
        output[t] += firSumOne (x + t, firLength, foldedTaps);
}
