/*
 * Computes half-band taps under a Kaiser window and hands out shared kernel objects through a
 * process-wide cache. getFirKernel() normalises its key, looks for a live object under the mutex,
 * designs one outside the lock when there is none, then looks again before storing it. The design
 * itself runs in two steps: one half of the symmetric taps is computed and scaled, then mirrored
 * into polyphase form. The cache holds weak references, so a kernel lives only as long as some
 * caller keeps its pointer.
 */
#include "FirKernel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <utility>

namespace
{
    /** I0 (x) by its power series sum_k ((x / 2)^k / k!)^2, summed until a term no longer
        changes the double-precision sum. */
    double besselI0 (double x) noexcept
    {
        const auto quarterSquare = 0.25 * x * x;
        auto sum = 1.0;
        auto term = 1.0;

        for (int k = 1; k < 1000; ++k)
        {
            // Each term follows from the previous one by the factor (x / 2)^2 / k^2, which avoids
            // separate powers and factorials that could overflow.
            term *= quarterSquare / ((double) k * (double) k);
            const auto next = sum + term;

            if (next == sum)
                break;

            sum = next;
        }

        return sum;
    }

    std::atomic<int64_t> designCount { 0 };

    using DesignKey = std::pair<int32_t, int32_t>;

    struct KernelCache
    {
        std::mutex mutex;
        std::map<DesignKey, std::weak_ptr<const FirKernel>> entries;
    };

    // The function-local static is built on first use, and the language makes that initialisation
    // thread-safe.
    KernelCache& firKernelCache()
    {
        static KernelCache cache;
        return cache;
    }
}

std::vector<float> FirKernel::fullKernel() const
{
    const auto evenTaps = phaseTaps.size();

    if (evenTaps == 0)
        return {};

    std::vector<float> h (2 * evenTaps - 1, 0.0f);

    for (size_t i = 0; i < evenTaps; ++i)
        h[2 * i] = phaseTaps[i];

    // For K = 2, phaseTaps has 4 values, h has 7 and centreDelay is 1, so the centre lands at
    // index 3, the middle.
    h[2 * (size_t) centreDelay + 1] = centreTap;
    return h;
}

int32_t halfBandTapCount (int32_t requestedTaps) noexcept
{
    if (requestedTaps <= 3)
        return 3;

    // Smallest 4K - 1 >= requestedTaps, without overflowing near the int32 limit.
    const auto k = ((int64_t) requestedTaps + 1 + 3) / 4;
    const auto n = 4 * k - 1;
    return n > 2147483647 ? 2147483643 : (int32_t) n;
}

std::vector<float> designHalfBandSideTaps (int32_t taps, int32_t designId)
{
    const auto n = halfBandTapCount (taps);
    const auto sideTaps = (size_t) ((n + 1) / 4);
    const auto beta = (double) designId / 10.0;
    const auto c = (double) ((n - 1) / 2);
    const auto i0Beta = besselI0 (beta);
    const auto pi = 3.14159265358979323846;

    // Windowed prototype at j = 0, 2, ..., c - 1 (all odd offsets d = j - c on one side).
    std::vector<double> q (sideTaps);
    auto halfSum = 0.0;

    for (size_t i = 0; i < sideTaps; ++i)
    {
        // c is odd, so d is odd and never 0, and the division by pi * d is defined.
        const auto d = (double) (2 * i) - c;
        const auto prototype = std::sin (pi * d / 2.0) / (pi * d);
        const auto ratio = d / c;
        const auto window = besselI0 (beta * std::sqrt (std::max (0.0, 1.0 - ratio * ratio))) / i0Beta;
        q[i] = prototype * window;
        halfSum += q[i];
    }

    // Both halves of the odd-offset taps together sum to exactly 0.5.
    const auto scale = 0.5 / (2.0 * halfSum);
    // With n = 7 and designId 0 the window is 1, q is about { -0.106, 0.318 } and the result {
    // -0.125, 0.375 }: each side sums to 0.25.
    std::vector<float> result (sideTaps);

    for (size_t i = 0; i < sideTaps; ++i)
        result[i] = (float) (q[i] * scale);

    return result;
}

std::shared_ptr<const FirKernel> designFirKernel (int32_t taps, int32_t designId)
{
    auto kernel = std::make_shared<FirKernel>();
    const auto side = designHalfBandSideTaps (taps, designId);
    const auto k = side.size();

    kernel->phaseTaps.resize (2 * k);

    for (size_t i = 0; i < k; ++i)
    {
        kernel->phaseTaps[i] = side[i];
        kernel->phaseTaps[2 * k - 1 - i] = side[i];
    }

    kernel->foldedTaps.resize (k);

    for (size_t i = 0; i < k; ++i)
        kernel->foldedTaps[i] = (kernel->phaseTaps[i] + kernel->phaseTaps[2 * k - 1 - i]) * 0.5f;

    kernel->centreTap = 0.5f;
    kernel->centreDelay = (int32_t) k - 1;

    designCount.fetch_add (1, std::memory_order_relaxed);
    return kernel;
}

std::shared_ptr<const FirKernel> getFirKernel (int32_t taps, int32_t designId)
{
    auto& cache = firKernelCache();
    // Requests for 5, 6 or 7 taps all become key 7 and share one kernel.
    const DesignKey key { halfBandTapCount (taps), designId };

    {
        const std::lock_guard<std::mutex> lock (cache.mutex);
        const auto found = cache.entries.find (key);

        if (found != cache.entries.end())
            if (auto live = found->second.lock())
                return live;
    }

    auto designed = designFirKernel (key.first, key.second);

    const std::lock_guard<std::mutex> lock (cache.mutex);
    auto& entry = cache.entries[key];

    // Another thread may have stored its kernel while this one was designing; returning that one
    // keeps a single shared object per key.
    if (auto stored = entry.lock())
        return stored;

    entry = designed;
    return designed;
}

int64_t firKernelDesignCount() noexcept
{
    return designCount.load (std::memory_order_relaxed);
}
