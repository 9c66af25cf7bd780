#pragma once

#include "processor/NewProjectAudioProcessor.h"

/** Counts the writes of some of a processor's parameters and how many of them happened
    while the band-edit sequence was even (outside a multi-band edit). */
struct BandEditWatch : juce::AudioProcessorParameter::Listener
{
    BandEditWatch (NewProjectAudioProcessor& p, const juce::StringArray& ids) : processor (p)
    {
        for (const auto& id : ids)
            if (auto* parameter = p.parameters.getParameter (id))
                watched.add (parameter);

        for (auto* parameter : watched)
            parameter->addListener (this);
    }

    ~BandEditWatch() override
    {
        for (auto* parameter : watched)
            parameter->removeListener (this);
    }

    void parameterValueChanged (int, float) override
    {
        ++writes;

        if ((processor.bandEditSequence.load() & 1) == 0)
            ++writesOutsideAnEdit;
    }

    void parameterGestureChanged (int, bool) override {}

    NewProjectAudioProcessor& processor;
    juce::Array<juce::AudioProcessorParameter*> watched;
    int writes = 0, writesOutsideAnEdit = 0;
};

/** Sets a parameter to a value in its own units, as the host would. */
inline void setPlainValue (NewProjectAudioProcessor& p, const juce::String& id, float value)
{
    auto* parameter = p.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** A parameter's value in its own units. */
inline float plainValue (NewProjectAudioProcessor& p, const juce::String& id)
{
    return p.parameters.getRawParameterValue (id)->load();
}
