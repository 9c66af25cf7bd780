#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A three-segment ramp over t in 0..1 (clamped): startValue to kneeValue1 up to knee1,
    kneeValue1 to kneeValue2 up to knee2, then kneeValue2 falling to 0 at 1. */
float piecewiseRamp (float t, float knee1, float startValue, float kneeValue1, float knee2, float kneeValue2);

/** The editor's stroke-width unit: max(0.0032 x the parent's width, 1.5); without a parent,
    the width of the user area of the monitor that shows the component (1.5 when there is
    none). */
float uiStrokeUnit (const juce::Component& component);

/** Where a gain-reduction limit (the grLimit parameter's value) sits on a meter scale of
    rangeDb, 0..1 from the bottom: 0 for "Unlimited" (below 0.05) and for limits deeper than
    the range, 0.035 for a limit equal to the range, 1 for a limit of 0 dB. */
double grLimitProportion (double value, double rangeDb);
