#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/*  The mechanism that every migration of installed factory presets shares: locate the
    installed file of a factory id, read and parse it, edit the parsed tree, then stage
    the new text beside the file, verify that nobody changed the file meanwhile, and
    replace it.
*/

/** The single direct "Parameter" child (tag compared without regard to case) whose "id"
    equals id (with case); nullptr when there is none or more than one. */
juce::XmlElement* findParameterElement (juce::XmlElement& root, const juce::String& id);

/** The element's "value" read as a number; not a number when the attribute is missing
    or the element is null. */
double readValueAttribute (const juce::XmlElement* element);

/** True when the element's value is finite and within 0.01 of expected. */
bool valueAttributeMatches (const juce::XmlElement* element, double expected);

/** True when the element's value is finite and |value - expected| <= tolerance. */
bool valueAttributeWithin (const juce::XmlElement* element, double expected, double tolerance);

/** One installed preset as a migration sees it. Not shared between threads. */
class MigratingPreset
{
public:
    /** Locates the preset of a factory id (any case), reads and parses it. False, and
        nothing to migrate, when it is not installed, its path is unsafe, no regular
        file exists there, or the text is not a version-1 preset. */
    bool open (const juce::String& factoryId);

    juce::XmlElement& getRoot() noexcept { return *root; }
    const juce::File& getFile() const noexcept { return file; }
    const juce::String& getStoredId() const noexcept { return storedId; }

    /** True while the file still holds the text read by open(). */
    bool isUnchanged() const;

    /** Stages the edited tree (default XML text format, CR LF, UTF-8), verifies that the
        file is unchanged and replaces it. Returns stagingError or replacingError when
        that step fails; empty on success and when the file changed meanwhile (then
        nothing is written). */
    juce::String writeBack (const juce::String& stagingError, const juce::String& replacingError);

private:
    juce::String storedId;
    juce::File file;
    juce::String originalText;
    std::unique_ptr<juce::XmlElement> root;
};
