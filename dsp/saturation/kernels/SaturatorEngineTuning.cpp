/*
 * Puts process-wide caches in front of the four measurements of the saturator kernels. Each entry
 * point first asks measures whether the rate is usable and no scalar override is active, then
 * looks its key up in its own TuningCache, which runs the measurement on a miss. The caches share
 * no lock, so different benchmarks can measure at the same time; what they share is the override
 * count, which is read on each call.
 */
#include "SaturatorEngineTuning.h"

#include "SaturatorTuningMeasurements.h"

#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>
#include <utility>

namespace
{
    std::atomic<int> scalarOverrides { 0 };

    /** A process-wide result cache with its own mutex, held from the lookup to the
        insertion so that concurrent callers with a new key measure once. */
    template <typename Key, typename Value>
    class TuningCache
    {
    public:
        template <typename Measure>
        Value get (const Key& key, Measure&& measure)
        {
            // measure runs under this lock, so it must not call get on the same cache: the mutex
            // is not recursive.
            const std::lock_guard<std::mutex> lock (mutex);

            if (const auto found = entries.find (key); found != entries.end())
                return found->second;

            const Value value = measure();
            entries.emplace (key, value);
            measurements.fetch_add (1, std::memory_order_relaxed);
            return value;
        }

        // Reads an atomic without the mutex, so a caller does not wait for a measurement in
        // progress.
        int64_t getMeasurementCount() const noexcept { return measurements.load (std::memory_order_relaxed); }

    private:
        std::mutex mutex;
        std::map<Key, Value> entries;
        std::atomic<int64_t> measurements { 0 };
    };

    using RateKey = std::pair<float, bool>;

    TuningCache<RateKey, uint32_t>& laneTuningCache()
    {
        static TuningCache<RateKey, uint32_t> cache;
        return cache;
    }

    TuningCache<RateKey, uint32_t>& engineBenchmarkCache()
    {
        static TuningCache<RateKey, uint32_t> cache;
        return cache;
    }

    // The lane word is part of the key because it configures the engine that the table path is
    // timed against.
    TuningCache<std::tuple<int, bool, float>, bool>& tablePathCache()
    {
        static TuningCache<std::tuple<int, bool, float>, bool> cache;
        return cache;
    }

    TuningCache<float, uint64_t>& pairMaskCache()
    {
        static TuningCache<float, uint64_t> cache;
        return cache;
    }

    /** False for rates that cannot key a cache or prepare a saturator, and while the
        scalar route is forced. */
    bool measures (float sampleRate) noexcept
    {
        // A NaN key would compare as equivalent to every other float and break the map's ordering.
        return std::isfinite (sampleRate) && sampleRate > 0.0f && scalarOverrides.load (std::memory_order_acquire) == 0;
    }
}

int tuneSaturatorLanes (float sampleRate, bool oneX)
{
    // The check precedes the lookup, so an active override also hides results that are already
    // cached.
    if (! measures (sampleRate))
        return 0;

    return (int) laneTuningCache().get ({ sampleRate, oneX }, [&] { return saturator_tuning::measureLaneWord (sampleRate, oneX); });
}

int benchmarkSaturatorEngines (float sampleRate, bool quick)
{
    if (! measures (sampleRate))
        return 0;

    return (int) engineBenchmarkCache().get ({ sampleRate, quick }, [&] { return saturator_tuning::measureEngineWord (sampleRate, quick); });
}

bool validateTablePath (float sampleRate, bool oneX, int laneWord)
{
    if (! measures (sampleRate))
        return false;

    return tablePathCache().get ({ laneWord, oneX, sampleRate },
                                 [&] { return saturator_tuning::measureTablePath (sampleRate, oneX, laneWord); });
}

uint64_t tunePairMask (float sampleRate)
{
    if (! measures (sampleRate))
        return 0;

    return pairMaskCache().get (sampleRate, [&] { return saturator_tuning::measurePairMask (sampleRate); });
}

SaturatorTuningCounts getSaturatorTuningCounts() noexcept
{
    // The counters are read one after another, so a measurement that finishes in between can make
    // them reflect slightly different moments.
    SaturatorTuningCounts counts;
    counts.laneTunings = laneTuningCache().getMeasurementCount();
    counts.engineBenchmarks = engineBenchmarkCache().getMeasurementCount();
    counts.tableValidations = tablePathCache().getMeasurementCount();
    counts.pairTunings = pairMaskCache().getMeasurementCount();
    return counts;
}

ScopedScalarSaturatorTuning::ScopedScalarSaturatorTuning() noexcept
{
    scalarOverrides.fetch_add (1, std::memory_order_acq_rel);
}

ScopedScalarSaturatorTuning::~ScopedScalarSaturatorTuning() noexcept
{
    scalarOverrides.fetch_sub (1, std::memory_order_acq_rel);
}
