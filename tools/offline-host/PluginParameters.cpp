/*
 * Looks up, changes and lists the parameters of the plug-in instance it refers to. A change goes
 * from a name through find() to a parameter, from text to a normalised value, and back to text for
 * the returned line. The listing walks the same parameter array and cleans its text fields so that
 * they cannot disturb the columns. No values are cached here, so both the listing and the returned
 * line ask the parameter itself.
 */
#include "PluginParameters.h"

#include "HostError.h"

namespace
{
    constexpr int maximumTextLength = 1024;

    /** Tabs and line breaks inside a field would break the one-line-per-parameter form. */
    juce::String field (const juce::String& text)
    {
        // The characters are replaced one for one, so "a\tb" becomes "a b" and a field keeps its
        // length.
        return text.replaceCharacters ("\t\r\n", "   ");
    }

    juce::String parameterId (const juce::AudioProcessorParameter& parameter)
    {
        // Only hosted parameters carry an id; for another kind the cast gives nullptr and the id
        // column stays empty.
        if (auto* withId = dynamic_cast<const juce::HostedAudioProcessorParameter*> (&parameter))
            return withId->getParameterID();

        return {};
    }
}

juce::AudioProcessorParameter* PluginParameters::find (const juce::String& name) const
{
    juce::AudioProcessorParameter* caseInsensitiveMatch = nullptr;
    int caseInsensitiveMatches = 0;

    for (auto* parameter : instance.getParameters())
    {
        const auto parameterName = parameter->getName (maximumTextLength);

        if (parameterName == name)
            return parameter;

        if (parameterName.equalsIgnoreCase (name))
        {
            caseInsensitiveMatch = parameter;
            ++caseInsensitiveMatches;
        }
    }

    // With parameters "Gain" and "GAIN", the name "gain" counts two matches and gives nullptr,
    // while "GAIN" has already returned from the loop as an exact match.
    return caseInsensitiveMatches == 1 ? caseInsensitiveMatch : nullptr;
}

juce::String PluginParameters::set (const HostOptions::ParameterSetting& setting)
{
    auto* parameter = find (setting.name);

    if (parameter == nullptr)
        throw HostError (("unknown parameter \"" + setting.name + "\" (--list-parameters shows the names)").toStdString());

    // The conversion belongs to the plug-in, so its result is held to the normalised range: 1.7
    // becomes 1.0.
    const auto value = juce::jlimit (0.0f, 1.0f, parameter->getValueForText (setting.text));

    // The begin and end calls must stay paired around the change, which listeners then see as one
    // complete edit.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (value);
    parameter->endChangeGesture();

    return parameter->getName (maximumTextLength) + " = " + parameter->getText (parameter->getValue(), maximumTextLength);
}

juce::String PluginParameters::describeAll() const
{
    juce::String lines ("# index\tname\tlabel\tdefault value\tdefault text\tvalue\ttext\tid\n");

    const auto& parameters = instance.getParameters();

    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto& parameter = *parameters.getUnchecked (i);
        const auto defaultValue = parameter.getDefaultValue();
        const auto value = parameter.getValue();

        lines << i
              << '\t' << field (parameter.getName (maximumTextLength))
              << '\t' << field (parameter.getLabel())
              << '\t' << juce::String (defaultValue, 6)
              << '\t' << field (parameter.getText (defaultValue, maximumTextLength))
              << '\t' << juce::String (value, 6)
              << '\t' << field (parameter.getText (value, maximumTextLength))
              << '\t' << field (parameterId (parameter))
              << '\n';
    }

    return lines;
}
