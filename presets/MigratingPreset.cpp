/*
 * Carries out the steps of a preset migration: open() finds, reads and parses the installed file,
 * the caller edits the tree through getRoot(), and writeBack() puts it on disk. The text read at
 * the start is kept as the reference against which later changes to the file are detected. The
 * free functions find a parameter in the tree and test its value before an edit.
 */
#include "MigratingPreset.h"

#include "PresetFile.h"
#include "PresetFileSystem.h"
#include "PresetLibrary.h"
#include "PresetXml.h"
#include "StagedFileWrite.h"
#include "Utf8Text.h"

#include <cmath>
#include <limits>

juce::XmlElement* findParameterElement (juce::XmlElement& root, const juce::String& id)
{
    juce::XmlElement* found = nullptr;

    for (auto* child : root.getChildIterator())
    {
        if (! hasTagIgnoringCase (*child, "Parameter") || child->getStringAttribute ("id") != id)
            continue;

        // A second match makes the target ambiguous, so the caller gets nothing to edit instead of
        // the first hit.
        if (found != nullptr)
            return nullptr;

        found = child;
    }

    return found;
}

double readValueAttribute (const juce::XmlElement* element)
{
    if (element == nullptr || ! element->hasAttribute ("value"))
        return std::numeric_limits<double>::quiet_NaN();

    return element->getStringAttribute ("value").getDoubleValue();
}

bool valueAttributeWithin (const juce::XmlElement* element, double expected, double tolerance)
{
    // A missing value arrives as NaN and must fail, whatever the tolerance.
    const auto value = readValueAttribute (element);
    return std::isfinite (value) && std::abs (value - expected) <= tolerance;
}

bool valueAttributeMatches (const juce::XmlElement* element, double expected)
{
    return valueAttributeWithin (element, expected, 0.01);
}

namespace
{
    /** The text of a regular file (never a link or a FIFO) of at most the preset size
        limit; empty otherwise, which no preset parses from. */
    bool readPresetText (const juce::File& file, juce::String& text)
    {
        juce::MemoryBlock content;
        text = {};
        return readRegularFile (file, maximumPresetFileBytes, content) == RegularFileRead::read
               && utf8TextFromBytes (content, text);
    }
}

//==============================================================================
bool MigratingPreset::open (const juce::String& factoryId)
{
    // Dropped first so that a failed open leaves no tree from an earlier preset. getRoot() and
    // writeBack() dereference root, so both need an open() that returned true.
    root.reset();
    storedId = findPresetName (factoryId);

    if (storedId.isEmpty())
        return false;

    file = getPresetFile (storedId);

    if (file == juce::File() || ! isRegularFilePath (file))
        return false;

    if (! readPresetText (file, originalText))
        return false;

    root = parsePresetXml (originalText);

    if (root == nullptr || ! isVersionOnePresetRoot (*root))
    {
        root.reset();
        return false;
    }

    return true;
}

bool MigratingPreset::isUnchanged() const
{
    juce::String text;
    return readPresetText (file, text) && text == originalText;
}

juce::String MigratingPreset::writeBack (const juce::String& stagingError, const juce::String& replacingError)
{
    StagedFileWrite write (file);

    if (! write.stage (root->toString()))
        return stagingError;

    // Checked after staging, right before the replacement, to keep the time in which another
    // program's edit could be lost short.
    if (! isUnchanged())
        return {};

    if (write.replaceTarget() != StagedFileWrite::Outcome::moved)
        return replacingError;

    return {};
}
