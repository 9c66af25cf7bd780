// The preset bar and its notice: the selector is built with the editor's look, the
// factory presets are brought up to date before its list is filled, and the preset
// operations of the processor side become its hooks.

#include "NewProjectAudioProcessorEditor.h"

#include "presets/FactoryPresetInstaller.h"
#include "presets/PresetLibrary.h"
#include "processor/EditorPresetOperations.h"
#include "processor/NewProjectAudioProcessor.h"

// Builds the preset selector, connects it to the preset operations, and takes both down again.
// Requests travel from the selector's hooks to EditorPresetOperations, and results come back
// through the View callbacks, which act on the editor. Both directions hold plain references, so
// the selector must exist before the hooks are installed, and the hooks must be cleared before the
// operations go.
void NewProjectAudioProcessorEditor::createPresetSelector()
{
    presetSelector = std::make_unique<PresetSelector>();
    presetSelector->setTypeface (getBodyTypeface());
    presetSelector->updateFonts();
    presetSelector->setColours (backgroundColour, textColour, secondaryColour, accentColour);
    presetSelector->applyColours();

    // A failure is reported by the preset operations themselves, when they are used.
    try
    {
        // Any exception ends here, so the editor still opens and the selector lists whatever
        // presets can be found.
        installFactoryPresets (processorRef.parameters, false);
    }
    catch (...)
    {
    }

    presetSelector->setPresetList (listPresetNames());
    // The name comes from the saved state; a state without the property falls back to Init.
    presetSelector->setCurrentPresetName (
        resolvePresetName (processorRef.parameters.state.getProperty ("ui_currentPresetName", "Init").toString()));

    installPresetHooks();
    addAndMakeVisible (*presetSelector);
    addChildComponent (presetNotice);
}

void NewProjectAudioProcessorEditor::installPresetHooks()
{
    // Every callback that needs the editor captures this, so the operations must not be used after
    // the editor is gone. The list and mark callbacks also dereference presetSelector without a
    // check.
    EditorPresetOperations::View view;
    view.showNotice = [this] (const juce::String& title, const juce::String& text, bool isError) { showNotice (title, text, isError); };
    view.setPresetList = [this] (const juce::StringArray& names) { presetSelector->setPresetList (names); };
    view.markPreset = [this] (int index) { presetSelector->selectPreset (index, false); };
    view.bindBandControls = [this] (int band, unsigned int mask) { bindBandControls (band, mask); };
    // Only the tab number changes here; the detector controls follow when
    // updateSidechainPanelVisibility runs, which hides them for any tab but 0.
    view.showMultibandTab = [this] { multibandTab = 1; };
    view.updateSidechainPanelVisibility = [this] { updateSidechainPanelVisibility(); };
    view.repaint = [this] { repaint(); };
    view.resetMultibandView = [this]
    {
        // The view may not exist, in which case there is nothing to reset.
        if (multibandView != nullptr)
        {
            multibandView->update();
            multibandView->setSelectedBands (1u, 0);
        }
    };
    view.resetSpectrumAnalyzer = [this]
    {
        if (spectrumAnalyzer != nullptr)
        {
            spectrumAnalyzer->endPointDrag();
            spectrumAnalyzer->finishGestures();
            spectrumAnalyzer->selectBand (-1, {});
        }
    };
    view.hideSidechainEqDetail = [this]
    {
        if (eqDetailPanel != nullptr)
            eqDetailPanel->showBand (-1);
    };

    presetOperations = std::make_unique<EditorPresetOperations> (processorRef, std::move (view));
    // The hooks below capture the object itself and not the owning pointer, so replacing
    // presetOperations means installing them again.
    auto& operations = *presetOperations;
    auto& selector = *presetSelector;

    selector.onLoadPreset = [&operations] (int index, const juce::String& id) { return operations.loadPreset (index, id); };
    selector.isInitPreset = &EditorPresetOperations::isInitPreset;
    selector.getPresetNames = &EditorPresetOperations::getPresetNames;
    selector.getPresetFolders = &EditorPresetOperations::getPresetFolders;
    selector.onOpenPresetFolder = [&operations] { operations.openPresetFolder(); };
    selector.onRestoreFactoryPresets = [&operations] { operations.restoreFactoryPresets(); };
    selector.findExistingPreset = &EditorPresetOperations::findExistingPreset;
    selector.onSavePreset = [&operations] (const juce::String& name, bool overwrite) { return operations.savePreset (name, overwrite); };
    selector.onDeletePreset = [&operations] (const juce::String& id) { return operations.deletePreset (id); };
}

void NewProjectAudioProcessorEditor::removePresetSelector()
{
    presetNotice.setVisible (false);

    if (presetSelector != nullptr)
    {
        // Each hook is emptied while its target is still alive, so the selector cannot call into
        // the operations during its own teardown.
        auto& selector = *presetSelector;
        selector.onLoadPreset = nullptr;
        selector.isInitPreset = nullptr;
        selector.getPresetNames = nullptr;
        selector.getPresetFolders = nullptr;
        selector.onOpenPresetFolder = nullptr;
        selector.onRestoreFactoryPresets = nullptr;
        selector.findExistingPreset = nullptr;
        selector.onSavePreset = nullptr;
        selector.onDeletePreset = nullptr;
    }

    // The selector goes first because its hooks pointed at the operations.
    presetSelector.reset();
    presetOperations.reset();
}
