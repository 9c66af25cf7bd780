#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** How a float parameter shows its value: unit, decimal count and display factor,
    chosen from its display key (its own id, or the band-1 id it copies). */
struct ParameterDisplay
{
    juce::String key;
    juce::String unit;
    int decimals = 2;
    float factor = 1.0f;

    /** The display rules for a key: threshold, times, percentages, levels, frequencies,
        slopes, and two decimals without unit for everything else. */
    static ParameterDisplay forKey (const juce::String& key);
};

/** Value-to-text of a float parameter. "Inf:1" and "x.xx:1" for the ratio, "Unlimited" or
    the limit in dB for the gain-reduction limit, otherwise value x factor with the
    parameter's decimals and unit. Never shows a negative zero. A maximumLength above 0
    cuts the text to that many characters. */
juce::String formatParameterValue (const ParameterDisplay& display, float value, int maximumLength);

/** Text-to-value of a float parameter: the leading number of the text, divided by the
    display factor, with the ratio's "inf"/"∞", the limit's "unlimited"/"off" and the
    threshold's ignored sign. Not clamped: the parameter clamps. */
float parseParameterText (const ParameterDisplay& display, const juce::String& text);

/** A float parameter with the label and both text functions of its display key
    (baseId when it is not empty, else id). Version hint 0. */
std::unique_ptr<juce::AudioParameterFloat> makeFloatParameter (const juce::String& id,
                                                               const juce::String& name,
                                                               juce::NormalisableRange<float> range,
                                                               float defaultValue,
                                                               const juce::String& baseId);
