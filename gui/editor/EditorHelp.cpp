// Help mode of the editor: the help button, the registry of help entries, the hover
// tracker (the editor's timer) and the help popup's placement and stored size.

#include "NewProjectAudioProcessorEditor.h"

#include "HelpHitTest.h"
#include "HelpPopupPlacement.h"
#include "MultibandHelp.h"
#include "processor/NewProjectAudioProcessor.h"

namespace
{
    // The delay is tested only on timer ticks, so the popup comes with the first tick past 379 ms:
    // at an even 80 ms that is the fifth, at about 400 ms.
    constexpr int hoverIntervalMs = 80;
    constexpr double restDelayMs = 379.0;
}

//==============================================================================
void NewProjectAudioProcessorEditor::createHelp()
{
    // The pointer is read through a replaceable function; timerCallback copes with an empty one.
    helpMouse = [] { return readDesktopMouse(); };

    helpButton.accentColour = accentColour;
    helpButton.textColour = optionsButton != nullptr ? optionsButton->iconColour : juce::Colour (0xffc8c3aa);
    helpButton.setTooltip ("Toggle contextual control help");
    helpButton.onClick = [this] { helpButtonClicked(); };
    addAndMakeVisible (helpButton);

    helpPopup.setStyle (accentColour, textFont, textFont);
    helpPopup.onPopupResized = [this] (int width, int height) { storeHelpPopupSize (width, height); };
    // Added hidden: showHelpPopup makes it visible once the pointer has rested.
    addChildComponent (helpPopup);

    // Comes last and needs the controls to exist already, since one that is still null gets no
    // entry until the registry is built again.
    buildHelpRegistry();
}

// The timer stops first, so no tick can look up entries while they go. The callbacks capture this
// and the registries refer to components, so neither may outlive the editor's controls.
void NewProjectAudioProcessorEditor::removeHelp()
{
    stopTimer();
    helpButton.onClick = nullptr;
    helpPopup.onPopupResized = nullptr;
    hideHelpPopup();
    helpRegistry.clear();
    optionsPanelHelp.clear();
}

void NewProjectAudioProcessorEditor::layoutHelp()
{
    helpButton.setBounds (layout.helpButton);
    // The factor is 1/1184: an editor 1184 px wide gives scale 1, one of 592 px gives 0.5. The
    // floor of 0.1 keeps the scale above zero before the editor has a size.
    helpPopup.setScale (juce::jmax ((float) getWidth() * 0.0008445946f, 0.1f));

    if (helpPopup.isVisible())
        helpPopup.toFront (false);
}

// setPowerFade calls this on each step of the fade, so the button repaints only if a colour really
// changed and the popup only while it is visible.
void NewProjectAudioProcessorEditor::recolourHelp (juce::Colour accent)
{
    if (helpButton.accentColour != accent || helpButton.textColour != textColour)
    {
        helpButton.accentColour = accent;
        helpButton.textColour = textColour;
        helpButton.repaint();
    }

    helpPopup.setStyle (accent, textFont, textFont);

    if (helpPopup.isVisible())
        helpPopup.repaint();
}

//==============================================================================
void NewProjectAudioProcessorEditor::addHelpEntry (juce::Component* component, juce::Component* label,
                                                   HelpTopics::EditorTopic topic)
{
    helpRegistry.add (component, label, HelpTopics::editorTopic (topic));
}

void NewProjectAudioProcessorEditor::addOptionsPanelHelp (HelpTopics::OptionsTopic topic, juce::Component* control,
                                                          juce::Component* caption)
{
    // Kept apart from the editor's own entries because the lookup walks up to a different end: the
    // options panel's parent, not the editor.
    optionsPanelHelp.add (control, caption, HelpTopics::optionsTopic (topic));
}

void NewProjectAudioProcessorEditor::buildHelpRegistry()
{
    using T = HelpTopics::EditorTopic;
    // Starting from empty lets the method run again without doubling entries.
    helpRegistry.clear();

    // Entries whose control is missing (null) are left out.
    addHelpEntry (optionsButton.get(), nullptr, T::options);
    addHelpEntry (powerButton.get(), nullptr, T::power);
    addHelpEntry (&helpButton, nullptr, T::help);
    addHelpEntry (&aboutArea, nullptr, T::about);
    addHelpEntry (presetSelector.get(), nullptr, T::presets);
    addHelpEntry (&styleButton, nullptr, T::style);
    // The label leads to the same entry as its knob. findHelpEntry reports the entry's component
    // as the target, so moving from knob to label does not restart the rest delay.
    addHelpEntry (&thresholdKnob, &thresholdLabel, T::threshold);
    addHelpEntry (&ratioKnob, &ratioLabel, T::ratio);
    addHelpEntry (&attackKnob, &attackLabel, T::attack);
    addHelpEntry (&releaseKnob, &releaseLabel, T::release);
    addHelpEntry (&kneeKnob, &kneeLabel, T::knee);
    addHelpEntry (&lookaheadKnob, &aheadLabel, T::lookahead);
    addHelpEntry (&saturationKnob, &saturationLabel, T::saturation);
    addHelpEntry (&dryWetKnob, &dryWetLabel, T::dryWet);
    addHelpEntry (&linkKnob, &linkLabel, T::link);
    addHelpEntry (&gainKnob, &gainLabel, T::gain);
    addHelpEntry (&autoToggle, nullptr, T::autoGain);
    addHelpEntry (&autoGainCaptureButton, nullptr, T::captureAutoGain);
    addHelpEntry (&stereoSwitch, &channelsLabel, T::stereo);
    addHelpEntry (&midSideSwitch, nullptr, T::midSide);
    addHelpEntry (gainReductionMeter.get(), nullptr, T::gainReductionMeter);
    addHelpEntry (&grLimitSlider, nullptr, T::gainReductionLimit);
    addHelpEntry (&multibandTabArea, nullptr, T::multiband);
    addHelpEntry (&sidechainEqTabArea, &sidechainFoldArea, T::sidechain);
    addHelpEntry (&detectorModeKnob, &modeLabel, T::detectorMode);
    addHelpEntry (&sidechainMixKnob, &sourceLabel, T::sidechainSource);
    addHelpEntry (&rmsLabel, nullptr, T::rms);
    addHelpEntry (&peakLabel, nullptr, T::peak);
    addHelpEntry (&intLabel, nullptr, T::internalSidechain);
    addHelpEntry (&extLabel, nullptr, T::externalSidechain);
    addHelpEntry (spectrumAnalyzer.get(), nullptr, T::sidechainEq);

    optionsPanelHelp.clear();
    registerOptionsPanelHelp();
}

//==============================================================================
void NewProjectAudioProcessorEditor::helpButtonClicked()
{
    if (closing)
        return;

    // Told of both switching on and off, ahead of the branch, so the view's help mode stays in
    // step with the button.
    if (multibandView != nullptr)
        multibandView->setHelpMode (helpButton.getToggleState());

    if (helpButton.getToggleState())
    {
        // Clears any earlier target, so the first control under the pointer has to wait out the
        // full rest delay.
        hideHelpPopup();
        startTimer (hoverIntervalMs);
    }
    else
    {
        stopTimer();
        hideHelpPopup();
    }
}

// Forgetting the target matters as much as hiding: coming back to the same control then counts as
// new and waits again.
void NewProjectAudioProcessorEditor::hideHelpPopup()
{
    helpPopup.setVisible (false);
    helpTarget = nullptr;
    helpTitle = {};
    helpTargetTime = 0.0;
}

void NewProjectAudioProcessorEditor::storeHelpPopupSize (int width, int height)
{
    const auto W = (float) juce::jmax (getWidth(), 1);
    // Sizes are stored as if the editor were 1184 px wide, so they suit any editor size: 200 px in
    // an editor of 592 px is stored as 400. The width is then held to 290 to 1200, and the jmax
    // above avoids a division by zero.
    helpPopupWidth = juce::jlimit (290, 1200, juce::roundToInt ((float) width * 1184.0f / W));
    helpPopupHeight = juce::jlimit (1, 1200, juce::roundToInt ((float) height * 1184.0f / W));

    auto& state = processorRef.parameters.state;
    // The null undo manager keeps a resize of the popup out of the undo history.
    state.setProperty ("ui_helpPopupWidth", helpPopupWidth, nullptr);
    state.setProperty ("ui_helpPopupHeight", helpPopupHeight, nullptr);
}

bool NewProjectAudioProcessorEditor::assignHelpText (const juce::String& title, const juce::String& text,
                                                     juce::String& titleOut, juce::String& textOut)
{
    titleOut = title;
    textOut = text;
    // The constant result lets findHelpEntry fill its outputs and report success in one statement.
    return true;
}

NewProjectAudioProcessorEditor::HelpMouse NewProjectAudioProcessorEditor::readDesktopMouse()
{
    auto& desktop = juce::Desktop::getInstance();
    const auto sources = desktop.getMouseSources();

    if (sources.isEmpty())
        return {};

    // A copy of the first source serves as the fallback, for instance when there is only touch
    // input; the loop replaces it with the first real mouse.
    auto source = sources.getReference (0);

    for (const auto& s : sources)
    {
        if (s.isMouse())
        {
            source = s;
            break;
        }
    }

    // The raw position is in physical screen pixels; the components use logical ones.
    auto position = source.getRawScreenPosition();
    const auto globalScale = desktop.getGlobalScaleFactor();

    // With a global scale of 2, a raw x of 800 becomes 400.
    if (globalScale != 1.0f)
        position /= globalScale;

    // The window is taken at the position read, never from the framework's record of
    // the component under the mouse: that one lags behind a pointer that jumps.
    for (int i = desktop.getNumComponents(); --i >= 0;)
    {
        // Counts down because JUCE keeps the frontmost window last, so where windows overlap the
        // upper one wins.
        auto* window = desktop.getComponent (i);

        if (window != nullptr && window->isVisible()
            && window->getLocalBounds().toFloat().contains (window->getLocalPoint (nullptr, position)))
            return { window, position };
    }

    // The position is still returned without a window, since the timer needs it to test the margin
    // around an open popup.
    return { nullptr, position };
}

juce::Component* NewProjectAudioProcessorEditor::findHelpComponentUnder (const HelpMouse& mouse) const
{
    if (mouse.window == nullptr)
        return nullptr;

    const auto isExplained = [this] (const juce::Component& c)
    {
        // Naming the component's own parent as the end of the walk limits each lookup to the
        // component itself.
        return helpRegistry.find (&c, c.getParentComponent()) != nullptr
            || optionsPanelHelp.find (&c, c.getParentComponent()) != nullptr;
    };

    return findHelpComponentAt (*mouse.window, mouse.window->getLocalPoint (nullptr, mouse.screenPosition), isExplained);
}

//==============================================================================
bool NewProjectAudioProcessorEditor::findHelpEntry (juce::Component* under, juce::Point<float> position,
                                                    juce::Component*& target, juce::String& title,
                                                    juce::String& text) const
{
    // The multiband view's sub-areas; the view itself has no entry.
    if (multibandView != nullptr && under == multibandView.get())
    {
        // The position comes in the editor's coordinates, while the sub-areas are tested in the
        // view's own.
        const auto inView = multibandView->getLocalPoint (this, position);

        if (const auto* topic = findMultibandHelpTopic (*multibandView, inView))
        {
            // All sub-areas share the view as their target, so timerCallback must compare titles
            // too to notice a move from one to the next.
            target = multibandView.get();
            return assignHelpText (topic->title, topic->text, title, text);
        }
    }

    // The options panel's controls, walking up to the panel; the target is what is under
    // the mouse.
    if (optionsPanelComponent != nullptr && optionsPanelComponent->isVisible()
        && (under == optionsPanelComponent || optionsPanelComponent->isParentOf (under)))
    {
        // The walk ends at the panel's parent, which lets an entry for the panel itself be found
        // as well.
        if (const auto* entry = optionsPanelHelp.find (under, optionsPanelComponent->getParentComponent()))
        {
            target = under;
            return assignHelpText (entry->title, entry->text, title, text);
        }
    }

    // The editor's own controls, walking up to (not including) the editor.
    if (const auto* entry = helpRegistry.find (under, this))
    {
        target = entry->component;
        return assignHelpText (entry->title, entry->text, title, text);
    }

    // The outputs are left untouched here, so callers must not use them after false.
    return false;
}

// The order of the tests matters: an open popup gets its chance to stay before the pointer's
// component is judged, or moving onto the popup would close it.
void NewProjectAudioProcessorEditor::timerCallback()
{
    if (closing)
        return;

    // No help over the open detail panel: it covers what the help would explain.
    if (! helpButton.getToggleState() || (eqDetailPanel != nullptr && eqDetailPanel->isVisible()))
    {
        // Repeated on each tick while the panel is open, so the rest delay starts afresh once it
        // closes.
        hideHelpPopup();
        return;
    }

    // During a resize the pointer may leave the popup's bounds, which must neither close nor move
    // it.
    if (helpPopup.isResizing())
        return;

    const auto mouse = helpMouse ? helpMouse() : HelpMouse {};
    const auto position = getLocalPoint (nullptr, mouse.screenPosition);
    const auto W = getWidth();

    auto* under = findHelpComponentUnder (mouse);

    if (helpPopup.isVisible())
    {
        // The margin lets the pointer cross the gap to the popup, for example to resize it,
        // without losing it on the way.
        if ((under != nullptr && (under == &helpPopup || helpPopup.isParentOf (under)))
            || helpPopup.getBounds().expanded (HelpPopupPlacement::keepMargin (W)).toFloat().contains (position))
            return;
    }

    // The component may belong to another window lying over the editor; no help is shown then.
    if (under == nullptr || ! (under == this || isParentOf (under)))
    {
        hideHelpPopup();
        return;
    }

    juce::Component* target = nullptr;
    juce::String title, text;

    if (! findHelpEntry (under, position, target, title, text))
    {
        hideHelpPopup();
        return;
    }

    const auto now = steadySeconds() * 1000.0;

    // A new target only starts the clock and hides the old popup; the earliest it can show is a
    // later tick that finds the same target and title.
    if (target != helpTarget || title != helpTitle)
    {
        helpTarget = target;
        helpTitle = title;
        helpTargetTime = now;
        helpPopup.setVisible (false);
        return;
    }

    // Also reached with the popup already up, when the pointer is still on the same control but
    // beyond the margin; the popup is then placed anew near it.
    if (now - helpTargetTime > restDelayMs)
    {
        // Read again so that the popup goes where the pointer is now; title and text still belong
        // to the first reading.
        const auto again = helpMouse ? helpMouse() : mouse;
        showHelpPopup (getLocalPoint (nullptr, again.screenPosition), title, text);
    }
}

void NewProjectAudioProcessorEditor::showHelpPopup (juce::Point<float> mouse, const juce::String& title,
                                                    const juce::String& text)
{
    const auto W = getWidth();
    const auto H = getHeight();

    // Each step needs the one before: the width gives the scale, both give the text width, the
    // laid-out text gives the height, and only then can the popup be placed.
    const auto pw = HelpPopupPlacement::popupWidth (W, helpPopupWidth);
    const auto s = HelpPopupPlacement::scaleForWidth (pw);

    // Must precede layoutText, which is handed no text and so measures what the popup holds.
    helpPopup.setContent (title, text);

    juce::TextLayout body;
    helpPopup.layoutText (body, HelpPopupPlacement::bodyWidth (pw, s), s);

    const auto ph = HelpPopupPlacement::popupHeight (W, H, s, body.getHeight());
    const auto bounds = HelpPopupPlacement::place (W, H, mouse.roundToInt(), pw, ph);

    // Ticks that arrive at the same bounds leave the popup alone.
    if (helpPopup.getBounds() != bounds)
        helpPopup.setBounds (bounds);

    if (! helpPopup.isVisible())
    {
        // Raised only when it appears, and without taking the keyboard focus from the control in
        // use.
        helpPopup.setVisible (true);
        helpPopup.toFront (false);
    }
}
