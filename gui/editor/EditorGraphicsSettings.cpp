// Graphics settings: the editor's copy and the contrast filter, and the options-panel
// hooks that apply a change to this instance, to every instance, or store it as the
// default in the shared preferences.

#include "NewProjectAudioProcessorEditor.h"

#include "ContrastCachedImage.h"
#include "EditorSizeRules.h"
#include "processor/NewProjectAudioProcessor.h"

#include <cmath>

void NewProjectAudioProcessorEditor::applyGraphicsSettings (const VelmorGraphicsSettings& settings)
{
    const auto oldBrightness = graphicsSettings.brightness;
    const auto oldContrast = graphicsSettings.contrast;

    graphicsSettings = settings;
    graphicsSettings.contrast = juce::jlimit (0.6f, 1.4f, settings.contrast);
    graphicsSettings.knobValuesMode = juce::jlimit (0, 2, settings.knobValuesMode);

    if (presetSelector != nullptr)
        presetSelector->setBrightnessContrast (timeOfDayOffset + graphicsSettings.brightness, graphicsSettings.contrast);

    // The new frame rate takes effect at the next frame.
    lastPulseTime = 0.0;
    pacer.restart();

    for (auto* knob : getAllKnobs())
        knob->setValueDisplayMode (graphicsSettings.knobValuesMode);

    if (multibandView != nullptr)
        multibandView->setMode (graphicsSettings.knobValuesMode);

    // The contrast filter, installed only where it changes the picture.
    auto* wanted = std::abs (graphicsSettings.contrast - 1.0f) > 0.001f ? &contrastEffect : nullptr;

    if (std::abs (graphicsSettings.contrast - oldContrast) > 1.0e-4f || getComponentEffect() != wanted)
    {
        contrastEffect.setContrast (graphicsSettings.contrast);
        setComponentEffect (wanted);

        // Painted through its parent (as in every host), the editor keeps its filtered
        // picture and re-renders only what changed; the effect serves other paints.
        setCachedComponentImage (wanted != nullptr ? new ContrastCachedImage (*this, contrastEffect, this) : nullptr);
        repaint();
    }

    if (std::abs (graphicsSettings.brightness - oldBrightness) > 1.0e-4f)
        repaint();

    if (optionsPanel != nullptr)
        optionsPanel->setGraphicsSettings (settings);

    applyPanelBrightness();

    // The height always follows the width; the stored height is not used.
    const auto width = EditorSizeRules::clampWidth (settings.editorWidth);

    if (getWidth() > 0 && getWidth() != width)
    {
        embeddedConstrainer.clearPendingSize();
        sidechainAnimating = false;
        updateSidechainPanelVisibility();

        const auto open = sidechainPanelOpen && ! optionsWanted && ! aboutWanted && overlayShown == 0;
        setActiveHeightRatio (0.0f);
        setHeightLimits (EditorSizeRules::minimumHeight (open), EditorSizeRules::maximumHeight (open));
        setBounds (getX(), getY(), width, EditorSizeRules::heightForWidth (width, open));
        setActiveHeightRatio (open ? EditorSizeRules::openRatio : EditorSizeRules::closedRatio);
    }
}

VelmorGraphicsSettings NewProjectAudioProcessorEditor::withCurrentSize (VelmorGraphicsSettings settings) const
{
    settings.editorWidth = getWidth();
    settings.editorHeight = EditorSizeRules::heightForWidth (getWidth(), sidechainPanelOpen);
    return settings;
}

void NewProjectAudioProcessorEditor::handleGraphicsChanged (const VelmorGraphicsSettings& settings, bool applyToAll)
{
    const auto s = withCurrentSize (settings);
    processorRef.graphicsSettings = s;
    applyGraphicsSettings (s);

    if (applyToAll && processorRef.preferences != nullptr)
        processorRef.preferences->notifyGraphicsChanged (s);
}

void NewProjectAudioProcessorEditor::handleGraphicsSetAsDefault (const VelmorGraphicsSettings& settings)
{
    if (processorRef.preferences != nullptr)
        processorRef.preferences->setGraphicsDefaults (settings, getWidth(), sidechainPanelOpen);
}

void NewProjectAudioProcessorEditor::handleQualityChanged (int quality, bool applyToAll)
{
    processorRef.applyDefaultQuality (quality);

    if (applyToAll && processorRef.preferences != nullptr)
        processorRef.preferences->notifyDefaultQualityChanged (quality);
}

void NewProjectAudioProcessorEditor::handleQualitySetAsDefault (int quality)
{
    if (processorRef.preferences != nullptr)
        processorRef.preferences->setDefaultQuality (quality);
}

void NewProjectAudioProcessorEditor::handleAutoGainAtStartupChanged (bool on)
{
    if (processorRef.preferences != nullptr)
        processorRef.preferences->setAutoGainAtStartup (on);
}
