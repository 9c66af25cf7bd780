#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A value label that is changed by dragging it vertically or by typing after a
    double-click: the slope of a sidechain-EQ band, its number of harmonic peaks, or a
    percentage.

    The mode decides unit, upper bound and drag step: slope mode (the default) shows the
    value, a slope in units of 6 dB/oct, as dB/oct in steps of 1/60 up to 16; harmonic
    mode shows whole numbers up to 64 followed by "x"; percent mode shows 0..100 % in
    steps of 0.1. A drag moves one step per 1/96 of the parent's width; Shift gives the
    fine step (0.1 dB/oct, 0.1 %). Typed text reaches the owner through the label's own
    onTextChange; textToValue reads it. Message thread only.
*/
class VelmorCompactEqOrderLabel : public juce::Label
{
public:
    VelmorCompactEqOrderLabel();
    ~VelmorCompactEqOrderLabel() override;

    std::function<void()> onDragStart;
    std::function<void()> onDragEnd;
    std::function<void (double)> onValueChange;

    bool dragging = false;          ///< a drag started by this label is running
    int dragStartScreenY = 0;
    double dragStartValue = 2.0;
    double value = 2.0;             ///< the value shown
    double minimum = 1.0;           ///< lowest value (1/6, 1 or 0)
    bool harmonicMode = false;
    bool percentMode = false;

    /** 100 in percent mode, 64 in harmonic mode, 16 for a slope. */
    double upperBound() const noexcept;

    /** "75.0 %", "8x" or "12 dB/oct"; halves of whole numbers round to even. */
    juce::String valueToText (double v) const;

    /** A slope (in units of 6 dB/oct) in whole dB/oct, halves to the even number; a slope
        within a hundredth of a 0.1 dB/oct step counts as that step. */
    static int slopeInWholeDbPerOctave (double order) noexcept;

    /** The leading number of the text (a comma counts as a decimal point, 0 without one)
        in the label's units and resolution, limited to its range; halves away from zero. */
    double textToValue (const juce::String& text) const;

    /** Shows v, limited to minimum .. upper bound (minimum for NaN), without notification. */
    void setValue (double v);

    /** Ends a running drag as a release would (onDragEnd), without a click. */
    void endDrag();

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

private:
    double snap (double v) const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmorCompactEqOrderLabel)
};
