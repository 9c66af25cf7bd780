#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/*  Reading the XML texts of the preset library (preset files, the reset snapshot, the
    favourites). Stateless; any thread.
*/

/** Elements nested deeper than this are not a text of ours; the parser is not asked to
    recurse into them. */
constexpr int maximumPresetXmlDepth = 64;

/** The document element of text, or nullptr when the text is not XML or nests its
    elements deeper than maximumPresetXmlDepth. */
std::unique_ptr<juce::XmlElement> parsePresetXml (const juce::String& text);

/** True when the element's tag is "VelmorPreset" (any case) and its "version" attribute
    has the integer value 1 (leading blanks, sign and digits, as getIntValue reads it). */
bool isVersionOnePresetRoot (const juce::XmlElement& root);

/** True when the element's tag equals name without regard to case. */
bool hasTagIgnoringCase (const juce::XmlElement& element, const char* name);
