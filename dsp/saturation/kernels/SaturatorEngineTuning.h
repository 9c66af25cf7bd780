#pragma once

#include <cstdint>

/*  The self-tuning of the saturator engine: which vectorised kernels are correct and
    fastest on this machine, per sample rate and oversampling factor. The processor's
    prepare calls the four for every oversampling index and stores the results in its
    SaturatorTuning; the band chain hands them to the saturators as engine codes.

    Until the vectorised kernels exist these return the scalar-route fallback: every word
    0 and no table path, which makes every saturator run its scalar reference paths. The
    results are deterministic per key, as callers rely on.

    Preparing thread only (the real tunings benchmark there and cache per key under their
    own mutex); none of them allocates on the audio thread.
*/

/** The lane word of the I kernels for a rate (Hz) and the host-rate flag: 0, no lanes. */
int tuneSaturatorLanes (float sampleRate, bool oneX);

/** The engine word (low byte I lanes per style, high byte J variants or, quick, the
    host-rate block-kernel mask): 0, the scalar paths everywhere. */
int benchmarkSaturatorEngines (float sampleRate, bool quick);

/** Whether the table path matches the scalar reference at this rate: false. */
bool validateTablePath (float sampleRate, bool oneX, int iLaneWord);

/** The pair mask, bit (7 codeA + codeB) for saturators that may run as one two-lane
    pass: 0, no pairs. */
uint64_t tunePairMask (float sampleRate);
