/*
 * Defines the POSIX lock functions in the test binary itself, so calls to them arrive here, are
 * counted and go on to the C library. A ScopedLockCounter switches counting on for its thread and
 * reports how far the running total has moved since it was made. Both the switch and the total are
 * per thread, so the locks of other threads do not show.
 */
#if ! defined (_WIN32)

#include "LockCounter.h"

#include <atomic>
#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>

namespace
{
    thread_local bool counting = false;
    thread_local size_t lockCount = 0;

    inline void noteLock() noexcept
    {
        if (counting)
            ++lockCount;
    }

    /** The C library's own function, looked up on first use (lock-free, so any thread and
        any moment of start-up may be the first). */
    template <typename Function>
    Function real (std::atomic<Function>& slot, const char* name) noexcept
    {
        auto function = slot.load (std::memory_order_acquire);

        if (function == nullptr)
        {
            // RTLD_NEXT skips this binary's own definition; a plain lookup by name could find the
            // wrapper again and recurse without end. Threads that both see null look up the same
            // address, so storing it twice changes nothing.
            function = reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
            slot.store (function, std::memory_order_release);
        }

        return function;
    }

    using MutexFunction = int (*) (pthread_mutex_t*);
    using RwLockFunction = int (*) (pthread_rwlock_t*);
    using SpinFunction = int (*) (pthread_spinlock_t*);
    using SemaphoreFunction = int (*) (sem_t*);
    using WaitFunction = int (*) (pthread_cond_t*, pthread_mutex_t*);
    using TimedWaitFunction = int (*) (pthread_cond_t*, pthread_mutex_t*, const struct timespec*);

    std::atomic<MutexFunction> mutexLock { nullptr }, mutexTryLock { nullptr };
    std::atomic<RwLockFunction> readLock { nullptr }, writeLock { nullptr };
    std::atomic<SpinFunction> spinLock { nullptr };
    std::atomic<SemaphoreFunction> semaphoreWait { nullptr };
    std::atomic<WaitFunction> conditionWait { nullptr };
    std::atomic<TimedWaitFunction> conditionTimedWait { nullptr };
}

ScopedLockCounter::ScopedLockCounter() noexcept
    : startCount (lockCount), wasCounting (counting)
{
    counting = true;
}

ScopedLockCounter::~ScopedLockCounter()
{
    // Restores the earlier state instead of switching off, so an outer counter goes on counting.
    // This has to run on the thread that made the object.
    counting = wasCounting;
}

size_t ScopedLockCounter::count() const noexcept
{
    // Reads the calling thread's total, so it only makes sense on the thread that made the
    // counter.
    return lockCount - startCount;
}

// Interposed lock functions of this test binary: count, then forward.
extern "C"
{
    int pthread_mutex_lock (pthread_mutex_t* m)
    {
        // Counted before forwarding, so a lock that blocks or fails is included.
        noteLock();
        return real (mutexLock, "pthread_mutex_lock") (m);
    }

    int pthread_mutex_trylock (pthread_mutex_t* m)
    {
        // An attempt counts even when the mutex is busy and nothing gets locked.
        noteLock();
        return real (mutexTryLock, "pthread_mutex_trylock") (m);
    }

    int pthread_rwlock_rdlock (pthread_rwlock_t* l)
    {
        noteLock();
        return real (readLock, "pthread_rwlock_rdlock") (l);
    }

    int pthread_rwlock_wrlock (pthread_rwlock_t* l)
    {
        noteLock();
        return real (writeLock, "pthread_rwlock_wrlock") (l);
    }

    int pthread_spin_lock (pthread_spinlock_t* l)
    {
        noteLock();
        return real (spinLock, "pthread_spin_lock") (l);
    }

    int sem_wait (sem_t* s)
    {
        noteLock();
        return real (semaphoreWait, "sem_wait") (s);
    }

    int pthread_cond_wait (pthread_cond_t* c, pthread_mutex_t* m)
    {
        // The wait counts as an operation of its own, in addition to the lock the caller already
        // took on the mutex.
        noteLock();
        return real (conditionWait, "pthread_cond_wait") (c, m);
    }

    int pthread_cond_timedwait (pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t)
    {
        // Counts once whether the wait is signalled or times out.
        noteLock();
        return real (conditionTimedWait, "pthread_cond_timedwait") (c, m, t);
    }
}

#endif
