#include "StagedFileWrite.h"

#include "PresetFileSystem.h"

#include <cerrno>
#include <cstdio>

StagedFileWrite::StagedFileWrite (const juce::File& targetFile)
    : target (targetFile)
{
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

        out.setPosition (0);
        out.truncate();

        if (numBytes > 0 && ! out.write (data, numBytes))
            return false;

        out.flush();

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

    return result == EEXIST ? Outcome::targetExists : Outcome::failed;
}
