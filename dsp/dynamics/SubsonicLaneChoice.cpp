// chooseSubsonicLanes: which batch width of the subsonic network pays off, measured once per
// (sample rate, block size, channel count) and cached for the whole process.

#include "SubsonicNetwork.h"

#include "dsp/oversampling/CpuFeatures.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

namespace
{
    using LaneKey = std::tuple<double, int32_t, int32_t>;

    std::mutex& laneCacheMutex()
    {
        static std::mutex mutex;
        return mutex;
    }

    std::map<LaneKey, int32_t>& laneCache()
    {
        static std::map<LaneKey, int32_t> cache;
        return cache;
    }

    // Counts cache misses, not calls to timeLanes: one miss adds 1 here yet times up to three lane
    // counts. Atomic because getSubsonicLaneMeasurementCount reads it without the cache mutex.
    std::atomic<int> measurementCount { 0 };

    /** Five networks and ten channel buffers; entry e is network e / 2, channel e % 2. */
    struct TestSet
    {
        std::array<SubsonicNetwork, 5> networks;
        std::vector<std::vector<float>> buffers = std::vector<std::vector<float>> (10, std::vector<float> (1024, 0.0f));
        // Each entry holds raw pointers into this object's own networks and buffers, so a copied
        // TestSet would still filter the original's data.
        std::array<SubsonicBatchEntry, 10> entries;

        TestSet()
        {
            for (size_t e = 0; e < entries.size(); ++e)
                entries[e] = { &networks[e / 2], (int32_t) (e % 2), buffers[e].data() };
        }
    };

    /** The smallest of three summed timings (seconds) of 24 batches; valid is cleared when
        the lanes' output differs from the scalar path by more than 2e-6. */
    double timeLanes (TestSet& measured, TestSet& reference, double sampleRate, int blockSize, int channels, int lanes, bool& valid)
    {
        auto best = std::numeric_limits<double>::max();

        for (int repetition = 0; repetition < 3; ++repetition)
        {
            // design also clears the filter states, so every repetition starts both sets from
            // silence and their outputs stay comparable.
            for (size_t k = 0; k < 5; ++k)
            {
                measured.networks[k].design (sampleRate);
                reference.networks[k].design (sampleRate);
            }

            auto sum = 0.0;

            for (int iteration = 0; iteration < 24; ++iteration)
            {
                for (int e = 0; e < channels; ++e)
                {
                    auto& buffer = measured.buffers[(size_t) e];

                    // The sine's phase runs on across iterations: with blockSize 64, iteration 2
                    // starts at sample 128. Frequency and offset differ per channel, so output
                    // landing in the wrong lane shows up as a mismatch.
                    for (int j = 0; j < blockSize; ++j)
                        buffer[(size_t) j] = (float) (std::sin ((j + blockSize * iteration) * (0.012 + 0.006 * e)) * 0.31 + 0.04 * e);

                    // Both vectors hold 1024 floats, so the copy reuses the existing storage and
                    // the pointer kept in entries stays good.
                    reference.buffers[(size_t) e] = buffer;
                }

                const auto start = std::chrono::steady_clock::now();
                processSubsonicBatch (measured.entries.data(), channels, blockSize, lanes);
                const auto end = std::chrono::steady_clock::now();
                sum += std::chrono::duration<double> (end - start).count();

                processSubsonicBatch (reference.entries.data(), channels, blockSize, 0);

                for (int e = 0; e < channels; ++e)
                    for (int j = 0; j < blockSize; ++j)
                    {
                        const auto a = measured.buffers[(size_t) e][(size_t) j];
                        const auto b = reference.buffers[(size_t) e][(size_t) j];

                        // The finite test is needed on its own, since a NaN difference compares
                        // false against the tolerance.
                        if (! std::isfinite (a) || std::abs (a - b) > 2.0e-6f)
                            valid = false;
                    }
            }

            best = std::min (best, sum);
        }

        return best;
    }
}

int chooseSubsonicLanes (double sampleRate, int blockSize, int channelCount)
{
    // Clamping comes before the key is formed, so block sizes 1024 and 4096 share one entry. The
    // upper bounds also match the buffer length and entry count of TestSet.
    const auto B = std::clamp (blockSize, 16, 1024);
    const auto C = std::clamp (channelCount, 2, 10);

    const std::lock_guard<std::mutex> lock (laneCacheMutex());
    const LaneKey key { sampleRate, B, C };
    auto& cache = laneCache();

    if (const auto found = cache.find (key); found != cache.end())
        return found->second;

    ++measurementCount;
    auto measured = std::make_unique<TestSet>();
    auto reference = std::make_unique<TestSet>();

    auto scalarValid = true;
    auto best = timeLanes (*measured, *reference, sampleRate, B, C, 0, scalarValid);
    auto choice = 0;

    // A winner becomes the new bar. With scalar at 100, pairs at 80 pass the limit of 95, and
    // quads at 77 then fail against 76, so the choice stays 2.
    for (const auto candidate : { 2, 4 })
    {
        if (candidate > C || (candidate == 4 && ! getCpuFeatures().hasAvx2))
            continue;

        auto valid = true;
        const auto time = timeLanes (*measured, *reference, sampleRate, B, C, candidate, valid);

        if (valid && time < 0.95 * best)
        {
            choice = candidate;
            best = time;
        }
    }

    // A choice of 0 is stored too, so a key where scalar wins is not timed again.
    cache[key] = choice;
    return choice;
}

int getSubsonicLaneMeasurementCount() noexcept
{
    return measurementCount.load();
}
