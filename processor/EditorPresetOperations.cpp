/*
 * Runs the editor's preset commands against the preset files and the live parameter state. Save
 * and delete normalise and check the name, then touch the file; an error text ends them with a
 * notice before the list or the state properties change. After success the list is read again, an
 * entry is marked and the state properties follow. Loading replaces the parameters inside a band
 * layout scope and then resets the views.
 */
#include "EditorPresetOperations.h"

#include "NewProjectAudioProcessor.h"
#include "presets/FactoryPresetInstaller.h"
#include "presets/PresetFile.h"
#include "presets/PresetFileSystem.h"
#include "presets/PresetFolderOpener.h"
#include "presets/PresetLibrary.h"

namespace
{
    const char* const presetNameProperty = "ui_currentPresetName";
    const char* const resetValuesProperty = "ui_presetResetValues";

    template <typename Function, typename... Args>
    void callIfSet (const Function& function, Args&&... args)
    {
        // Calling an empty std::function throws, so an unset callback is skipped.
        if (function)
            function (std::forward<Args> (args)...);
    }

    /** The file of a stored id, written from the current parameters; an error text or empty. */
    juce::String writeCurrentState (NewProjectAudioProcessor& processor, const juce::String& id, bool overwrite)
    {
        const auto file = getPresetFile (id);

        if (file == juce::File())
            return "Invalid or unsafe preset folder.";

        if (auto created = createPresetFolder (file.getParentDirectory()); created.failed())
            return "Cannot create the presets folder: " + created.getErrorMessage();

        // Overwriting "Init" without a file creates it.
        const bool writerOverwrites = id == initPresetName ? isRegularFilePath (file) : overwrite;

        return writePresetFile (processor.parameters, processor.parameters.copyState(), file, writerOverwrites);
    }
}

EditorPresetOperations::EditorPresetOperations (NewProjectAudioProcessor& processorToUse, View viewToUse)
    : processor (processorToUse), view (std::move (viewToUse))
{
}

void EditorPresetOperations::notify (const juce::String& title, const juce::String& text, bool isError) const
{
    callIfSet (view.showNotice, title, text, isError);
}

void EditorPresetOperations::refreshList (const juce::String& entryToMark) const
{
    const auto names = listPresetNames();
    callIfSet (view.setPresetList, names);

    // The index refers to the list just sent, so both must come from the same listing; an unknown
    // entry leaves the marking alone.
    const auto index = names.indexOf (entryToMark);

    if (index >= 0)
        callIfSet (view.markPreset, index);
}

bool EditorPresetOperations::loadPreset (int, const juce::String& name)
{
    juce::String error;

    {
        // Readers on other threads keep the previous band layout until every parameter
        // of the preset is in place.
        const BandLayoutEditScope edit (processor);
        error = loadPresetFile (processor.parameters, name, nullptr);
    }

    if (error.isNotEmpty())
    {
        notify ("Cannot load preset", error, true);
        return false;
    }

    processor.soloBand.store (-1);
    callIfSet (view.bindBandControls, 0, 0u);

    // severalBands is taken from the raw count, before the limit to 1..5 that getBandRanges needs;
    // a missing value counts as one band.
    auto count = processor.bandCountValue != nullptr ? (int) processor.bandCountValue->load() : 1;
    const bool severalBands = count > 1;
    count = juce::jlimit (1, 5, count);

    const auto ranges = processor.getBandRanges (count);
    // A single band also counts as multiband when it does not span the full range, for instance
    // when it starts at 100; the 0.001 margins absorb float rounding at the limits.
    const bool multiband = severalBands
                        || ranges[0].low > 20.001f
                        || ranges[0].high < processor.getMaxCrossoverFrequency() - 0.001f;

    // There is no else branch: a single full-range band leaves the tab and its property as they
    // were.
    if (multiband)
    {
        callIfSet (view.showMultibandTab);
        processor.parameters.state.setProperty ("ui_multibandTab", true, nullptr);
    }

    callIfSet (view.resetMultibandView);
    callIfSet (view.resetSpectrumAnalyzer);
    callIfSet (view.hideSidechainEqDetail);
    callIfSet (view.updateSidechainPanelVisibility);
    callIfSet (view.repaint);
    return true;
}

bool EditorPresetOperations::savePreset (const juce::String& name, bool overwrite)
{
    auto normalised = normalisePresetName (name);

    // writeCurrentState compares the id with initPresetName exactly, so any other accepted
    // spelling is replaced by the constant here.
    if (isInitPresetName (normalised))
        normalised = initPresetName;

    juce::String error;

    if (! isValidPresetName (normalised))
    {
        error = "Use a valid preset name or Folder/Preset name.";
    }
    else
    {
        // overwrite must agree with what is found: false with a hit and true without one both
        // fail. An overwrite goes to the stored id rather than the typed spelling.
        const auto existing = findPresetName (normalised);

        if (existing.isNotEmpty() && ! overwrite)
            error = "A preset with this name already exists.";
        else if (existing.isEmpty() && overwrite)
            error = "The preset no longer exists.";
        else
            error = writeCurrentState (processor, existing.isNotEmpty() ? existing : normalised, overwrite);
    }

    if (error.isNotEmpty())
    {
        notify ("Cannot save preset", error, true);
        return false;
    }

    // Looked up again because the file of a new preset exists only now; the list and the state
    // then carry the stored id.
    const auto stored = findPresetName (name);
    refreshList (stored);

    auto& state = processor.parameters.state;
    state.setProperty (presetNameProperty, stored, nullptr);

    // The capture works on a copy and only the reset values return to the live state, so no other
    // change to the copy gets in. The null undo manager keeps this out of the undo history.
    auto copy = processor.parameters.copyState();
    capturePresetResetValues (processor.parameters, copy);
    state.setProperty (resetValuesProperty, copy.getProperty (resetValuesProperty), nullptr);
    return true;
}

bool EditorPresetOperations::deletePreset (const juce::String& name)
{
    const auto normalised = normalisePresetName (name);
    juce::String error;

    if (isInitPresetName (normalised))
    {
        error = "Init cannot be deleted.";
    }
    else if (! isValidPresetName (normalised))
    {
        error = "Invalid preset name.";
    }
    else if (const auto stored = findPresetName (normalised); stored.isEmpty())
    {
        error = "Preset file not found.";
    }
    else
    {
        const auto file = getPresetFile (stored);

        // Anything but a regular file under that name is left in place and reported as an error.
        if (file == juce::File() || ! isRegularFilePath (file) || ! file.deleteFile())
            error = "Could not delete the preset file.";
    }

    if (error.isNotEmpty())
    {
        notify ("Cannot delete preset", error, true);
        return false;
    }

    refreshList (initPresetName);

    // Only the name and the reset values change; the parameters stay as they are, even though the
    // name now says Init.
    auto& state = processor.parameters.state;
    state.setProperty (presetNameProperty, initPresetName, nullptr);
    state.removeProperty (resetValuesProperty, nullptr);
    return true;
}

void EditorPresetOperations::openPresetFolder()
{
    const auto folder = getPresetsFolder();

    if (auto created = createPresetFolder (folder); created.failed())
    {
        notify ("Cannot open preset folder", created.getErrorMessage(), true);
        return;
    }

    openFolderInFileManager (folder);
}

void EditorPresetOperations::restoreFactoryPresets()
{
    const auto error = installFactoryPresets (processor.parameters, true);
    // The list is refreshed on failure as well, since some files may have been restored before the
    // error.
    callIfSet (view.setPresetList, listPresetNames());

    if (error.isEmpty())
        notify ("Factory presets restored",
                "Factory presets and Init have been restored. User presets and the current sound are unchanged.", false);
    else
        notify ("Cannot restore all factory presets", error, true);
}

bool EditorPresetOperations::isInitPreset (const juce::String& name)
{
    return isInitPresetName (name);
}

juce::String EditorPresetOperations::findExistingPreset (const juce::String& typedName)
{
    return findPresetName (typedName);
}

juce::StringArray EditorPresetOperations::getPresetNames()
{
    return listPresetNames();
}

juce::StringArray EditorPresetOperations::getPresetFolders()
{
    return listPresetFolders();
}
