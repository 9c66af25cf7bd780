#pragma once

#include "PresetNames.h"

#include <juce_core/juce_core.h>

/*  The preset library: a folder tree of ".velmorpreset" files per user, addressed by
    preset ids (see PresetNames.h).

    All functions are free functions without state; every listing or lookup scans the
    tree again. None of them reports an error: an unusable folder gives empty lists
    (only "Init" in the preset list), an unsafe path an empty juce::File. Paths never
    leave the presets folder: invalid ids are refused, and a symbolic link anywhere
    below the presets folder is neither listed, entered nor addressed.

    Any thread (they run on the message thread and, for the installer, on the thread
    that constructs a processor).
*/

/** The extension of preset files, with its dot. */
inline const char* const presetFileExtension = ".velmorpreset";

/** The deepest folder level that is scanned (0 = the presets folder itself). */
constexpr int maximumPresetScanDepth = 16;

/** The presets folder: the user's application-data folder / "Vantoril" / "Velmor" /
    "Presets". It is not created here. An empty File when the user's application-data
    folder cannot be found. */
juce::File getPresetsFolder();

/** Adds the valid preset ids of folder (and, below depth 16, of its subfolders) to
    names and the folder ids to folders, skipping links, invalid names, "Init" at the
    top and entries already present (compared without regard to case). */
void scanPresetFolder (const juce::File& folder, const juce::String& prefix,
                       juce::StringArray& names, juce::StringArray& folders, int depth);

/** The file that stores the id (it need not exist), or an empty File when the id is
    invalid, the presets folder is unknown, or the path passes through a link or a
    non-folder. A folder component that does not exist under its own spelling matches
    an existing subfolder without regard to case. */
juce::File getPresetFile (const juce::String& id);

/** "Init", then the stored ids sorted without regard to case, those inside folders
    before the top-level ones. */
juce::StringArray listPresetNames();

/** Every folder id, empty folders included, sorted without regard to case. */
juce::StringArray listPresetFolders();

/** The stored id that equals the normalised typed name without regard to case, spelled
    as stored; "Init" for any spelling of it; empty when there is none. */
juce::String findPresetName (const juce::String& typedName);

/** The id to load for a name kept in a saved state or asked for by a caller: "Init",
    a stored id, the current id of an older spelling of a factory preset, or else the
    normalised name unchanged. */
juce::String resolvePresetName (const juce::String& name);
