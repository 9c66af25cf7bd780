#include "CrossoverTestSupport.h"
#include "LinearPhaseCrossoverTestSupport.h"
#include "support/AllocationCounter.h"
#include "support/ProductThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <future>
#if ! defined (_WIN32)
 #include <malloc.h>   // the Windows heap functions come with CrossoverTestSupport.h
#endif
#include <memory>
#include <string>
#include <system_error>

using namespace CrossoverTestSupport;
using namespace std::chrono_literals;

namespace
{
    using Clock = std::chrono::steady_clock;

    std::atomic<bool> gateOpen { true };

    /** Starts the worker, which waits for the gate before it runs. */
    std::thread gatedLaunch (void (*entry) (LinearPhaseCrossover*), LinearPhaseCrossover* owner)
    {
        return std::thread ([entry, owner]
        {
            while (! gateOpen.load())
                std::this_thread::sleep_for (1ms);

            entry (owner);
        });
    }

    /** Keeps the gate shut while alive. Declare it after the crossover, so it opens before the
        crossover joins its worker. */
    struct ClosedGate
    {
        ClosedGate() { gateOpen.store (false); }
        ~ClosedGate() { gateOpen.store (true); }
        void open() { gateOpen.store (true); }
    };

    std::thread refusedLaunch (void (*) (LinearPhaseCrossover*), LinearPhaseCrossover*)
    {
        throw std::system_error (std::make_error_code (std::errc::resource_unavailable_try_again));
    }

    std::thread exhaustedLaunch (void (*) (LinearPhaseCrossover*), LinearPhaseCrossover*)
    {
        throw std::bad_alloc();
    }

    /** Ten edges below 30 Hz: every kernel uses the whole half length, the slowest design. */
    std::vector<float> slowLayout (float offset = 0.0f)
    {
        std::vector<float> edges;

        for (int i = 0; i < 10; ++i)
            edges.push_back (20.0f + (float) i + offset);

        return edges;
    }

    /** The crossover workers once threads that were just joined have left the thread list
        (the kernel lists an exiting thread for a moment after its join has returned). */
    int settledWorkerCount()
    {
       #if defined (_WIN32)
        std::this_thread::sleep_for (20ms);   // every thread of the process: no state to wait for
       #else
        testwait::until ([] { return productthreads::crossoverWorkers() == 0; }, 1000ms);
       #endif
        return productthreads::crossoverWorkers();
    }

    size_t heapInUse()
    {
       #if defined (_WIN32)
        // The busy blocks of every heap of the process (the C runtime's among them).
        HANDLE heaps[256] {};
        const auto heapCount = std::min<DWORD> (::GetProcessHeaps (256, heaps), 256);
        size_t inUse = 0;

        for (DWORD h = 0; h < heapCount; ++h)
        {
            PROCESS_HEAP_ENTRY entry {};
            ::HeapLock (heaps[h]);

            while (::HeapWalk (heaps[h], &entry))
                if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0)
                    inUse += entry.cbData;

            ::HeapUnlock (heaps[h]);
        }

        return inUse;
       #else
        const auto info = mallinfo2();
        return info.uordblks + info.hblkhd;
       #endif
    }

    //==============================================================================
    /** From a restart with edges until its design is adopted every region is silent, however
        much input arrives; from the block that adopts it the regions add up to the input
        delayed by L again (the history kept filling meanwhile). */
    TEST (LinearPhaseCrossoverWorker, SilentUntilTheFirstDesignArrives)
    {
        LinearPhaseCrossover::WorkerSettings settings;
        settings.launch = gatedLaunch;
        LinearPhaseHarness harness (&settings);
        ClosedGate gate;

        harness.prepare (48000.0, { 300.0f, 3000.0f });
        const auto latency = harness.crossover.getLatency();
        const auto noise = whiteNoise (100000, 0.5f, 9);
        size_t t = 0;

        for (; t < (size_t) (3 * latency); ++t)
        {
            harness.step (noise[t]);

            for (size_t r = 0; r < 3; ++r)
                ASSERT_EQ (harness.audio[r], LinearPhaseHarness::Complex {}) << t;
        }

        EXPECT_FALSE (harness.crossover.hasAdoptedDesign());
        gate.open();

        size_t adoptedAt = 0;

        // Time for the worker to design while the input goes on (Windows threads start and
        // wake later than Linux ones).
       #if defined (_WIN32)
        const auto pausePerBlock = 2ms;
       #else
        const auto pausePerBlock = 200us;
       #endif

        // After 20 such blocks the input waits for the worker to finish the design, which
        // the next block boundary then adopts.
        const auto published = harness.crossover.getPublishedRequestSequence();
        int pausedBlocks = 0;

        for (; t < noise.size() && adoptedAt == 0; ++t)
        {
            harness.step (noise[t]);

            if (harness.crossover.hasAdoptedDesign())
                adoptedAt = t;
            else if (t % 128 == 0 && ++pausedBlocks <= 20)
                std::this_thread::sleep_for (pausePerBlock);
            else if (t % 128 == 0)
                testwait::until ([&] { return harness.crossover.getTakenRequestSequence() >= published; });
        }

        ASSERT_GT (adoptedAt, 0u) << "no design arrived";
        EXPECT_EQ ((adoptedAt + 1) % 128, 0u);   // at a block boundary
        double lowEnergy = 0.0;

        for (size_t end = std::min (noise.size(), t + 4 * (size_t) latency); t < end; ++t)
        {
            harness.step (noise[t]);
            ASSERT_NEAR (harness.audioLeftSum(), noise[t - (size_t) latency], 1e-6) << t;
            lowEnergy += (double) harness.audio[0].real() * harness.audio[0].real();
        }

        EXPECT_GT (lowEnergy, 1.0);
    }

    //==============================================================================
    struct LaunchFailure
    {
        const char* name;
        LinearPhaseCrossover::ThreadLauncher launch;
    };

    void PrintTo (const LaunchFailure& failure, std::ostream* os) { *os << failure.name; }

    class LinearPhaseCrossoverLaunchFailure : public testing::TestWithParam<LaunchFailure> {};

    /** A refused thread does not escape prepare: the crossover reports that it has no worker
        (the engine then uses another crossover), stays silent and safe, and a later prepare
        with a working launcher recovers. */
    TEST_P (LinearPhaseCrossoverLaunchFailure, PrepareReportsAMissingWorker)
    {
        LinearPhaseCrossover::WorkerSettings settings;
        settings.launch = GetParam().launch;
        LinearPhaseHarness harness (&settings);

        const auto workersBefore = settledWorkerCount();
        harness.prepare (48000.0, { 500.0f });
        EXPECT_TRUE (harness.crossover.isPrepared());
        EXPECT_FALSE (harness.crossover.hasWorker());
        EXPECT_EQ (harness.crossover.getLatency(), 2880);
        EXPECT_LE (productthreads::crossoverWorkers(), workersBefore);

        for (int i = 0; i < 20000; ++i)
        {
            harness.step (0.5f);
            ASSERT_EQ (harness.audio[1], LinearPhaseHarness::Complex {});
        }

        EXPECT_FALSE (harness.crossover.hasAdoptedDesign());

        harness.crossover.setWorkerSettings ({});
        harness.prepare (48000.0, { 500.0f });
        EXPECT_TRUE (harness.crossover.hasWorker());
        EXPECT_TRUE (harness.waitForDesign());
    }

    INSTANTIATE_TEST_SUITE_P (Launchers, LinearPhaseCrossoverLaunchFailure,
                              testing::Values (LaunchFailure { "SystemError", refusedLaunch },
                                               LaunchFailure { "BadAlloc", exhaustedLaunch }),
                              [] (const testing::TestParamInfo<LaunchFailure>& p) { return std::string (p.param.name); });

    /** Running out of memory at any allocation of prepare (the thread's own included) never
        throws; the crossover is then unprepared or without a worker, splits safely, and the
        next prepare works. */
    TEST (LinearPhaseCrossoverWorker, PrepareSurvivesEveryAllocationFailure)
    {
        LinearPhaseHarness harness;
        size_t failures = 0;

        for (size_t index = 0; index < 10000; ++index)
        {
            {
                ScopedAllocationFailure failure (index);
                harness.crossover.prepare (8000.0);

                if (! failure.hasFailed())
                    break;
            }

            ++failures;
            EXPECT_FALSE (harness.crossover.isPrepared() && harness.crossover.hasWorker()) << index;
            harness.restart ({ 1000.0f });

            for (int i = 0; i < 200; ++i)
            {
                harness.step (1.0f);
                ASSERT_TRUE (std::isfinite (harness.audio[0].real()));
            }
        }

        EXPECT_GT (failures, 20u);
        harness.prepare (8000.0, { 1000.0f });
        EXPECT_TRUE (harness.crossover.hasWorker());
        EXPECT_TRUE (harness.waitForDesign());
    }

    //==============================================================================
    /** Stopping in the middle of a long design abandons it between steps instead of letting
        it run to its end. */
    TEST (LinearPhaseCrossoverWorker, StopAbandonsARunningDesign)
    {
        bool abandoned = false;

        for (int attempt = 0; attempt < 3 && ! abandoned; ++attempt)
        {
            LinearPhaseHarness harness;
            harness.prepare (96000.0, slowLayout());
            ASSERT_TRUE (testwait::until ([&] { return harness.crossover.isDesigning(); }, 5000ms));

            const auto start = Clock::now();
            harness.crossover.stopWorker();
            const auto stopMs = std::chrono::duration<double, std::milli> (Clock::now() - start).count();
            std::printf ("stopping mid-design took %.2f ms\n", stopMs);

            EXPECT_FALSE (harness.crossover.hasWorker());
            EXPECT_FALSE (harness.crossover.isDesigning());
            abandoned = harness.crossover.getAbandonedDesignCount() == 1;

            if (! abandoned)   // the design finished before the stop arrived: try again
            {
                EXPECT_EQ (harness.crossover.getDesignCount(), 1);
            }
        }

        EXPECT_TRUE (abandoned);
    }

    /** A sleeping worker wakes as soon as it is asked to stop, not at the end of its sleep. */
    TEST (LinearPhaseCrossoverWorker, StopWakesASleepingWorker)
    {
        LinearPhaseCrossover::WorkerSettings settings;
        settings.requestPoll = settings.idlePoll = std::chrono::minutes (2);
        auto harness = std::make_unique<LinearPhaseHarness> (&settings);
        harness->prepare (48000.0, { 1000.0f });
        // Designed, then asleep for two minutes (or asleep before the request came: the
        // wait then ends at its limit, and the worker sleeps all the same).
        testwait::until ([&] { return harness->crossover.getTakenRequestSequence()
                                      >= harness->crossover.getPublishedRequestSequence(); }, 100ms);

        const auto start = Clock::now();
        auto destroyed = std::async (std::launch::async, [&] { harness.reset(); });
        ASSERT_EQ (destroyed.wait_for (testwait::scaled (10s)), std::future_status::ready);
        std::printf ("destroying a sleeping worker took %.2f ms\n",
                     std::chrono::duration<double, std::milli> (Clock::now() - start).count());
    }

    /** Requests published while a design runs coalesce: the worker designs only the newest
        next, and the audio thread discards the outdated result and adopts the newest. */
    TEST (LinearPhaseCrossoverWorker, RequestsCoalesce)
    {
        LinearPhaseHarness harness;
        harness.prepare (48000.0, slowLayout());

        // On a loaded machine the first design may be over before a poll sees it run; the
        // counts below hold either way (the first design, then at most one for the first
        // request and one for all that coalesced behind it).
        ASSERT_TRUE (testwait::until ([&] { return harness.crossover.isDesigning() || harness.crossover.getDesignCount() >= 1; },
                                20000ms));

        for (int i = 1; i <= 10; ++i)
            harness.restart (slowLayout (0.1f * (float) i));

        ASSERT_TRUE (harness.waitForDesign());
        EXPECT_EQ (harness.crossover.getActiveSequence(), harness.crossover.getPublishedRequestSequence());
        EXPECT_GE (harness.crossover.getDesignCount(), 2);
        EXPECT_LE (harness.crossover.getDesignCount(), 3);   // for eleven requests

        // The design heard is the one for the newest edges.
        LinearPhaseHarness reference;
        reference.prepare (48000.0, slowLayout (0.1f * 10.0f));
        ASSERT_TRUE (reference.waitForDesign());

        for (int j = 0; j < 10; ++j)
            EXPECT_EQ (harness.crossover.getActiveKernel (j)->taps, reference.crossover.getActiveKernel (j)->taps) << j;
    }

    //==============================================================================
    /** Creating, preparing and destroying many crossovers, at every stage of their worker
        (asleep, designing, done), leaves no thread behind and no memory. */
    TEST (LinearPhaseCrossoverWorker, ManyCrossoversLeaveNoThreadAndNoLeak)
    {
        {
            LinearPhaseHarness warmUp;   // one-off allocations and threads of the libraries
            warmUp.prepare (48000.0, { 100.0f, 1000.0f });
            warmUp.waitForDesign();
        }

        // Counted after the warm-up: a sanitizer runtime starts a thread of its own the
        // first time another thread starts.
        const auto workersBefore = settledWorkerCount();
        const auto heapBefore = heapInUse();
        int midDesign = 0;

        for (int i = 0; i < 50; ++i)
        {
            auto harness = std::make_unique<LinearPhaseHarness>();
            harness->crossover.prepare (48000.0);
            EXPECT_TRUE (testwait::until ([&] { return productthreads::crossoverWorkers() == workersBefore + 1; }, 1000ms)) << productthreads::crossoverWorkers();

            switch (i % 3)
            {
                case 0:
                    break;   // destroyed while the worker sleeps

                case 1:
                    harness->restart (slowLayout());
                    testwait::until ([&] { return harness->crossover.isDesigning(); }, 2000ms);
                    midDesign += harness->crossover.isDesigning() ? 1 : 0;
                    break;   // destroyed in the middle of a design

                default:
                    harness->restart ({ 200.0f, 2000.0f, 8000.0f });
                    EXPECT_TRUE (harness->waitForDesign());

                    for (int k = 0; k < 1000; ++k)
                        harness->step (0.1f);

                    break;
            }
        }

        EXPECT_TRUE (testwait::until ([&] { return productthreads::crossoverWorkers() == workersBefore; }, 1000ms)) << productthreads::crossoverWorkers();
        EXPECT_GT (midDesign, 10);

        const auto heapAfter = heapInUse();
        EXPECT_LT (heapAfter, heapBefore + 256 * 1024) << "before " << heapBefore << ", after " << heapAfter;
    }
}
