#include "PresetXml.h"

#include "PresetNames.h"

namespace
{
    /** An upper bound of the element nesting depth of an XML text: every '<' that starts
        a tag name opens, every "</" and "/>" closes. Comments and declarations are not
        counted as elements. */
    int estimateNestingDepth (const juce::String& text)
    {
        int depth = 0;
        int deepest = 0;
        auto p = text.getCharPointer();
        juce::juce_wchar previous = 0;

        while (! p.isEmpty())
        {
            const auto c = p.getAndAdvance();

            if (c == '<')
            {
                const auto next = *p;

                if (next == '/')
                    --depth;
                else if (next != '?' && next != '!')
                    deepest = juce::jmax (deepest, ++depth);
            }
            else if (c == '>' && previous == '/')
            {
                --depth;
            }

            previous = c;
        }

        return deepest;
    }
}

bool isSafeForXmlParser (const juce::String& text)
{
    // Only the declaration may be a processing instruction, and only at the start.
    auto firstInstruction = text.indexOf ("<?");

    if (firstInstruction >= 0)
    {
        for (auto c : text.substring (0, firstInstruction))
            if (! (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0xfeff))
                return false;

        const auto end = text.indexOf (firstInstruction, "?>");

        if (end < 0 || text.indexOf (end, "<?") >= 0)
            return false;
    }

    return estimateNestingDepth (text) <= maximumPresetXmlDepth;
}

std::unique_ptr<juce::XmlElement> parsePresetXml (const juce::String& text)
{
    if (! isSafeForXmlParser (text))
        return {};

    juce::XmlDocument document (text);
    return document.getDocumentElement();
}

bool hasTagIgnoringCase (const juce::XmlElement& element, const char* name)
{
    return presetNamesEqualIgnoringCase (element.getTagName(), name);
}

bool isVersionOnePresetRoot (const juce::XmlElement& root)
{
    return hasTagIgnoringCase (root, "VelmorPreset")
        && root.hasAttribute ("version")
        && root.getStringAttribute ("version").getIntValue() == 1;
}
