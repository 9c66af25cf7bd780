#pragma once

#include <cstdint>

/*  The frequency-domain multiply-accumulate of uniformly partitioned FFT convolution: input
    spectra (one per partition q) times the kernel's partition spectra, summed over the
    partitions, over n complex bins stored as interleaved (real, imaginary) floats.

    The pair form serves the linear-phase crossover, which filters two signals (the audio
    pair and the detector pair) with one kernel:

        accA[k] = sum_q a_q[k] * kernel_q[k],  accB[k] = sum_q b_q[k] * kernel_q[k]

    the single form the oversampler's partitioned convolvers, one signal per kernel:

        acc[k] = sum_q x_q[k] * kernel_q[k]

    The input spectra are rows of a history, given by pointer (aRows[q], bRows[q], xRows[q]);
    the kernel's partitions lie one after the other (kernel_q = kernel + 2 n q). The vector
    forms keep a block of bins in registers over all partitions and write each accumulator
    once; every bin is summed in the order of q from zero, so the result is the same as
    adding one partition after the other into cleared accumulators.

    The scalar forms are the reference; the SSE2 forms (every x86-64 processor) perform the
    scalar operations in the same order and equal them bit for bit; the AVX2/FMA forms
    (chosen at run time, hasAvx2Fma) agree with them within float rounding (they round once
    per fused step). Audio thread; nothing allocates.
*/

void complexMultiplySumPairScalar (float* accA, float* accB, const float* const* aRows, const float* const* bRows,
                                   const float* kernel, int32_t rows, int32_t n) noexcept;
void complexMultiplySumPairSse (float* accA, float* accB, const float* const* aRows, const float* const* bRows,
                                const float* kernel, int32_t rows, int32_t n) noexcept;
void complexMultiplySumPairFma (float* accA, float* accB, const float* const* aRows, const float* const* bRows,
                                const float* kernel, int32_t rows, int32_t n) noexcept;

void complexMultiplySumScalar (float* acc, const float* const* xRows, const float* kernel, int32_t rows, int32_t n) noexcept;
void complexMultiplySumSse (float* acc, const float* const* xRows, const float* kernel, int32_t rows, int32_t n) noexcept;
void complexMultiplySumFma (float* acc, const float* const* xRows, const float* kernel, int32_t rows, int32_t n) noexcept;

/** One of the three pair forms above. */
using ComplexMultiplySumPair = void (*) (float*, float*, const float* const*, const float* const*, const float*,
                                         int32_t, int32_t) noexcept;

/** One of the three single forms above. */
using ComplexMultiplySum = void (*) (float*, const float* const*, const float*, int32_t, int32_t) noexcept;

/** The fastest pair form this processor runs (from getCpuFeatures()). */
ComplexMultiplySumPair chooseComplexMultiplySumPair() noexcept;

/** The fastest single form this processor runs (from getCpuFeatures()). */
ComplexMultiplySum chooseComplexMultiplySum() noexcept;
