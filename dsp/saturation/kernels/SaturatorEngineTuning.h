#pragma once

#include <cstdint>

/*  The self-tuning of the saturator engine: which block kernels are correct and fastest on
    this machine, per rate at which a saturator runs (host rate x oversampling factor).

    Four benchmarks build real ChannelSaturator objects, feed them synthetic test signals,
    drop every fast implementation whose output leaves the per-sample scalar reference (by
    more than 3e-5 in a sample, or with a non-finite sample), time the survivors against the
    reference and encode the choice in a small word:

        benchmark                   decides (per kernel style)                     result
        benchmarkSaturatorEngines   I or J engine, polynomial shaper on            engine word
        tuneSaturatorLanes          I-kernel lanes with the tanh shaper            lane word
        validateTablePath           table path accurate and 5 % faster             bool
        tunePairMask                pairs of saturators faster as one pass         pair mask

    Word layouts (kernel styles 0 Classic, 1 Vintage, 2 Punch, 3 Fat; lane code 0 scalar,
    1 four lanes, 2 eight lanes; J code 0 none, 1 J1, 2 J4, 3 J4b):
        lane word                  bits 2s..2s+1 lane code of style s = 0..2 (Fat has none)
        engine word, full mode     bits 0-5 lane codes as above, bits 8+2s..9+2s J code of s
        engine word, quick mode    bits 0-5 lane codes, bit 8+s: host-rate block kernel for s
        pair mask                  bit 7a+b and 7b+a: pair codes a and b run faster paired

    Eight-lane code and J4b are only tried when getCpuFeatures().hasAvx2 is set, so a word
    never names code that the processor cannot run. The failure fallback is always the
    reference: 0 words, no table path, no pair bits.

    Every result is cached for the life of the process under the benchmark's own mutex,
    held from the lookup to the insertion: the first call with a key measures (a full
    engine benchmark takes a few hundred milliseconds at 8x), every later call and every
    concurrent caller with the same key gets the cached result without measuring. Rates
    compare exactly as floats, so the 4x tuning at 44100 Hz and the 2x tuning at 88200 Hz
    share one entry. A rate that is not a positive finite number gets the fallback without
    measuring.

    Threads: the thread that prepares a processor, never the audio thread. They allocate
    their test buffers; they throw std::bad_alloc when memory runs out (the mutex is
    released and nothing is cached).
*/

/** The lane word of the I kernels with the tanh shaper at sampleRate (Hz); oneX selects the
    host-rate kernels. */
int tuneSaturatorLanes (float sampleRate, bool oneX);

/** The engine word: quick selects the host-rate form (lanes and block-kernel bits),
    otherwise the oversampled form (lanes and J variants). */
int benchmarkSaturatorEngines (float sampleRate, bool quick);

/** Whether the table path stays within a factor 2 of the reference energy and runs at
    least 5 % faster than the engine configured by laneWord (the lane word of the rate). */
bool validateTablePath (float sampleRate, bool oneX, int laneWord);

/** The pair mask of the oversampled tanh-shaper saturators at sampleRate. */
uint64_t tunePairMask (float sampleRate);

//==============================================================================
/** How often each benchmark has measured in this process (cache misses; cache hits and
    fallbacks do not count). For tests and tools that check that a prepare was served from
    the caches. Any thread. */
struct SaturatorTuningCounts
{
    int64_t laneTunings = 0;
    int64_t engineBenchmarks = 0;
    int64_t tableValidations = 0;
    int64_t pairTunings = 0;

    int64_t total() const noexcept { return laneTunings + engineBenchmarks + tableValidations + pairTunings; }
};

SaturatorTuningCounts getSaturatorTuningCounts() noexcept;

/** For tests: while alive, the four benchmarks return the scalar-route fallback (0 words,
    no table path, no pairs) without measuring or caching, so every saturator prepared
    meanwhile runs its per-sample reference paths. Overrides nest. Create and destroy it
    while no other thread prepares a processor. */
class ScopedScalarSaturatorTuning
{
public:
    ScopedScalarSaturatorTuning() noexcept;
    ~ScopedScalarSaturatorTuning() noexcept;

    ScopedScalarSaturatorTuning (const ScopedScalarSaturatorTuning&) = delete;
    ScopedScalarSaturatorTuning& operator= (const ScopedScalarSaturatorTuning&) = delete;
};
