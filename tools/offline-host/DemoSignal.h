#pragma once

#include "AudioClip.h"

/** The built-in demo: synthetic drums and bass, so a first render needs no audio file.

    Four bars at 120 BPM (8 s): a kick with a falling pitch on beats 1 and 3, a noise and
    tone snare on beats 2 and 4, closed and open hi-hats on eighth notes and a low-passed
    sawtooth bass line on eighth notes, mixed in stereo and normalised to a -1 dBFS peak.
    Fully deterministic (noise comes from a fixed-seed generator): every call with the
    same arguments gives the same samples.
*/
class DemoSignal
{
public:
    static constexpr double defaultSampleRate = 48000.0;
    static constexpr int defaultChannels = 2;
    static constexpr double lengthSeconds = 8.0;

    /** The demo at sampleRate, stereo, lengthSeconds long. */
    static AudioClip generate (double sampleRate = defaultSampleRate);
};
