/*
 * Installs the bundled presets version by version and records each finished version in a marker
 * file. installFactoryPresets returns early when all markers exist; otherwise it takes the install
 * lock, clears leftovers, copies the parameter state and either installs the missing versions or
 * restores the whole set. Both runs build each table preset from that one copy. Results are error
 * texts, empty on success: an unusable preset path is noted and passed over, while most other
 * errors end the run.
 */
#include "FactoryPresetInstaller.h"

#include "FactoryPresetMigrations.h"
#include "FactoryPresets.h"
#include "PresetFile.h"
#include "PresetFileSystem.h"
#include "PresetLibrary.h"
#include "StagedFileWrite.h"

#include <map>

namespace
{
    /** The text for a factory preset whose path holds something else (a link, a folder,
        a FIFO): that path is left as it is and the rest of the set still installs. */
    juce::String oddPresetPathError (const juce::String& id)
    {
        return "Factory preset skipped, its path is not a preset file: " + id;
    }

    /** Keeps the first error of a run that goes on past it. */
    void noteError (juce::String& first, const juce::String& error)
    {
        if (first.isEmpty())
            first = error;
    }

    /** Removes the temporary files that killed installs left beside the factory presets
        and the markers (only names that staged writes of those files give). */
    void removeInstallLeftovers (const juce::File& presetsFolder)
    {
        // Targets are grouped by folder, so each folder is cleaned once with all its file names.
        std::map<juce::String, juce::StringArray> targetsByFolder;
        auto& markers = targetsByFolder[presetsFolder.getFullPathName()];

        for (int version = 1; version <= currentFactoryPresetVersion; ++version)
            markers.add (getInstallMarkerFile (presetsFolder, version).getFileName());

        // This preset is added by hand because installGuitarCrunchPreset installs it. The table
        // that follows ends at the record with a null fullName.
        juce::StringArray ids { guitarCrunchPresetId };

        for (const auto* record = factoryPresets; record->fullName != nullptr; ++record)
            ids.add (getFactoryPresetId (*record));

        for (const auto& id : ids)
        {
            const auto installed = findPresetName (id);
            // A preset that is found under its installed name is looked for there; otherwise the
            // id gives the path.
            const auto file = getPresetFile (installed.isNotEmpty() ? installed : id);

            if (file != juce::File())
                targetsByFolder[file.getParentDirectory().getFullPathName()].addIfNotAlreadyThere (file.getFileName());
        }

        for (const auto& [folder, names] : targetsByFolder)
            removeStagedWriteLeftovers (juce::File (folder), names);
    }

    bool isMarkerPresent (const juce::File& presetsFolder, int version)
    {
        // Only the presence of a regular file counts; the marker's text is not read.
        return isRegularFilePath (getInstallMarkerFile (presetsFolder, version));
    }

    bool writeMarker (const juce::File& presetsFolder, int version, const juce::String& text)
    {
        // The text is staged first and then moved into place, so success is reported only when
        // both steps worked.
        StagedFileWrite write (getInstallMarkerFile (presetsFolder, version));
        return write.stage (text + "\r\n") && write.replaceTarget() == StagedFileWrite::Outcome::moved;
    }

    /** The migration of a version; empty when the version has none. */
    juce::String runMigration (int version, juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& working)
    {
        // Versions without a case, such as 9, 11 and 12, return an empty text. installVersions
        // still installs their table records and writes their markers.
        switch (version)
        {
            case 4:  return migrateSnarePunchPreset (parameters, working);
            case 5:  return addFactoryAutoGainValues();
            case 6:  return installGuitarCrunchPreset (false);
            case 7:  return updateFactoryReductionLimits();
            case 8:  return migratePresetsToMultiband();
            case 10: return updatePeakCatcherLookahead();
            case 13: return updatePlosiveControlEq (parameters, working);
            case 14: return updatePlosiveControlLimits (parameters, working);
            case 15: return updatePlosiveAndSibilanceControl (parameters, working);
            case 16: return updatePlosiveControlAttack (parameters, working);
            case 17: return updatePlosiveRatio (parameters, working, false, false);
            case 18: return updatePlosiveRatio (parameters, working, true, false);
            case 19: return updatePlosiveRatio (parameters, working, true, true);
            case 20: return alignPlosivePresets (parameters, working, false, false);
            case 21: return alignPlosivePresets (parameters, working, true, false);
            case 22: return alignPlosivePresets (parameters, working, true, true);
            case 23: return retireEssControlPreset();
            case 24: return updateHotSnareBand();
            case 25: return updateHotSnareEq (parameters, working);
            case 26: return updateDeEsserBand();
            case 27: return updateTrackReductionLimits();
            default: return {};
        }
    }

    /** The preset built from a record on a deep copy of the working state. */
    juce::ValueTree buildFactoryPreset (juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& working,
                                        const FactoryPresetRecord& record)
    {
        // Assigning a ValueTree shares its data, so without the copy each preset's values would
        // leak into the next one built.
        auto state = working.createCopy();
        applyFactoryPreset (parameters, state, record, true);
        return state;
    }

    juce::String installVersions (juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& working,
                                  const juce::File& presetsFolder)
    {
        // A preset whose path cannot take it is reported and left alone; the version
        // keeps no marker then, so it is tried again once the path is free.
        juce::String skipped;

        for (int version = 1; version <= currentFactoryPresetVersion; ++version)
        {
            if (isMarkerPresent (presetsFolder, version))
                continue;

            // The migration runs before the version's new presets. An error ends the run without a
            // marker, and a version left incomplete below has none either, so its migration runs
            // again next time and must tolerate that.
            if (auto error = runMigration (version, parameters, working); error.isNotEmpty())
                return error;

            auto complete = true;

            for (const auto* record = factoryPresets; record->fullName != nullptr; ++record)
            {
                if (record->installVersion != version)
                    continue;

                const auto id = getFactoryPresetId (*record);

                // A preset that is already installed is kept as it is, and does not stop the
                // version from being complete.
                if (findPresetName (id).isNotEmpty())
                    continue;

                const auto file = getPresetFile (id);

                if (file == juce::File())
                {
                    noteError (skipped, "Unsafe preset path: " + id);
                    complete = false;
                    continue;
                }

                if (isRegularFilePath (file))
                    continue;

                // A link, folder or other object at the path is not touched. The version stays
                // unmarked, but its other presets and the later versions go on.
                if (pathExists (file))
                {
                    noteError (skipped, oddPresetPathError (id));
                    complete = false;
                    continue;
                }

                if (auto created = createPresetFolder (file.getParentDirectory()); created.failed())
                    return created.getErrorMessage();

                const auto preset = buildFactoryPreset (parameters, working, *record);

                if (auto error = writePresetFile (parameters, preset, file, false); error.isNotEmpty())
                {
                    // A preset that appeared meanwhile (an editor saved it) is kept.
                    if (isRegularFilePath (file))
                        continue;

                    // With nothing at the path, the write itself failed, so the run ends.
                    // Otherwise something other than a preset has taken the path, and only this
                    // preset is skipped.
                    if (! pathExists (file))
                        return error;

                    noteError (skipped, oddPresetPathError (id));
                    complete = false;
                }
            }

            // The marker comes last: a run that stops earlier repeats this version, and presets
            // already written are passed over then.
            if (complete && ! writeMarker (presetsFolder, version, "Velmor bundled presets installed (v" + juce::String (version) + ")"))
                return "Could not record preset installation.";
        }

        // A text here does not mean that nothing was installed, only that at least one preset was
        // skipped.
        return skipped;
    }

    juce::String restoreFactoryPresets (juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& working,
                                        const juce::File& presetsFolder)
    {
        juce::String skipped;

        // Unlike installVersions, this goes through the whole table whatever the version and
        // replaces presets that exist. Most migrations are not run; only the two calls after the
        // loop are shared with them.
        for (const auto* record = factoryPresets; record->fullName != nullptr; ++record)
        {
            const auto id = getFactoryPresetId (*record);
            const auto installed = findPresetName (id);
            // An installed preset is rewritten where it was found, so restoring does not leave a
            // second copy at the default path.
            const auto file = getPresetFile (installed.isNotEmpty() ? installed : id);

            if (file == juce::File())
            {
                noteError (skipped, "Unsafe preset path: " + id);
                continue;
            }

            if (pathExists (file) && ! isRegularFilePath (file))
            {
                noteError (skipped, oddPresetPathError (id));
                continue;
            }

            if (auto created = createPresetFolder (file.getParentDirectory()); created.failed())
                return created.getErrorMessage();

            const auto preset = buildFactoryPreset (parameters, working, *record);

            if (auto error = writePresetFile (parameters, preset, file, isRegularFilePath (file)); error.isNotEmpty())
                return error;
        }

        if (auto error = retireEssControlPreset(); error.isNotEmpty())
            return error;

        if (auto error = installGuitarCrunchPreset (true); error.isNotEmpty())
            return error;

        const auto initFile = getPresetFile (initPresetName);

        if (initFile == juce::File())
            return "Could not restore Init.";

        // Init is restored by deleting its saved file. A missing file is fine, but anything other
        // than a regular file is left in place and reported.
        if (pathExists (initFile) && (! isRegularFilePath (initFile) || ! initFile.deleteFile()))
            return "Could not restore Init.";

        // Existing markers stay as they are and missing ones are added, so the next call without
        // forceRestore finds the full set and returns at once.
        for (int version = 1; version <= currentFactoryPresetVersion; ++version)
            if (! isMarkerPresent (presetsFolder, version))
                if (! writeMarker (presetsFolder, version, "Velmor bundled presets restored."))
                    return "Could not record preset restoration.";

        return skipped;
    }
}

juce::File getInstallMarkerFile (const juce::File& presetsFolder, int version)
{
    // An empty folder gives an empty file instead of a relative marker path. Otherwise version 3
    // gives ".bundled-presets-v3".
    if (presetsFolder == juce::File())
        return {};

    return presetsFolder.getChildFile (".bundled-presets-v" + juce::String (version));
}

juce::String installFactoryPresets (juce::AudioProcessorValueTreeState& parameters, bool forceRestore)
{
    const auto presetsFolder = getPresetsFolder();

    if (! forceRestore)
    {
        // This check needs no lock and spares the usual start all further work. A single missing
        // marker is enough to go on.
        bool complete = true;

        for (int version = 1; version <= currentFactoryPresetVersion && complete; ++version)
            complete = isMarkerPresent (presetsFolder, version);

        if (complete)
            return {};
    }

    if (auto created = createPresetFolder (presetsFolder); created.failed())
        return created.getErrorMessage();

    PresetInstallLock lock (getPresetInstallLockName (presetsFolder));

    // The lock is tried once without waiting, and the two texts tell a lock that could not be
    // taken at all from one that is already held.
    if (! lock.tryEnter())
        return lock.wasUnavailable() ? "Could not take the preset installation lock."
                                     : "Preset installation is already running.";

    const InstallLockGuard guard (lock);
    // Leftovers may be removed only under the lock, as another install's staged files would still
    // be in use. installVersions checks each marker again, so versions finished between the check
    // above and the lock are not repeated.
    removeInstallLeftovers (presetsFolder);
    const auto working = parameters.copyState();

    return forceRestore ? restoreFactoryPresets (parameters, working, presetsFolder)
                        : installVersions (parameters, working, presetsFolder);
}

// Takes the preset out of use by renaming it, so its contents are kept. A preset that is not found
// counts as success, which lets both the migration and the restore call this repeatedly.
juce::String retireEssControlPreset()
{
    const auto installed = findPresetName ("Creative/Ess Control");

    if (installed.isEmpty())
        return {};

    const auto file = getPresetFile (installed);

    if (file == juce::File() || ! isRegularFilePath (file))
        return "Could not locate old Ess Control preset safely.";

    // If the name is taken, JUCE adds a number to it, so presets retired earlier are kept.
    const auto target = file.getParentDirectory().getNonexistentChildFile (file.getFileNameWithoutExtension(),
                                                                           juce::String (presetFileExtension) + ".retired",
                                                                           false);

    // The name could be taken after it was chosen, so the rename itself must also refuse to
    // replace a file.
    if (pathExists (target) || renameWithoutReplacing (file, target) != 0)
        return "Could not retire Ess Control preset.";

    return {};
}
