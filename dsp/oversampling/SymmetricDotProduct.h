#pragma once

#include "CpuFeatures.h"

#include <array>
#include <cstdint>

/*  The folded sum of a symmetric FIR filter, the inner loop of every per-sample path of
    the oversampler.

    For a symmetric kernel of `length` taps only the outer half is stored; each stored tap
    multiplies the sum of the two window samples it weighs, which halves the
    multiplications. With h = length / 2 (integer division) every variant returns

        sum_{i=0}^{h-1} (window[i] + window[length - 1 - i]) * taps[i]

    The window is passed newest sample first and the taps outermost first. For an odd
    length the middle sample window[h] is not part of the sum: the caller adds its centre
    term itself. A length of 0 or 1 (or a negative one) gives 0.

    The variants compute the same sum in different instruction sets and orders of addition
    and agree within kernelResultsAgree(). They read window[0 .. length-1] and
    taps[0 .. h-1] with unaligned loads, allocate nothing, are re-entrant and may run on
    any thread. The AVX2 and FMA variants may only be called when getDetectedCpuFeatures()
    reports the matching feature; everything else goes through symmetricDotProduct() or
    selectSymmetricDotProduct().
*/

using SymmetricDotProductFunction = float (*) (const float* window, const float* taps, int32_t length) noexcept;

/** The sum with the variant that the dispatch rule picks for this length from
    getCpuFeatures() (see selectSymmetricDotProduct()). Audio thread or any other thread,
    once preferNarrowFma() has been called at prepare on AMD processors with FMA. */
float symmetricDotProduct (const float* window, const float* taps, int32_t length) noexcept;

/** The dispatch rule, for callers that choose once per stage (the result depends only on
    the length class and on getCpuFeatures(), so it can be kept while both stay the same):
    AVX2 with FMA: symmetricDotProductFma128 when the processor is AMD and
    preferNarrowFma()[narrowFmaLengthClass (length)] is set, else symmetricDotProductFma256;
    AVX2 alone: symmetricDotProductAvx256; otherwise symmetricDotProductSse. */
SymmetricDotProductFunction selectSymmetricDotProduct (int32_t length) noexcept;

/** 128-bit SSE (the x86-64 baseline), separate multiply and add: 16 pairs per step in four
    4-lane accumulators, leftover pairs one at a time. */
float symmetricDotProductSse (const float* window, const float* taps, int32_t length) noexcept;

/** 256-bit AVX, separate multiply and add: 16 pairs per step in two 8-lane accumulators,
    then 8 leftover pairs at a time (two 4-lane accumulators), then 4, then one at a time.
    Needs hasAvx2. */
float symmetricDotProductAvx256 (const float* window, const float* taps, int32_t length) noexcept;

/** As symmetricDotProductAvx256 with fused multiply-add. Needs hasAvx2Fma. */
float symmetricDotProductFma256 (const float* window, const float* taps, int32_t length) noexcept;

/** 128-bit fused multiply-add: 16 pairs per step in four 4-lane accumulators, then 4
    leftover pairs at a time into the first accumulator, then one at a time. Needs
    hasAvx2Fma. */
float symmetricDotProductFma128 (const float* window, const float* taps, int32_t length) noexcept;

/** A plain loop that accumulates in double and rounds once: the reference the vector
    variants are checked against. Not used on the audio path. */
float symmetricDotProductScalar (const float* window, const float* taps, int32_t length) noexcept;

/** The tolerance of every vectorised oversampling kernel against its reference, in single
    precision: |candidate - reference| <= |reference| * 2e-5 + 2e-5. A candidate that is
    not finite (or a NaN difference) never agrees. */
bool kernelResultsAgree (float reference, float candidate) noexcept;

/** The length class of the narrow-FMA preference: 0 for length <= 64, 1 for 65..192,
    2 above 192. */
int narrowFmaLengthClass (int32_t length) noexcept;

/** Whether the 128-bit FMA variant replaces the 256-bit one, per length class. All false
    unless getDetectedCpuFeatures() reports an AMD processor with FMA; then measured once
    (the first call takes a few milliseconds, so make it at prepare, never on the audio
    thread: the oversampler's constructor does). Thread-safe one-time initialisation; the
    flags never change afterwards. */
const std::array<bool, 3>& preferNarrowFma() noexcept;

/** The measurement behind preferNarrowFma(), with the two variants passed in (so tests can
    hand it a faulty one). Returns three false flags, calling neither function, unless
    features has isAmd and hasAvx2Fma. Per class (lengths 48, 128, 256) it first validates
    narrow against wide on sixteen window offsets with kernelResultsAgree() (a failure keeps
    the flag false), then times four alternating batches of 2048 calls of each with
    std::chrono::steady_clock and sets the flag when the shortest narrow batch is more than
    5 % faster than the shortest wide batch. Preparing thread only. */
std::array<bool, 3> measureNarrowFmaPreference (const CpuFeatures& features,
                                                SymmetricDotProductFunction wide,
                                                SymmetricDotProductFunction narrow) noexcept;
