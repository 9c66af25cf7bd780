#pragma once

#include "SymmetricDotProduct.h"

#include <cstdint>

/*  The arithmetic of one 2x half-band stage on one block of one channel.

    With the stage kernel of FirKernel.h (L = phaseTaps.size() = 2K, f = foldedTaps,
    c0 = centreTap, D = centreDelay = K - 1):

    Interpolation: every input sample x[t] yields the pair
        y[2t]     = sum_{k<K} f[k] (x[t - k] + x[t - L + 1 + k])     (FIR branch)
        y[2t + 1] = c0 x[t - D]                                        (centre branch)
    which is the kernel convolved with the input after a zero was inserted after every sample.

    Decimation with phase bit P: the input samples at block positions j with j % 2 == P form
    the FIR stream w, the others the centre stream v, and output m is
        y[m] = sum_{k<K} f[k] (w[m - k] + w[m - L + 1 + k]) + c0 v[the sample pushed D pushes
               before the newest at the moment w[m] arrives]
    i.e. y[m] = sum_j h[j] s[2m + P - j]. P moves the decimation grid by one input sample.

    State per channel (owned by the stage):
    - FIR history ring of 2L floats and a position p in [0, L): a push moves p down by one
      (0 wraps to L - 1) and writes the sample to ring[p] and ring[p + L], so ring[p] ...
      ring[p + L - 1] is always the last L samples, newest first, as one contiguous run.
    - centre delay ring of K floats and a position q in [0, K): a push moves q down by one and
      writes ring[q]; the sample pushed s pushes before the newest is ring[(q + s) % K].
    - a work buffer of at least L - 1 + N floats for the block kernels.

    Block kernels work on a linear layout x: the L - 1 FIR-stream samples before the block,
    oldest first, then the block's FIR-stream samples; output t has the window x[t] ...
    x[t + L - 1]. They differ from the per-sample paths only in the order of additions and
    stay within |reference| * 2e-5 + 2e-5 of them (kernelResultsAgree()).

    Nothing here allocates or locks; every function is re-entrant and touches only its
    arguments. The callers guarantee N >= 0, rings and work buffers of the stated sizes and
    positions within them. The functions that need AVX2/FMA choose it themselves from
    getCpuFeatures(); the ones named Fma8 must only be called when it reports hasAvx2Fma.
*/

//==============================================================================
// Per-sample reference paths (the oversampler's paths for short blocks).

/** Pushes one sample into a doubled FIR history ring of 2L floats. */
inline void pushFirHistory (float* ring, int32_t& position, int32_t length, float sample) noexcept
{
    position = (position > 0 ? position : length) - 1;
    ring[position] = sample;
    ring[position + length] = sample;
}

/** Pushes one sample into a centre delay ring of K floats. */
inline void pushCentreDelay (float* ring, int32_t& position, int32_t length, float sample) noexcept
{
    position = (position > 0 ? position : length) - 1;
    ring[position] = sample;
}

/** Pushes n samples into a doubled FIR history ring of 2L floats, as n calls of
    pushFirHistory would (only the last L of them decide the contents). */
void pushFirHistoryBlock (const float* input, int32_t n, float* ring, int32_t& position, int32_t length) noexcept;

/** Interpolates n input samples into 2n output samples sample by sample: every output pair
    is one push, one folded sum of length L with `dot` and one centre product. */
void interpolateSamples (const float* input, float* output, int32_t n,
                         float* ring, int32_t& position, int32_t firLength,
                         const float* foldedTaps, int32_t centreDelay, float centreTap,
                         SymmetricDotProductFunction dot) noexcept;

/** Decimates m input samples sample by sample and returns the number of outputs written
    (m / 2 for even m; for odd m (m + 1) / 2 when P = 0, (m - 1) / 2 when P = 1). */
int32_t decimateSamples (const float* input, float* output, int32_t m, int32_t phaseBit,
                         float* ring, float* delayRing, int32_t& position, int32_t& delayPosition,
                         int32_t firLength, int32_t delayLength, int32_t centreDelay, float centreTap,
                         const float* foldedTaps, SymmetricDotProductFunction dot) noexcept;

//==============================================================================
// Ring wrappers around the block kernels.

/** Interpolates n inputs into 2n outputs: linearises the ring history into `work`
    (L - 1 + n floats), runs interpolateBlockSse8 and pushes the inputs into the ring. */
void interpolateStageSse (const float* input, float* output, int32_t n,
                          float* ring, int32_t* position, int32_t firLength,
                          const float* foldedTaps, int32_t centreDelay, float centreTap,
                          float* work) noexcept;

/** As interpolateStageSse with interpolateBlockFma8 when getCpuFeatures() has AVX2 with FMA,
    else interpolateBlockSse4. */
void interpolateStage (const float* input, float* output, int32_t n,
                       float* ring, int32_t* position, int32_t firLength,
                       const float* foldedTaps, int32_t centreDelay, float centreTap,
                       float* work) noexcept;

/** Decimates m inputs: splits them into the FIR stream (collected in `work`, L - 1 + outputs
    floats) and the centre stream, writes the centre branch, leaves both rings as the
    per-sample pushes would, then adds the FIR branch with decimateBlockSse8 (wide) or
    decimateBlockFma8 / decimateBlockSse4. Returns the number of outputs, as decimateSamples(). */
int32_t decimateStage (const float* input, float* output, int32_t m, int32_t phaseBit,
                       float* ring, float* delayRing, int32_t* position, int32_t* delayPosition,
                       int32_t firLength, int32_t delayLength, int32_t centreDelay, float centreTap,
                       const float* foldedTaps, float* work, bool wide) noexcept;

//==============================================================================
// Block kernels on the linear layout. Interpolation kernels write n (FIR, centre) pairs;
// decimation kernels add the FIR sum to n outputs that already hold the centre branch.

/** 128-bit SSE, 8 pairs per step in four accumulators; the rest by interpolateBlockSse4. */
void interpolateBlockSse8 (const float* x, float* outputPairs, int32_t n, int32_t firLength,
                           const float* foldedTaps, int32_t centreDelay, float centreTap) noexcept;

/** 256-bit AVX2 with FMA. The pairs below the last multiple of 32 go in chunks of up to
    five 8-lane accumulators sharing every loaded window vector (seven, sharing the newer
    windows, for L >= 384), each output summing its taps in one multiply-add chain ordered
    by tap index mod 8, then by index, so the chunking never changes a bit; then 8 pairs
    per step in two accumulators (even and odd taps); the rest by interpolateBlockTail.
    Needs hasAvx2Fma. */
void interpolateBlockFma8 (const float* x, float* outputPairs, int32_t n, int32_t firLength,
                           const float* foldedTaps, int32_t centreDelay, float centreTap) noexcept;

/** 128-bit SSE, 4 pairs per step in two accumulators; the rest by interpolateBlockTail. */
void interpolateBlockSse4 (const float* x, float* outputPairs, int32_t n, int32_t firLength,
                           const float* foldedTaps, int32_t centreDelay, float centreTap) noexcept;

/** One pair at a time, the taps 8 at a time into two 4-wide accumulators, then 4, then 1. */
void interpolateBlockTail (const float* x, float* outputPairs, int32_t n, int32_t firLength,
                           const float* foldedTaps, int32_t centreDelay, float centreTap) noexcept;

/** 128-bit SSE, 8 outputs per step in four accumulators; the rest by decimateBlockSse4.
    The wide form of decimateStage. */
void decimateBlockSse8 (const float* x, float* output, int32_t n, int32_t firLength, const float* foldedTaps) noexcept;

/** 256-bit AVX2 with FMA, as interpolateBlockFma8: the outputs below the last multiple of
    32 in chunks, then 8 per step; the rest by decimateBlockTail. Needs hasAvx2Fma. */
void decimateBlockFma8 (const float* x, float* output, int32_t n, int32_t firLength, const float* foldedTaps) noexcept;

/** Adds the folded sum of a symmetric FIR of any length L >= 2 to n outputs on the linear
    layout (output t: sum over k < L / 2 of f[k] (x[t + k] + x[t + L - 1 - k])), with
    decimateBlockFma8 when getCpuFeatures() has AVX2 with FMA, else decimateBlockSse8. */
void addFoldedFirBlock (const float* x, float* output, int32_t n, int32_t firLength, const float* foldedTaps) noexcept;

/** 128-bit SSE, 4 outputs per step; the rest by decimateBlockTail. */
void decimateBlockSse4 (const float* x, float* output, int32_t n, int32_t firLength, const float* foldedTaps) noexcept;

/** One output at a time, as interpolateBlockTail. */
void decimateBlockTail (const float* x, float* output, int32_t n, int32_t firLength, const float* foldedTaps) noexcept;
