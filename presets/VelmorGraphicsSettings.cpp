/*
 * Limits a copy of the settings field by field, leaving the original untouched and passing
 * automaticFps through as it is.
 */
#include "VelmorGraphicsSettings.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace
{
    /** Clamp that sends NaN to the lower bound. */
    float clampFloat (float value, float low, float high)
    {
        // Comparisons with NaN are false, so the negated test catches it, where value < low would
        // let it through.
        if (! (value >= low))
            return low;

        return value > high ? high : value;
    }
}

VelmorGraphicsSettings VelmorGraphicsSettings::clamped() const
{
    auto result = *this;
    result.brightness = clampFloat (brightness, 0.6f, 1.3f);
    result.contrast = clampFloat (contrast, 0.6f, 1.4f);
    result.manualFps = juce::jlimit (30, 360, manualFps);
    result.knobValuesMode = juce::jlimit (0, 2, knobValuesMode);
    result.editorWidth = juce::jlimit (500, 6400, editorWidth);
    result.editorHeight = juce::jlimit (1, 6400, editorHeight);
    return result;
}
