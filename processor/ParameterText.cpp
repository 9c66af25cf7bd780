/*
 * Turns float parameter values into text and back, driven by a small set of display rules looked
 * up by parameter id. makeFloatParameter looks the rules up once and stores a copy in both text
 * functions, so showing and typing a value use the same factor. Ratio, gain-reduction limit and
 * threshold have extra branches because a plain factor cannot express them.
 */
#include "ParameterText.h"

#include "presets/ParameterIds.h"

#include <cmath>

// The exact ids here are those of band 1, so a band copy has to be looked up by its base id. No
// match gives two decimals, no unit and factor 1.
ParameterDisplay ParameterDisplay::forKey (const juce::String& key)
{
    auto make = [&key] (const char* unit, int decimals, float factor)
    {
        return ParameterDisplay { key, unit, decimals, factor };
    };

    if (key == "threshold")
        return make ("dB", 1, -1.0f);

    // A stored attack of 5 is shown as "25.00 ms".
    if (key == "attack")
        return make ("ms", 2, 5.0f);

    if (key == "release" || key == "ahead")
        return make ("ms", 2, 1.0f);

    if (key == "scDetectorMode")
        return make ("%", 1, 100.0f);

    if (key == "saturation" || key == "drywet" || key == "link" || key == "scMix" || key == "analogRandomness")
        return make ("%", 1, 1.0f);

    if (key == "gain" || key == "knee" || key == "grLimit")
        return make ("dB", 2, 1.0f);

    if (key.endsWith ("_gain"))
        return make ("dB", 2, 1.0f);

    if (key == "compBandLow" || key == "compBandHigh" || key.endsWith ("_freq") || key.startsWith ("mbRange")
        || (key.startsWith ("mbDetector") && ! key.endsWith ("Override")))
        return make ("Hz", 2, 1.0f);

    if (key.endsWith ("_order"))
        return make ("dB/oct", 1, 6.0f);

    return make ("", 2, 1.0f);
}

juce::String formatParameterValue (const ParameterDisplay& display, float value, int maximumLength)
{
    juce::String text;

    if (display.key == "ratio")
    {
        // The band chain uses the same limit of 24.9999 to switch to a full slope, so text and
        // sound change together.
        text = value >= 24.9999f ? juce::String ("Inf:1") : juce::String ((double) value, 2) + ":1";
    }
    else if (display.key == "grLimit")
    {
        text = value >= 0.05f ? juce::String (grLimitToDb ((double) value), 1) + " dB"
                              : juce::String ("Unlimited");
    }
    else
    {
        float x = 0.0f;

        // Zero skips the multiplication because the threshold's factor of -1 would turn it into a
        // negative zero. NaN is shown as 0 too.
        if (value != 0.0f && ! std::isnan (value))
            x = value * display.factor;

        text = juce::String ((double) x, display.decimals);

        if (display.unit.isNotEmpty())
            text << " " << display.unit;
    }

    if (maximumLength > 0)
        text = text.substring (0, maximumLength);

    return text;
}

float parseParameterText (const ParameterDisplay& display, const juce::String& text)
{
    // Text without a leading number gives 0.
    const auto number = text.getDoubleValue();

    if (display.key == "ratio")
    {
        // 25 is the top of the ratio range, which is shown as "Inf:1".
        if (text.containsIgnoreCase ("inf") || text.contains (juce::CharPointer_UTF8 ("\xe2\x88\x9e")))
            return 25.0f;

        return (float) (number / display.factor);
    }

    if (display.key == "grLimit")
    {
        if (text.containsIgnoreCase ("unlimited") || text.containsIgnoreCase ("off"))
            return 0.0f;

        // Dropping the sign lets "12" and "-12 dB" mean the same limit.
        return (float) dbToGrLimit (std::abs (number));
    }

    // Typing "20" or "-20 dB" both store 20, since the stored threshold is positive.
    if (display.key == "threshold")
        return (float) std::abs (number);

    return (float) (number / display.factor);
}

std::unique_ptr<juce::AudioParameterFloat> makeFloatParameter (const juce::String& id,
                                                               const juce::String& name,
                                                               juce::NormalisableRange<float> range,
                                                               float defaultValue,
                                                               const juce::String& baseId)
{
    const auto display = ParameterDisplay::forKey (baseId.isNotEmpty() ? baseId : id);

    // The lambdas capture the rules by value because the parameter outlives this call.
    auto attributes = juce::AudioParameterFloatAttributes()
                          .withLabel (display.unit)
                          .withStringFromValueFunction ([display] (float value, int maximumLength)
                                                        { return formatParameterValue (display, value, maximumLength); })
                          .withValueFromStringFunction ([display] (const juce::String& text)
                                                        { return parseParameterText (display, text); });

    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 0 }, name, range, defaultValue, attributes);
}
