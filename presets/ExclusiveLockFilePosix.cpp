/*
 * Takes the lock with flock on a descriptor that tryLock hands to its caller, who must pass it to
 * unlock; failed attempts close it themselves.
 */
#if ! defined (_WIN32)

#include "ExclusiveLockFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    /** Opens (creating it when needed) the lock file without following a link; -1 on failure. */
    int openLockFile (const juce::File& file)
    {
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);

        if (fd < 0)
            return -1;

        struct stat info {};

        // Checking the open descriptor, not the path, tests the very file that will be locked.
        // Folders, FIFOs and devices are refused.
        if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
        {
            ::close (fd);
            return -1;
        }

        return fd;
    }
}

namespace ExclusiveLockFile
{
    Outcome tryLock (const juce::File& file, Handle& handle)
    {
        const int fd = openLockFile (file);

        if (fd < 0)
            return Outcome::unavailable;

        if (::flock (fd, LOCK_EX | LOCK_NB) != 0)
        {
            // errno is read before close, which may overwrite it.
            const auto outcome = errno == EWOULDBLOCK ? Outcome::heldElsewhere : Outcome::unavailable;
            ::close (fd);
            return outcome;
        }

        handle = fd;
        return Outcome::locked;
    }

    void unlock (Handle handle)
    {
        // The handle must come from a successful tryLock and is invalid afterwards.
        const auto fd = static_cast<int> (handle);
        ::flock (fd, LOCK_UN);
        ::close (fd);
    }
}

#endif
