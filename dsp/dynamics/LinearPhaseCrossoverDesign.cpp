// The design worker of LinearPhaseCrossover: its polling loop and the kernel design.

#include "LinearPhaseCrossover.h"

#include <algorithm>
#include <cmath>

#if defined (__linux__)
 #include <pthread.h>
#endif

namespace
{
    constexpr double pi = 3.14159265358979323846;

    /** The region-magnitude guard of one region: how much unit impulse it needs so that its
        magnitude cannot dip below zero between the sampled bins, plus a margin. */
    double regionScore (double curvatureSum, double smallestMagnitude, int designSize) noexcept
    {
        // The curvature sum bounds the second derivative of the magnitude. A dip lies at most pi/n
        // from a bin and has zero slope, so it is at most (pi/n)^2/2 times that bound below the
        // bin. With n = 1024, curvature 1000 and smallest 0.001 the score is 0.0047 - 0.001 +
        // 0.000002, about 0.0037.
        const auto n = (double) designSize;
        return std::max (pi * pi / (2.0 * n * n) * curvatureSum - smallestMagnitude + 2e-6, 0.0);
    }
}

void LinearPhaseCrossover::workerEntry (LinearPhaseCrossover* owner)
{
   #if defined (__linux__)
    pthread_setname_np (pthread_self(), workerThreadName);
   #endif

    owner->crossoverWorker();
}

void LinearPhaseCrossover::sleepUntil (std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock<std::mutex> lock (wakeMutex);
    // Only a stop ends the wait early: the predicate sends any other wake-up back to sleep, and a
    // stop already set returns at once.
    wakeCondition.wait_until (lock, deadline, [this] { return stopRequested.load(); });
}

void LinearPhaseCrossover::crossoverWorker()
{
    uint32_t last = 0;

    while (! stopRequested.load())
    {
        // Sequence check around the copy: 0 and odd values are skipped, and the fields count only
        // if a second read gives the same number. If 4 turns into 6 during the copy, the mixed
        // fields are dropped and read again after the sleep.
        const auto sequence = requestSequence.load();

        if (sequence != 0 && (sequence & 1u) == 0)
        {
            CrossoverDesignRequest request;
            request.halfLength = requestHalfLength.load();
            request.edgeCount = std::clamp (requestEdgeCount.load(), 0, maxEdges);
            request.sequence = sequence;

            for (int i = 0; i < request.edgeCount; ++i)
                request.edges[i] = requestEdges[i].load();

            // Requests published while a design runs coalesce: only the newest is read.
            if (requestSequence.load() == sequence && sequence != last)
            {
                // No edges need no kernels, so the request is marked as taken without using up a
                // slot.
                if (request.edgeCount == 0)
                {
                    last = sequence;
                    takenRequestSequence.store (sequence);
                    continue;
                }

                CrossoverDesignSlot* claimed = nullptr;

                for (auto& slot : slots)
                {
                    int32_t expected = 0;

                    // Slot states: 0 is free, 1 is being written here, 2 holds a finished design.
                    // The exchange claims a slot only if it is still free.
                    if (slot.state.compare_exchange_strong (expected, 1, std::memory_order_acquire))
                    {
                        claimed = &slot;
                        break;
                    }
                }

                if (claimed != nullptr)
                {
                    if (designKernels (*claimed, request))
                    {
                        // The release store comes after all kernel writes, so a reader that
                        // acquires state 2 sees the complete design.
                        claimed->state.store (2, std::memory_order_release);
                        designCount.fetch_add (1);
                    }
                    else
                    {
                        // Only a stop makes the design fail; the half-written slot goes back to
                        // free and is never published.
                        claimed->state.store (0, std::memory_order_release);
                        abandonedDesignCount.fetch_add (1);
                    }

                    last = sequence;
                    takenRequestSequence.store (sequence);
                    continue;
                }
                // No free slot: the request stays pending and is tried again after the sleep.
            }
        }

        const auto pause = requestEdgeCount.load() == 0 ? idlePoll : requestPoll;
        sleepUntil (std::chrono::steady_clock::now() + pause);
    }
}

// Works in three passes: design each low-pass and score how far its region dips, lift and rescale
// all kernels together, then transform their partitions. The scratch buffers are members, so only
// one design may run at a time. Returns false only on a stop, with the slot partly written.
bool LinearPhaseCrossover::designKernels (CrossoverDesignSlot& slot, const CrossoverDesignRequest& request) noexcept
{
    const auto rate = sampleRate;
    const auto p = partitionSize;
    const auto twoP = (size_t) fftSize;
    const auto r = std::min (std::max (request.halfLength, 1), maxHalfLength);
    const auto edgeCount = std::clamp (request.edgeCount, 0, maxEdges);

    slot.halfLength = request.halfLength;
    slot.edgeCount = edgeCount;
    slot.sequence = request.sequence;

    auto order = minDesignOrder;

    // Picks the smallest power of two above 16 r, within the order limits: r = 512 needs 8193
    // points and so gets 16384.
    while ((1 << order) < 16 * r + 1 && order < maxDesignOrder)
        ++order;

    const auto n = 1 << order;
    const auto half = n / 2;
    const auto tableStride = (size_t) ((1 << maxDesignOrder) / n);
    auto& fft = designFfts[(size_t) (order - minDesignOrder)];
    auto* spectrum = designSpectrum.data();
    auto* result = designResult.data();

    // The first region has no low-pass beneath it, so its difference is taken against zero.
    std::fill (previousMagnitude.begin(), previousMagnitude.begin() + half + 1, 0.0f);

    double scores[maxEdges] {};
    const float* previousTaps = nullptr;
    int previousTapCount = 0;

    for (int j = 0; j < edgeCount; ++j)
    {
        if (stopRequested.load())
            return false;

        auto& kernel = slot.kernels[j];
        auto* h = kernel.taps.data();

        auto f = (double) request.edges[j];
        f = f >= 20.0 ? std::min (f, 0.45 * rate) : 20.0;   // not-a-number counts as 20 Hz
        const auto g = std::tan (pi * f / rate);
        // Lower edges, and edges close to half the rate, need longer kernels. At 48 kHz, 1000 Hz
        // gives 84 taps a side and 100 Hz gives 840, unless r is smaller.
        const auto c = std::min (std::max ((int) std::ceil (1.75 * rate / std::min (rate / 2.0 - f, f)), 8), r);

        // Zero-phase target: the bilinear-warped magnitude of a Linkwitz-Riley low-pass.
        for (int k = 0; k <= half; ++k)
        {
            const auto q = tanTable[(size_t) k * tableStride] / g;
            const auto q2 = q * q;
            const auto e = (float) (1.0 / (1.0 + q2 * q2));
            spectrum[k] = Complex (e, 0.0f);

            if (k > 0 && k < half)
                spectrum[n - k] = Complex (e, 0.0f);
        }

        fft.inverse (spectrum, result);

        // Truncate: flat over 90 % of the half length, raised-cosine taper over the rest.
        h[0] = result[0].real();

        for (int m = 1; m <= c; ++m)
        {
            // x runs from 0 at 0.9 c to 1 at c; for c = 100, tap 95 has x = 0.5 and weight 0.5.
            const auto x = ((double) m / c - 0.9) * 10.0;
            const auto w = m == c ? 0.0 : 0.5 + 0.5 * std::cos (pi * std::clamp (x, 0.0, 1.0));
            h[m] = (float) ((double) ((result[n - m].real() + result[m].real()) * 0.5f) * w);
        }

        // Clears taps that a longer earlier design may have left in this slot.
        std::fill (h + c + 1, h + maxHalfLength + 1, 0.0f);

        // Only one half of the symmetric kernel is stored, so every tap but the centre counts
        // twice.
        double dc = h[0];

        for (int m = 1; m <= c; ++m)
            dc += 2.0 * h[m];

        if (std::abs (dc) > 1e-12)
            for (int m = 0; m <= c; ++m)
                h[m] = (float) (h[m] / dc);

        // The kernel's own (real) magnitude, and how far this region dips.
        std::fill (spectrum, spectrum + n, Complex {});
        spectrum[0] = Complex (h[0], 0.0f);

        for (int m = 1; m <= c; ++m)
            spectrum[m] = spectrum[n - m] = Complex (h[m], 0.0f);

        fft.forward (spectrum, result);

        auto smallest = 1.0;

        for (int k = 0; k <= half; ++k)
        {
            const auto magnitude = result[k].real();
            smallest = std::min (smallest, (double) magnitude - (double) previousMagnitude[(size_t) k]);
            previousMagnitude[(size_t) k] = magnitude;
        }

        double curvature = 0.0;

        // Runs to the longer of the two kernels, taking missing taps as 0. The pair of taps at m
        // adds 2 h[m] cos(m w), whose second derivative is at most 2 m^2 |h[m]|.
        for (int m = 1; m <= std::max (c, previousTapCount); ++m)
        {
            const auto current = m <= c ? (double) h[m] : 0.0;
            const auto before = m <= previousTapCount ? (double) previousTaps[m] : 0.0;
            curvature += std::abs (current - before) * 2.0 * (double) m * (double) m;
        }

        scores[j] = regionScore (curvature, smallest, n);
        kernel.tapCount = c;
        previousTaps = h;
        previousTapCount = c;
    }

    if (edgeCount == 0)
        return true;

    // The top region: the delayed input minus the highest low-pass.
    auto smallestTop = 1.0;

    for (int k = 0; k <= half; ++k)
        smallestTop = std::min (smallestTop, 1.0 - (double) previousMagnitude[(size_t) k]);

    double curvatureTop = 0.0;

    for (int m = 1; m <= previousTapCount; ++m)
        curvatureTop += std::abs ((double) previousTaps[m]) * 2.0 * (double) m * (double) m;

    auto gain = 1.0 + regionScore (curvatureTop, smallestTop, n);

    for (int j = 0; j < edgeCount; ++j)
        gain += scores[j];

    // Lift each region by its score and scale everything back, so the regions still sum to
    // the delayed input.
    auto lift = 0.0;

    for (int j = 0; j < edgeCount; ++j)
    {
        auto& kernel = slot.kernels[j];
        auto* h = kernel.taps.data();
        // The lift accumulates because a region is the difference of neighbouring low-passes.
        // Scores 0.01 and 0.02 with 0.01 for the top give gain 1.04 and lifts 0.01 and 0.03; the
        // top keeps 1.04 - 0.03 = 1 + 0.01 before scaling.
        lift += scores[j];

        for (int m = 1; m <= kernel.tapCount; ++m)
            h[m] = (float) (h[m] / gain);

        h[0] = (float) ((h[0] + lift) / gain);
    }

    // Partitions of the causal filter h[|t - R|], t = 0..2R, and their spectra.
    for (int j = 0; j < edgeCount; ++j)
    {
        auto& kernel = slot.kernels[j];
        const auto c = kernel.tapCount;
        const auto* h = kernel.taps.data();
        // Taps are nonzero only within r - c .. r + c, so empty partitions are left out. For p =
        // 64, r = 512, c = 84 that is 428 .. 596: first partition 6, count 4.
        kernel.firstPartition = (r - c) / p;
        kernel.partitionCount = (r + c) / p - kernel.firstPartition + 1;

        // Short kernels get no spectra here; their partitionSpectra must not be read for this
        // design.
        if (c <= directFormMaxTaps)
            continue;

        for (int q = 0; q < kernel.partitionCount; ++q)
        {
            if (stopRequested.load())
                return false;

            for (int i = 0; i < p; ++i)
            {
                // Distance of filter time t from the centre r; beyond c the input is padded with
                // zeros.
                const auto index = std::abs ((kernel.firstPartition + q) * p - r + i);
                partitionInput[(size_t) i] = Complex (index <= c ? h[index] : 0.0f, 0.0f);
            }

            std::fill (partitionInput.begin() + p, partitionInput.end(), Complex {});
            kernelFft.forward (partitionInput.data(), kernel.partitionSpectra.data() + (size_t) q * twoP);
        }
    }

    return true;
}
