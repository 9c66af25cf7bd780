#pragma once

#include "VelmorGraphicsSettings.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <memory>

/** The per-user preferences of the process, shared by every plug-in instance in it.

    They live in an XML properties file, "Vantoril/Velmor.settings" under the user's
    application-data folder. Every setter saves the file at once; nothing saves on a
    timer. The listener list carries "apply to all instances" from an editor to every
    main processor instance of the process.

    Owned through std::shared_ptr only: getSharedInstance() hands out the one live object
    and builds a new one (reading the file again) once every holder has let go.
*/
class VelmorPreferences
{
public:
    /** Receives the changes that an editor applies to all instances. Message thread. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void graphicsSettingsChanged (const VelmorGraphicsSettings& settings) = 0;
        virtual void defaultQualityChanged (int quality) = 0;
    };

    /** Use getSharedInstance(); public for std::make_shared. Reads the file at settingsFile
        and runs the one-off migrations. An invalid file keeps everything in memory. */
    explicit VelmorPreferences (const juce::File& file);
    ~VelmorPreferences();

    /** The live preferences object of the process, created and loaded when nobody holds
        one. Any thread. */
    static std::shared_ptr<VelmorPreferences> getSharedInstance();

    /** The settings file: "Vantoril/Velmor.settings" in the user's application-data
        folder, or an invalid File when that folder cannot be found. */
    static juce::File getDefaultSettingsFile();

    /** Stores the graphics defaults. The height follows the width: round (width x 0.743)
        with the sidechain panel open, round (width x 0.432) otherwise; the size fields of
        settings are ignored. Writes the seven graphics keys and saves. Message thread. */
    void setGraphicsDefaults (const VelmorGraphicsSettings& settings, int editorWidth, bool sidechainPanelOpen);

    /** Stores clamp (quality, 0, 3) as the default quality and saves. Message thread. */
    void setDefaultQuality (int quality);

    /** Stores the AutoGain-at-start-up switch and saves. Message thread. */
    void setAutoGainAtStartup (bool on);

    /** The favourite preset ids from "presets.favourites", in the order they were marked.
        An absent, empty or non-XML value gives an empty list; ids are compared with case,
        empty ids and repeats are dropped. Message thread. */
    juce::StringArray getFavouritePresets();

    /** Writes the list under "presets.favourites" as one line of XML without header
        (root "Favourites", one "Preset" element {id} per entry) and saves. Empty ids and
        repeats are left out. Message thread. */
    void setFavouritePresets (const juce::StringArray& ids);

    /** Calls graphicsSettingsChanged on every listener with a clamped copy. Writes nothing. */
    void notifyGraphicsChanged (VelmorGraphicsSettings settings);

    /** Calls defaultQualityChanged on every listener with clamp (quality, 0, 3). Writes nothing. */
    void notifyDefaultQualityChanged (int quality);

    /** The settings file with its key/value set; its own lock guards every access. */
    juce::PropertiesFile settingsFile;

    juce::ListenerList<Listener, juce::Array<Listener*, juce::CriticalSection>> listeners;

    VelmorGraphicsSettings graphics;
    int defaultQuality = 1;
    bool autoGainAtStartup = true;

private:
    void loadGraphicsLook();
    void runMigrations();
    void loadRemainingValues();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmorPreferences)
};
