#pragma once

#include <juce_core/juce_core.h>

/** A fresh, empty home folder for the rest of the process (HOME points at it; on Windows
    the roaming application-data folder is its AppData/Roaming), so the
    preferences and presets start as on a new machine. The folder is removed with the
    object; the previous HOME is restored. Release every VelmorPreferences holder
    before creating one, or the live preferences keep the old folder. */
class ScopedTestHome
{
public:
    ScopedTestHome();
    ~ScopedTestHome();

    juce::File getFolder() const { return folder; }
    juce::File getSettingsFile() const;

private:
    juce::File folder;
    juce::String previousHome;
};

/** A new empty folder under the system temp folder; the caller removes it. */
juce::File makeTemporaryFolder (const juce::String& prefix);
