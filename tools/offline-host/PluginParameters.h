#pragma once

#include "HostOptions.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The parameters of a hosted plug-in as the host sees them (through the VST3 edit
    controller): lookup by name, setting from text and the parameter listing.

    Main (message) thread only.
*/
class PluginParameters
{
public:
    explicit PluginParameters (juce::AudioPluginInstance& instanceIn) : instance (instanceIn) {}

    /** The parameter whose name is name: an exact match first, else the one parameter
        whose name matches ignoring case; nullptr when there is none or the match is
        ambiguous. */
    juce::AudioProcessorParameter* find (const juce::String& name) const;

    /** Sets the named parameter from text through the parameter's own text-to-value
        conversion (getValueForText) and notifies the plug-in. Returns "Name = text" with
        the parameter's full name and its text after the change. Throws HostError naming the parameter when it is unknown. */
    juce::String set (const HostOptions::ParameterSetting& setting);

    /** One line per parameter, tab-separated: index, name, label, default value
        (normalised 0..1), default text, current value, current text, parameter id;
        after a header line that starts with '#'. */
    juce::String describeAll() const;

private:
    juce::AudioPluginInstance& instance;
};
