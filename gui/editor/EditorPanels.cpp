// The options and about panels: built hidden with the editor's palette and text font,
// their hooks filled with the editor's handlers, and the values they show pushed in.

#include "NewProjectAudioProcessorEditor.h"

#include "processor/NewProjectAudioProcessor.h"

// Builds both panels and leaves them hidden, since addChildComponent does not make a child
// visible. The hooks capture this, so clearOverlayPanelHooks must be able to drop them before the
// editor's state goes away; a hook added here needs a line there too. Values are pushed in last,
// partly through syncOptionsPanel, which needs optionsPanel to be set already.
void NewProjectAudioProcessorEditor::createOverlayPanels()
{
    optionsPanel = std::make_unique<OptionsPanel> (backgroundColour, accentColour, textFont, textFont, lookAndFeel);
    auto& options = *optionsPanel;

    options.onGraphicsChanged = [this] (const VelmorGraphicsSettings& s, bool applyToAll) { handleGraphicsChanged (s, applyToAll); };
    options.onGraphicsSetAsDefault = [this] (const VelmorGraphicsSettings& s) { handleGraphicsSetAsDefault (s); };
    options.onQualityChanged = [this] (int quality, bool applyToAll) { handleQualityChanged (quality, applyToAll); };
    options.onQualitySetAsDefault = [this] (int quality) { handleQualitySetAsDefault (quality); };
    options.onFilterPhaseChanged = [this] (int phase) { setFilterPhase (phase); };
    options.onRandomnessChanged = [this] (float percent) { setRandomness (percent); };
    options.onAutoGainAtStartupChanged = [this] (bool on) { handleAutoGainAtStartupChanged (on); };
    options.onClose = [this] { showOverlayPanel (0); };

    options.setGraphicsSettings (processorRef.graphicsSettings);
    options.setBrightnessOffset (timeOfDayOffset);
    syncOptionsPanel();

    options.setWantsKeyboardFocus (true);
    options.setBounds (getOverlayBounds());
    addChildComponent (options);
    // A plain pointer beside the owning optionsPanel; it must not be used after that is reset.
    optionsPanelComponent = &options;

    aboutPanel = std::make_unique<AboutPanel> (backgroundColour, accentColour, textFont, textFont);
    aboutPanel->onClose = [this] { showOverlayPanel (0); };
    // The about panel takes one finished brightness, so settings and offset are added and limited
    // here: 1.2 + 0.2 gives 1.3. The options panel gets the two separately.
    aboutPanel->setBrightness (juce::jlimit (0.6f, 1.3f, processorRef.graphicsSettings.brightness + timeOfDayOffset));
    aboutPanel->setBounds (getOverlayBounds());
    addChildComponent (*aboutPanel);
    aboutPanelComponent = aboutPanel.get();
}

// Ties the panel's controls to help topics. The last argument is the label that goes with the
// control, or nullptr where there is none. It does nothing until createOverlayPanels has run.
void NewProjectAudioProcessorEditor::registerOptionsPanelHelp()
{
    if (optionsPanel == nullptr)
        return;

    using T = HelpTopics::OptionsTopic;
    auto& o = *optionsPanel;

    // In the order the walk tries them; a choice popup explains the button it belongs to.
    addOptionsPanelHelp (T::close, &o.closeButton, nullptr);
    addOptionsPanelHelp (T::brightness, &o.brightnessSlider, &o.brightnessLabel);
    addOptionsPanelHelp (T::contrast, &o.contrastSlider, &o.contrastLabel);
    addOptionsPanelHelp (T::autoFrameRate, &o.autoFrameRateSwitch, &o.autoFrameRateLabel);
    addOptionsPanelHelp (T::frameRate, &o.frameRateSlider, &o.frameRateLabel);
    addOptionsPanelHelp (T::showValues, &o.showValuesButton, &o.showValuesLabel);
    // The popup shares the topic of its button, so the explanation stays the same while a choice
    // is open.
    addOptionsPanelHelp (T::showValues, &o.showValuesPopup, nullptr);
    addOptionsPanelHelp (T::graphicsDefault, &o.graphicsDefaultButton, nullptr);
    addOptionsPanelHelp (T::graphicsApplyToAll, &o.graphicsApplyAllButton, nullptr);
    addOptionsPanelHelp (T::quality, &o.qualityButton, &o.qualityLabel);
    addOptionsPanelHelp (T::quality, &o.qualityPopup, nullptr);
    addOptionsPanelHelp (T::linearPhase, &o.linearPhaseButton, nullptr);
    addOptionsPanelHelp (T::minimumPhase, &o.minimumPhaseButton, nullptr);
    // Here the label is the main component, because the two phase buttons have topics of their
    // own.
    addOptionsPanelHelp (T::filterPhase, &o.filterPhaseLabel, nullptr);
    addOptionsPanelHelp (T::randomness, &o.randomnessSlider, &o.randomnessLabel);
    // Off and on share one topic, and the label is passed once, with the first of them.
    addOptionsPanelHelp (T::autoGainAtStartup, &o.autoGainOffButton, &o.autoGainLabel);
    addOptionsPanelHelp (T::autoGainAtStartup, &o.autoGainOnButton, nullptr);
    addOptionsPanelHelp (T::processingDefault, &o.processingDefaultButton, nullptr);
    addOptionsPanelHelp (T::processingApplyToAll, &o.processingApplyAllButton, nullptr);
}

// Empties the hooks set in createOverlayPanels, so a panel that still exists can no longer call
// into the editor. Either panel may be missing, and calling it twice does no harm.
void NewProjectAudioProcessorEditor::clearOverlayPanelHooks()
{
    if (optionsPanel != nullptr)
    {
        auto& options = *optionsPanel;
        options.onGraphicsChanged = nullptr;
        options.onGraphicsSetAsDefault = nullptr;
        options.onQualityChanged = nullptr;
        options.onQualitySetAsDefault = nullptr;
        options.onFilterPhaseChanged = nullptr;
        options.onRandomnessChanged = nullptr;
        options.onAutoGainAtStartupChanged = nullptr;
        options.onClose = nullptr;
    }

    if (aboutPanel != nullptr)
        aboutPanel->onClose = nullptr;
}

// Copies the current parameter values and the startup preference into the panel. A value whose
// source is missing is skipped, and the panel keeps what it shows.
void NewProjectAudioProcessorEditor::syncOptionsPanel()
{
    if (optionsPanel == nullptr)
        return;

    // Parameter values arrive as floats, so the quality is rounded to the nearest whole choice.
    if (getParameter ("oversampling") != nullptr)
        optionsPanel->setQuality (juce::roundToInt (getParameterValue ("oversampling", 1.0f)));

    // Both parameters are needed because the panel takes the two values in a single call.
    if (getParameter ("filterPhase") != nullptr && getParameter ("analogRandomness") != nullptr)
        optionsPanel->setFilterPhaseAndRandomness (juce::roundToInt (getParameterValue ("filterPhase", 0.0f)),
                                                   getParameterValue ("analogRandomness", 25.0f));

    if (processorRef.preferences != nullptr)
        optionsPanel->setAutoGainAtStartup (processorRef.preferences->autoGainAtStartup);
}

// Passes a changed brightness on to the panels, which the editor's own tint leaves out. The sum
// for the about panel has the same 0.6 to 1.3 limits as brightnessTint, so panel and editor stay
// in step; the options panel is given the offset alone.
void NewProjectAudioProcessorEditor::applyPanelBrightness()
{
    if (optionsPanel != nullptr)
        optionsPanel->setBrightnessOffset (timeOfDayOffset);

    if (aboutPanel != nullptr)
        aboutPanel->setBrightness (juce::jlimit (0.6f, 1.3f, timeOfDayOffset + graphicsSettings.brightness));
}
