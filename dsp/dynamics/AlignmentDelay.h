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
};
