#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** A parameter state without the plug-in's processor behind it (the framework's graph
    processor holds it), for controls that keep a view property in the state's tree (the
    meter's zoom). */
struct BareParameterState
{
    juce::AudioProcessorGraph processor;
    juce::AudioProcessorValueTreeState state { processor, nullptr, "Parameters", {} };
};
