#pragma once

#include "LevelComparison.h"
#include "SignalLevels.h"

#include <juce_core/juce_core.h>

/** The summary that the host prints after a render. */
struct RenderReport
{
    juce::String pluginName;
    juce::String pluginVersion;
    juce::String pluginPath;
    juce::String inputDescription;       ///< a path or "built-in demo ..."
    juce::String sidechainDescription;   ///< a path or "none"
    juce::String outputPath;
    double sampleRate = 0.0;
    int channels = 0;
    int sidechainChannels = 0;
    juce::String buses;                  ///< the layout the plug-in accepted
    juce::int64 lengthSamples = 0;
    int blockSize = 0;
    int latencySamples = 0;
    juce::StringArray parameterChanges;  ///< "Name = resulting text"
    SignalLevels inputLevels;
    SignalLevels outputLevels;
    LevelComparison levelChange;         ///< latency-aligned envelopes and the gain change
    juce::String plotPath;               ///< the picture written, or empty
    bool hasNonFiniteOutput = false;

    /** One "key: value" line per item. */
    juce::String toText() const;
};
