#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** Writes a file without a half-written state ever being visible: the content goes into
    a hidden temporary file beside the target (juce::TemporaryFile with useHiddenFile,
    so no folder scan lists it), which then takes the target's place in one rename.
    The temporary file is removed when the object goes away unless it was moved.

    One object per write; any thread, but not shared between threads.
*/
class StagedFileWrite
{
public:
    /** What moving the staged file into place did. */
    enum class Outcome
    {
        moved,          ///< the target now holds the staged content
        targetExists,   ///< something existed at the target; nothing was replaced
        failed          ///< nothing staged, or the rename failed
    };

    explicit StagedFileWrite (const juce::File& target);
    ~StagedFileWrite();

    /** Writes the bytes into the temporary file and flushes them; false on failure. */
    bool stage (const void* data, size_t numBytes);

    /** Writes the text's UTF-8 bytes (no byte-order mark, no line-end conversion). */
    bool stage (const juce::String& text);

    /** Renames the staged file over the target, replacing whatever is there. */
    Outcome replaceTarget();

    /** Renames the staged file to the target only when nothing exists there at that
        moment (renameat2 RENAME_NOREPLACE, or link and unlink where the file system
        has no such rename), so a file that another writer created meanwhile is never
        replaced. */
    Outcome moveIntoPlaceIfAbsent();

    const juce::File& getTarget() const noexcept { return target; }

private:
    juce::File target;
    std::unique_ptr<juce::TemporaryFile> temporary;   // none for an empty target
    bool staged = false;

    JUCE_DECLARE_NON_COPYABLE (StagedFileWrite)
};

/** True when fileName is a name that a staged write of targetName (a file name in the same
    folder) gives its temporary file: "." + targetName without its extension + "_temp" +
    hexadecimal digits + targetName's extension. */
bool isStagedWriteTemporaryName (const juce::String& fileName, const juce::String& targetName);

/** Removes from folder the temporary files that staged writes of targetNames left behind
    when the writing process was killed: only regular files (never a link, a folder or
    anything else) whose names match isStagedWriteTemporaryName for one of the targets.
    Returns how many were removed. */
int removeStagedWriteLeftovers (const juce::File& folder, const juce::StringArray& targetNames);
