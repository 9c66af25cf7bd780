/*
 * Turns vertical drags and typed text into a bounded number and shows it with its unit. During a
 * drag the distance from the press becomes a number of steps, which is snapped, limited, stored by
 * setValue and reported through onValueChange. setValue itself calls no hook, so an owner can push
 * values in without an echo. Where both mode flags are tested, percent mode wins.
 */
#include "VelmorCompactEqOrderLabel.h"

#include "gui/look/ReferenceWidth.h"

#include <cmath>

VelmorCompactEqOrderLabel::VelmorCompactEqOrderLabel()
    : juce::Label (juce::String(), juce::String())
{
}

VelmorCompactEqOrderLabel::~VelmorCompactEqOrderLabel() = default;

double VelmorCompactEqOrderLabel::upperBound() const noexcept
{
    return percentMode ? 100.0 : (harmonicMode ? 64.0 : 16.0);
}

double VelmorCompactEqOrderLabel::snap (double v) const noexcept
{
    if (percentMode)
        return std::round (10.0 * v) / 10.0;

    if (harmonicMode)
        return std::round (v);

    // Slope 2.01 becomes 121 / 60, which is 12.1 dB/oct.
    return std::round (60.0 * v) / 60.0;
}

juce::String VelmorCompactEqOrderLabel::valueToText (double v) const
{
    if (percentMode)
        return juce::String (juce::jlimit (0.0, 100.0, v), 1) + " %";

    if (harmonicMode)
        return juce::String (juce::roundToInt (juce::jlimit (1.0, 64.0, v))) + "x";

    return juce::String (slopeInWholeDbPerOctave (juce::jlimit (minimum, 16.0, v))) + " dB/oct";
}

int VelmorCompactEqOrderLabel::slopeInWholeDbPerOctave (double order) noexcept
{
    // The slope is kept in steps of 0.1 dB/oct (1/60 of the order): read it in whole
    // tenths first, so that a half such as 29.5 is exactly a half and not 29.4999...
    // after the order went through 1/60 steps or the parameter's float.
    const auto tenths = std::round (60.0 * order);
    const auto dB = std::abs (60.0 * order - tenths) < 0.01 ? tenths / 10.0 : 6.0 * order;
    const auto below = std::floor (dB);
    const auto fraction = dB - below;

    // 29.5 has the odd 29 below it and becomes 30, while 28.5 stays at 28. The exact test for 0.5
    // works because 295 / 10.0 is exactly 29.5.
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod (below, 2.0) != 0.0))
        return (int) below + 1;

    return (int) below;
}

// Only converts; the caller has to pass the result on. In slope mode "18,5" gives 185 / 60, about
// 3.083.
double VelmorCompactEqOrderLabel::textToValue (const juce::String& text) const
{
    auto a = text.trim().replaceCharacter (',', '.').getDoubleValue();

    if (! std::isfinite (a))
        a = 0.0;

    if (percentMode)
        return juce::jlimit (0.0, 100.0, std::round (10.0 * a) / 10.0);

    if (harmonicMode)
        return juce::jlimit (1.0, 64.0, std::round (a));

    // Typed in dB/oct with a resolution of 0.1 dB/oct.
    return juce::jmin (juce::jmax (std::round (10.0 * a) / 60.0, minimum), 16.0);
}

void VelmorCompactEqOrderLabel::setValue (double v)
{
    if (harmonicMode)
        v = std::round (v);

    // NaN needs its own test, since it compares false with everything and would pass through jmin
    // into the stored value.
    value = (std::isnan (v) || v < minimum) ? minimum : juce::jmin (v, upperBound());
    setText (valueToText (value), juce::dontSendNotification);
}

void VelmorCompactEqOrderLabel::endDrag()
{
    if (! dragging)
        return;

    // Cleared before the hook, so a call to endDrag from inside it does nothing and each start
    // gets one end.
    dragging = false;

    if (onDragEnd)
        onDragEnd();
}

//==============================================================================
void VelmorCompactEqOrderLabel::mouseDown (const juce::MouseEvent& e)
{
    if (! isEnabled() || ! e.mods.isLeftButtonDown() || e.mods.isRightButtonDown() || dragging)
        return;

    dragging = true;
    dragStartScreenY = e.getScreenPosition().y;
    dragStartValue = value;

    if (onDragStart)
        onDragStart();
}

void VelmorCompactEqOrderLabel::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging || ! isEnabled())
        return;

    // A reference width of 960 gives 10 pixels per step: 30 pixels up from 12 dB/oct are 3 steps
    // and give 15.
    const auto pixelsPerStep = (double) juce::jmax (referenceWidth (*this), 1) / 96.0;
    const auto steps = juce::roundToInt ((double) (dragStartScreenY - e.getScreenPosition().y) / pixelsPerStep);
    const auto fine = e.mods.isShiftDown();
    const auto step = percentMode ? (fine ? 0.1 : 1.0) : (harmonicMode ? 1.0 : (fine ? 1.0 / 60.0 : 1.0 / 6.0));
    // Counted from the value at the press, not from the last event, so pressing Shift midway
    // rescales the whole distance.
    const auto v = juce::jlimit (minimum, upperBound(), snap (dragStartValue + steps * step));

    if (std::abs (v - value) > 1.0e-6)
    {
        setValue (v);

        if (onValueChange)
            onValueChange (v);
    }
}

void VelmorCompactEqOrderLabel::mouseUp (const juce::MouseEvent& e)
{
    // The drag is closed before the base class, which may open the text editor.
    endDrag();
    juce::Label::mouseUp (e);
}

void VelmorCompactEqOrderLabel::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Does nothing if the release has already ended the drag.
    endDrag();
    juce::Label::mouseDoubleClick (e);
}
