#if defined (_WIN32)

#include "LockCounter.h"

// Windows offers no interposition of the lock functions: the Windows test binaries count
// no locks, and the lock checks are made by the Linux build of the same code.
ScopedLockCounter::ScopedLockCounter() noexcept
    : startCount (0), wasCounting (false)
{
}

ScopedLockCounter::~ScopedLockCounter() = default;

size_t ScopedLockCounter::count() const noexcept
{
    return 0;
}

#endif
