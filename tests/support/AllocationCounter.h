#pragma once

#include <cstddef>

/** Counts heap allocations made through operator new and malloc-free C++ paths on the
    calling thread while an instance lives. The test binaries replace the global
    operator new to feed it, so a test can assert that an audio-thread call allocates
    nothing:

        ScopedAllocationCounter counter;
        processor.processBlock (buffer, midi);
        EXPECT_EQ (counter.count(), 0u);

    Only allocations on the thread that created the counter are counted. */
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    size_t count() const noexcept;

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

private:
    size_t startCount;
    bool wasCounting;
};

/** Makes one allocation fail, to test how code copes with running out of memory: while an
    instance lives, the allocation with the given 0-based index among those made through the
    global operator new on the creating thread throws std::bad_alloc (the nothrow forms
    return null); all others succeed. Allocations that bypass operator new (malloc, JUCE's
    HeapBlock) are neither counted nor failed.

        ScopedAllocationFailure failure (12);
        const auto ok = oversampler.prepare (1024);   // the 13th allocation fails
        if (failure.hasFailed()) EXPECT_FALSE (ok);
*/
class ScopedAllocationFailure
{
public:
    explicit ScopedAllocationFailure (size_t failingAllocation);
    ~ScopedAllocationFailure();

    /** Whether the chosen allocation was reached (and failed). */
    bool hasFailed() const noexcept;

    ScopedAllocationFailure (const ScopedAllocationFailure&) = delete;
    ScopedAllocationFailure& operator= (const ScopedAllocationFailure&) = delete;

private:
    long previousCountdown;
    bool previousFailed;
};
