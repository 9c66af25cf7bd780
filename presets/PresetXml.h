#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/*  Reading the XML texts of the preset library (preset files, the reset snapshot, the
    favourites). Stateless; any thread.
*/

/** Elements nested deeper than this are not a text of ours; the parser is not asked to
    recurse into them. */
constexpr int maximumPresetXmlDepth = 64;

/** True when juce::XmlDocument can be given the text without risk. The text is walked as
    the parser reads it (comments, CDATA, quoted values, entities and text included), and
    it passes when its elements nest at most maximumPresetXmlDepth deep (the parser
    recurses per level and would run out of stack) and nothing in it leads the parser off
    its plain path: no processing instruction inside an element (the parser loops forever
    on one that is followed by text), no document type and no entity but the predefined
    ones and character references (the parser expands others recursively, into markup
    too), no malformed tag (the parser reads on past some of them), and only blanks and
    comments after the document element. Texts that we write always pass. */
bool isSafeForXmlParser (const juce::String& text);

/** The document element of text, or nullptr when the text is not XML or is not safe for
    the parser (isSafeForXmlParser). */
std::unique_ptr<juce::XmlElement> parsePresetXml (const juce::String& text);

/** True when the element's tag is "VelmorPreset" (any case) and its "version" attribute
    has the integer value 1 (leading blanks, sign and digits, as getIntValue reads it). */
bool isVersionOnePresetRoot (const juce::XmlElement& root);

/** True when the element's tag equals name without regard to case. */
bool hasTagIgnoringCase (const juce::XmlElement& element, const char* name);
