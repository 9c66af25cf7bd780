#pragma once

#include <cstdint>

class ChannelSaturator;

/*  The measurements behind the cached benchmarks of SaturatorEngineTuning.h: each builds its
    saturators, measures and returns the word, with no cache of its own. Preparing thread
    only; they allocate their test buffers.
*/
namespace saturator_tuning
{
    /** Largest difference from the reference that a sample of a fast path may show. */
    constexpr float acceptanceTolerance = 3.0e-5f;

    uint32_t measureEngineWord (float sampleRate, bool quick);
    uint32_t measureLaneWord (float sampleRate, bool oneX);
    bool measureTablePath (float sampleRate, bool oneX, int laneWord);
    uint64_t measurePairMask (float sampleRate);

    /** The CompressorStyle (ChannelSaturator::setStyle) of a kernel style 0..3. */
    int compressorStyleOf (int kernelStyle) noexcept;

    /** Lane code of a lane count: 4 gives 1, 8 gives 2, anything else 0. */
    uint32_t laneCodeOf (int lanes) noexcept;

    /** Every sample of both finite and no difference above acceptanceTolerance. */
    bool outputsMatch (const float* reference, const float* candidate, int count) noexcept;

    /** Seconds of the steady clock since an arbitrary origin. */
    double clockSeconds() noexcept;

    /** Processes count samples in chunks of at most chunk samples. */
    void processInChunks (ChannelSaturator& saturator, float* samples, int count, int chunk) noexcept;

    /** A test signal: up to four partials a sin (2 pi f t) or a cos (2 pi f t), summed in
        order, times an optional envelope (base + depth sin (2 pi f t)); t = n / rate,
        evaluated in double precision and stored as float. */
    struct TestSignal
    {
        struct Partial
        {
            double amplitude;
            double frequencyHz;
            bool cosine;
        };

        Partial partials[4];
        int partialCount;
        double envelopeBase = 1.0, envelopeDepth = 0.0, envelopeHz = 0.0;

        /** Writes the samples n = first .. first + count - 1. */
        void fill (double sampleRate, int64_t first, float* out, int count) const noexcept;
    };
}
