#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A mouse release that names only the slider: juce::Slider::mouseUp ends a drag in
    progress (and sends its drag-end notification) with it, whatever the pointer does.
    Used to close a drag, and the host gesture it holds, from code. */
inline juce::MouseEvent makeSliderReleaseEvent (juce::Slider& slider)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {},
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &slider, &slider, now, {}, now, 1, false);
}
