// The Windows form of the link-refusing file queries: a reparse point (symbolic link,
// junction, mount point) is neither a file nor a folder to them. GetFileAttributesW
// reports the attributes of the path itself, never of a link's target.
#if defined (_WIN32)

#include "PresetFileSystem.h"

#include "WindowsHeaders.h"

#include <cerrno>

namespace
{
    DWORD attributesOf (const juce::File& path)
    {
        const auto& name = path.getFullPathName();

        if (name.isEmpty())
            return INVALID_FILE_ATTRIBUTES;

        return ::GetFileAttributesW (name.toWideCharPointer());
    }

    bool isReparsePoint (DWORD attributes)
    {
        return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    }

    int errnoFromLastError()
    {
        switch (::GetLastError())
        {
            case ERROR_FILE_EXISTS:
            case ERROR_ALREADY_EXISTS:      return EEXIST;
            case ERROR_FILE_NOT_FOUND:
            case ERROR_PATH_NOT_FOUND:
            case ERROR_INVALID_NAME:        return ENOENT;
            case ERROR_ACCESS_DENIED:
            case ERROR_SHARING_VIOLATION:
            case ERROR_LOCK_VIOLATION:      return EACCES;
            case ERROR_NOT_SAME_DEVICE:     return EXDEV;
            case ERROR_DISK_FULL:           return ENOSPC;
            default:                        return EIO;
        }
    }
}

bool isSymbolicLinkPath (const juce::File& path)
{
    const auto attributes = attributesOf (path);
    return attributes != INVALID_FILE_ATTRIBUTES && isReparsePoint (attributes);
}

bool pathExists (const juce::File& path)
{
    return attributesOf (path) != INVALID_FILE_ATTRIBUTES;
}

bool isRegularFilePath (const juce::File& path)
{
    const auto attributes = attributesOf (path);
    return attributes != INVALID_FILE_ATTRIBUTES && ! isReparsePoint (attributes)
        && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

bool isDirectoryPath (const juce::File& path)
{
    const auto attributes = attributesOf (path);
    return attributes != INVALID_FILE_ATTRIBUTES && ! isReparsePoint (attributes)
        && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool renameReplacing (const juce::File& from, const juce::File& to)
{
    const auto source = from.getFullPathName();
    const auto destination = to.getFullPathName();

    return source.isNotEmpty() && destination.isNotEmpty()
        && ::MoveFileExW (source.toWideCharPointer(), destination.toWideCharPointer(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

int renameWithoutReplacing (const juce::File& from, const juce::File& to)
{
    const auto source = from.getFullPathName();
    const auto destination = to.getFullPathName();

    if (source.isEmpty() || destination.isEmpty())
        return ENOENT;

    // Without MOVEFILE_REPLACE_EXISTING the move fails when the name is taken.
    if (::MoveFileExW (source.toWideCharPointer(), destination.toWideCharPointer(), MOVEFILE_WRITE_THROUGH))
        return 0;

    return errnoFromLastError();
}

#endif
