/*
 * Checks the block form of a 16-slot delay ring against a plain sample-by-sample version. Both get
 * the same rising samples, and after every block the output, the write index and the ring contents
 * must agree exactly. A second test covers ring numbers outside 0 to 5 and an empty block.
 */
#include "dsp/dynamics/AlignmentDelay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    /** The per-sample form the block form must equal: write at the index, read delay & 15
        back, advance. */
    void referenceDelay (AlignmentDelay& d, int ring, float* samples, int count, int delay)
    {
        // Works on a copy of the index, so the caller must advance writeIndex itself after the
        // block, just as advance() does for the block form.
        auto p = (int) d.writeIndex;

        for (int i = 0; i < count; ++i)
        {
            d.rings[ring][p] = samples[i];
            // Reading after the write lets a delay of 0 return the current sample. A delay of 18
            // reads the same slot as 2, since 18 & 15 = 2.
            samples[i] = d.rings[ring][(p - delay) & 15];
            p = (p + 1) & 15;
        }
    }

    TEST (AlignmentDelay, BlockDelayEqualsThePerSampleRing)
    {
        // Delays of every range (0, below and above the block, the ring length and beyond,
        // which wraps), blocks shorter and longer than the ring, the write index moving.
        const int delays[] = { 0, 1, 2, 6, 8, 15, 16, 18 };
        const int lengths[] = { 1, 5, 15, 16, 17, 300, 3, 64 };

        for (const auto delay : delays)
        {
            AlignmentDelay block, reference;
            auto value = 0.0f;

            for (const auto count : lengths)
            {
                std::vector<float> samples ((size_t) count), expected;

                // The value keeps rising across blocks, so no two samples of one delay are equal
                // and a read from a wrong slot shows.
                for (auto& s : samples)
                    s = value += 1.0f;

                expected = samples;
                block.delayBlock (2, samples.data(), count, delay);
                block.advance (count);
                referenceDelay (reference, 2, expected.data(), count, delay);
                reference.writeIndex = (reference.writeIndex + count) & 15;

                const auto what = "delay " + std::to_string (delay) + ", block of " + std::to_string (count);
                ASSERT_EQ (samples, expected) << what;
                ASSERT_EQ (block.writeIndex, reference.writeIndex) << what;

                for (int i = 0; i < AlignmentDelay::ringLength; ++i)
                    ASSERT_EQ (block.rings[2][i], reference.rings[2][i]) << what << ", ring slot " << i;
            }
        }
    }

    TEST (AlignmentDelay, BlockDelayIgnoresRingsOutsideTheSix)
    {
        AlignmentDelay delay;
        float samples[4] { 1.0f, 2.0f, 3.0f, 4.0f };
        delay.delayBlock (6, samples, 4, 2);
        delay.delayBlock (-1, samples, 4, 2);
        delay.delayBlock (0, samples, 0, 2);

        EXPECT_EQ (samples[0], 1.0f);
        EXPECT_EQ (samples[3], 4.0f);

        for (const auto& ring : delay.rings)
            for (const auto s : ring)
                EXPECT_EQ (s, 0.0f);
    }
}
