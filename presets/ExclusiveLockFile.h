#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

/*  An exclusive lock between processes on a private lock file, taken without waiting:
    flock (LOCK_EX | LOCK_NB) on Linux, LockFileEx on Windows, on the same file. The file
    is created when missing and never opened through a link: O_NOFOLLOW, mode 0600 and
    close-on-exec on Linux; on Windows a reparse point is opened as itself (and refused)
    and the handle is not inherited. The operating system releases the lock when the
    holding process ends. Any thread.
*/
namespace ExclusiveLockFile
{
    /** An open, locked lock file (a descriptor or a HANDLE). */
    using Handle = std::intptr_t;
    constexpr Handle invalidHandle = -1;

    enum class Outcome
    {
        locked,         ///< the handle holds the lock
        heldElsewhere,  ///< another open file holds it
        unavailable     ///< the file could not be created, opened or locked
    };

    /** Opens the file and locks it; handle is set only when locked. */
    Outcome tryLock (const juce::File& file, Handle& handle);

    /** Releases the lock and closes the file. */
    void unlock (Handle handle);
}
