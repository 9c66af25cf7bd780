// The knob panel's binding to the selected band (or to several linked bands), the
// deferred binding requests, the double-click resets, the gesture counter and the two
// AutoGain edits.

#include "NewProjectAudioProcessorEditor.h"

#include "AutoGainEdits.h"
#include "BandSelection.h"
#include "presets/ParameterIds.h"
#include "presets/PresetFile.h"
#include "processor/NewProjectAudioProcessor.h"

namespace
{
    // An odd count marks a band-layout edit in progress, an even one a settled layout.
    bool isLayoutEditOpen (const NewProjectAudioProcessor& p) { return (p.bandLayoutSequence.load() & 1) != 0; }
}

// Stores the request and posts at most one message to carry it out. A newer request overwrites an
// older one that has not run yet, so only the latest selection is bound.
void NewProjectAudioProcessorEditor::queueBandControlBinding (int band, unsigned int mask)
{
    if (closing)
        return;

    requestedBand = band;
    requestedBandMask = mask;
    bindingRequested = true;

    // The request is not lost on this return: bindingRequested stays set, and the posted call or a
    // later syncThrottledControls pass picks it up.
    if (bindingCallPosted || bindingInProgress || isLayoutEditOpen (processorRef))
        return;

    bindingCallPosted = true;
    // The editor can be deleted before the message runs; the safe pointer then gives null.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<NewProjectAudioProcessorEditor> (this)]
    {
        auto* editor = safe.getComponent();

        if (editor == nullptr || editor->closing)
            return;

        // Cleared before the checks below, so that after an early return the throttled pass can
        // post the pending request again.
        editor->bindingCallPosted = false;

        if (isLayoutEditOpen (editor->processorRef) || editor->bindingInProgress)
            return;

        editor->bindingRequested = false;
        editor->bindBandControls (editor->requestedBand, editor->requestedBandMask);
    });
}

void NewProjectAudioProcessorEditor::bindBandControls (int band, unsigned int mask)
{
    if (closing || bindingInProgress)
        return;

    // While the guard is set, a nested bind returns at once, a queued request is only stored, and
    // control resets and the AutoGain capture are ignored.
    const juce::ScopedValueSetter<bool> guard (bindingInProgress, true);
    const auto selection = normaliseBandSelection (band, mask, processorRef.getBandCount());
    // Compared before the members are overwritten. The band count may have shrunk since the
    // request, hence the fresh normalising above.
    const auto changed = selection.band != selectedBand || selection.mask != selectedBandMask;
    selectedBandMask = selection.mask;

    // The first call has to bind even when the selection equals the initial members, as nothing is
    // attached yet.
    if (boundOnce && ! changed)
        return;

    boundOnce = true;
    selectedBand = selection.band;
    processorRef.displayedBand.store (selectedBand);
    // No undo manager is passed, so changing the shown band is not an undoable step.
    processorRef.parameters.state.setProperty ("ui_multibandSelected", selectedBand, nullptr);

    const auto linked = countBands (selectedBandMask) > 1;

    for (size_t index = 0; index < bandBindings.size(); ++index)
    {
        auto& binding = getBandBinding ((int) index);

        if (linked)
            binding.bindLinked (selectedBand, selectedBandMask);
        else
            binding.bindSingle (selectedBand);
    }

    // The id names no band, so this attachment is made once and survives band changes.
    if (sidechainMixAttachment == nullptr && getParameter ("scMix") != nullptr)
        sidechainMixAttachment = std::make_unique<SliderAttachment> (processorRef.parameters, "scMix", sidechainMixKnob);

    // Dropped before the lookup, so the old band can no longer move the toggle. If the new band
    // has no such parameter it stays null, and autoToggleClicked then does nothing.
    autoAttachment.reset();

    if (auto* autoParameter = getParameter (selectedBandParameterId ("auto")))
    {
        autoAttachment = std::make_unique<juce::ParameterAttachment> (*autoParameter, [this] (float value)
        {
            autoToggle.setToggleState (value > 0.5f, juce::dontSendNotification);
        });
        autoAttachment->sendInitialUpdate();
    }

    // No style has index -1, so updateStyleButton refreshes the button even if the new band's
    // style matches the old one's.
    shownStyle = -1;
    updateStyleButton();

    const auto midSide = getParameterValue (selectedBandParameterId ("msMode"), 0.0f) > 0.5f;
    stereoSwitch.setSelected (! midSide);
    midSideSwitch.setSelected (midSide);

    if (multibandView != nullptr)
        multibandView->setSelectedBands (selectedBandMask, selectedBand);

    repaint();
}

// A binding is made on first use and kept in its slot, so later calls return the same object.
BandControlBinding& NewProjectAudioProcessorEditor::getBandBinding (int controlIndex)
{
    auto& slot = bandBindings[(size_t) juce::jlimit (0, (int) bandBindings.size() - 1, controlIndex)];

    if (slot == nullptr)
        slot = std::make_unique<BandControlBinding> (processorRef, getBandControl (controlIndex),
                                                     bandControlIds[(size_t) controlIndex]);

    return *slot;
}

void NewProjectAudioProcessorEditor::endLinkedGestures (int controlIndex, const juce::String&)
{
    // Looks at the slot directly: a control that was never bound has no gesture to end, and
    // getBandBinding would create a binding for it.
    if (controlIndex >= 0 && controlIndex < (int) bandBindings.size() && bandBindings[(size_t) controlIndex] != nullptr)
        bandBindings[(size_t) controlIndex]->endLinkedGestures();
}

void NewProjectAudioProcessorEditor::resetControlToPresetValue (juce::Slider& control, const juce::String& baseId,
                                                                int controlIndex)
{
    if (closing || bindingInProgress || isLayoutEditOpen (processorRef))
        return;

    const auto resetValues = getPresetResetValues (processorRef.parameters);

    // Controls with a binding reset through it, so it can treat linked bands together; any other
    // index falls through to the single parameter named by baseId.
    if (controlIndex >= 0 && controlIndex < (int) bandBindings.size())
    {
        getBandBinding (controlIndex).resetToPresetValue (resetValues.get());
        return;
    }

    if (auto* p = getParameter (baseId))
        setAttachedSliderToNormalised (control, *p, getPresetResetValue (*p, baseId, resetValues.get()));
}

void NewProjectAudioProcessorEditor::noteKnobGesture()
{
    // An atomic add, so other threads can read the counter without a lock.
    processorRef.guiResetCounter.fetch_add (1);
}

void NewProjectAudioProcessorEditor::autoToggleClicked()
{
    if (autoAttachment == nullptr)
        return;

    setAutoGainOfBands (processorRef, selectedBand, selectedBandMask, autoToggle.getToggleState());
}

void NewProjectAudioProcessorEditor::captureAutoGain()
{
    // During a binding the capture is not even tried, as the first test ends the condition.
    if (bindingInProgress || ! captureAutoGainOfBands (processorRef, selectedBandMask))
        return;

    // Switched off by hand without a notification, so the capture does not come back as a user's
    // click.
    autoToggle.setToggleState (false, juce::dontSendNotification);
    repaint();
}
