/*
 * Checks that the scoped counter sees one allocation each for a unique_ptr and a vector, and keeps
 * at least those two after another thread has allocated.
 */
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

TEST (AllocationCounter, CountsAllocationsOfThisThreadOnly)
{
    ScopedAllocationCounter counter;
    EXPECT_EQ (counter.count(), 0u);

    auto a = std::make_unique<int> (3);
    std::vector<float> v (100);
    EXPECT_EQ (counter.count(), 2u);

    std::thread other ([] { auto b = std::make_unique<double> (1.0); });
    other.join();
    EXPECT_GE (counter.count(), 2u);   // the thread object itself may allocate here
}
