#pragma once

#include "CompressorChannel.h"

#include <cstdint>

/*  The reduction stage of the style steps for several compressor channels at once.

    A style step (CompressorChannel::cleanStep and its siblings) is the reduction stage,
    which turns the channel's envelope into its smoothed gain reduction in dB (the style's
    detector, level curve, 50 Hz low-pass blend, decibels, gain curve, soft reduction
    limit and smoothing), followed by applyGain. The reduction stage depends on nothing
    but the channel's own state and the envelope, detector sample and blend of each
    sample, so the band chain runs it for a whole block first and applies the gains
    afterwards; and since every channel computes the same sequence of operations, the
    channels of one band, or of several bands, run it side by side as the lanes of one
    vector step.

    The vector forms perform exactly the operations of the per-channel code, in the same
    order and at the same precision (the single-precision parts of the Clean detector and
    of the level curve in float lanes), and take the rare inputs the per-channel code
    handles apart (non-finite levels, levels below 1e-30, infinite decibel arguments)
    lane by lane through that code: their results are bit-identical to it (the whole
    tree builds with -ffp-contract=off). Lanes are grouped four at a time in AVX2 (the
    last two or one as a pair) or two at a time in SSE2; a group with fewer channels than
    lanes carries a copy of its last channel that is never stored back. Clean and Fat run
    in chunks of samples, a pass per stage, with the three recurrences (detector, low-pass,
    smoothing) of neighbouring chunks side by side in one loop.

    Audio thread; nothing allocates or locks.
*/

/** One channel of a block of the reduction stage: the channel, its inputs and its outputs,
    each numSamples long. */
struct ReductionLane
{
    CompressorChannel* channel = nullptr;
    const double* envelope = nullptr;   ///< m: the quadrature magnitude of the detector sample
    const double* detector = nullptr;   ///< v: the detector sample (trimmed by detectorGain)
    const double* blend = nullptr;      ///< h: the detector mode blend, 0 .. 1
    double* reduction = nullptr;        ///< out: the gain reduction (dB, <= 0) the step hands to applyGain
    uint8_t* limited = nullptr;         ///< out: 1 where the soft reduction limit acted
};

/** The arithmetic a block of lanes runs on. */
enum class ReductionLanesForm
{
    scalar,   ///< each channel's own per-sample code, one channel after the other
    sse2,     ///< two lanes per step
    avx2      ///< four lanes per step, the rest in pairs
};

/** The form of this processor: avx2 when getCpuFeatures() reports AVX2, else sse2. */
ReductionLanesForm chooseReductionLanesForm() noexcept;

/** The reduction stage of rest style `style` (CompressorStyle 0 .. 4) over numSamples
    samples for `count` lanes in the processor's form. For each lane and sample, exactly
    what the channel's style step does before applyGain: clears `limited`, takes the next
    smoothing coefficient, runs the style's detector, curve, limit and smoothing, and
    leaves the channel's state as the step would. The channels must be distinct. */
void runReductionLanes (int style, const ReductionLane* lanes, int count, int numSamples) noexcept;

/** The same in a given form (tests and benchmarks compare the forms). avx2 runs as sse2
    on a processor without AVX2. */
void runReductionLanes (ReductionLanesForm form, int style, const ReductionLane* lanes, int count, int numSamples) noexcept;
