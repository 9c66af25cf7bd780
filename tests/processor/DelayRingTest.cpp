/*
 * Tests block reads and writes on a ring buffer and the crossfade that moves a delay from an old
 * value to a new one. The signals are ramps, so a delayed output can be predicted by subtraction.
 * The caller owns the write index and advances it by the block size, modulo the ring size, once
 * the block is done. The crossfade is driven likewise: a delay is requested, a block is processed,
 * and advance moves the fade on by the samples consumed.
 */
#include "processor/DelayRing.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace
{
    // Starts at 1 by default, so a genuine sample can't be mistaken for the 0 of a slot not yet
    // written.
    std::vector<float> ramp (int n, float start = 1.0f)
    {
        std::vector<float> v ((size_t) n);
        std::iota (v.begin(), v.end(), start);
        return v;
    }

    TEST (RingFunctions, WriteWrapsOnce)
    {
        std::vector<float> ring (8, 0.0f);
        const auto src = ramp (5);
        // Starting at slot 5 of 8, the samples 1, 2, 3 fill slots 5 to 7 and the remaining 4, 5
        // land in slots 0 and 1.
        ringWrite (src.data(), ring.data(), 8, 5, 5);
        EXPECT_EQ (ring, (std::vector<float> { 4, 5, 0, 0, 0, 1, 2, 3 }));
    }

    TEST (RingFunctions, ReadReturnsTheDelayedBlock)
    {
        const int size = 16, n = 4;
        std::vector<float> ring ((size_t) size, 0.0f);
        int writeIndex = 0;

        // Write blocks 1..4, 5..8, ... so the ring holds a known history.
        for (int block = 0; block < 6; ++block)
        {
            const auto src = ramp (n, (float) (block * n + 1));
            ringWrite (src.data(), ring.data(), size, writeIndex, n);

            std::vector<float> dst ((size_t) n);
            ringRead (ring.data(), dst.data(), size, writeIndex, 0, n);
            EXPECT_EQ (dst, src) << "delay 0 gives the block just written";

            // The longest delay at which a whole block can still be read after the write is size -
            // n = 12. Block 3 is the first with that much history: it starts at value 13, and 13 -
            // 12 gives 1, the first sample written.
            if (block >= 3)
            {
                ringRead (ring.data(), dst.data(), size, writeIndex, size - n, n);
                EXPECT_EQ (dst, ramp (n, (float) (block * n + 1 - (size - n)))) << "oldest samples";
            }

            writeIndex = (writeIndex + n) % size;
        }
    }

    TEST (RingFunctions, DelayMatchesAReferenceDelayLineForEveryDelay)
    {
        const int size = 32;

        // Includes delay == size, where the wanted sample sits in the slot that the new one takes,
        // so it has to be read before it is overwritten. Delays shorter than the block need
        // samples from the same block.
        for (int delay = 0; delay <= size; ++delay)
        {
            std::vector<float> ring ((size_t) size, 0.0f);
            std::vector<float> history;
            int writeIndex = 0;

            for (int block = 0; block < 20; ++block)
            {
                // Gives block sizes 1, 8, 2, 9 and so on within 1 to 13, so wraps fall at changing
                // places in a block.
                const int n = 1 + (block * 7) % 13;
                const auto src = ramp (n, (float) history.size() + 1);
                std::vector<float> dst ((size_t) n);
                ringDelay (src.data(), ring.data(), dst.data(), size, writeIndex, delay, n);

                for (int k = 0; k < n; ++k)
                {
                    // Position in the whole signal. With 11 samples of history and k = 3, delay 5
                    // gives 9, inside the history; delay 2 gives 12, which is src[1].
                    const auto index = (long) history.size() + k - delay;
                    const float expected = index < 0 ? 0.0f : (index < (long) history.size() ? history[(size_t) index] : src[(size_t) (index - (long) history.size())]);
                    ASSERT_EQ (dst[(size_t) k], expected) << "delay " << delay << " block " << block << " sample " << k;
                }

                history.insert (history.end(), src.begin(), src.end());
                writeIndex = (writeIndex + n) % size;
            }
        }
    }

    TEST (DelayChangeCrossfade, DefaultIsIdleAtDelayZero)
    {
        DelayChangeCrossfade fade;
        EXPECT_FALSE (fade.isRunning());
        EXPECT_EQ (fade.weight (0), 1.0f);
        fade.reset (5, 0);
        EXPECT_EQ (fade.length, 1);
        EXPECT_EQ (fade.currentDelay, 5);
        EXPECT_FALSE (fade.isRunning());
    }

    TEST (DelayChangeCrossfade, RequestsWhileRunningAreIgnored)
    {
        DelayChangeCrossfade fade;
        fade.reset (10, 100);
        fade.requestDelay (20);
        ASSERT_TRUE (fade.isRunning());
        EXPECT_EQ (fade.weight (0), 0.0f);
        EXPECT_FLOAT_EQ (fade.weight (50), 0.5f);
        EXPECT_EQ (fade.weight (100), 1.0f);

        // The running fade keeps its target; the request is dropped, not queued, so a caller has
        // to ask again once the fade is over.
        fade.requestDelay (30);
        EXPECT_EQ (fade.targetDelay, 20);

        fade.advance (60);
        EXPECT_TRUE (fade.isRunning());
        // 60 + 60 exceeds the length of 100: the position stops at 100 and the target becomes the
        // current delay.
        fade.advance (60);
        EXPECT_FALSE (fade.isRunning());
        EXPECT_EQ (fade.currentDelay, 20);
        EXPECT_EQ (fade.position, 100);

        fade.requestDelay (30);
        EXPECT_EQ (fade.currentDelay, 20);
        EXPECT_EQ (fade.targetDelay, 30);
        EXPECT_EQ (fade.position, 0);
    }

    TEST (DelayChangeCrossfade, CrossfadedDelayMovesSmoothlyFromOldToNewDelay)
    {
        const int size = 256, n = 16, length = 64;
        std::vector<float> ring ((size_t) size, 0.0f);
        DelayChangeCrossfade fade;
        fade.reset (10, length);
        int writeIndex = 0;
        long written = 0;
        std::vector<float> output;
        bool requested = false;

        for (int block = 0; block < 30; ++block)
        {
            if (block == 10 && ! requested)
            {
                fade.requestDelay (40);
                requested = true;
            }

            const auto src = ramp (n, (float) written);   // the signal is its own time index
            std::vector<float> dst ((size_t) n);
            ringDelayCrossfaded (src.data(), ring.data(), dst.data(), size, writeIndex, fade.targetDelay, n, fade);
            output.insert (output.end(), dst.begin(), dst.end());
            // Comes after the block, since the weights within it count from the position at its
            // start.
            fade.advance (n);
            writeIndex = (writeIndex + n) % size;
            written += n;
        }

        // Before: delay 10; after: delay 40; in between a monotone blend (t - 10 ... t - 40).
        const long changeStart = 10 * n;

        // The first ten outputs come from slots not yet written, so the comparison starts later.
        for (long t = 20; t < changeStart; ++t)
            EXPECT_EQ (output[(size_t) t], (float) (t - 10));

        for (long t = changeStart + length; t < (long) output.size(); ++t)
            EXPECT_EQ (output[(size_t) t], (float) (t - 40));

        for (long t = changeStart; t < changeStart + length; ++t)
        {
            // Halfway, at t = 192, w is 0.5 and the output 182 - 15 = 167, midway between 182 and
            // 152.
            const float w = smoothstep ((float) (t - changeStart) / (float) length);
            EXPECT_NEAR (output[(size_t) t], (float) (t - 10) + w * -30.0f, 1.0e-3f) << t;
        }
    }

    TEST (DelayChangeCrossfade, ReadSampleAndBlockReadAgree)
    {
        const int size = 64, n = 8;
        std::vector<float> ring ((size_t) size);
        std::iota (ring.begin(), ring.end(), 0.0f);
        DelayChangeCrossfade fade;
        fade.reset (3, 20);
        fade.requestDelay (12);
        fade.advance (5);

        const int writeIndex = 30;
        std::vector<float> block ((size_t) n);
        ringReadCrossfaded (ring.data(), block.data(), size, writeIndex, 12, n, fade);

        for (int k = 0; k < n; ++k)
        {
            const int pos = (writeIndex + k) % size;
            EXPECT_FLOAT_EQ (fade.readSample (ring.data(), size, pos, 12, ring[(size_t) pos], k), block[(size_t) k]);
        }
    }

    TEST (DelayChangeCrossfade, OldDelayOutsideTheRingIsClamped)
    {
        const int size = 16;
        std::vector<float> ring ((size_t) size);
        std::iota (ring.begin(), ring.end(), 100.0f);
        DelayChangeCrossfade fade;

        // Old delay below 0 reads the current input.
        fade.reset (0, 10);
        fade.requestDelay (5);
        // At offset 0 the weight is 0, so the result is the old delay's sample alone. The input 7
        // is not in the ring, which holds 100 to 115.
        fade.currentDelay = -3;
        EXPECT_FLOAT_EQ (fade.readSample (ring.data(), size, 8, 5, 7.0f, 0), 7.0f);

        // Old delay above the ring reads the oldest permitted sample (size - 1 back).
        fade.currentDelay = 500;
        // (8 - 15 + 16) % 16 is slot 9, which holds 109.
        const float oldest = ring[(size_t) ((8 - (size - 1) + size) % size)];
        EXPECT_FLOAT_EQ (fade.readSample (ring.data(), size, 8, 5, 7.0f, 0), oldest);
    }
}
