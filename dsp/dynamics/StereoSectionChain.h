#pragma once

#include "BiquadCascade.h"
#include "RampedBiquadCascade.h"

#include <cstdint>

/** A chain of left/right Direct Form I section pairs run over a block in one pass, the
    sections skewed in time: in each step section k filters the sample k steps behind the
    first section, so the sections' recursions run side by side instead of one whole pass
    after another. Every lane performs exactly the operations of the sections' own
    processSample in the same order, so the outputs and the memory left behind are
    bit-identical to running the sections one after the other over the block.

    A stage may scale its output (the next stage filters gain * y), and a stage may be
    guarded: when a guarded stage's output is not finite or exceeds +-32 in either lane,
    process gives up and leaves the sections as they were, so that the caller runs the block
    through the sections' own guard handling. A section's coefficient ramp is not run: add
    only sections that do not ramp.

    Fill it (clear, add, scaleLastOutput) and call process from the thread that owns the
    sections. The chain holds pointers to the sections it was given; it allocates nothing.
*/
class StereoSectionChain
{
public:
    static constexpr int maxStages = 8;

    void clear() noexcept { count = 0; }

    /** Appends a section pair; false (and nothing appended) when the chain is full. */
    bool add (BiquadSection& left, BiquadSection& right) noexcept;

    /** Appends a guarded section pair whose ramp has ended; false when the chain is full. */
    bool add (RampedBiquadSection& left, RampedBiquadSection& right) noexcept;

    /** Multiplies the output of the last stage added by gain before the next stage. */
    void scaleLastOutput (double gain) noexcept;

    int size() const noexcept { return count; }

    /** Filters numSamples samples of left and right in place through every stage and
        multiplies each result by outputGain (a chain without stages only multiplies). True
        with the sections' memory advanced; false when a guarded stage ran away, with the
        sections' memory untouched (left and right then hold undefined values: keep a copy
        of the input; fill the chain again before the next call). Runs the stages in passes
        of up to three, so that their memory stays in registers. Audio thread; no allocation. */
    bool process (double* left, double* right, int numSamples, double outputGain) noexcept;

    /** The coefficients, memory and options of one stage (lane 0 left, lane 1 right). */
    struct Stage
    {
        double b0[2], b1[2], b2[2], a1[2], a2[2];
        double x1[2], x2[2], y1[2], y2[2];
        double gain[2];          ///< the output's scale, 1 unless scaleLastOutput set it
        uint64_t guard[2];       ///< all bits set when the stage is guarded
    };

private:
    template <typename Section>
    void load (Stage& stage, const Section& left, const Section& right) noexcept;

    void storeMemory() noexcept;

    Stage stages[maxStages];
    void* leftSections[maxStages] {};
    void* rightSections[maxStages] {};
    bool ramped[maxStages] {};
    int count = 0;
};
