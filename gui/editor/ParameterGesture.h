#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/*  Parameter writes from the editor outside a framework attachment: each change is one
    host gesture (begin, set notifying the host, end). Message thread.
*/

/** The normalised value of a plain value: clamped to the range, snapped, converted. */
inline float normalisedPlainValue (const juce::RangedAudioParameter& parameter, float plainValue)
{
    const auto& range = parameter.getNormalisableRange();
    return range.convertTo0to1 (range.snapToLegalValue (juce::jlimit (range.start, range.end, plainValue)));
}

/** Writes a normalised value as one host gesture. */
inline void writeAsGesture (juce::RangedAudioParameter& parameter, float normalised)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalised);
    parameter.endChangeGesture();
}

/** Writes a plain value as one host gesture when it moves the normalised value by more
    than 1e-4; nothing for a missing parameter. */
inline void writePlainValueIfMoved (juce::RangedAudioParameter* parameter, float plainValue)
{
    if (parameter == nullptr)
        return;

    const auto normalised = normalisedPlainValue (*parameter, plainValue);

    if (std::abs (parameter->getValue() - normalised) > 1.0e-4f)
        writeAsGesture (*parameter, normalised);
}
