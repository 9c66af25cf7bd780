#pragma once

#include <juce_core/juce_core.h>

#include <functional>

class NewProjectAudioProcessor;

/** The preset operations behind the hooks of the editor's preset selector: load, save,
    delete, open the folder and restore the factory presets, plus the list queries.

    Each operation calls the preset library, the preset file functions or the installer,
    keeps the state properties "ui_currentPresetName" and "ui_presetResetValues" in step,
    and tells the editor through the View callbacks what to refresh, mark, reset or
    show. No GUI code lives here: the editor supplies the callbacks (any of them may be
    left empty).

    Message thread only, while the editor is open.
*/
class EditorPresetOperations
{
public:
    /** What the editor does for the operations. */
    struct View
    {
        /** Shows the notice overlay (isError false only for the restore's success). */
        std::function<void (const juce::String& title, const juce::String& text, bool isError)> showNotice;

        /** PresetSelector::setPresetList. */
        std::function<void (const juce::StringArray& names)> setPresetList;

        /** PresetSelector::selectPreset (index, false): marks an entry without loading it. */
        std::function<void (int index)> markPreset;

        /** NewProjectAudioProcessorEditor::bindBandControls. */
        std::function<void (int band, unsigned int bandMask)> bindBandControls;

        /** Switches the sidechain panel's tab to the multiband tab. */
        std::function<void()> showMultibandTab;

        /** VelmorMultibandView::update, then setSelectedBands (1, 0); only when the view exists. */
        std::function<void()> resetMultibandView;

        /** SpectrumAnalyzer::endPointDrag, finishGestures and selectBand (-1); only when it exists. */
        std::function<void()> resetSpectrumAnalyzer;

        /** SidechainEqDetailPanel::showBand (-1); only when the panel exists. */
        std::function<void()> hideSidechainEqDetail;

        /** NewProjectAudioProcessorEditor::updateSidechainPanelVisibility. */
        std::function<void()> updateSidechainPanelVisibility;

        /** Repaints the whole editor. */
        std::function<void()> repaint;
    };

    EditorPresetOperations (NewProjectAudioProcessor& processor, View view);

    /** Loads a preset (the index is not used). On success: the parameters, the preset name
        and the reset snapshot change together, the solo is cleared, the knobs go to band
        1, a multiband preset switches to the multiband tab ("ui_multibandTab" true), and
        the views drop their selections and drags. On failure: the notice "Cannot load
        preset" and nothing changes. */
    bool loadPreset (int index, const juce::String& name);

    /** Saves the current parameters under a name (overwrite: the id must exist, else it
        must not). Creates the preset's folder. On success the list is refreshed, the new
        entry marked and "ui_currentPresetName" and the snapshot follow; the parameters
        themselves do not change. */
    bool savePreset (const juce::String& name, bool overwrite);

    /** Deletes a stored preset's file (never "Init", never a folder). On success the list
        is refreshed, "Init" marked and named, and the snapshot removed. */
    bool deletePreset (const juce::String& name);

    /** Creates the presets folder and opens it in the file manager. */
    void openPresetFolder();

    /** Forced restore of the factory presets, then a refreshed list and a notice. The
        parameters, the preset name and the snapshot stay. */
    void restoreFactoryPresets();

    static bool isInitPreset (const juce::String& name);
    static juce::String findExistingPreset (const juce::String& typedName);
    static juce::StringArray getPresetNames();
    static juce::StringArray getPresetFolders();

private:
    void notify (const juce::String& title, const juce::String& text, bool isError) const;
    void refreshList (const juce::String& entryToMark) const;

    NewProjectAudioProcessor& processor;
    View view;

    JUCE_DECLARE_NON_COPYABLE (EditorPresetOperations)
};
