#pragma once

#include <cstdint>

/*  What the passes of ComplexFft read and where they write, and the three forms of the
    transform (ComplexFftForms.cpp). Used by ComplexFft only.

    For N = 2^order points the transform runs twiddledPassCount (order) radix-4 passes
    k = 0, 1, ... over sub-transforms of n = N / 4^k points at stride s = 4^k, then one
    pass without twiddles: radix-4 (n = 4) for even orders, radix-2 (n = 2) for odd ones.
    Pass k multiplies its outputs 1, 2, 3 of butterfly p (0 <= p < n/4) by W^(p s),
    W^(2 p s), W^(3 p s) with W = e^(-2 pi i / N) (conjugated for the inverse).
*/
struct ComplexFftTables
{
    int32_t order = 0;

    /** The twiddles of pass 0 as vectors: six arrays of N/2 floats each, the real part of
        W^p, the imaginary part of W^p, then W^2p and W^3p alike, each value stored twice
        (for points p = 0 .. N/4 - 1), as the vector forms multiply. Empty below 16 points. */
    const float* firstPass = nullptr;

    /** The twiddles of every pass, one after the other: for each butterfly p of pass k, six
        floats (W^(p s), W^(2 p s), W^(3 p s) as real, imaginary). */
    const float* passes = nullptr;

    /** N complex values the passes alternate with the output. */
    float* scratch = nullptr;
};

/** The number of radix-4 passes with twiddles for 2^order points. */
constexpr int32_t twiddledPassCount (int32_t order) noexcept
{
    return order <= 2 ? 0 : (order - 1) / 2;
}

/** One form of the transform: input and output hold N interleaved complex values and must
    not overlap; the inverse is scaled by 1/N. */
using ComplexFftTransform = void (*) (const ComplexFftTables& tables, const float* input, float* output, bool inverse) noexcept;

/** The reference form: any order. */
void complexFftScalar (const ComplexFftTables& tables, const float* input, float* output, bool inverse) noexcept;

/** Two points per vector, every x86-64 processor: order 4 and up. Equals the scalar form
    bit for bit. */
void complexFftSse2 (const ComplexFftTables& tables, const float* input, float* output, bool inverse) noexcept;

/** Four points per vector with fused complex products: order 4 and up, and only when
    getCpuFeatures().hasAvx2Fma. */
void complexFftAvx2Fma (const ComplexFftTables& tables, const float* input, float* output, bool inverse) noexcept;
