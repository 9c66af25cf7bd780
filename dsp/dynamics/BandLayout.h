#pragma once

#include <array>
#include <atomic>

/** One band's frequency range in Hz. */
struct BandRange
{
    float low = 20.0f;
    float high = 20000.0f;
};

/** The ranges of bands 1 to 5 (index 0 to 4). */
using BandRanges = std::array<BandRange, 5>;

/** Crossover points of a band layout and the band that processes each region between
    them (-1: the region passes through unprocessed). */
struct CrossoverLayout
{
    int edgeCount = 0;                ///< 0 to 10
    int disabledSoloMask = 0;         ///< filled by the multiband engine
    std::array<float, 10> edges {};   ///< Hz, edges[0 .. edgeCount)
    std::array<int, 11> regionBand { -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 };
};

/** Turns raw band ranges into a usable, non-overlapping set: bands follow each other,
    each spans at least a factor 1.18, and all fit below maxFrequency (limited to
    100 .. 20000 Hz). Non-finite edges fall back to the neighbouring values. Bands from
    count to 4 are {20, 20000}. Any thread. */
BandRanges sanitiseBandRanges (const BandRanges& ranges, int count, float maxFrequency);

/** The crossover points of the first count bands, with the owner of each region: a band
    whose bit in bandMask is clear owns nothing. Points closer than 0.001 Hz merge (the
    later claim wins); at most 10 points are kept. Any thread. */
CrossoverLayout computeCrossoverFrequencies (const BandRanges& ranges, int count, float maxFrequency, int bandMask);

/** Band ranges that the multiband view stages while it drags an edge; they override the
    band-edge parameters while their count equals the band count. Written on the message
    thread, read on the audio thread. */
struct PendingBandRanges
{
    std::atomic<int> count { 0 };
    std::array<std::atomic<float>, 5> low {};
    std::array<std::atomic<float>, 5> high {};

    /** Stages the first n ranges (n clamped to 0..5); the count is published last. */
    void set (const BandRanges& ranges, int n) noexcept;

    /** Clears the staged ranges (count 0). */
    void clear() noexcept { count.store (0, std::memory_order_release); }

    BandRange get (int index) const noexcept;
};
