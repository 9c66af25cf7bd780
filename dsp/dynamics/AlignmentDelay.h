#pragma once

#include <cstdint>

/** Short delays that realign the work channels after the saturators at the oversampled
    rate: six rings of 16 float samples sharing one write index. The band chain writes
    each channel's sample at the write index and reads it back a few samples later
    (delay & 15), then advances the index by one (mod 16).

    A plain value; constructed as reset() leaves it. Audio thread after prepare; nothing
    here allocates. */
struct AlignmentDelay
{
    static constexpr int ringCount = 6;
    static constexpr int ringLength = 16;

    float rings[ringCount][ringLength] {};
    int32_t writeIndex = 0;

    /** Sets all 96 samples and the write index to 0. */
    void reset() noexcept
    {
        for (auto& ring : rings)
            for (auto& sample : ring)
                sample = 0.0f;

        writeIndex = 0;
    }

    /** The per-sample delay of one ring on a block of count samples, in place: sample i
        becomes the sample (delay & 15) places before it, the first of them taken from the
        ring; the ring ends as count per-sample writes from writeIndex would leave it.
        writeIndex stays (the rings share it): call advance (count) once after the block's
        rings. Nothing for a ring index outside 0 .. 5 or count <= 0. */
    void delayBlock (int ring, float* samples, int count, int delay) noexcept;

    /** Moves the shared write index count samples on. */
    void advance (int count) noexcept { writeIndex = (int32_t) ((writeIndex + count) & (ringLength - 1)); }
};
