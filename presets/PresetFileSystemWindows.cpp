// The Windows form of the link-refusing file queries: a reparse point (symbolic link,
// junction, mount point) is neither a file nor a folder to them. GetFileAttributesW
// reports the attributes of the path itself, never of a link's target.
#if defined (_WIN32)

#include "PresetFileSystem.h"

#include "WindowsHeaders.h"

#include <cerrno>

namespace
{
    // An empty path gives the same value as a failed query, so the callers have a single value to
    // test for a path that is not there.
    DWORD attributesOf (const juce::File& path)
    {
        const auto& name = path.getFullPathName();

        if (name.isEmpty())
            return INVALID_FILE_ATTRIBUTES;

        return ::GetFileAttributesW (name.toWideCharPointer());
    }

    // INVALID_FILE_ATTRIBUTES has every bit set and would pass as a reparse point here, so the
    // callers compare with it as well.
    bool isReparsePoint (DWORD attributes)
    {
        return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    }

    // Translates the thread's last error into the errno values that the POSIX form returns, so a
    // caller can test for EEXIST on either system. It must run straight after the failed call,
    // before another system call overwrites the error. A code that is not listed becomes EIO.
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
    // Only the success of the query counts, so a reparse point exists here although the two type
    // queries below refuse it.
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

RegularFileRead readRegularFile (const juce::File& path, size_t maximumBytes, juce::MemoryBlock& content)
{
    content.reset();
    const auto& name = path.getFullPathName();

    if (name.isEmpty())
        return RegularFileRead::notRegular;

    // This first look refuses links, folders and devices without opening them. The path can change
    // before the open, so the same attributes are tested again on the handle.
    const auto attributes = ::GetFileAttributesW (name.toWideCharPointer());

    if (attributes == INVALID_FILE_ATTRIBUTES || isReparsePoint (attributes)
        || (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
        return RegularFileRead::notRegular;

    // The reparse point itself is opened, never its target; a pipe or device is refused
    // by its type before anything is read.
    const auto handle = ::CreateFileW (name.toWideCharPointer(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);

    // A file that vanished after the first look counts as notRegular, like one that was never
    // there; a sharing conflict or denied access is a failure.
    if (handle == INVALID_HANDLE_VALUE)
    {
        const auto error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME
                   ? RegularFileRead::notRegular : RegularFileRead::failed;
    }

    // Closes the handle on every return below, and only after readOpenedFile has finished with the
    // callback that uses it.
    struct Closer { HANDLE h; ~Closer() { ::CloseHandle (h); } } closer { handle };
    BY_HANDLE_FILE_INFORMATION info {};

    if (::GetFileType (handle) != FILE_TYPE_DISK || ! ::GetFileInformationByHandle (handle, &info)
        || (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) != 0)
        return RegularFileRead::notRegular;

    // The cast must come before the shift because a DWORD has only 32 bits: a high part of 1 and a
    // low part of 0 give 4294967296.
    const auto size = ((unsigned long long) info.nFileSizeHigh << 32) | info.nFileSizeLow;

    if (size > (unsigned long long) maximumBytes)
        return RegularFileRead::tooLarge;

    return readOpenedFile ((size_t) size, maximumBytes, content, [handle] (void* destination, size_t bytes)
    {
        DWORD got = 0;

        // ReadFile takes a 32-bit count, so one call asks for at most 1048576 bytes and the loop
        // in readOpenedFile asks for the rest: a buffer of 1048577 bytes needs at least two calls.
        // At the end of the file the call succeeds with got at 0, which ends that loop.
        if (! ::ReadFile (handle, destination, (DWORD) juce::jmin (bytes, (size_t) 1 << 20), &got, nullptr))
            return -1LL;

        return (long long) got;
    });
}

bool renameReplacing (const juce::File& from, const juce::File& to)
{
    const auto source = from.getFullPathName();
    const auto destination = to.getFullPathName();

    // MOVEFILE_COPY_ALLOWED is not passed, so a move to another volume fails instead of becoming a
    // copy and a delete. With write-through the call returns only after the move has reached the
    // disk.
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
