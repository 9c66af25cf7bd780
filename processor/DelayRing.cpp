/*
 * Delays audio through a circular buffer and hides a jump of the delay behind a short fade. The
 * plain functions split a block at the end of the ring into at most two copies. The crossfaded
 * ones fall back to them while no change runs and otherwise mix two read positions sample by
 * sample. In each block requestDelay comes first, then the readers, which share one fade position,
 * then advance.
 */
#include "DelayRing.h"

#include <algorithm>
#include <cstring>

namespace
{
    /** i - d, plus size when negative (one wrap only). */
    inline int wrapBack (int i, int d, int size) noexcept
    {
        const int j = i - d;
        return j < 0 ? j + size : j;
    }

    inline void copySamples (float* dst, const float* src, int n) noexcept
    {
        if (n > 0)
            std::memmove (dst, src, (size_t) n * sizeof (float));
    }
}

float smoothstep (float x) noexcept
{
    x = std::min (std::max (x, 0.0f), 1.0f);
    return x * x * (3.0f - 2.0f * x);
}

//==============================================================================
void DelayChangeCrossfade::reset (int delay, int newLength) noexcept
{
    currentDelay = targetDelay = delay;
    length = std::max (newLength, 1);
    position = length;
}

void DelayChangeCrossfade::requestDelay (int delay) noexcept
{
    // A change starts only from idle, because retargeting midway would make the faded-out sample
    // jump.
    if (isRunning() || delay == targetDelay)
        return;

    currentDelay = targetDelay;
    targetDelay = delay;
    position = 0;
}

void DelayChangeCrossfade::advance (int n) noexcept
{
    position = std::min (position + n, length);

    if (position >= length)
        currentDelay = targetDelay;
}

float DelayChangeCrossfade::weight (int offset) const noexcept
{
    if (! isRunning())
        return 1.0f;

    // With length 100 and position 0, offset 25 gives x = 0.25 and a weight of 0.15625; offsets
    // beyond the end hold at 1.
    const float x = (float) std::min (position + offset, length) / (float) length;
    return smoothstep (x);
}

float DelayChangeCrossfade::readSample (const float* ring, int size, int writeIndex, int delay, float input, int offset) const noexcept
{
    const float newSample = delay == 0 ? input : ring[wrapBack (writeIndex, delay, size)];

    if (! isRunning())
        return newSample;

    // The old delay is taken relative to the caller's delay, so signals with different delays can
    // share one crossfade: delay 30 during a change from 10 to 20 fades out 20.
    const int oldDelay = std::clamp (delay + currentDelay - targetDelay, 0, size - 1);
    const float oldSample = oldDelay == 0 ? input : ring[wrapBack (writeIndex, oldDelay, size)];
    return oldSample + weight (offset) * (newSample - oldSample);
}

//==============================================================================
void ringWrite (const float* src, float* ring, int size, int writeIndex, int n) noexcept
{
    if (n <= 0)
        return;

    const int first = std::min (n, size - writeIndex);
    copySamples (ring + writeIndex, src, first);
    copySamples (ring, src + first, n - first);
}

void ringRead (const float* ring, float* dst, int size, int writeIndex, int delay, int n) noexcept
{
    if (n <= 0)
        return;

    int start = (size + writeIndex - delay) % size;

    if (start < 0)
        start += size;

    const int first = std::min (n, size - start);
    copySamples (dst, ring + start, first);
    copySamples (dst + first, ring, n - first);
}

void ringDelay (const float* src, float* ring, float* dst, int size, int writeIndex, int delay, int n) noexcept
{
    if (n <= 0)
        return;

    // Only the first b outputs come from the ring; delay 3 with n 8 reads three there and takes
    // the other five from src[0..5).
    const int b = std::min (delay, n);

    if (b > 0)
    {
        int start = (size + writeIndex - delay) % size;

        if (start < 0)
            start += size;

        const int first = std::min (b, size - start);
        copySamples (dst, ring + start, first);
        copySamples (dst + first, ring, b - first);
    }

    copySamples (dst + b, src, n - b);
    // Stored last, because a delay above size - n reads slots that this write replaces. src is
    // still needed here, so with a nonzero delay dst must not overlap it.
    ringWrite (src, ring, size, writeIndex, n);
}

void ringDelayCrossfaded (const float* src, float* ring, float* dst, int size, int writeIndex, int delay, int n,
                          const DelayChangeCrossfade& crossfade) noexcept
{
    if (! crossfade.isRunning())
    {
        ringDelay (src, ring, dst, size, writeIndex, delay, n);
        return;
    }

    const int oldDelay = std::clamp (delay + crossfade.currentDelay - crossfade.targetDelay, 0, size - 1);
    int pos = writeIndex;

    for (int k = 0; k < n; ++k)
    {
        const float x = src[k];
        const float newSample = delay == 0 ? x : ring[wrapBack (pos, delay, size)];
        const float oldSample = oldDelay == 0 ? x : ring[wrapBack (pos, oldDelay, size)];
        dst[k] = oldSample + crossfade.weight (k) * (newSample - oldSample);
        // Written after both reads, so a delay of size still finds the oldest sample, and before
        // the next k, so a delay shorter than the block finds this one.
        ring[pos] = x;

        if (++pos == size)
            pos = 0;
    }
}

void ringReadCrossfaded (const float* ring, float* dst, int size, int writeIndex, int delay, int n,
                         const DelayChangeCrossfade& crossfade) noexcept
{
    if (! crossfade.isRunning())
    {
        ringRead (ring, dst, size, writeIndex, delay, n);
        return;
    }

    // The block is already stored, so a delay above size - n would land on its new samples instead
    // of the old ones.
    const int oldDelay = std::clamp (delay + crossfade.currentDelay - crossfade.targetDelay, 0, size - n);
    int pos = writeIndex;

    for (int k = 0; k < n; ++k)
    {
        const float newSample = delay == 0 ? ring[pos] : ring[wrapBack (pos, delay, size)];
        const float oldSample = oldDelay == 0 ? ring[pos] : ring[wrapBack (pos, oldDelay, size)];
        dst[k] = oldSample + crossfade.weight (k) * (newSample - oldSample);

        if (++pos == size)
            pos = 0;
    }
}
