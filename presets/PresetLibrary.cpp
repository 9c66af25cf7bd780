/*
 * Translates between preset ids and files in the presets folder tree. scanPresetFolder walks the
 * tree and feeds both lists; findPresetName searches the preset list, and resolvePresetName adds
 * the older spellings of factory presets on top of that. getPresetFile goes the other way, from an
 * id down to a path, one folder at a time, and refuses links on the way just as the scan leaves
 * them out.
 */
#include "PresetLibrary.h"

#include "FactoryPresetRecord.h"
#include "FolderEntries.h"
#include "PresetFileSystem.h"
#include "UserDataFolder.h"

#include <algorithm>
#include <cstring>

namespace
{
    bool containsIgnoringCase (const juce::StringArray& list, const juce::String& entry)
    {
        for (const auto& item : list)
            if (presetNamesEqualIgnoringCase (item, entry))
                return true;

        return false;
    }

    // The sort is stable, so names that compare as equal keep the order in which they were found.
    void sortIgnoringCase (juce::StringArray& list)
    {
        std::stable_sort (list.begin(), list.end(), [] (const juce::String& a, const juce::String& b)
        {
            return comparePresetNamesIgnoringCase (a, b) < 0;
        });
    }

    /** The existing subfolder of folder whose name equals component without regard to case. */
    juce::File findSubfolderIgnoringCase (const juce::File& folder, const juce::String& component)
    {
        for (const auto& name : readFolderEntries (folder).folders)
            if (presetNamesEqualIgnoringCase (name, component))
                return folder.getChildFile (name);

        return {};
    }
}

juce::File getPresetsFolder()
{
    const auto base = findUserApplicationDataFolder();

    if (base == juce::File())
        return {};

    return base.getChildFile ("Vantoril").getChildFile ("Velmor").getChildFile ("Presets");
}

// names and folders are shared by the whole recursion, so their entries are full ids and not bare
// names. Files at depth 16 are still listed, but folders there are neither added nor entered.
void scanPresetFolder (const juce::File& folder, const juce::String& prefix,
                       juce::StringArray& names, juce::StringArray& folders, int depth)
{
    // Links below the presets folder are skipped before they are entered; the presets
    // folder itself may be a link that the user set up.
    if (depth > maximumPresetScanDepth || folder == juce::File() || ! folder.isDirectory())
        return;

    const auto entries = readFolderEntries (folder);

    // Links (files or folders) are never listed nor entered.
    for (const auto& fileName : entries.files)
    {
        if (! fileName.endsWith (presetFileExtension))
            continue;

        // With the prefix "Bass/" the file "Warm.velmorpreset" loses its last 13 characters and
        // becomes "Bass/Warm".
        const auto id = prefix + fileName.dropLastCharacters ((int) std::strlen (presetFileExtension));

        if (isValidPresetName (id) && ! presetNamesEqualIgnoringCase (id, initPresetName) && ! containsIgnoringCase (names, id))
            names.add (id);
    }

    if (depth == maximumPresetScanDepth)
        return;

    for (const auto& folderName : entries.folders)
    {
        if (! isValidPresetFolderName (folderName))
            continue;

        const auto folderId = prefix + folderName;

        // A folder that is dropped here is not entered either: of two folders whose names differ
        // only in case, the first one listed is kept and the presets of the other do not appear.
        if (folderId.length() > maximumPresetFolderIdLength || containsIgnoringCase (folders, folderId))
            continue;

        folders.add (folderId);
        scanPresetFolder (folder.getChildFile (folderName), folderId + "/", names, folders, depth + 1);
    }
}

juce::File getPresetFile (const juce::String& id)
{
    if (! isValidPresetName (id))
        return {};

    const auto root = getPresetsFolder();

    if (root == juce::File())
        return {};

    juce::StringArray components;
    components.addTokens (id, "/", {});

    auto current = root;

    // The last component is the preset's own name, so the walk stops one short of it.
    for (int i = 0; i < components.size() - 1; ++i)
    {
        auto child = current.getChildFile (components[i]);

        // The exact spelling wins, and the folder is listed only when that is missing. When no
        // other spelling exists either, child keeps the requested name and passes the checks
        // below, so a path into a folder that is yet to be created can be returned.
        if (! pathExists (child) && current.isDirectory())
            if (auto existing = findSubfolderIgnoringCase (current, components[i]); existing != juce::File())
                child = existing;

        if (isSymbolicLinkPath (child))
            return {};

        if (pathExists (child) && ! isDirectoryPath (child))
            return {};

        current = child;
    }

    const auto file = current.getChildFile (components[components.size() - 1] + presetFileExtension);

    if (isSymbolicLinkPath (file) || ! file.isAChildOf (root))
        return {};

    return file;
}

juce::StringArray listPresetNames()
{
    juce::StringArray names { initPresetName };
    juce::StringArray folders;
    scanPresetFolder (getPresetsFolder(), {}, names, folders, 0);

    juce::StringArray stored;

    // Starts at 1 to leave out "Init", which goes to the front of the result unsorted.
    for (int i = 1; i < names.size(); ++i)
        stored.add (names[i]);

    sortIgnoringCase (stored);

    juce::StringArray result { initPresetName };

    // Two passes over the sorted list keep the order inside each group: "Air", "Bass/Warm",
    // "Clear" become "Init", "Bass/Warm", "Air", "Clear".
    for (const auto& id : stored)
        if (id.containsChar ('/'))
            result.add (id);

    for (const auto& id : stored)
        if (! id.containsChar ('/'))
            result.add (id);

    return result;
}

juce::StringArray listPresetFolders()
{
    juce::StringArray names;
    juce::StringArray folders;
    scanPresetFolder (getPresetsFolder(), {}, names, folders, 0);
    sortIgnoringCase (folders);
    return folders;
}

juce::String findPresetName (const juce::String& typedName)
{
    const auto name = normalisePresetName (typedName);

    for (const auto& id : listPresetNames())
        if (presetNamesEqualIgnoringCase (id, name))
            return id;

    return {};
}

juce::String resolvePresetName (const juce::String& requested)
{
    const auto name = normalisePresetName (requested);

    if (presetNamesEqualIgnoringCase (name, initPresetName))
        return initPresetName;

    // Stored ids come before factory spellings, so a stored preset "Warm" is not mistaken for the
    // factory preset "Bass/Warm".
    if (auto stored = findPresetName (name); stored.isNotEmpty())
        return stored;

    // The table ends with a record whose fullName is null.
    for (const auto* record = factoryPresets; record->fullName != nullptr; ++record)
    {
        const juce::String fullName (juce::CharPointer_UTF8 (record->fullName));
        const auto id = fullName.substring (factoryFullNamePrefixLength);
        const auto bareName = id.containsChar ('/') ? id.fromLastOccurrenceOf ("/", false, false) : id;

        // For the id "Bass/Warm" these are the full name, "Factory/Bass/Warm", "Warm", "Warm
        // (Factory)" and "Bass/Warm (Factory)". When two records share a bare name, the earlier
        // one is taken.
        const juce::String spellings[] { fullName, "Factory/" + id, bareName, bareName + " (Factory)", id + " (Factory)" };

        for (const auto& spelling : spellings)
        {
            if (presetNamesEqualIgnoringCase (name, spelling))
            {
                // Prefers the spelling on disk; the id from the table is returned even when no
                // such preset is stored.
                const auto stored = findPresetName (id);
                return stored.isNotEmpty() ? stored : id;
            }
        }
    }

    return name;
}
