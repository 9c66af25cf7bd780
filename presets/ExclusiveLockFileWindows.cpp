#if defined (_WIN32)

#include "ExclusiveLockFile.h"

#include "WindowsHeaders.h"

namespace
{
    /** Opens (creating it when needed) the lock file as itself, never through a reparse
        point; INVALID_HANDLE_VALUE on failure. */
    HANDLE openLockFile (const juce::File& file)
    {
        // Not inherited by child processes (null security attributes); other processes may
        // open the file too, so that they can find it locked.
        auto handle = ::CreateFileW (file.getFullPathName().toWideCharPointer(),
                                     GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                     nullptr);

        if (handle == INVALID_HANDLE_VALUE)
            return INVALID_HANDLE_VALUE;

        BY_HANDLE_FILE_INFORMATION info {};

        if (! ::GetFileInformationByHandle (handle, &info)
            || (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) != 0)
        {
            ::CloseHandle (handle);
            return INVALID_HANDLE_VALUE;
        }

        return handle;
    }
}

namespace ExclusiveLockFile
{
    Outcome tryLock (const juce::File& file, Handle& handle)
    {
        const auto fileHandle = openLockFile (file);

        if (fileHandle == INVALID_HANDLE_VALUE)
            return Outcome::unavailable;

        // The first byte stands for the whole file: every holder locks the same range.
        OVERLAPPED at {};

        if (! ::LockFileEx (fileHandle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
        {
            const auto outcome = ::GetLastError() == ERROR_LOCK_VIOLATION ? Outcome::heldElsewhere : Outcome::unavailable;
            ::CloseHandle (fileHandle);
            return outcome;
        }

        handle = reinterpret_cast<Handle> (fileHandle);
        return Outcome::locked;
    }

    void unlock (Handle handle)
    {
        const auto fileHandle = reinterpret_cast<HANDLE> (handle);
        OVERLAPPED at {};
        ::UnlockFileEx (fileHandle, 0, 1, 0, &at);
        ::CloseHandle (fileHandle);
    }
}

#endif
