/*
 * Finds by timing from which block length on an alternative filter form pays off for a stage, and
 * writes those lengths into the oversampler. Each tune function locks the cache of its own kind,
 * walks the stages and asks lookUpOrMeasure(), which measures only when the key is new. The
 * interpolation and decimation measurements also compare outputs with a reference path and reject
 * a form that disagrees. tuneInterpolationBlock() has to come before tuneInterpolationSse(), which
 * reads the threshold the first one sets.
 */
#include "StageTuners.h"

#include "FirStageBlockTiming.h"
#include "FirStageKernels.h"
#include "LinearPhaseOversampling.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>
#include <utility>

namespace
{
    constexpr int32_t never = LinearPhaseOversampling::never;
    // An absolute bound per sample. Exact equality would reject correct paths, since adding the
    // same products in another order rounds differently.
    constexpr float pathTolerance = 2.0e-6f;

    // Atomic because each cache has its own mutex: two tuners of different kinds can measure and
    // count at the same time.
    std::atomic<int64_t> measurementCount { 0 };

    // The mutex guards the entries and is held by the tune functions, not by lookUpOrMeasure().
    // Each kind of result has its own cache, so equal keys of different kinds do not mix.
    template <typename Key, typename Value>
    struct TunerCache
    {
        std::mutex mutex;
        std::map<Key, Value> entries;
    };

    using DesignKey = std::pair<int32_t, int32_t>;
    using SseKey = std::tuple<int32_t, int32_t, int32_t>;
    using ThresholdPair = std::pair<int32_t, int32_t>;

    // Built once on the first call, even with several threads, and shared by the oversamplers
    // tuned while the program runs.
    TunerCache<DesignKey, ThresholdPair>& laneThresholdCache()
    {
        static TunerCache<DesignKey, ThresholdPair> cache;
        return cache;
    }

    TunerCache<DesignKey, int32_t>& interpolationBlockCache()
    {
        static TunerCache<DesignKey, int32_t> cache;
        return cache;
    }

    // The third part of the key is the block threshold, since it decides which path the SSE form
    // is timed against.
    TunerCache<SseKey, int32_t>& interpolationSseCache()
    {
        static TunerCache<SseKey, int32_t> cache;
        return cache;
    }

    TunerCache<DesignKey, ThresholdPair>& decimationThresholdCache()
    {
        static TunerCache<DesignKey, ThresholdPair> cache;
        return cache;
    }

    /** The tuners' test signal, in single precision: 0.4 sin (0.037 i) + 0.23 cos (0.173 i). */
    std::vector<float> testSignal (size_t length)
    {
        std::vector<float> x (length);

        for (size_t i = 0; i < length; ++i)
            x[i] = 0.4f * std::sin ((float) i * 0.037f) + 0.23f * std::cos ((float) i * 0.173f);

        return x;
    }

    using Clock = std::chrono::steady_clock;

    template <typename Function>
    double timed (Function&& function)
    {
        const auto start = Clock::now();
        function();
        return std::chrono::duration<double> (Clock::now() - start).count();
    }

    bool outputsAgree (const std::vector<float>& reference, const std::vector<float>& candidate, size_t count) noexcept
    {
        // The negated comparison also fails when the difference is NaN, which a plain > test would
        // let through.
        for (size_t i = 0; i < count; ++i)
            if (! std::isfinite (candidate[i]) || ! (std::abs (candidate[i] - reference[i]) <= pathTolerance))
                return false;

        return true;
    }

    /** One channel's interpolation state. */
    struct UpState
    {
        std::vector<float> ring, work, output;
        int32_t position = 0;

        UpState (int32_t firLength, int32_t n)
            : ring (2 * (size_t) firLength, 0.0f),
              work ((size_t) (firLength - 1 + n), 0.0f),
              output (2 * (size_t) n, 0.0f)
        {}

        void clear() noexcept
        {
            std::fill (ring.begin(), ring.end(), 0.0f);
            position = 0;
        }
    };

    /** One channel's decimation state. */
    struct DownState
    {
        std::vector<float> ring, delay, work, output;
        int32_t position = 0, delayPosition = 0;

        DownState (int32_t firLength, int32_t delayLength, int32_t n)
            : ring (2 * (size_t) firLength, 0.0f),
              delay ((size_t) delayLength, 0.0f),
              work ((size_t) (firLength - 1 + n), 0.0f),
              output ((size_t) n, 0.0f)
        {}

        void clear() noexcept
        {
            std::fill (ring.begin(), ring.end(), 0.0f);
            std::fill (delay.begin(), delay.end(), 0.0f);
            position = delayPosition = 0;
        }

        bool sameStateAs (const DownState& other) const noexcept
        {
            // The carried samples must match exactly, unlike the outputs, so that either path
            // could go on from the other's state. Work and output buffers are left out.
            return position == other.position && delayPosition == other.delayPosition
                && ring == other.ring && delay == other.delay;
        }
    };

    //==============================================================================
    int32_t measureInterpolationBlock (const FirKernel& kernel)
    {
        const auto firLength = (int32_t) kernel.phaseTaps.size();
        const auto* taps = kernel.foldedTaps.data();
        auto result = never;

        for (const int32_t n : { 1024, 256, 64 })
        {
            const auto input = testSignal ((size_t) n);
            UpState reference (firLength, n), block (firLength, n);
            std::array<double, 3> blockSums {}, referenceSums {};
            auto failed = false;

            auto runReference = [&]
            {
                interpolateSamples (input.data(), reference.output.data(), n, reference.ring.data(), reference.position,
                                    firLength, taps, kernel.centreDelay, kernel.centreTap, symmetricDotProduct);
            };

            auto runBlock = [&]
            {
                interpolateStage (input.data(), block.output.data(), n, block.ring.data(), &block.position,
                                  firLength, taps, kernel.centreDelay, kernel.centreTap, block.work.data());
            };

            // Three sums of 24 runs each; the smallest of each path is kept, being the one least
            // disturbed by other work on the machine.
            for (size_t repetition = 0; repetition < 3; ++repetition)
            {
                reference.clear();
                block.clear();

                for (int trial = 0; trial < 24; ++trial)
                {
                    // The order flips on each trial, so that neither path always gains from the
                    // caches the other has just warmed.
                    if (trial % 2 == 1)
                    {
                        blockSums[repetition] += timed (runBlock);
                        referenceSums[repetition] += timed (runReference);
                    }
                    else
                    {
                        referenceSums[repetition] += timed (runReference);
                        blockSums[repetition] += timed (runBlock);
                    }

                    // The state runs on through the trials, so this also catches paths that drift
                    // apart over several blocks.
                    if (! outputsAgree (reference.output, block.output, 2 * (size_t) n))
                        failed = true;
                }
            }

            const auto bestBlock = *std::min_element (blockSums.begin(), blockSums.end());
            const auto bestReference = *std::min_element (referenceSums.begin(), referenceSums.end());

            // The block form must save more than 5 percent: against 100 microseconds it needs less
            // than 95. A reference time of zero counts as a loss too.
            if (failed || ! (bestBlock < 0.95 * bestReference))
                break;

            result = n;
        }

        return result;
    }

    int32_t measureInterpolationSse (const FirKernel& kernel, int32_t blockThreshold)
    {
        const auto firLength = (int32_t) kernel.phaseTaps.size();
        const auto* taps = kernel.foldedTaps.data();
        auto result = never;

        for (const int32_t n : { 1024, 512, 256, 128, 64 })
        {
            const auto signal = testSignal (12 * (size_t) n);
            UpState sse (firLength, n), reference (firLength, n);
            // The rival is the path that blockThreshold selects at this length. With a threshold
            // of 256, lengths 1024, 512 and 256 are timed against interpolateStage(), 128 and 64
            // against the per-sample path.
            const auto referenceIsBlock = n >= blockThreshold;
            std::array<double, 5> ratios {};

            for (int k = 0; k < 5; ++k)
            {
                sse.clear();
                reference.clear();
                auto sseSum = 0.0, referenceSum = 0.0;

                for (int t = 0; t < 12; ++t)
                {
                    const auto* input = signal.data() + (size_t) n * (size_t) t;

                    auto runSse = [&]
                    {
                        interpolateStageSse (input, sse.output.data(), n, sse.ring.data(), &sse.position,
                                             firLength, taps, kernel.centreDelay, kernel.centreTap, sse.work.data());
                    };

                    auto runReference = [&]
                    {
                        if (referenceIsBlock)
                            interpolateStage (input, reference.output.data(), n, reference.ring.data(), &reference.position,
                                              firLength, taps, kernel.centreDelay, kernel.centreTap, reference.work.data());
                        else
                            interpolateSamples (input, reference.output.data(), n, reference.ring.data(), reference.position,
                                                firLength, taps, kernel.centreDelay, kernel.centreTap, symmetricDotProduct);
                    };

                    double sseTime, referenceTime;

                    if ((t + k) % 2 == 1)
                    {
                        sseTime = timed (runSse);
                        referenceTime = timed (runReference);
                    }
                    else
                    {
                        referenceTime = timed (runReference);
                        sseTime = timed (runSse);
                    }

                    // The first two blocks warm up caches and code; their times are dropped but
                    // their outputs are still checked below.
                    if (t >= 2)
                    {
                        sseSum += sseTime;
                        referenceSum += referenceTime;
                    }

                    // A mismatch ends the search at once but keeps the lengths already won.
                    if (sse.position != reference.position || sse.ring != reference.ring
                        || ! outputsAgree (reference.output, sse.output, 2 * (size_t) n))
                        return result;
                }

                // A clock too coarse to see ten blocks would make the division below meaningless.
                if (! (referenceSum > 0.0))
                    return result;

                ratios[(size_t) k] = sseSum / referenceSum;
            }

            // At least three of the five ratios must be below 0.92: 0.89, 0.90, 0.91, 0.93 and
            // 1.40 pass with a median of 0.91, however large the last one is.
            if (! (medianOfFiveValues (ratios.data()) < 0.92))
                break;

            result = n;
        }

        return result;
    }

    // Times three decimation paths side by side: 0 is the per-sample reference, 1 and 2 are
    // decimateStage() with its last argument false and true. A form wins a length only if it wins
    // for both phase bits, and after a loss it is out for the shorter lengths too.
    ThresholdPair measureDecimation (const FirKernel& kernel)
    {
        const auto firLength = (int32_t) kernel.phaseTaps.size();
        const auto delayLength = (int32_t) kernel.foldedTaps.size();
        const auto* taps = kernel.foldedTaps.data();
        auto narrowResult = never, wideResult = never;
        auto narrowWinning = true, wideWinning = true;

        for (const int32_t n : { 1024, 512, 256, 128, 64 })
        {
            if (! (narrowWinning || wideWinning))
                break;

            const auto signal = testSignal (24 * (size_t) n);

            for (const int32_t phaseBit : { 0, 1 })
            {
                auto narrowOk = true, wideOk = true;
                std::array<double, 5> narrowRatios {}, wideRatios {};
                DownState reference (firLength, delayLength, n), narrow (firLength, delayLength, n),
                          wide (firLength, delayLength, n);

                for (int k = 0; k < 5; ++k)
                {
                    reference.clear();
                    narrow.clear();
                    wide.clear();
                    std::array<double, 3> sums {};

                    for (int t = 0; t < 12; ++t)
                    {
                        const auto* input = signal.data() + 2 * (size_t) n * (size_t) t;

                        auto run = [&] (int path)
                        {
                            if (path == 0)
                                decimateSamples (input, reference.output.data(), 2 * n, phaseBit,
                                                 reference.ring.data(), reference.delay.data(), reference.position,
                                                 reference.delayPosition, firLength, delayLength, kernel.centreDelay,
                                                 kernel.centreTap, taps, symmetricDotProduct);
                            else
                            {
                                auto& state = path == 1 ? narrow : wide;
                                decimateStage (input, state.output.data(), 2 * n, phaseBit, state.ring.data(),
                                               state.delay.data(), &state.position, &state.delayPosition, firLength,
                                               delayLength, kernel.centreDelay, kernel.centreTap, taps,
                                               state.work.data(), path == 2);
                            }
                        };

                        // Rotates the order so that no path keeps the first place: t + k = 4
                        // starts at 1 and runs paths 1, 2, 0.
                        const auto start = (t + k) % 3;

                        for (int step = 0; step < 3; ++step)
                        {
                            const auto path = (start + step) % 3;
                            const auto seconds = timed ([&] { run (path); });

                            if (t >= 2)
                                sums[(size_t) path] += seconds;
                        }

                        narrowOk = narrowOk && narrow.sameStateAs (reference)
                                && outputsAgree (reference.output, narrow.output, (size_t) n);
                        wideOk = wideOk && wide.sameStateAs (reference)
                              && outputsAgree (reference.output, wide.output, (size_t) n);
                    }

                    // Without a measurable reference time the ratio is set far above 0.92, so the
                    // round counts against the form.
                    narrowRatios[(size_t) k] = sums[0] > 0.0 ? sums[1] / sums[0] : 1.0e30;
                    wideRatios[(size_t) k] = sums[0] > 0.0 ? sums[2] / sums[0] : 1.0e30;
                }

                const auto narrowMedian = medianOfFiveValues (narrowRatios.data());
                const auto wideMedian = medianOfFiveValues (wideRatios.data());

                narrowWinning = narrowWinning && narrowOk && narrowMedian < 0.92;
                // The wide form must also beat a narrow form still in the race by more than 5
                // percent: against a narrow median of 0.80 it needs less than 0.76. If the narrow
                // form has dropped out, 0.92 alone decides, so narrowWinning has to be updated
                // first.
                wideWinning = wideWinning && wideOk && wideMedian < 0.92
                           && (! narrowWinning || wideMedian < 0.95 * narrowMedian);
            }

            if (narrowWinning)
                narrowResult = n;

            if (wideWinning)
                wideResult = n;
        }

        return { narrowResult, wideResult };
    }

    ThresholdPair measureLaneThresholds (const FirKernel& kernel)
    {
        const auto firLength = (int32_t) kernel.phaseTaps.size();
        const auto delayLength = (int32_t) kernel.foldedTaps.size();

        // Asks for one lane width and one decimation phase at a time; results of 64 and 256 for
        // the two phases combine to 256.
        auto measure = [&] (int32_t width, int32_t phaseBit)
        {
            return timeFirStageBlock (width, phaseBit, firLength, delayLength, kernel.centreDelay,
                                      kernel.centreTap, kernel.foldedTaps.data());
        };

        // A width is used only from a length at which it won for both decimation phases.
        return { std::max (measure (4, 0), measure (4, 1)), std::max (measure (8, 0), measure (8, 1)) };
    }

    // The caller must hold the cache's mutex. The measurement runs under that lock, so a second
    // thread wanting the same key waits and then finds the entry. The key has to name everything
    // the result depends on, since an entry is not replaced once stored.
    template <typename Cache, typename Key, typename Measure>
    auto lookUpOrMeasure (Cache& cache, const Key& key, Measure&& measure)
    {
        const auto found = cache.entries.find (key);

        if (found != cache.entries.end())
            return found->second;

        const auto value = measure();
        measurementCount.fetch_add (1, std::memory_order_relaxed);
        cache.entries.emplace (key, value);
        return value;
    }
}

//==============================================================================
double medianOfFiveValues (const double* values) noexcept
{
    // Sorts a copy, so the caller's five values keep their order. A NaN would break the ordering
    // std::sort needs; the measurements avoid one by checking for a zero divisor first.
    std::array<double, 5> sorted { values[0], values[1], values[2], values[3], values[4] };
    std::sort (sorted.begin(), sorted.end());
    return sorted[2];
}

int64_t stageTunerMeasurementCount() noexcept
{
    return measurementCount.load (std::memory_order_relaxed);
}

// Unlike the other three tuners, takes stages of any length and stores its results in arrays of
// the oversampler, indexed by stage.
void tuneLaneThresholds (LinearPhaseOversampling& oversampler)
{
    auto& cache = laneThresholdCache();
    const std::lock_guard<std::mutex> lock (cache.mutex);

    for (size_t s = 0; s < oversampler.stages.size(); ++s)
    {
        const auto& stage = oversampler.stages[s];
        const auto value = lookUpOrMeasure (cache, DesignKey { stage.downTaps, stage.designId },
                                            [&] { return measureLaneThresholds (*stage.downKernel); });
        oversampler.laneThreshold4[s] = value.first;
        oversampler.laneThreshold8[s] = value.second;
    }
}

void tuneInterpolationBlock (LinearPhaseOversampling& oversampler)
{
    auto& cache = interpolationBlockCache();
    const std::lock_guard<std::mutex> lock (cache.mutex);

    for (auto& stage : oversampler.stages)
    {
        // A stage below 95 taps is not measured and keeps the threshold it already has.
        if (stage.upTaps < 95)
            continue;

        stage.thresholds.upBlock = lookUpOrMeasure (cache, DesignKey { stage.upTaps, stage.designId },
                                                    [&] { return measureInterpolationBlock (*stage.upKernel); });
    }
}

void tuneInterpolationSse (LinearPhaseOversampling& oversampler)
{
    auto& cache = interpolationSseCache();
    const std::lock_guard<std::mutex> lock (cache.mutex);

    for (auto& stage : oversampler.stages)
    {
        if (stage.upTaps < 95)
            continue;

        // Read from the stage, so block tuning must have run first. Because it is part of the key,
        // a changed threshold leads to a new measurement, not to a result taken against another
        // rival.
        const auto blockThreshold = stage.thresholds.upBlock;
        stage.thresholds.upSse = lookUpOrMeasure (cache, SseKey { stage.upTaps, stage.designId, blockThreshold },
                                                  [&] { return measureInterpolationSse (*stage.upKernel, blockThreshold); });
    }
}

void tuneDecimation (LinearPhaseOversampling& oversampler)
{
    auto& cache = decimationThresholdCache();
    const std::lock_guard<std::mutex> lock (cache.mutex);

    for (auto& stage : oversampler.stages)
    {
        if (stage.downTaps < 95)
            continue;

        const auto value = lookUpOrMeasure (cache, DesignKey { stage.downTaps, stage.designId },
                                            [&] { return measureDecimation (*stage.downKernel); });
        // The pair holds the narrow form's length first, then the wide form's.
        stage.thresholds.downBlock = value.first;
        stage.thresholds.downWide = value.second;
    }
}
