/*
 * Flips one id in the stored favourites: the whole list is read, changed in memory and written
 * back.
 */
#include "FavouritePresets.h"

juce::StringArray toggleFavouritePreset (VelmorPreferences& preferences, const juce::String& id)
{
    auto list = preferences.getFavouritePresets();

    if (id.isEmpty())
        return list;

    if (list.contains (id))
        list.removeString (id);
    else
        list.add (id);

    preferences.setFavouritePresets (list);
    return list;
}
