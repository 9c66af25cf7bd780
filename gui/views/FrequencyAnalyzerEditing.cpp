// The EQ points of the spectrum analyzer: selection, mouse drags, the wheel, double-clicks,
// Escape, the two corner buttons and the point drag that the detail panel drives.

#include "FrequencyAnalyzer.h"

#include "ParameterWrites.h"
#include "FrequencyGeometry.h"
#include "dsp/dynamics/SidechainEqOrder.h"
#include "processor/NewProjectAudioProcessor.h"

namespace
{
    // Between frames, drag events write at most 125 times a second. An event that comes too early
    // only stores its value, and the next event or frame writes it.
    constexpr double flushIntervalMs = 8.0;

    float plainValueOf (const juce::RangedAudioParameter& parameter)
    {
        return parameter.convertFrom0to1 (parameter.getValue());
    }

    void beginGestureOnce (juce::RangedAudioParameter* parameter, bool& open)
    {
        // The flag pairs each begin with one end: a second call while the gesture is open does
        // nothing, so the host never gets a nested begin from the same flag.
        if (parameter != nullptr && ! open)
        {
            parameter->beginChangeGesture();
            open = true;
        }
    }

    void endGestureIfOpen (juce::RangedAudioParameter* parameter, bool& open)
    {
        if (open && parameter != nullptr)
            parameter->endChangeGesture();

        // Cleared even when the parameter is null, so a stale flag cannot suppress the next begin.
        open = false;
    }
}

//==============================================================================
bool SpectrumAnalyzer::isPassType (int band) const
{
    const auto type = (int) readValue (band, eqType);
    return type == sidechainEqHighPass || type == sidechainEqLowPass;
}

juce::Point<float> SpectrumAnalyzer::pointPosition (int band) const
{
    // A High Pass or Low Pass has no gain to show, so its point stays on the 0 dB line whatever
    // its gain parameter holds.
    return { frequencyToX (readValue (band, eqFrequency)), gainToY (isPassType (band) ? 0.0f : readValue (band, eqGain)) };
}

int SpectrumAnalyzer::findPointAt (juce::Point<float> position) const
{
    // 28 pixels in a component 1000 wide. Where points overlap, the lowest band number within
    // reach wins, not the nearest point.
    const auto radius = 0.028f * (float) getWidth();

    for (int b = 1; b <= juce::jmin (numBands, 10); ++b)
    {
        // Missing parameters would read as 0 and place a point that cannot be edited, so such a
        // band is passed over.
        if (findParameter (b, eqState) == nullptr || findParameter (b, eqType) == nullptr
            || findParameter (b, eqFrequency) == nullptr || findParameter (b, eqGain) == nullptr)
            continue;

        if ((int) readValue (b, eqState) == sidechainEqOff)
            continue;

        if (pointPosition (b).getDistanceFrom (position) <= radius)
            return b;
    }

    return -1;
}

juce::Rectangle<float> SpectrumAnalyzer::powerButtonArea() const
{
    const auto plot = getPlotArea();
    const auto e = parentWidth();
    // The buttons scale with parentWidth(), not with the plot. At 900 this one is 21 by 22 pixels,
    // 3 from the plot's right side and 2 from its top.
    const auto size = 0.0233333f * e;
    return { plot.getRight() - 0.0033333f * e - size, plot.getY() + 0.0022222f * e, size, 0.0244445f * e };
}

juce::Rectangle<float> SpectrumAnalyzer::listenButtonArea() const
{
    // At a parentWidth() of 900 the shift is 23 pixels, which leaves a gap of 2 between the two
    // buttons.
    return powerButtonArea().translated (-0.0255556f * parentWidth(), 0.0f);
}

//==============================================================================
void SpectrumAnalyzer::selectBand (int band, juce::Point<float> anchor)
{
    if (band != selectedBand)
    {
        endPointDrag();
        selectedBand = band;
        repaint();
    }

    // The hook is foreign code and may call back into this object, for example to cancel the
    // interaction, so a caller that goes on afterwards must read its state again, as mouseDown
    // does.
    if (onPointSelected)
        onPointSelected (band, anchor);
}

bool SpectrumAnalyzer::getSelectedPointPosition (juce::Point<float>& position) const
{
    // On false the caller's position is left as it was.
    if (selectedBand < 1 || findParameter (selectedBand, eqFrequency) == nullptr
        || findParameter (selectedBand, eqGain) == nullptr || findParameter (selectedBand, eqType) == nullptr)
        return false;

    position = pointPosition (selectedBand);
    return true;
}

bool SpectrumAnalyzer::removeSelectedPoint()
{
    if (selectedBand < 1)
        return false;

    // Both kinds of drag end before the band is switched off, so no later frame writes a pending
    // value to it and the state change gets a gesture of its own.
    endPointDrag();
    finishGestures();

    if (auto* state = findParameter (selectedBand, eqState))
        setNormalisedAsGesture (state, state->convertTo0to1 ((float) sidechainEqOff));

    selectBand (-1, {});
    return true;
}

void SpectrumAnalyzer::cancelInteraction()
{
    endPointDrag();
    finishGestures();
    selectBand (-1, {});
}

//==============================================================================
void SpectrumAnalyzer::mouseMove (const juce::MouseEvent& event)
{
    const auto overButton = powerButtonArea().contains (event.position) || listenButtonArea().contains (event.position);
    setMouseCursor (overButton ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void SpectrumAnalyzer::mouseExit (const juce::MouseEvent&)
{
    repaint();
}

void SpectrumAnalyzer::mouseDown (const juce::MouseEvent& event)
{
    const auto position = event.position;

    // The corner buttons answer the left button alone.
    if (event.mods.isLeftButtonDown() && ! event.mods.isRightButtonDown())
    {
        if (powerButtonArea().contains (position))
        {
            // A double-click arrives as two presses; only the first one toggles, or the second
            // would undo it. The return below keeps either press from reaching a point under the
            // button.
            if (event.getNumberOfClicks() == 1)
                processor.setParameterValue ("scEqGlobalEnabled", processor.isSidechainEqEnabled() ? 0.0f : 1.0f);

            repaint();
            return;
        }

        if (listenButtonArea().contains (position))
        {
            if (event.getNumberOfClicks() == 1)
            {
                const auto listen = ! processor.sidechainListen.load();
                processor.sidechainListen.store (listen);

                // Starting the audition clears a soloed band; stopping it doesn't bring the solo
                // back.
                if (listen)
                    processor.soloBand.store (-1);
            }

            repaint();
            return;
        }
    }

    // A press that arrives while another still holds its gestures ends that one first.
    if (frequencyGestureOpen || gainGestureOpen)
        finishGestures();

    pressedBand = findPointAt (position);
    handleOffsetX = 0.0f;

    if (pressedBand < 1)
    {
        selectBand (-1, {});
        return;
    }

    const auto band = pressedBand;

    if (findParameter (band, eqFrequency) != nullptr)
    {
        const auto f = readValue (band, eqFrequency);
        // Near the sides the drawn centre is moved inwards. With a width of 1000 and a plot
        // starting at x = 0, a 20 Hz point is drawn at 23.55 but belongs at 0; mouseDrag subtracts
        // the 23.55, so holding the pointer on the centre keeps 20 Hz.
        handleOffsetX = frequencyToX (f) - frequencyToUnclampedX (f);
    }

    selectBand (band, position);

    if (pressedBand != band)
        return;     // the selection hook ended the press

    grabKeyboardFocus();
    // Zero lets the first drag event write at once instead of waiting out the interval.
    lastDragFlushMs = 0.0;
    // Remembered apart from pressedBand, so finishGestures closes the gestures on the band that
    // opened them.
    gestureBand = band;
    beginGestureOnce (findParameter (band, eqFrequency), frequencyGestureOpen);

    // A pass type's drag never changes the gain, so the host should not see that parameter as
    // touched.
    if (! isPassType (band))
        beginGestureOnce (findParameter (band, eqGain), gainGestureOpen);
}

void SpectrumAnalyzer::mouseDrag (const juce::MouseEvent& event)
{
    const auto band = pressedBand;

    if (band < 1 || findParameter (band, eqType) == nullptr)
        return;

    const auto pass = isPassType (band);
    pendingFrequency = SpectrumGeometry::xToFrequency (event.position.x - handleOffsetX, getPlotArea());

    if (! pass)
        pendingGain = yToGain (event.position.y);

    // Told on every event, even when the write has to wait, so whatever follows the point moves
    // smoothly. Converting the frequency back to x gives the place where the point will be drawn,
    // kept off the sides.
    if (band == selectedBand && onPointSelected)
        onPointSelected (band, { frequencyToX (pendingFrequency), gainToY (pass ? 0.0f : pendingGain) });

    dragPending = true;
    const auto now = millisecondsNow();

    // With events at 100, 104 and 109 ms, the first writes, the second stays pending and the third
    // writes its own newer value.
    if (lastDragFlushMs <= 0.0 || now - lastDragFlushMs >= flushIntervalMs)
    {
        flushPendingDrag();
        lastDragFlushMs = now;
        repaint();
    }
}

void SpectrumAnalyzer::flushPendingDrag()
{
    const auto band = pressedBand;

    // Also called once per frame without a drag, when dragPending is false and this part is
    // skipped.
    if (dragPending && band > 0 && findParameter (band, eqType) != nullptr
        && findParameter (band, eqFrequency) != nullptr && findParameter (band, eqGain) != nullptr)
    {
        setParameterFromPlain (findParameter (band, eqFrequency), pendingFrequency);

        // The type can change during a drag, for instance through automation. The open gesture is
        // tested too, so a band that began as a pass type never gets a gain write outside a
        // gesture.
        if (! isPassType (band) && gainGestureOpen)
            setParameterFromPlain (findParameter (band, eqGain), pendingGain);

        dragPending = false;
    }

    // The detail panel's drag follows the same rule: what is pending is written by the next frame.
    applyPendingPointDrag();
}

void SpectrumAnalyzer::mouseUp (const juce::MouseEvent&)
{
    const auto band = pressedBand;
    // Must come before finishGestures, which drops a pending value; otherwise the last few
    // milliseconds of the drag would be lost.
    flushPendingDrag();

    // The final place is read back from the parameters, so it includes whatever rounding their
    // ranges applied to the written values.
    if (band > 0 && band == selectedBand && onPointSelected)
        onPointSelected (band, pointPosition (band));

    finishGestures();
}

void SpectrumAnalyzer::finishGestures()
{
    dragPending = false;

    // Without a press that opened gestures there is nothing to close; the resets below still run,
    // so this can be called at any time.
    if (gestureBand > 0)
    {
        endGestureIfOpen (findParameter (gestureBand, eqFrequency), frequencyGestureOpen);
        endGestureIfOpen (findParameter (gestureBand, eqGain), gainGestureOpen);
    }

    frequencyGestureOpen = gainGestureOpen = false;
    gestureBand = -1;
    pressedBand = -1;
    handleOffsetX = 0.0f;
    lastDragFlushMs = 0.0;
}

//==============================================================================
void SpectrumAnalyzer::mouseDoubleClick (const juce::MouseEvent& event)
{
    if (! event.mods.isLeftButtonDown())
        return;

    const auto position = event.position;

    if (powerButtonArea().contains (position) || listenButtonArea().contains (position))
        return;

    if (const auto band = findPointAt (position); band > 0)
        resetPoint (band);
    else
        createPointAt (position);
}

void SpectrumAnalyzer::resetPoint (int band)
{
    // Each write below opens a gesture of its own, so those of a mouse drag have to be closed
    // first.
    finishGestures();

    // A High Pass or Low Pass goes to the end of the range where it stops filtering.
    const auto type = (int) readValue (band, eqType);

    if (type == sidechainEqHighPass)
        setNormalisedAsGesture (findParameter (band, eqFrequency), 0.0f);
    else if (type == sidechainEqLowPass)
        setNormalisedAsGesture (findParameter (band, eqFrequency), 1.0f);

    // State and type stay as they are, and so does the frequency of a band that is not a pass
    // type: its point keeps its x and only returns to the default gain.
    for (const auto value : { eqGain, eqQ, eqOrder, eqSpread, eqParity })
        if (auto* parameter = findParameter (band, value))
            setNormalisedAsGesture (parameter, parameter->getDefaultValue());

    curve.invalidate();
    repaint();
}

void SpectrumAnalyzer::createPointAt (juce::Point<float> position)
{
    auto band = -1;

    // Takes the lowest band number that is Off, within the bands in use. When all of them are on,
    // the double-click does nothing.
    for (int b = 1; b <= juce::jmin (numBands, 10) && band < 0; ++b)
        if (findParameter (b, eqState) != nullptr && (int) readValue (b, eqState) == sidechainEqOff)
            band = b;

    if (band < 0)
        return;

    juce::RangedAudioParameter* parameters[] { findParameter (band, eqState), findParameter (band, eqType),
                                               findParameter (band, eqFrequency), findParameter (band, eqGain),
                                               findParameter (band, eqQ) };

    // Checked before any gesture opens, because returning later would leave some of them open in
    // the host.
    for (auto* parameter : parameters)
        if (parameter == nullptr)
            return;

    const auto plot = getPlotArea();
    const auto f = SpectrumGeometry::xToFrequency (position.x, plot);
    const auto upper = position.y < plot.getY() + plot.getHeight() / 2.0f;

    int type = sidechainEqPeak;

    // At 60 Hz the upper half gives a low shelf and the lower half a High Pass; at 12 kHz they
    // give a high shelf and a Low Pass. From 100 Hz to 10 kHz, both ends included, it is a peak in
    // either half.
    if (f < 100.0f)
        type = upper ? sidechainEqLowShelf : sidechainEqHighPass;
    else if (f > 10000.0f)
        type = upper ? sidechainEqHighShelf : sidechainEqLowPass;

    const auto pass = type == sidechainEqHighPass || type == sidechainEqLowPass;
    const auto gain = pass ? 0.0f : yToGain (position.y);
    const auto q = type == sidechainEqPeak ? 1.0f : 0.707f;

    // All five gestures open before the first write and close after the last one, in reverse
    // order, so the new point reaches the host as one overlapping edit.
    for (auto* parameter : parameters)
        parameter->beginChangeGesture();

    // The indices follow the order of the parameters array above: state, type, frequency, gain, Q.
    setParameterFromIndex (parameters[0], sidechainEqOn);
    setParameterFromIndex (parameters[1], type);
    setParameterFromPlain (parameters[2], f);
    setParameterFromPlain (parameters[3], gain);
    setParameterFromPlain (parameters[4], q);

    for (int i = 4; i >= 0; --i)
        parameters[i]->endChangeGesture();

    // The framework delivers a double-click after the button's release, so no drag can
    // follow it: the new point is selected, and its drag starts with the next press.
    handleOffsetX = frequencyToX (f) - frequencyToUnclampedX (f);
    selectBand (band, { frequencyToX (f), gainToY (gain) });
    pendingFrequency = f;
    pendingGain = gain;
    dragPending = false;
    lastDragFlushMs = 0.0;
    repaint();
}

//==============================================================================
void SpectrumAnalyzer::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    const auto band = findPointAt (event.position);

    // The small limit ignores purely horizontal scrolling, which would otherwise count as a step
    // down.
    if (band < 1 || findParameter (band, eqType) == nullptr || std::abs (wheel.deltaY) < 0.001f)
        return;

    const auto up = wheel.deltaY > 0.0f;
    const auto type = (int) readValue (band, eqType);

    if (type == sidechainEqHighPass || type == sidechainEqLowPass)
    {
        // The slope, in steps of 1 dB/octave (0.1 with Shift).
        auto* order = findParameter (band, eqOrder);

        if (order == nullptr)
            return;

        // One unit of order is 6 dB/octave, so 1/6 is 1 dB: from an order of 2 (12 dB/octave), one
        // step up gives 2.1667 (13 dB/octave). The limits 1/6 and 16 below stand for 1 and 96
        // dB/octave.
        const auto step = event.mods.isShiftDown() ? 1.0f / 60.0f : 1.0f / 6.0f;
        order->beginChangeGesture();
        setParameterFromPlain (order, juce::jlimit (1.0f / 6.0f, 16.0f, plainValueOf (*order) + (up ? step : -step)));
        order->endChangeGesture();
    }
    else
    {
        auto* q = findParameter (band, eqQ);

        if (q == nullptr)
            return;

        const auto shelf = type == sidechainEqLowShelf || type == sidechainEqHighShelf;
        // Q moves by a ratio, so a step has the same weight at low and high values. Shelves take
        // finer steps, 1.0 to 1.08 against 1.0 to 1.4 for the others, and 0.9259259 is 1 / 1.08,
        // so a step back restores a shelf's value.
        const auto factor = shelf ? (up ? 1.08f : 0.9259259f) : (up ? 1.4f : 0.625f);
        const auto& range = q->getNormalisableRange();
        q->beginChangeGesture();
        // Limited to the parameter's own range, so scrolling on at either end leaves the value at
        // that end.
        setParameterFromPlain (q, juce::jlimit (range.start, range.end, plainValueOf (*q) * factor));
        q->endChangeGesture();
    }

    repaint();
}

bool SpectrumAnalyzer::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();

    if (key.getKeyCode() != juce::KeyPress::escapeKey || mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown())
        return false;

    // Escape switches the selected band Off rather than merely deselecting it. Without a selection
    // the answer is false and the key goes on to the parent component.
    return removeSelectedPoint();
}

//==============================================================================
bool SpectrumAnalyzer::beginPointDrag (int band)
{
    // The position is asked for last, so panelDragStart is only overwritten once the other
    // conditions hold and a running drag keeps its origin.
    if (band < 1 || band != selectedBand || pressedBand >= 1 || panelDragBand >= 1
        || ! getSelectedPointPosition (panelDragStart))
        return false;

    panelFrequencyParameter = findParameter (band, eqFrequency);
    panelGainParameter = findParameter (band, eqGain);

    if (panelFrequencyParameter == nullptr || panelGainParameter == nullptr || findParameter (band, eqType) == nullptr)
    {
        // Both are null outside a drag; leaving one set would suggest a drag that never started.
        panelFrequencyParameter = panelGainParameter = nullptr;
        return false;
    }

    const auto f = readValue (band, eqFrequency);
    // The same inset correction as in mouseDown, since panelDragStart is the drawn centre and not
    // the true x of the frequency.
    panelHandleOffsetX = frequencyToX (f) - frequencyToUnclampedX (f);
    // Decided once for the whole drag, so a later type change neither adds gain writes without a
    // gesture nor stops those already covered by one.
    panelGainEnabled = ! isPassType (band);
    panelDragBand = band;
    panelDragPending = false;
    lastPanelFlushMs = 0.0;
    beginGestureOnce (panelFrequencyParameter, panelFrequencyGestureOpen);

    if (panelGainEnabled)
        beginGestureOnce (panelGainParameter, panelGainGestureOpen);

    return true;
}

void SpectrumAnalyzer::dragPointBy (juce::Point<int> offset)
{
    if (panelDragBand < 1 || panelFrequencyParameter == nullptr)
        return;

    // The offset counts from the start of the drag, not from the previous call, so overwriting one
    // that was not yet written loses no movement.
    panelDragOffset = offset;
    panelDragPending = true;
    const auto now = millisecondsNow();

    if (lastPanelFlushMs <= 0.0 || now - lastPanelFlushMs >= flushIntervalMs)
    {
        applyPendingPointDrag();
        lastPanelFlushMs = now;
    }
}

void SpectrumAnalyzer::applyPendingPointDrag()
{
    if (! panelDragPending || panelDragBand < 1 || panelFrequencyParameter == nullptr)
        return;

    // Cleared before the writes, so a call that comes back here from a parameter listener finds
    // nothing pending.
    panelDragPending = false;
    // A point drawn at 23.55 whose true x is 0, dragged by 10 pixels, gives 23.55 + 10 - 23.55 =
    // 10, so the frequency moves at once instead of first crossing the inset.
    const auto x = panelDragStart.x + (float) panelDragOffset.x - panelHandleOffsetX;
    setParameterFromPlain (panelFrequencyParameter, SpectrumGeometry::xToFrequency (x, getPlotArea()));

    if (panelGainEnabled && panelGainParameter != nullptr)
        setParameterFromPlain (panelGainParameter, yToGain (panelDragStart.y + (float) panelDragOffset.y));

    curve.invalidate();
    repaint();
}

void SpectrumAnalyzer::endPointDrag()
{
    // Doing nothing without a panel drag lets selectBand, the removal and the destructor call this
    // unconditionally.
    if (panelDragBand < 1)
        return;

    // The last offset is written while the gestures are still open, so the host counts it as part
    // of the same drag.
    applyPendingPointDrag();
    endGestureIfOpen (panelFrequencyParameter, panelFrequencyGestureOpen);
    endGestureIfOpen (panelGainParameter, panelGainGestureOpen);

    panelDragBand = -1;
    // Reset only after the gestures have closed, because the two calls above need these pointers
    // to end them.
    panelFrequencyParameter = panelGainParameter = nullptr;
    panelGainEnabled = false;
    panelDragPending = false;
    lastPanelFlushMs = 0.0;
    curve.invalidate();
    repaint();
}
