#pragma once

#include <cstdint>

/*  The frequency-domain multiply-accumulate of the linear-phase crossover's partitioned
    convolution: two input spectra (the audio pair and the detector pair) times one kernel
    partition spectrum, added into two accumulators, over n complex bins stored as
    interleaved (real, imaginary) floats:

        accA[k] += a[k] * kernel[k],  accB[k] += b[k] * kernel[k]

    The scalar form is the reference; the SSE2 form (every x86-64 processor) and the
    AVX2/FMA form (chosen at run time, hasAvx2Fma) agree with it within float rounding
    (the FMA form rounds once per fused step). Audio thread; nothing allocates.
*/

void complexMultiplyAccumulatePairScalar (float* accA, float* accB, const float* a, const float* b,
                                          const float* kernel, int32_t n) noexcept;
void complexMultiplyAccumulatePairSse (float* accA, float* accB, const float* a, const float* b,
                                       const float* kernel, int32_t n) noexcept;
void complexMultiplyAccumulatePairFma (float* accA, float* accB, const float* a, const float* b,
                                       const float* kernel, int32_t n) noexcept;

/** One of the three forms above. */
using ComplexMultiplyAccumulatePair = void (*) (float*, float*, const float*, const float*, const float*, int32_t) noexcept;

/** The fastest form this processor runs (from getCpuFeatures()). */
ComplexMultiplyAccumulatePair chooseComplexMultiplyAccumulatePair() noexcept;
