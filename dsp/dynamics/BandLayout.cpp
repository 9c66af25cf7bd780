/*
 * Builds ordered band ranges, derives crossover points from them with an owner for each region,
 * and stages ranges in atomics for another thread. The crossover step expects ascending ranges, as
 * the sanitising step returns them, because it compares a new point with just the last one stored.
 * Only the staged ranges outlive a call.
 */
#include "BandLayout.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr float minimumBandRatio = 1.18f;
    constexpr float inverseBandRatio = 0.84745765f;   // 1 / 1.18 as a float

    float clampFloat (float value, float low, float high)
    {
        return std::min (std::max (value, low), high);
    }
}

BandRanges sanitiseBandRanges (const BandRanges& ranges, int count, float maxFrequency)
{
    BandRanges result {};
    const int n = std::clamp (count, 1, 5);
    const float top = std::isnan (maxFrequency) ? 100.0f : clampFloat (maxFrequency, 100.0f, 20000.0f);
    float previousHigh = 20.0f;

    for (int i = 0; i < n; ++i)
    {
        const auto& in = ranges[(size_t) i];
        // Highest top edge this band may have while each band above it still gets a factor 1.18.
        // With n = 3 and top = 20000 the caps are about 14364, 16949 and 20000.
        const float capHigh = top * std::pow (minimumBandRatio, -(float) (n - 1 - i));
        const float capLow = capHigh * inverseBandRatio;

        // clampFloat lets a NaN through, so non-finite edges are replaced before it.
        const float lowIn = std::isfinite (in.low) ? in.low : previousHigh;
        const float low = clampFloat (lowIn, std::min (previousHigh, capLow), capLow);

        const float minHigh = low * minimumBandRatio;
        const float highIn = std::isfinite (in.high) ? in.high : capHigh;
        // Rounding can put minHigh just above capHigh; the max keeps the bounds in order.
        const float high = clampFloat (highIn, minHigh, std::max (capHigh, minHigh));

        result[(size_t) i] = { low, high };
        previousHigh = high;
    }

    return result;
}

CrossoverLayout computeCrossoverFrequencies (const BandRanges& ranges, int count, float maxFrequency, int bandMask)
{
    CrossoverLayout layout;
    const float limit = maxFrequency - 0.001f;

    auto addPoint = [&layout] (float point, int owner)
    {
        if (layout.edgeCount >= 1 && std::abs (layout.edges[(size_t) layout.edgeCount - 1] - point) < 0.001f)
        {
            // The region above the last edge changes owner. For 20..200 followed by 200..20000,
            // the end of band 0 leaves that region at -1, then band 1 claims it without a second
            // edge.
            layout.regionBand[(size_t) layout.edgeCount] = owner;
        }
        else if (layout.edgeCount < 10)
        {
            layout.edges[(size_t) layout.edgeCount] = point;
            ++layout.edgeCount;
            layout.regionBand[(size_t) layout.edgeCount] = owner;
        }
    };

    const int n = std::clamp (count, 0, 5);

    for (int i = 0; i < n; ++i)
    {
        const int owner = (bandMask & (1 << i)) != 0 ? i : -1;
        const auto& range = ranges[(size_t) i];

        if (range.low > 20.0f)
            addPoint (range.low, owner);
        else
            layout.regionBand[0] = owner;

        if (! (range.high >= limit))
            addPoint (range.high, -1);
    }

    return layout;
}

//==============================================================================
void PendingBandRanges::set (const BandRanges& ranges, int n) noexcept
{
    n = std::clamp (n, 0, 5);

    for (int i = 0; i < n; ++i)
    {
        low[(size_t) i].store (ranges[(size_t) i].low, std::memory_order_relaxed);
        high[(size_t) i].store (ranges[(size_t) i].high, std::memory_order_relaxed);
    }

    // Stored last with release order: a reader that loads this count with acquire also sees the
    // edges written above.
    count.store (n, std::memory_order_release);
}

BandRange PendingBandRanges::get (int index) const noexcept
{
    const auto i = (size_t) std::clamp (index, 0, 4);
    return { low[i].load (std::memory_order_relaxed), high[i].load (std::memory_order_relaxed) };
}
