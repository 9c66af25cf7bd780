// Neutral bodies of the editor's control sync, band binding, graphics settings and
// overlay handlers. Each moves to its own file with its full behaviour; this file then
// loses the function (and goes once it is empty).

#include "NewProjectAudioProcessorEditor.h"

#include "EditorSizeRules.h"
#include "presets/ParameterIds.h"
#include "processor/NewProjectAudioProcessor.h"

// Tracks the selected band and the visibility of the detector controls, and takes over new
// graphics settings, including a resize to their width. The remaining handlers have empty bodies,
// so calling them changes nothing. applyGraphicsSettings leans on the sizing functions and on
// their order: the height ratio is lifted, limits and bounds are set, and only then does the ratio
// come back.
void NewProjectAudioProcessorEditor::bindBandControls (int band, unsigned int)
{
    selectedBand = juce::jlimit (0, 4, band);
    // The mask argument is ignored and rebuilt from the limited index, so the two fields agree:
    // band 7 becomes 4 and the mask 16.
    selectedBandMask = 1u << selectedBand;
}

void NewProjectAudioProcessorEditor::updateSidechainPanelVisibility()
{
    // A running animation counts as open, so the controls stay until the panel has finished
    // moving.
    const auto open = (sidechainPanelOpen && ! optionsWanted && ! aboutWanted) || sidechainAnimating;
    const auto showEq = open && multibandTab == 0;

    for (juce::Component* c : { (juce::Component*) &detectorModeKnob, (juce::Component*) &sidechainMixKnob,
                                (juce::Component*) &modeLabel, (juce::Component*) &sourceLabel,
                                (juce::Component*) &rmsLabel, (juce::Component*) &peakLabel,
                                (juce::Component*) &intLabel, (juce::Component*) &extLabel })
        c->setVisible (showEq);
}

void NewProjectAudioProcessorEditor::animateOverlayPanel (double)
{
}

void NewProjectAudioProcessorEditor::syncFromProcessor (int, double)
{
}

void NewProjectAudioProcessorEditor::updateStyleButton()
{
}

void NewProjectAudioProcessorEditor::resetControlToPresetValue (juce::Slider&, const juce::String&, int)
{
}

void NewProjectAudioProcessorEditor::endLinkedGestures (int, const juce::String&)
{
}

void NewProjectAudioProcessorEditor::noteKnobGesture()
{
}

void NewProjectAudioProcessorEditor::installInteractionHooks()
{
}

void NewProjectAudioProcessorEditor::applyGraphicsSettings (const VelmorGraphicsSettings& settings)
{
    graphicsSettings = settings;
    graphicsSettings.contrast = juce::jlimit (0.6f, 1.4f, settings.contrast);
    graphicsSettings.knobValuesMode = juce::jlimit (0, 2, settings.knobValuesMode);

    for (auto* knob : getAllKnobs())
        knob->setValueDisplayMode (graphicsSettings.knobValuesMode);

    const auto width = EditorSizeRules::clampWidth (settings.editorWidth);

    if (getWidth() > 0 && getWidth() != width)
    {
        // A size still being held would win over the new one whenever checkBounds runs.
        embeddedConstrainer.clearPendingSize();
        const auto ratio = targetHeightRatio();
        // With no ratio active, the new limits cannot pull the old bounds into shape before
        // setBounds runs. For width 940 with the lower panel open the height becomes 698.
        setActiveHeightRatio (0.0f);
        setHeightLimits (EditorSizeRules::heightForRatio (EditorSizeRules::minimumWidth, ratio),
                         EditorSizeRules::heightForRatio (EditorSizeRules::maximumWidth, ratio));
        setBounds (getX(), getY(), width, EditorSizeRules::heightForRatio (width, ratio));
        setActiveHeightRatio (ratio);
    }

    repaint();
}
