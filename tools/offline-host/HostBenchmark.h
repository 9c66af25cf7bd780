#pragma once

#include "AudioClip.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

class OfflineRenderer;
class PluginParameters;

/** --bench: how much faster than real time the hosted plug-in runs, on this thread, at
    each quality ("Eco", "Good", "Better", "Ultra") with every other parameter as the run
    set it (the defaults unless --set changed them).

    For each quality: set "Quality", prepare, one untimed pass over the source (designs,
    tunings, AutoGain start), then timed passes of the source in blocks of the given size
    until at least a second and three passes have run. The real-time factor is seconds of
    audio per second of processing. Main (message) thread. */
class HostBenchmark
{
public:
    struct Result
    {
        juce::String quality;
        double realTimeFactor = 0.0;
        double nanosecondsPerFrame = 0.0;   ///< per sample of all channels together
    };

    static std::vector<Result> run (OfflineRenderer& renderer, PluginParameters& parameters, const AudioClip& source, int blockSize);

    /** One line per result, e.g. "bench Good:     104.3x real time (199.8 ns per frame)". */
    static juce::String describe (const std::vector<Result>& results, const AudioClip& source, int blockSize);
};
