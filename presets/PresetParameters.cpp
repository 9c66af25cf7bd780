/*
 * Converts parameter values to the form preset files store, and looks parameters up by "id" in a
 * state tree.
 */
#include "PresetParameters.h"

#include "ParameterIds.h"

bool isPresetExcludedParameterId (const juce::String& id)
{
    return id == "oversampling" || id == "filterPhase" || id == "analogRandomness";
}

double toStoredPresetValue (const juce::String& id, double value)
{
    return isGrLimitParameterId (id) ? grLimitToStored (value) : value;
}

juce::String formatPresetValue (double value)
{
    return juce::String (value, 9, false);
}

const juce::Identifier& stateIdProperty()
{
    static const juce::Identifier id ("id");
    return id;
}

const juce::Identifier& stateValueProperty()
{
    static const juce::Identifier value ("value");
    return value;
}

juce::ValueTree findStateChild (const juce::ValueTree& state, const juce::String& id)
{
    // ValueTree is a shared handle, so setting a property on the returned child changes the state
    // itself.
    for (const auto& child : state)
        if (child.getProperty (stateIdProperty()).toString() == id)
            return child;

    return {};
}
