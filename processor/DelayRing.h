#pragma once

/*  Delay lines whose delay can change while audio runs.

    A ring is a plain float array of `size` samples with an external write index
    0 <= writeIndex < size; these functions never own memory and never move the write
    index (the caller advances it by the block length, modulo size).

    DelayChangeCrossfade turns a jump of the delay into a smoothstep crossfade between
    the sample read at the old delay and the sample read at the new delay, over `length`
    samples. It is read-only for every reader during a block, so several signals read
    with the same crossfade fade in step; its owner calls advance() once per block after
    all readers ran.

    Everything here runs on the audio thread, allocates nothing and takes no lock.
*/

/** Smoothstep x^2 (3 - 2x) with x limited to 0..1. */
float smoothstep (float x) noexcept;

struct DelayChangeCrossfade
{
    int currentDelay = 0;   ///< the delay being faded out (the delay in force when idle)
    int targetDelay = 0;    ///< the delay being faded in
    int position = 1;       ///< samples of the running change already played, 0..length
    int length = 1;         ///< length of a change in samples, at least 1

    bool isRunning() const noexcept { return currentDelay != targetDelay && position < length; }

    /** Idle at once with the given delay; length is at least 1. */
    void reset (int delay, int newLength) noexcept;

    /** Starts a change to delay unless one runs already (then the request is ignored and
        the caller repeats it next block). */
    void requestDelay (int delay) noexcept;

    /** Moves the change on by n samples; at its end the target becomes the current delay. */
    void advance (int n) noexcept;

    /** The fade-in weight of sample `offset` of the current block: 1 when no change runs. */
    float weight (int offset) const noexcept;

    /** One delayed sample: reads delay (faded in) and the old delay (faded out). The caller
        stores input in the ring at writeIndex itself. */
    float readSample (const float* ring, int size, int writeIndex, int delay, float input, int offset) const noexcept;
};

/** Copies src[0..n) into the ring from writeIndex on, wrapping once. n <= size. */
void ringWrite (const float* src, float* ring, int size, int writeIndex, int n) noexcept;

/** dst[k] = ring[(size + writeIndex - delay + k) mod size]: the block written at writeIndex,
    delayed by delay (0 <= delay <= size - n). */
void ringRead (const float* ring, float* dst, int size, int writeIndex, int delay, int n) noexcept;

/** Delays a block through a ring in one call, reading before writing (0 <= delay <= size). */
void ringDelay (const float* src, float* ring, float* dst, int size, int writeIndex, int delay, int n) noexcept;

/** ringDelay with a delay change crossfaded; exactly ringDelay while no change runs. */
void ringDelayCrossfaded (const float* src, float* ring, float* dst, int size, int writeIndex, int delay, int n,
                          const DelayChangeCrossfade& crossfade) noexcept;

/** ringRead with a delay change crossfaded; exactly ringRead while no change runs. The
    block must already be in the ring at writeIndex. */
void ringReadCrossfaded (const float* ring, float* dst, int size, int writeIndex, int delay, int n,
                         const DelayChangeCrossfade& crossfade) noexcept;
