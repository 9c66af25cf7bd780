#pragma once

#include "dsp/saturation/QuinticClipAdaa2.h"

#include <cstdint>

/*  The block evaluators of QuinticClipAdaa2 (processBlockJ1, processBlockJ4,
    processBlockJ4b) and their 256-bit passes.

    Three scaled samples in one segment of the clipper give the second-order ADAA output in
    closed form: with the positions u0, u1, u2 of the samples two back, one back and current
    in the segment,

        y = 2 sign (q0 + q1 h1 + q2 h2 + q3 h3 + q4 h4 + q5 h5),

    where q_k are the second-antiderivative coefficients of the segment and h_k the complete
    homogeneous symmetric polynomials of the three positions (h_k = e1 h_(k-1) - e2 h_(k-2)
    + e3 h_(k-3) from the elementary ones). An evaluator splits a block into runs of samples
    that stay in the segment of the shaper's last input and evaluates each run with these
    six coefficients; every other sample goes through QuinticClipAdaa2::process. J1 and J4
    find the runs sample by sample as they go. J4b first classifies the whole block, four
    samples per step in 256-bit registers (quinticClipClassifyAvx: which samples lie in one
    segment with the two values before them and their closed forms with each sample's own
    segment coefficients), computes the second antiderivatives in the groups of four that
    the other samples need (quinticClipSecondIntegralsAvx: theirs and, for a refresh after a
    run, those of the samples before them), then takes the other samples through the general step of process in order
    (without repeating the in-segment test); a block with a non-finite input takes the run
    loop, its runs through quinticClipAdaa2Avx.

    Every width evaluates the closed form with the operations of
    quinticSegmentSecondDifference in the same order, so all three evaluators return exactly
    what process returns, sample for sample, and leave the same x0, x1 (stale is set after a
    run, which a later refresh undoes without changing any value).
*/

/** Four closed-form outputs per step in 256-bit registers: out[j] for j = 0 .. n - 1 (n =
    count rounded up to a multiple of 4) from positions[j], positions[j + 1] and
    positions[j + 2] (two back, one back, current), times sign (+1 or -1); reads
    positions[0 .. n + 1]. No fused multiply-add. Call only when getCpuFeatures().hasAvx2
    is set. */
void quinticClipAdaa2Avx (const double* positions, const QuinticSecondIntegralRecord& record, double sign,
                          float* out, int count) noexcept;

/** The classification and antiderivative passes of processBlockJ4b over a whole block,
    four samples per step in 256-bit registers, for the block in[0 .. 31] after the shaper history x1, x0: scaled[k] for k = 0 .. 33
    holds x1, x0, then 0.965 in[i]; secondIntegrals[i] = quinticClipSecondIntegral
    (0.965 in[i]) bit for bit; bit i of inSegment is set when sample i lies in one segment
    with the two values before it (exactly when QuinticClipAdaa2::process would take its
    in-segment path), and then out[i] is that path's output bit for bit (other outputs are
    unspecified). Returns false when an input is not finite (then nothing is meaningful).
    No fused multiply-add. Call only when getCpuFeatures().hasAvx2 is set. */
bool quinticClipClassifyBlockAvx (const float* in, double x1, double x0, double* scaled, double* secondIntegrals,
                                  float* out, uint32_t& inSegment) noexcept;

/** The classification pass without the second antiderivatives: scaled, out and inSegment
    as quinticClipClassifyBlockAvx gives them. Call only when getCpuFeatures().hasAvx2 is
    set. */
bool quinticClipClassifyAvx (const float* in, double x1, double x0, double* scaled, float* out, uint32_t& inSegment) noexcept;

/** secondIntegrals[i] = quinticClipSecondIntegral (scaled[i + 2]) bit for bit, four samples
    per step, for the groups of four (i = 4 g .. 4 g + 3) that hold a set bit of wanted;
    the other entries are left as they are. scaled as quinticClipClassifyAvx fills it (finite
    values). Call only when getCpuFeatures().hasAvx2 is set. */
void quinticClipSecondIntegralsAvx (const double* scaled, uint32_t wanted, double* secondIntegrals) noexcept;

/** For the groups of four samples (i = 4 g .. 4 g + 3) that hold a set bit of wanted and a
    sample whose three inputs lie close together (the general step's third case):
    means[i] = quinticClipCloseMean ((double) in[i], scaled[i + 1], scaled[i]) bit for bit for
    the four samples. Returns the bits of the samples it gave; the other entries are left as
    they are. in and scaled as quinticClipClassifyAvx takes and fills them (finite values).
    No fused multiply-add. Call only when getCpuFeatures().hasAvx2 is set. */
uint32_t quinticClipCloseMeansAvx (const float* in, const double* scaled, uint32_t wanted, double* means) noexcept;
