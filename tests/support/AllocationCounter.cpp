/*
 * Replaces the global operator new and delete, sending each request through allocate or
 * allocateAligned, which count it and may fail it on purpose before they ask the C heap. The state
 * is thread-local, so a scope object affects only the thread that runs its constructor. The scope
 * objects save the state they change and put it back when destroyed, so they must end in the
 * reverse order of their creation, on the same thread.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

#if defined (_WIN32)
 #include <malloc.h>
#endif

namespace
{
    thread_local bool countingEnabled = false;
    thread_local size_t allocationCount = 0;
    // Negative means that no failure is pending.
    thread_local long failureCountdown = -1;   // allocations left before the injected failure
    thread_local bool failureInjected = false;

    // With a countdown of 2, two calls pass (2 to 1, 1 to 0) and the third throws. The decrement
    // happens before the throw and leaves -1, so later allocations succeed again.
    void failIfChosen()
    {
        if (failureCountdown < 0)
            return;

        if (failureCountdown-- == 0)
        {
            failureInjected = true;
            throw std::bad_alloc();
        }
    }

    // Counts before the chosen failure can throw, so a failed request is counted too.
    void* allocate (std::size_t size)
    {
        if (countingEnabled)
            ++allocationCount;

        failIfChosen();

        // malloc may return null for zero bytes, which would look like exhausted memory, whereas
        // operator new must return a valid pointer.
        if (size == 0)
            size = 1;

        if (auto* p = std::malloc (size))
            return p;

        throw std::bad_alloc();
    }

    /** Frees what allocateAligned returned (Windows has a free of its own for it). */
    void freeAligned (void* p) noexcept
    {
       #if defined (_WIN32)
        ::_aligned_free (p);
       #else
        std::free (p);
       #endif
    }

    void* allocateAligned (std::size_t size, std::align_val_t alignment)
    {
        if (countingEnabled)
            ++allocationCount;

        failIfChosen();

        const auto align = static_cast<std::size_t> (alignment);
        // Rounded up to a multiple of the alignment, as std::aligned_alloc requires: 100 bytes at
        // 64 become (100 + 63) / 64 * 64 = 128, and 0 bytes become 64.
        const auto rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;

       #if defined (_WIN32)
        if (auto* p = ::_aligned_malloc (rounded, align))
            return p;
       #else
        if (auto* p = std::aligned_alloc (align, rounded))
            return p;
       #endif

        throw std::bad_alloc();
    }
}

// The running total is never reset; count() subtracts the value it had here, so an outer counter
// also includes what a nested one sees.
ScopedAllocationCounter::ScopedAllocationCounter()
    : startCount (allocationCount), wasCounting (countingEnabled)
{
    countingEnabled = true;
}

ScopedAllocationCounter::~ScopedAllocationCounter()
{
    countingEnabled = wasCounting;
}

size_t ScopedAllocationCounter::count() const noexcept
{
    return allocationCount - startCount;
}

// A nested instance suspends the outer countdown, which resumes where it stopped.
ScopedAllocationFailure::ScopedAllocationFailure (size_t failingAllocation)
    : previousCountdown (failureCountdown), previousFailed (failureInjected)
{
    failureCountdown = (long) failingAllocation;
    failureInjected = false;
}

ScopedAllocationFailure::~ScopedAllocationFailure()
{
    failureCountdown = previousCountdown;
    failureInjected = previousFailed;
}

bool ScopedAllocationFailure::hasFailed() const noexcept
{
    return failureInjected;
}

// Replacements of the global allocation functions for the test binaries.
void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
// The nothrow forms are noexcept, so an escaping bad_alloc would end the program; the catch turns
// injected and real failures alike into null.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try { return allocateAligned (size, a); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try { return allocateAligned (size, a); } catch (...) { return nullptr; }
}

// Each form must release with the partner of its allocator: free for malloc, freeAligned for the
// aligned forms.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { freeAligned (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { freeAligned (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { freeAligned (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { freeAligned (p); }
// The language calls the nothrow forms when a constructor throws inside a nothrow new expression.
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { freeAligned (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { freeAligned (p); }
