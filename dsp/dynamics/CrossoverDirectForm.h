#pragma once

#include <cstdint>

/*  The direct form of the linear-phase crossover's short kernels (at most 24 taps per
    side): a zero-phase FIR with a real symmetric kernel h[-C..C] (h[-m] = h[m], h[0..C]
    stored) over interleaved complex samples, both parts filtered alike:

        out[k] = h[0] x[k] + sum_{m = 1..C} h[m] (x[k - m] + x[k + m]),   k = 0 .. n - 1

    x points at complex sample 0 and is read from x[-C] to x[n - 1 + C]. Every form adds
    the terms in this order with separate multiplies and adds, so the SSE2 form (two
    samples per vector) and the AVX2 form (four, chosen at run time, hasAvx2) equal the
    scalar reference bit for bit. Audio thread; nothing allocates.
*/

void symmetricComplexFirScalar (const float* h, int32_t taps, const float* x, float* out, int32_t n) noexcept;
void symmetricComplexFirSse (const float* h, int32_t taps, const float* x, float* out, int32_t n) noexcept;
void symmetricComplexFirAvx2 (const float* h, int32_t taps, const float* x, float* out, int32_t n) noexcept;

/** One of the three forms above. */
using SymmetricComplexFir = void (*) (const float*, int32_t, const float*, float*, int32_t) noexcept;

/** The fastest form this processor runs (from getCpuFeatures()). */
SymmetricComplexFir chooseSymmetricComplexFir() noexcept;
