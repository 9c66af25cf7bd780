// The editor's display-synchronised frame callback and the power fade.

#include "NewProjectAudioProcessorEditor.h"

#include "DisplayRefreshRate.h"
#include "EditorRegistry.h"
#include "gui/look/VelmorColourMath.h"
#include "presets/ParameterIds.h"
#include "processor/NewProjectAudioProcessor.h"

#include <cmath>

// Splits the work of a vblank into two stages. onFrame drops the tick while the editor is closing
// or hidden; runFrame then does its housekeeping on each remaining tick and lets the pacer decide
// whether the animations run too. Two clocks are in play: frameTime drives the pacer, the power
// fade and the brightness and refresh-rate checks, while now drives move detection, size retries
// and the fold. A time stamp of 0 means "not yet", which is what resetFrameTimers relies on. The
// power fade ends in setPowerFade, which hands one mixed accent colour to the controls.
float NewProjectAudioProcessorEditor::timeOfDayBrightness (int hour, int minute, double second) noexcept
{
    const auto hours = (double) hour + (double) minute / 60.0 + second / 3600.0;
    // A cosine with a 24-hour period that peaks at noon: 12:00 gives 0.07, 18:00 gives 0.05 and
    // midnight gives 0.03. It is continuous across midnight, so the brightness does not jump
    // there.
    return (float) (0.05 + 0.02 * std::cos ((hours - 12.0) * juce::MathConstants<double>::pi / 12.0));
}

float NewProjectAudioProcessorEditor::timeOfDayBrightness (const LocalTimeOfDay& time) noexcept
{
    return timeOfDayBrightness (time.hour, time.minute, time.second);
}

void NewProjectAudioProcessorEditor::updateTimeOfDayOffset()
{
    const auto offset = timeOfDayBrightness (wallClock());

    // The stored offset changes only when this test passes, so drifts too small to count add up
    // until they do. Near noon the curve is flat and a 30 s step falls under the limit, which
    // saves a full repaint.
    if (std::abs (offset - timeOfDayOffset) <= 1.0e-6f)
        return;

    timeOfDayOffset = offset;

    // The same sum as in applyGraphicsSettings, so the selector gets the same brightness whichever
    // of the two ran last.
    if (presetSelector != nullptr)
        presetSelector->setBrightnessContrast (offset + graphicsSettings.brightness, graphicsSettings.contrast);

    repaint();
    applyPanelBrightness();
}

int NewProjectAudioProcessorEditor::queryDisplayRefreshRateOfEditor() const
{
    return queryDisplayRefreshRate (*this);
}

// False during an overlay's fade, so runFrame keeps the views, the auto-gain ring and the pulse
// going until the overlay stands fully.
bool NewProjectAudioProcessorEditor::overlayCoversEditor() const noexcept
{
    return overlayShown != 0 && ! overlayFading && (optionsWanted || aboutWanted);
}

// Called on every hidden tick, so that the first frame shown again does not measure across the
// gap: the step falls back to 1/60 s, and a move made while hidden is recorded without counting as
// a move. A running power fade keeps its start time and simply ends if its 0.2 s have passed
// meanwhile.
void NewProjectAudioProcessorEditor::resetFrameTimers()
{
    lastFrameTime = 0.0;
    lastPositionCheck = 0.0;
    screenPositionKnown = false;
    pacer.restart();
    lastPulseTime = 0.0;
    lastBrightnessCheck = 0.0;
    rateEstimator.restart();
}

bool NewProjectAudioProcessorEditor::isInFront() const
{
    const auto isThisOrInside = [this] (const juce::Component* c)
    {
        return c != nullptr && (c == this || isParentOf (c));
    };

    auto& desktop = juce::Desktop::getInstance();

    // The first source that is a real mouse settles the answer, together with the focus. With no
    // mouse present, only the keyboard focus counts.
    for (auto& source : desktop.getMouseSources())
        if (source.isMouse())
            return isThisOrInside (source.getComponentUnderMouse()) || isThisOrInside (getCurrentlyFocusedComponent());

    return isThisOrInside (getCurrentlyFocusedComponent());
}

// Both the queried and the estimated rate arrive here; the options panel hears only of changes.
void NewProjectAudioProcessorEditor::noteMonitorRate (int rate)
{
    if (rate == monitorRefreshRate)
        return;

    monitorRefreshRate = rate;

    if (optionsPanel != nullptr)
        optionsPanel->setMonitorRefreshRate (rate);
}

//==============================================================================
void NewProjectAudioProcessorEditor::onFrame (double frameTime)
{
    if (closing)
        return;

    // The processor's latency reports ride on the frames while the editor is open: its own
    // timer then hardly wakes the process.
    processorRef.latencyReportPoller.poll();

    const auto now = steadySeconds();

    if (! isVisible() || ! windowShows (now))
    {
        resetFrameTimers();
        return;
    }

    // The setter puts the old value back when onFrame returns, so runFrame's early returns need no
    // clean-up of their own.
    const juce::ScopedValueSetter<bool> shown (frameShowing, true);
    runFrame (frameTime, now);

    // On Linux the window slows its vblank to a few calls a second once nothing has asked
    // it for a repaint for a while (our patch of JUCE's window code). A step that waits for
    // its time without painting (the full repaints after a move, a fade's first frame)
    // keeps the frames coming with an empty request, which paints nothing.
    if (! closing && (fullRepaintsLeft > 0 || powerFading))
        if (auto* peer = getPeer())
            peer->repaint ({});
}

bool NewProjectAudioProcessorEditor::windowShows (double now)
{
    // What Component::isShowing checks, but the window's minimised state (a round trip to
    // the X server) is asked at most every 0.1 s, not on every tick.
    for (auto* c = getParentComponent(); c != nullptr; c = c->getParentComponent())
        if (! c->isVisible())
            return false;

    auto* peer = getPeer();

    if (peer == nullptr)
        return false;

    // A minimised window can thus go unnoticed for up to 0.1 s. A clock that stepped back also
    // forces a query; otherwise the old answer would stand until the clock caught up.
    if (minimisedCheckTime <= 0.0 || now - minimisedCheckTime >= 0.1 || now < minimisedCheckTime)
    {
        windowMinimised = peer->isMinimised();
        minimisedCheckTime = now;
    }

    return ! windowMinimised;
}

// Move detection has to come before the pacing: the throttle time it sets feeds the target rate of
// this same frame.
void NewProjectAudioProcessorEditor::runFrame (double frameTime, double now)
{
    if (closing)
        return;

    // Brightness drift with the time of day.
    if (lastBrightnessCheck <= 0.0 || frameTime < lastBrightnessCheck || frameTime - lastBrightnessCheck >= 30.0)
    {
        lastBrightnessCheck = frameTime;
        updateTimeOfDayOffset();
    }

    // The display's refresh rate, or an estimate from the vblank spacing.
    if (lastMonitorQuery <= 0.0 || frameTime - lastMonitorQuery >= 1.0 || frameTime < lastMonitorQuery)
    {
        lastMonitorQuery = frameTime;

        // An empty function counts as a rate of 0, and 0 leaves the last known rate in place. Once
        // a positive rate has set monitorRateKnown, the estimate below is skipped.
        if (const auto rate = displayRefreshRate != nullptr ? displayRefreshRate() : 0; rate > 0)
        {
            monitorRateKnown = true;
            noteMonitorRate (rate);
        }
    }

    // Fed ahead of the pacer, because after it the estimator would measure the paced frames and
    // not the display's vblanks.
    if (! monitorRateKnown)
        if (const auto estimate = rateEstimator.addVblank (frameTime); estimate > 0)
            noteMonitorRate (estimate);

    // How many editors share the display.
    auto& registry = editorRegistry();

    // The count is shared: whichever editor's frame comes first after 0.2 s recounts, and the
    // others use its result. A negative time means nobody has counted yet.
    if (registry.lastRecountTime < 0.0 || now - registry.lastRecountTime >= 0.2 || now < registry.lastRecountTime)
    {
        registry.visibleCount = registry.countVisible();
        registry.lastRecountTime = now;
    }

    const auto visibleEditors = registry.visibleCount;

    // A moved window throttles every editor for a moment and gets two full repaints.
    if (! screenPositionKnown || now - lastPositionCheck >= 1.0 / 30.0 || now < lastPositionCheck)
    {
        const auto position = getScreenPosition();

        if (screenPositionKnown && position != lastScreenPosition)
        {
            // The deadline sits in the shared registry, so it slows all editors and not just the
            // moved one. At 0.13 s it outlasts the 1/30 s between position checks, so a continuing
            // drag keeps renewing it.
            if (visibleEditors > 1)
                registry.moveThrottleUntil = now + 0.13;

            // The repaints fall due about 45 ms and 110 ms after the last move seen (0.045, then
            // 0.065 more). Each further move starts the count again.
            nextFullRepaintTime = now + 0.045;
            fullRepaintsLeft = 2;
        }

        lastScreenPosition = position;
        screenPositionKnown = true;
        lastPositionCheck = now;
    }

    // Re-apply a size the host has not taken yet.
    if (getConstrainer() == &embeddedConstrainer && ! sidechainAnimating && embeddedConstrainer.pendingWidth > 0
        && now < embeddedConstrainer.pendingDeadline && embeddedConstrainer.retriesLeft > 0
        && now >= embeddedConstrainer.nextRetryTime)
    {
        // An attempt is used up even if the size already fits, so the retries end by count as well
        // as by deadline.
        --embeddedConstrainer.retriesLeft;
        embeddedConstrainer.nextRetryTime = now + 0.1;

        if (getWidth() != embeddedConstrainer.pendingWidth || getHeight() != embeddedConstrainer.pendingHeight)
        {
            // setBounds calls resized() before it returns, so both values must be in place around
            // the call; they revert at the end of this block.
            const juce::ScopedValueSetter<bool> guard (applyingSize, true);
            const juce::ScopedValueSetter<int> guardWidth (appliedWidth, embeddedConstrainer.pendingWidth);
            setBounds (getX(), getY(), embeddedConstrainer.pendingWidth, embeddedConstrainer.pendingHeight);
            repaint();
        }
    }

    // Ask the host for the allowed size for one it set without asking.
    askHostForAllowedSize();

    if (fullRepaintsLeft > 0 && now >= nextFullRepaintTime)
    {
        --fullRepaintsLeft;
        nextFullRepaintTime = now + 0.065;
        repaint();

        // When the editor is itself the top-level component, the repaint above has already covered
        // it.
        if (auto* top = getTopLevelComponent(); top != nullptr && top != this)
            top->repaint();
    }

    // Frame pacing.
    const auto target = FramePacing::targetFrameRate (graphicsSettings.automaticFps, graphicsSettings.manualFps,
                                                      monitorRefreshRate, monitorRateKnown, visibleEditors,
                                                      visibleEditors > 1 && isInFront(), now < registry.moveThrottleUntil);

    // A skipped frame leaves lastFrameTime alone, so the next one that runs gets a dt spanning the
    // whole gap.
    if (! pacer.shouldRun (frameTime, target, monitorRefreshRate))
        return;

    // Lower-panel fold animation.
    if (sidechainAnimating)
    {
        // The lower bound on the duration prevents a division by zero.
        const auto p = juce::jlimit (0.0, 1.0, (now - animationStart) / juce::jmax (animationDuration, 1.0e-6));
        // Smoothstep, slow at both ends: p = 0.25 gives 0.156, p = 0.5 gives 0.5. The last step
        // uses the target ratio itself, so rounding cannot leave the height slightly off.
        const auto eased = (float) (p * p * (3.0 - 2.0 * p));
        applyHeightRatio (p >= 1.0 ? animationToRatio : animationFromRatio + (animationToRatio - animationFromRatio) * eased);

        if (p >= 1.0)
        {
            sidechainAnimating = false;
            updateSidechainPanelVisibility();
            repaint();
        }
    }

    // Runs before the overlayCoversEditor tests below, so they see the overlay's state for this
    // frame.
    animateOverlayPanel (now);

    // The views, unless an overlay covers them: the multiband view follows the layout (not
    // while it drags an edge: it follows its own drag) and draws the analyzer's spectrum.
    // (The editor itself is showing: onFrame checked.)
    if (! overlayCoversEditor())
    {
        if (multibandView != nullptr && multibandView->isVisible())
        {
            if (! multibandView->isDraggingBandEdge())
                multibandView->update();

            const auto plot = multibandView->getPlotBounds();

            if (spectrumAnalyzer != nullptr && spectrumAnalyzer->pullSamples (frameTime, plot, plot))
                multibandView->repaint();
        }
        else if (spectrumAnalyzer != nullptr)
        {
            spectrumAnalyzer->update (frameTime, shownAncestor());
        }
    }

    // The first frame counts as 1/60 s. Later steps are held to 1 to 100 ms, so after a stall of 2
    // s the animations advance by only 0.1 s.
    const auto dt = lastFrameTime > 0.0 && frameTime > lastFrameTime
                        ? juce::jlimit (0.001, 0.1, frameTime - lastFrameTime)
                        : 1.0 / 60.0;
    lastFrameTime = frameTime;

    const auto powerOn = getParameterValue ("power", 1.0f) > 0.5f;

    if (! overlayCoversEditor())
        updateAutoGainRing();

    // Power fade: a quarter sine over 0.2 s from wherever the fade stands.
    if (powerOn != lastPowerOn)
    {
        // The fade starts from its present value, so switching off at 0.4 on the way up runs from
        // 0.4 down to 0 without a jump. The zero start time is replaced by this frame's time just
        // below, which makes p 0 on the first frame.
        lastPowerOn = powerFadeTarget = powerOn;
        powerFadeFrom = juce::jlimit (0.0f, 1.0f, powerFade);
        powerFadeStart = 0.0;
        powerFading = true;
    }

    if (powerFading)
    {
        if (powerFadeStart <= 0.0)
            powerFadeStart = frameTime;

        // Times 5 turns 0.2 s into the range 0 to 1. Halfway, at 0.1 s, the sine is 0.71, so the
        // fade starts fast and settles gently.
        const auto p = juce::jlimit (0.0, 1.0, juce::jmax (frameTime - powerFadeStart, 0.0) * 5.0);
        const auto to = powerFadeTarget ? 1.0f : 0.0f;
        setPowerFade (powerFadeFrom + (to - powerFadeFrom) * (float) std::sin (p * juce::MathConstants<double>::halfPi));

        if (p >= 1.0)
            powerFading = false;
    }

    // The pulse of the "auto" toggle follows the AutoGain activity.
    const auto pulseDt = lastPulseTime > 0.0 && frameTime > lastPulseTime
                             ? juce::jlimit (0.001, 0.1, frameTime - lastPulseTime)
                             : dt;
    // applyGraphicsSettings zeroes this time, after which the next pulse step falls back to dt.
    lastPulseTime = frameTime;

    if (! overlayCoversEditor())
    {
        lookAndFeel.pulseTarget = powerOn ? juce::jlimit (0.0f, 1.0f, processorRef.autoGainActivity.load (std::memory_order_relaxed))
                                          : 0.0f;
        lookAndFeel.advancePulse (pulseDt, shownAncestor());
    }

    // Whole milliseconds, at least 1: a dt of 1/60 s becomes 17. This runs under an overlay as
    // well.
    syncFromProcessor (juce::jlimit (1, 100, juce::roundToInt (dt * 1000.0)), frameTime);
}

//==============================================================================
void NewProjectAudioProcessorEditor::setPowerFade (float amount)
{
    amount = juce::jlimit (0.0f, 1.0f, amount);

    // powerFade keeps its old value when a step is dropped, so small steps add up until one is
    // large enough.
    if (std::abs (amount - powerFade) < 0.001f)
        return;

    powerFade = amount;
    // Both sides scale with the width: at 1184 px wide this is an area of 89 by 57 px in the top
    // left corner.
    repaint (0, 0, juce::roundToInt (0.075f * (float) getWidth()), juce::roundToInt (0.048f * (float) getWidth()));

    const juce::Colour grey (0xff5a5a5a);
    const auto c = grey.interpolatedWith (accentColour, amount);

    for (auto* knob : { &thresholdKnob, &ratioKnob, &attackKnob, &releaseKnob, &kneeKnob, &lookaheadKnob,
                        &saturationKnob, &dryWetKnob, &linkKnob, &gainKnob })
        knob->setHighlightColour (c);

    // These two knobs use darker accents, but at amount 0 they meet the same grey as the rest.
    sidechainMixKnob.setHighlightColour (grey.interpolatedWith (VelmorColourMath::scaledRgb (accentColour, 0.62893087f), amount));
    detectorModeKnob.setHighlightColour (grey.interpolatedWith (VelmorColourMath::scaledRgb (accentColour, 0.71428573f), amount));

    const auto switchFont = textFont.withHeight (layout.switchFontHeight > 0.0f ? layout.switchFontHeight : textFont.getHeight());
    stereoSwitch.setColours (c, backgroundColour, textColour, switchFont);
    midSideSwitch.setColours (c, backgroundColour, textColour, switchFont);

    // Each button gets its own background, text colour and font back, so only the accent changes.
    for (auto* button : { &autoGainCaptureButton, &styleButton })
        button->setColoursAndFont (c, button->backgroundColour, button->textColour, button->font);

    stylePopup.setAccentColour (c);

    lookAndFeel.setColours (backgroundColour, c, textColour, textFont);
    autoToggle.repaint();

    if (optionsPanel != nullptr)
        optionsPanel->setAccentColour (c);

    if (aboutPanel != nullptr)
        aboutPanel->setAccentColour (c);

    if (optionsButton != nullptr && optionsButton->accentColour != c)
    {
        optionsButton->accentColour = c;
        optionsButton->repaint();
    }

    if (presetSelector != nullptr)
        presetSelector->setColours (backgroundColour, textColour, secondaryColour, c);

    recolourHelp (c);

    if (gainReductionMeter != nullptr)
        gainReductionMeter->setBarColour (c);

    const auto thumb = grey.interpolatedWith (VelmorColourMath::scaledRgb (accentColour, 0.625f), amount);

    // Neighbouring fade steps can round to the same colour; the comparison spares the slider a
    // repaint then.
    if (grLimitSlider.findColour (juce::Slider::thumbColourId) != thumb)
    {
        grLimitSlider.setColour (juce::Slider::thumbColourId, thumb);
        grLimitSlider.repaint();
    }

    if (spectrumAnalyzer != nullptr)
        spectrumAnalyzer->setAccentColours (c, thumb);

    colourEqDetailPanel (c);

    if (multibandView != nullptr && multibandView->accentColour != c)
    {
        // The colours are applied to a hidden view too, so it is right when it next appears; only
        // the repaint depends on visibility.
        multibandView->accentColour = c;
        multibandView->applyColours();

        if (multibandView->isVisible())
            multibandView->repaint();
    }
}
