#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

/*  Plain-value writes of the views' edits. They open no gesture themselves: the caller
    brackets them with the parameter's beginChangeGesture and endChangeGesture. A write
    that would move the normalised value by 1e-4 or less sends nothing to the host, so a
    drag that stands still does not flood the host with automation. Message thread.
*/

/** Sets a plain value (clamped to the range, snapped) when it moves the parameter by more
    than 1e-4 of its normalised range; nothing for a missing parameter. */
inline void setParameterFromPlain (juce::RangedAudioParameter* parameter, float plainValue)
{
    if (parameter == nullptr)
        return;

    const auto& range = parameter->getNormalisableRange();
    const auto normalised = parameter->convertTo0to1 (juce::jlimit (range.start, range.end, plainValue));

    if (std::abs (normalised - parameter->getValue()) > 1.0e-4f)
        parameter->setValueNotifyingHost (normalised);
}

/** setParameterFromPlain for a choice index. */
inline void setParameterFromIndex (juce::RangedAudioParameter* parameter, int index)
{
    setParameterFromPlain (parameter, (float) index);
}

/** Sets a normalised value as one gesture of its own when it differs from the current
    one by more than 1e-6. */
inline void setNormalisedAsGesture (juce::RangedAudioParameter* parameter, float normalised)
{
    if (parameter == nullptr || std::abs (normalised - parameter->getValue()) <= 1.0e-6f)
        return;

    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (normalised);
    parameter->endChangeGesture();
}
