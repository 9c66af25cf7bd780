/*
 * Content goes into a sibling temporary file and reaches the target only through a rename, so
 * stage has to succeed before either move does anything. The staged flag enforces that order:
 * stage clears it on entry and sets it at the end, and a successful move clears it again. A failed
 * move leaves it set, so the move can be tried again. The free functions at the end work from file
 * names, without any StagedFileWrite object.
 */
#include "StagedFileWrite.h"

#include "FolderEntries.h"
#include "PresetFileSystem.h"

#include <cerrno>
#include <cstdio>

StagedFileWrite::StagedFileWrite (const juce::File& targetFile)
    : target (targetFile)
{
    // A root folder is its own parent and has no place for a sibling file. Such a target, or one
    // without an absolute path, leaves temporary null, and stage then returns false.
    if (juce::File::isAbsolutePath (target.getFullPathName()) && target.getParentDirectory() != target)
        temporary = std::make_unique<juce::TemporaryFile> (target, juce::TemporaryFile::useHiddenFile);
}

StagedFileWrite::~StagedFileWrite() = default;

bool StagedFileWrite::stage (const void* data, size_t numBytes)
{
    staged = false;

    if (temporary == nullptr)
        return false;

    const auto& file = temporary->getFile();

    {
        juce::FileOutputStream out (file);

        if (! out.openedOk())
            return false;

        // The stream opens an existing file at its end, so without these two calls a second stage
        // would append to the first content.
        out.setPosition (0);
        out.truncate();

        if (numBytes > 0 && ! out.write (data, numBytes))
            return false;

        out.flush();

        // Writes are buffered, so a full disk may show up only once flush has run.
        if (out.getStatus().failed())
            return false;
    }

    staged = true;
    return true;
}

bool StagedFileWrite::stage (const juce::String& text)
{
    return stage (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

StagedFileWrite::Outcome StagedFileWrite::replaceTarget()
{
    if (! staged)
        return Outcome::failed;

    if (! renameReplacing (temporary->getFile(), target))
        return Outcome::failed;

    staged = false;
    return Outcome::moved;
}

StagedFileWrite::Outcome StagedFileWrite::moveIntoPlaceIfAbsent()
{
    if (! staged)
        return Outcome::failed;

    const auto result = renameWithoutReplacing (temporary->getFile(), target);

    if (result == 0)
    {
        staged = false;
        return Outcome::moved;
    }

    // On targetExists the content stays staged, so replaceTarget can still follow.
    return result == EEXIST ? Outcome::targetExists : Outcome::failed;
}

//==============================================================================
bool isStagedWriteTemporaryName (const juce::String& fileName, const juce::String& targetName)
{
    // The name juce::TemporaryFile (target, useHiddenFile) chooses: the random part is a
    // hexadecimal number, to which a taken name gets more digits appended.
    // The extension begins at the last dot, as juce::File splits a name.
    const auto dot = targetName.lastIndexOfChar ('.');
    // For "Lead.xml" head is ".Lead_temp" and tail is ".xml", so ".Lead_temp3fa.xml" leaves "3fa"
    // as the middle.
    const auto head = "." + (dot >= 0 ? targetName.substring (0, dot) : targetName) + "_temp";
    const auto tail = dot >= 0 ? targetName.substring (dot) : juce::String();

    if (targetName.isEmpty() || ! fileName.startsWith (head) || ! fileName.endsWith (tail))
        return false;

    const auto middle = fileName.substring (head.length(), fileName.length() - tail.length());
    return middle.isNotEmpty() && middle.length() <= 16 && middle.containsOnly ("0123456789abcdef");
}

int removeStagedWriteLeftovers (const juce::File& folder, const juce::StringArray& targetNames)
{
    if (folder == juce::File() || ! isDirectoryPath (folder))
        return 0;

    auto removed = 0;

    for (const auto& name : readFolderEntries (folder).files)
    {
        if (! name.startsWithChar ('.'))
            continue;

        for (const auto& target : targetNames)
        {
            if (! isStagedWriteTemporaryName (name, target))
                continue;

            const auto file = folder.getChildFile (name);

            if (isRegularFilePath (file) && file.deleteFile())
                ++removed;

            // One matching target settles the name, so no file is tried or counted twice.
            break;
        }
    }

    return removed;
}
