#pragma once

#include "SoundGuardCases.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

/** Renders the guard's cases through a NewProjectAudioProcessor in this process, driven as
    the offline host drives the bundle: stereo in and out, no sidechain, non-realtime,
    denormals flushed, blocks of 512 at 48 kHz.

    The input is the offline host's demo from its start. The compared window is 0.25 s of
    output from 0.4 s of the demo on (the tail of the first kick, a snare hit, hi-hats and
    bass), read past the processor's latency, so it lines up with the same input whatever the
    latency.

    Every render is repeatable in a process: the processor starts from silence it has
    processed for a fixed number of blocks, and the linear-phase crossover's first design is
    waited for (outside the audio calls) before the second block, so it is adopted at the
    same block every time. Threads: the calling thread prepares and processes. */
namespace SoundGuardRenderer
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int windowStart = 19200;    ///< 0.4 s into the demo
    constexpr int windowLength = 12000;   ///< 0.25 s

    /** The compared window of the case's output, stereo, windowLength samples; adjust (when
        set) changes the processor after the case's settings, before prepare. Throws
        std::runtime_error when the processor does not settle (a crossover design that does
        not arrive within 10 s) or a parameter is missing. */
    juce::AudioBuffer<float> render (const SoundGuardCase& c,
                                     const std::function<void (NewProjectAudioProcessor&)>& adjust = {});
}
