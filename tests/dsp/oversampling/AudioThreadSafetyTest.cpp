/*
 * Checks that the oversampler's processing calls allocate no memory, take no lock and start no
 * tuning measurement. A helper runs prepared bands through up, in-place work and down while scoped
 * counters watch, and returns both totals. The parameterised test does this for four qualities
 * over four rounds of path settings, and compares the measurement counters before and after. A
 * separate test shows that the counters react at all, since a dead counter would let the zero
 * checks pass.
 */
#include "support/LockCounter.h"
#include "OversamplingTestSupport.h"

#include "dsp/oversampling/StageTuners.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace oversamplingtest;

namespace
{
    struct Counts
    {
        size_t allocations = 0, locks = 0;
    };

    /** Every audio-thread call of the oversampler on prepared objects, in blocks of several
        lengths so that every tuned path is taken: up, work, down, matched, banded, reset. */
    Counts countAudioPathCalls (std::vector<std::unique_ptr<LinearPhaseOversampling>>& bands)
    {
        // Needs one to four bands: band b works in buffers[b], and bands[0] is used
        // unconditionally.
        juce::AudioBuffer<float> buffers[4] { { 6, 1024 }, { 6, 1024 }, { 6, 1024 }, { 6, 1024 } };

        for (auto& buffer : buffers)
            for (int c = 0; c < 6; ++c)
            {
                const auto x = noise (1024, (uint32_t) c + 1);
                std::copy (x.begin(), x.end(), buffer.getWritePointer (c));
            }

        Counts counts;
        // The counters start after the buffers are sized and filled, because that setup allocates
        // and would break the zero check.
        const ScopedAllocationCounter allocations;
        const ScopedLockCounter locks;

        for (const size_t n : { size_t { 1 }, size_t { 7 }, size_t { 64 }, size_t { 300 }, size_t { 1024 } })
        {
            BandDownsampleEntry entries[4];

            for (size_t b = 0; b < bands.size(); ++b)
            {
                const juce::dsp::AudioBlock<float> block (buffers[b].getArrayOfWritePointers(), 6, 0, n);
                auto high = bands[b]->processUp (block, 2);
                high.multiplyBy (0.9f);
                bands[b]->processMatchedChannels (block, 6);
                entries[b] = { bands[b].get(), block, 2 };
            }

            // The first band goes down alone and the rest jointly: four bands give entries 1 to 3
            // and a count of 3, so both down calls run.
            bands[0]->processDown (entries[0].block, 2);
            LinearPhaseOversampling::processDownBands (entries + 1, (int32_t) bands.size() - 1);
        }

        for (auto& band : bands)
            band->reset();

        counts.allocations = allocations.count();
        counts.locks = locks.count();
        return counts;
    }

    class AudioThreadSafety : public ::testing::TestWithParam<int> {};
}

TEST (AudioThreadSafetyCounters, SeeAllocationsAndLocks)
{
    std::mutex mutex;
    const ScopedAllocationCounter allocations;
    const ScopedLockCounter locks;
    {
        const std::lock_guard<std::mutex> lock (mutex);
    }
    const juce::CriticalSection section;
    {
        const juce::ScopedLock lock (section);
    }
    std::vector<float> v (10);

    // The std::mutex and the juce::CriticalSection make two locks; the storage for ten floats is
    // the one allocation.
    EXPECT_EQ (locks.count(), 2u);
    EXPECT_EQ (allocations.count(), 1u);
}

TEST_P (AudioThreadSafety, ProcessingAllocatesNothingTakesNoLockAndMeasuresNothing)
{
    const auto quality = GetParam();
    std::vector<std::unique_ptr<LinearPhaseOversampling>> bands;

    for (int b = 0; b < 4; ++b)
        bands.push_back (prepared (quality, 1024));

    // Read after the bands are prepared, so measurements made while preparing do not count against
    // processing.
    const auto measured = stageTunerMeasurementCount();
    const auto matchedMeasured = LinearPhaseOversampling::matchedModeMeasurementCount();

    // As tuned; then with every block path and the lanes forced, and with each matched mode.
    for (int round = 0; round < 4; ++round)
    {
        // Settings carry over between rounds: round 3 sets no path, so it keeps the sse and wide
        // paths of round 2 and the zero lane thresholds of round 1, while its matched mode is 3 %
        // 3 = 0 again.
        for (auto& band : bands)
        {
            if (round == 1)
            {
                usePaths (*band, UpPath::block, DownPath::narrow);

                for (int32_t s = 0; s < band->getStageCount(); ++s)
                    band->setLaneThresholds (s, 0, 0);
            }
            else if (round == 2)
            {
                usePaths (*band, UpPath::sse, DownPath::wide);
            }

            if (band->hasMatchedPath())
                band->selectMatchedMode (round % 3);
        }

        const auto counts = countAudioPathCalls (bands);
        EXPECT_EQ (counts.allocations, 0u) << "round " << round;
        EXPECT_EQ (counts.locks, 0u) << "round " << round;
    }

    EXPECT_EQ (stageTunerMeasurementCount(), measured);
    EXPECT_EQ (LinearPhaseOversampling::matchedModeMeasurementCount(), matchedMeasured);
}

INSTANTIATE_TEST_SUITE_P (Qualities, AudioThreadSafety, ::testing::Range (0, 4),
                          [] (const ::testing::TestParamInfo<int>& p) { return qualityName (p.param); });
