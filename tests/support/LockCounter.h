#pragma once

#include <cstddef>

/** Counts the POSIX lock operations (mutex lock and try-lock, read-write locks, spin locks,
    semaphore and condition waits) made on the calling thread while an instance lives. This
    test binary interposes those functions and forwards them to the C library, so a test can
    show that an audio-thread call takes no lock:

        ScopedLockCounter locks;
        oversampler.processUp (block, 2);
        EXPECT_EQ (locks.count(), 0u);

    std::mutex, juce::CriticalSection and juce::WaitableEvent all go through these; atomic
    spin loops (juce::SpinLock) do not. Linux only: on Windows the count stays 0. */
class ScopedLockCounter
{
public:
    ScopedLockCounter() noexcept;
    ~ScopedLockCounter();

    size_t count() const noexcept;

    ScopedLockCounter (const ScopedLockCounter&) = delete;
    ScopedLockCounter& operator= (const ScopedLockCounter&) = delete;

private:
    size_t startCount;
    bool wasCounting;
};
