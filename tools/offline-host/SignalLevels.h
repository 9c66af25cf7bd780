#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <limits>

/** Peak and RMS level of a whole buffer, all channels together, in dBFS (full scale
    1.0 = 0 dBFS; RMS without a sine offset). Silence gives -infinity. */
struct SignalLevels
{
    double peakDb = -std::numeric_limits<double>::infinity();
    double rmsDb = -std::numeric_limits<double>::infinity();

    static SignalLevels measure (const juce::AudioBuffer<float>& buffer);

    /** A level as text with one decimal, "-inf" for silence. */
    static juce::String format (double db);
};
