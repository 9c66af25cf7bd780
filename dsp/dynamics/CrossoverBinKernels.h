#pragma once

#include <cstdint>

/*  The frequency-domain multiply-accumulate of the linear-phase crossover's partitioned
    convolution: two input spectra per partition q (the audio pair and the detector pair)
    times the kernel's partition spectrum q, summed over the partitions, over n complex bins
    stored as interleaved (real, imaginary) floats:

        accA[k] = sum_q a_q[k] * kernel_q[k],  accB[k] = sum_q b_q[k] * kernel_q[k]

    a_q and b_q are rows of the input history, given by pointer (aRows[q], bRows[q]); the
    kernel's partitions lie one after the other (kernel_q = kernel + 2 n q). The vector forms
    keep a block of bins in registers over all partitions and write each accumulator once;
    every bin is summed in the order of q from zero, so the result is the same as adding
    one partition after the other into cleared accumulators.

    The scalar form is the reference; the SSE2 form (every x86-64 processor) and the
    AVX2/FMA form (chosen at run time, hasAvx2Fma) agree with it within float rounding
    (the FMA form rounds once per fused step). Audio thread; nothing allocates.
*/

void complexMultiplySumPairScalar (float* accA, float* accB, const float* const* aRows, const float* const* bRows,
                                   const float* kernel, int32_t rows, int32_t n) noexcept;
void complexMultiplySumPairSse (float* accA, float* accB, const float* const* aRows, const float* const* bRows,
                                const float* kernel, int32_t rows, int32_t n) noexcept;
void complexMultiplySumPairFma (float* accA, float* accB, const float* const* aRows, const float* const* bRows,
                                const float* kernel, int32_t rows, int32_t n) noexcept;

/** One of the three forms above. */
using ComplexMultiplySumPair = void (*) (float*, float*, const float* const*, const float* const*, const float*,
                                         int32_t, int32_t) noexcept;

/** The fastest form this processor runs (from getCpuFeatures()). */
ComplexMultiplySumPair chooseComplexMultiplySumPair() noexcept;
