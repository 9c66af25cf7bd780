#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

/*  Small helpers shared by the preset file, the factory presets and the migrations.
    Stateless; any thread.
*/

/** True for "oversampling", "filterPhase" and "analogRandomness" (with case): never
    written to a preset, ignored when one is read, untouched by the Init reset and the
    reset snapshot. */
bool isPresetExcludedParameterId (const juce::String& id);

/** The form a preset file stores: grLimitToStored (value) for gain-reduction-limit ids,
    the value itself otherwise. */
double toStoredPresetValue (const juce::String& id, double value);

/** A value as preset files write it: nine digits after the point, no exponent. */
juce::String formatPresetValue (double value);

/** The "id" and "value" property names of the children of a parameter state, made once
    (an Identifier built from text looks it up in the process's string pool). */
const juce::Identifier& stateIdProperty();
const juce::Identifier& stateValueProperty();

/** The first direct child of a parameter-state tree whose "id" is id (with case), or an
    invalid tree. */
juce::ValueTree findStateChild (const juce::ValueTree& state, const juce::String& id);
