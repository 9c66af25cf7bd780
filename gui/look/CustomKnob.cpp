#include "CustomKnob.h"

#include "SliderRelease.h"

#include <cmath>

namespace
{
    constexpr double gestureStep = 0.006;        // travel between two onUserGesture calls
    constexpr double unchangedTravel = 1e-6;     // moves this small send nothing to the host
    const char* const editorCharacters = "0123456789.-";
}

CustomKnob::CustomKnob (const juce::String& unit)
    : juce::Slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox)
{
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    lnf.unit = unit;
    lnf.isCentered = false;
    setLookAndFeel (&lnf);
    setMouseCursor (juce::MouseCursor::NormalCursor);
    setDoubleClickReturnValue (true, getValue());
}

CustomKnob::~CustomKnob()
{
    // A drag still open (the knob deleted while the mouse is down) ends here, while the
    // knob is whole, so listeners and attachments close their host gesture.
    endDrag();

    cancelPendingUpdate();

    if (valueEditor != nullptr)
    {
        valueEditor->onReturnKey = nullptr;
        valueEditor->onEscapeKey = nullptr;
        valueEditor->onFocusLost = nullptr;
        valueEditor.reset();
    }

    setLookAndFeel (nullptr);
}

//==============================================================================
void CustomKnob::setHighlightColour (juce::Colour colour)
{
    if (colour == lnf.colorhighlight)
        return;

    lnf.colorhighlight = colour;
    repaint();
}

void CustomKnob::setTextColour (juce::Colour colour)
{
    lnf.textColor = colour;
    repaint();
}

void CustomKnob::setBackgroundColour (juce::Colour colour)
{
    lnf.backgroundColor = colour;
    repaint();
}

void CustomKnob::setValueTypeface (juce::Typeface::Ptr typeface)
{
    lnf.valueTypeface = typeface;

    if (valueEditor != nullptr)
        valueEditor->applyFontToAllText (getEditorFont());

    repaint();
}

void CustomKnob::setUnit (const juce::String& unit, bool isNegative)
{
    lnf.unit = unit;
    lnf.unitIsNegative = isNegative;
    repaint();
}

void CustomKnob::setIndicatorCentered (bool centred)
{
    lnf.isCentered = centred;
    repaint();
}

void CustomKnob::setValueDisplayMode (int mode)
{
    mode = juce::jlimit (0, 2, mode);

    if (mode == lnf.valueDisplayMode)
        return;

    lnf.valueDisplayMode = mode;
    repaint();
}

void CustomKnob::setValueDisplayScale (double scale)
{
    displayScale = juce::jmax (scale, 0.0001);
    lnf.displayScale = (float) displayScale;
    repaint();
}

void CustomKnob::setAutoGainRing (float learnedDb, bool visible)
{
    const float quantised = (float) juce::roundToInt (juce::jlimit (-70.0f, 70.0f, learnedDb) * 10.0f) * 0.1f;

    if (lnf.autoGainRingVisible == visible && (! visible || std::abs (lnf.autoGainRingDb - quantised) < 0.049f))
        return;

    // The arc as drawn (none while hidden or under 0.05 dB), and whether the value text
    // shows the read-out instead of the value.
    const auto drawnDb = [] (bool shown, float db) { return shown && std::abs (db) >= 0.05f ? db : 0.0f; };
    const auto inText = [this] (bool shown, float db) { return shown && ((double) db < getMinimum() || (double) db > getMaximum()); };

    const auto fromDb = drawnDb (lnf.autoGainRingVisible, lnf.autoGainRingDb);
    const auto textBefore = inText (lnf.autoGainRingVisible, lnf.autoGainRingDb);

    lnf.autoGainRingVisible = visible;
    lnf.autoGainRingDb = quantised;

    if (textBefore || inText (visible, quantised))
    {
        repaint();
        return;
    }

    // Whole rows of the knob: the framework steps its resampled pictures (the shadows, the
    // body) along each row of the clip from the row's first pixel, so only rows painted
    // from the knob's left edge to its right come out as a whole paint draws them.
    const auto arc = KnobLookAndFeel::getAutoGainArcChange (*this, lnf.getSliderLayout (*this).sliderBounds, fromDb,
                                                            drawnDb (visible, quantised));

    if (! arc.isEmpty())
        repaint (0, arc.getY(), getWidth(), arc.getHeight());
}

//==============================================================================
juce::Rectangle<float> CustomKnob::getCentreBox() const
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    return { 0.3f * w, 0.3f * h, 0.4f * w, 0.4f * h };
}

juce::Font CustomKnob::getEditorFont() const
{
    const float height = juce::jlimit (0.1f, 10000.0f, 0.124f * (float) getWidth());
    return lnf.valueTypeface != nullptr ? juce::Font (lnf.valueTypeface).withHeight (height)
                                        : juce::Font().withHeight (height);
}

void CustomKnob::openEditor()
{
    valueEditor = std::make_unique<juce::TextEditor>();
    auto& editor = *valueEditor;

    // The colours come first: the text editor draws its text in the colour that was set
    // when the text went in, and the selected text in the highlighted-text colour.
    for (auto id : { juce::TextEditor::backgroundColourId, juce::TextEditor::outlineColourId,
                     juce::TextEditor::focusedOutlineColourId, juce::TextEditor::highlightColourId })
        editor.setColour (id, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::textColourId, lnf.colorhighlight);
    editor.setColour (juce::TextEditor::highlightedTextColourId, lnf.colorhighlight);

    editor.setFont (getEditorFont());
    editor.setMultiLine (false);
    editor.setJustification (juce::Justification::centred);
    editor.setText (juce::String (toShownNumber (getValue()), 2), false);
    editor.selectAll();

    editor.setInterceptsMouseClicks (true, true);
    editor.setCaretVisible (true);
    editor.setInputRestrictions (10, editorCharacters);
    editor.setBounds (getCentreBox().toNearestInt());

    editor.onEscapeKey = [this] { scheduleCloseEditor(); };
    editor.onFocusLost = [this] { scheduleCloseEditor(); };
    editor.onReturnKey = [this] { applyEditorText(); };

    addAndMakeVisible (editor);
    editor.grabKeyboardFocus();
    repaint();
}

void CustomKnob::applyEditorText()
{
    if (valueEditor == nullptr)
        return;

    const auto text = valueEditor->getText().trim();

    if (text.containsOnly (editorCharacters))
    {
        // The slider clamps and snaps the typed value; a silent trial shows where it lands.
        // A real move is sent as one host gesture, no move sends nothing.
        const auto before = getValue();
        setValue (fromTypedNumber (text.getDoubleValue()), juce::dontSendNotification);
        const auto target = getValue();
        setValue (before, juce::dontSendNotification);

        if (std::abs (valueToProportionOfLength (target) - valueToProportionOfLength (before)) > unchangedTravel)
        {
            const juce::Slider::ScopedDragNotification gesture (*this);
            setValue (target, juce::sendNotificationSync);
        }
    }

    scheduleCloseEditor();
}

double CustomKnob::toShownNumber (double value) const
{
    return (lnf.unitIsNegative && value != 0.0 ? -value : value) * displayScale;
}

double CustomKnob::fromTypedNumber (double typed) const
{
    const auto value = (lnf.unitIsNegative ? -typed : typed) / displayScale;

    // A knob that shows its values below zero ("-18 dB") also takes a number typed
    // without its sign as that level, when only that reading lies in the range.
    if (lnf.unitIsNegative && typed > 0.0 && ! getRange().contains (value) && getRange().contains (-value))
        return -value;

    return value;
}

void CustomKnob::scheduleCloseEditor()
{
    if (valueEditor == nullptr || editorCloseQueued)
        return;

    editorCloseQueued = true;
    triggerAsyncUpdate();
}

void CustomKnob::closeEditor()
{
    cancelPendingUpdate();
    editorCloseQueued = false;

    if (valueEditor != nullptr)
    {
        valueEditor->onReturnKey = nullptr;
        valueEditor->onEscapeKey = nullptr;
        valueEditor->onFocusLost = nullptr;
        valueEditor.reset();
    }

    repaint();
}

void CustomKnob::handleAsyncUpdate()
{
    if (editorCloseQueued)
        closeEditor();
}

//==============================================================================
void CustomKnob::mouseEnter (const juce::MouseEvent& e)
{
    juce::Slider::mouseEnter (e);
    pointerOver = true;
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

void CustomKnob::mouseExit (const juce::MouseEvent& e)
{
    juce::Slider::mouseExit (e);
    pointerOver = false;
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

void CustomKnob::mouseDown (const juce::MouseEvent& e)
{
    if (valueEditor != nullptr && ! valueEditor->getScreenBounds().contains (e.getScreenPosition()))
    {
        closeEditor();
        return;
    }

    setMouseCursor (juce::MouseCursor::NormalCursor);

    // Only the left button turns the knob: a right-button press and its drag reach
    // neither the slider nor the host.
    if (e.mods.isRightButtonDown())
    {
        if (e.eventComponent == this)
            rightButtonHeld = true;

        return;
    }

    if (e.eventComponent == this && ! e.mods.isRightButtonDown() && ! gestureActive)
    {
        gestureActive = true;
        lastGestureProportion = valueToProportionOfLength (getValue());

        if (onUserGesture != nullptr)
            onUserGesture();
    }

    if (e.eventComponent == this)
        pointerDown = true;

    juce::Slider::mouseDown (e);
}

void CustomKnob::mouseDrag (const juce::MouseEvent& e)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);

    if (rightButtonHeld)
        return;

    if (isEnabled())
        juce::Slider::mouseDrag (e);

    if (gestureActive && e.eventComponent == this)
    {
        const auto proportion = valueToProportionOfLength (getValue());

        if (std::isfinite (proportion) && std::abs (proportion - lastGestureProportion) >= gestureStep)
        {
            lastGestureProportion = proportion;

            if (onUserGesture != nullptr)
                onUserGesture();
        }
    }
}

void CustomKnob::mouseUp (const juce::MouseEvent& e)
{
    if (rightButtonHeld)
    {
        if (e.eventComponent == this)
            rightButtonHeld = false;

        return;
    }

    if (e.eventComponent == this)
    {
        gestureActive = false;
        pointerDown = false;
    }

    juce::Slider::mouseUp (e);
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

void CustomKnob::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! getCentreBox().contains (e.position))
    {
        if (onDoubleClickReset != nullptr)
            onDoubleClickReset();
        else
            juce::Slider::mouseDoubleClick (e);

        return;
    }

    if (valueEditor == nullptr)
        openEditor();
}

void CustomKnob::resized()
{
    juce::Slider::resized();

    if (valueEditor != nullptr)
    {
        const int w = getWidth(), h = getHeight();
        const int left = (int) (0.3 * w), top = (int) (0.3 * h);
        valueEditor->setBounds (left, top, juce::jmax (w - 2 * left, 0), juce::jmax (h - 2 * top, 0));
        valueEditor->applyFontToAllText (getEditorFont());
    }
}

//==============================================================================
double CustomKnob::snapValue (double attemptedValue, DragMode dragMode)
{
    if (dragMode != notDragging
        && std::abs (valueToProportionOfLength (attemptedValue) - valueToProportionOfLength (getValue())) <= unchangedTravel)
        return getValue();

    return attemptedValue;
}

void CustomKnob::startedDragging()
{
    ++openDragNotifications;
}

void CustomKnob::stoppedDragging()
{
    openDragNotifications = juce::jmax (openDragNotifications - 1, 0);
}

void CustomKnob::endDrag()
{
    if (openDragNotifications == 0)
        return;

    gestureActive = false;
    pointerDown = false;

    juce::Slider::mouseUp (makeSliderReleaseEvent (*this));
}
