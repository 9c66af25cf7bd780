#pragma once

#include "VelmorPreferences.h"

/** Toggles the favourite mark of one preset id, as the star of a preset row does: reads
    the stored list afresh (so two open browsers never undo each other's clicks),
    appends the id when it is not in the list (compared with case) or removes every
    copy of it, then stores and saves the list. An empty id changes and writes nothing.
    Returns the new list. Message thread. */
juce::StringArray toggleFavouritePreset (VelmorPreferences& preferences, const juce::String& id);
