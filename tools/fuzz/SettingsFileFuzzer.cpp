// Fuzzes the settings file reader: the bytes become the settings file, which the
// preferences read (or set aside), migrate and save; the favourites are read and written.

#include "FuzzEnvironment.h"

#include "presets/FavouritePresets.h"
#include "presets/VelmorPreferences.h"

#include <cstddef>
#include <cstdint>

namespace
{
    // The file gets a subfolder of its own, so the test can delete the whole parent folder without
    // touching the rest of the home.
    juce::File settingsFile() { return fuzz::getHome().getChildFile ("fuzz/Velmor.settings"); }

    void writeSeeds (const juce::File& folder)
    {
        {
            // The inner block destroys the preferences before the file is read back, so anything
            // they write on destruction is in it by then.
            VelmorPreferences preferences (settingsFile());
            // The second name mixes a non-ASCII letter with characters that XML has to escape.
            preferences.setFavouritePresets ({ "Vocals/Smooth Vocal", juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9 <&\"'>")) });
            preferences.setDefaultQuality (2);
        }

        const auto written = settingsFile().loadFileAsString();
        fuzz::writeSeed (folder, "written", written.toRawUTF8(), written.getNumBytesAsUTF8());

        // Looks that the one-off migrations rewrite, no migration flags yet.
        const juce::String legacy ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                   "  <VALUE name=\"graphics.brightness\" val=\"1.09\"/>\n"
                                   "  <VALUE name=\"graphics.contrast\" val=\"1.03\"/>\n"
                                   "  <VALUE name=\"presets.favourites\"><Favourites><Preset id=\"A\"/></Favourites></VALUE>\n"
                                   "</PROPERTIES>\n");
        fuzz::writeSeed (folder, "legacy-looks", legacy.toRawUTF8(), legacy.getNumBytesAsUTF8());
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    fuzz::handleSeedFlag (*argc, *argv, writeSeeds);
    // Builds the processor now, which keeps its set-up out of the first input's run.
    fuzz::getProcessor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto file = settingsFile();
    // Removes whatever the previous input left in the folder, so that no result depends on the
    // order of inputs.
    file.getParentDirectory().deleteRecursively();
    file.getParentDirectory().createDirectory();

    if (! file.replaceWithData (data, size))
        return 0;

    VelmorPreferences preferences (file);
    toggleFavouritePreset (preferences, "Fuzz");
    // The parity of the size picks the value, which reaches both settings without spending input
    // bytes: 10 bytes give true, 11 give false.
    preferences.setAutoGainAtStartup (size % 2 == 0);
    return 0;
}
