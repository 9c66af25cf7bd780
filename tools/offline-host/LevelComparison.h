#pragma once

#include "AudioClip.h"

#include <vector>

/** What a render did to the level over time: the RMS envelopes of the input and of the
    output, the output read `latency` samples later so that both describe the same sound,
    in windows of 10 ms (all channels together, dBFS), and from them the gain change the
    plug-in applied.

    The gain change of a window is output level minus input level (negative: reduction).
    Windows whose input is below -60 dBFS are silent and left out of the summary, so
    fades and pauses do not count as gain changes. Make-up gain (AutoGain, output gain)
    is part of the change. */
struct LevelComparison
{
    static constexpr double windowSeconds = 0.01;
    static constexpr double silenceDb = -60.0;

    double sampleRate = 0.0;
    int windowLength = 0;                ///< samples per window
    std::vector<double> inputDb;         ///< per window; -inf for digital silence
    std::vector<double> outputDb;        ///< per window, latency-aligned

    int activeWindows = 0;               ///< windows above the silence level
    double maximumReductionDb = 0.0;     ///< largest reduction over the active windows (>= 0 when any reduces)
    double meanReductionDb = 0.0;        ///< mean reduction over the active windows (negative: a net boost)
    double inputCrestDb = 0.0;           ///< peak over RMS of the input, dB
    double outputCrestDb = 0.0;          ///< the same of the latency-aligned output

    /** Compares output with input delayed by latencySamples (both the same channel count
        and rate). */
    static LevelComparison measure (const AudioClip& input, const AudioClip& output, int latencySamples);

    bool isActive (size_t window) const noexcept { return inputDb[window] > silenceDb; }
};
