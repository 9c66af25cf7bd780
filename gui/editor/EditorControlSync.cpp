// The editor following the processor: the throttled pass over the controls without an
// attachment and the band selection, and the per-frame gain-reduction meter pass.

#include "NewProjectAudioProcessorEditor.h"

#include "BandSelection.h"
#include "gui/look/ShowingWithin.h"
#include "presets/ParameterIds.h"
#include "processor/NewProjectAudioProcessor.h"

namespace
{
    /** Just under one 60 Hz frame: the throttled pass runs at most about 62 times a second. */
    constexpr double syncInterval = 97.0 / 6000.0;

    const char* const styleNames[] { "Clean", "Warm", "Punch", "Vintage", "Fat" };
}

void NewProjectAudioProcessorEditor::syncFromProcessor (int elapsedMs, double frameTime)
{
    if (closing || ! isVisible() || ! isShowingWithin (*this, shownAncestor()))
        return;

    runControlSync (elapsedMs, frameTime);
}

void NewProjectAudioProcessorEditor::runControlSync (int elapsedMs, double frameTime)
{
    const auto covered = overlayCoversEditor();

    if (lastSyncTime <= 0.0 || frameTime < lastSyncTime || frameTime - lastSyncTime >= syncInterval)
    {
        lastSyncTime = frameTime;
        syncThrottledControls();
    }

    if (covered || gainReductionMeter == nullptr)
        return;

    GainReductionMeterSync::Frame frame;
    frame.powerOn = getParameterValue ("power", 1.0f) > 0.5f;
    frame.reductionDb = { processorRef.meterGainReduction[0].load (std::memory_order_relaxed),
                          processorRef.meterGainReduction[1].load (std::memory_order_relaxed) };
    frame.limitActive = processorRef.meterLimitActive.load (std::memory_order_relaxed);
    frame.limitSet = grLimitSlider.getValue() >= 0.05;
    frame.midSide = getParameterValue (selectedBandParameterId ("msMode"), 0.0f) > 0.5f;
    frame.elapsedMs = elapsedMs;

    const auto shown = meterSync.step (frame);

    if (shown.limitEngaged != lookAndFeel.grLimitEngaged)
    {
        lookAndFeel.grLimitEngaged = shown.limitEngaged;
        grLimitSlider.repaint();
    }

    if (shown.meterChanged)
        gainReductionMeter->showReductions (shown.leftDb, shown.rightDb, shown.midSide);
}

void NewProjectAudioProcessorEditor::syncThrottledControls()
{
    // The detail panel back at its point, and its backdrop. (The options panel comes with
    // its own code.)
    anchorEqDetailPanel();
    layoutEqDetailPanel();

    // Band selection repair, while no band-layout edit is open.
    if ((processorRef.bandLayoutSequence.load() & 1) == 0)
    {
        if (bindingRequested && ! bindingCallPosted && ! bindingInProgress)
            queueBandControlBinding (requestedBand, requestedBandMask);

        if (! bindingCallPosted)
            if (const auto repair = repairBandSelection (selectedBand, selectedBandMask, processorRef.getBandCount()))
                queueBandControlBinding (repair->band, repair->mask);
    }

    if (optionsPanel != nullptr && optionsPanel->isVisible())
        syncOptionsPanel();

    updateStyleButton();

    if (getParameter (selectedBandParameterId ("msMode")) != nullptr)
    {
        const auto midSide = getParameterValue (selectedBandParameterId ("msMode"), 0.0f) > 0.5f;
        stereoSwitch.setSelected (! midSide);
        midSideSwitch.setSelected (midSide);
    }
}

void NewProjectAudioProcessorEditor::updateStyleButton()
{
    const auto id = selectedBandParameterId ("compressorHarmonics");

    if (getParameter (id) == nullptr)
        return;

    const auto style = juce::jlimit (0, 4, juce::roundToInt (getParameterValue (id, 0.0f)));

    if (style == shownStyle)
        return;

    shownStyle = style;
    styleButton.setButtonText (styleNames[style]);
    stylePopup.setSelectedIndex (style);
}
