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
