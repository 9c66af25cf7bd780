/*
 * Implements the parts of a compressor channel that run on preparation, on a change of settings or
 * over a whole block. The block path goes through reductionGainBlock: reductions are stored as
 * positive leaves in a ring, a sliding maximum is taken over the lookahead window, two windows are
 * blended while a change fades, and applyHardLimitBlock turns the negated maximum into a gain. The
 * ring, its write index and the sample stamp are shared with the per-sample path, whose window
 * queues are marked for rebuilding whenever a block has bypassed them. prepare must run first,
 * because it sizes the storage; without storage the block path falls back to reductionGain for
 * each sample. Style changes go through setStyle and the reset methods, which keep each style's
 * detector, low-pass and smoothed value together.
 */
#include "CompressorChannel.h"

#include "StyleGainCurves.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "dsp/oversampling/CpuFeatures.h"

#include <cstring>
#include <emmintrin.h>
#include <immintrin.h>

namespace
{
    // The order matters: isStyleTransitioning loops from warm to fat and relies on these four
    // being consecutive, with clean outside the range.
    constexpr int clean = 0, warm = 1, punch = 2, vintage = 3, fat = 4;

    /** applyHardLimitBlock four samples per 256-bit step, the operations of its SSE2 pairs
        in the same order; a step with a value outside -140 .. 0 dB takes the scalar lookup.
        Returns the samples done (n rounded down to a multiple of 4). */
    __attribute__ ((target ("avx2"))) int hardLimitQuadsAvx2 (const float* maxima, const double* reduction,
                                                              const uint8_t* flagsIn, uint8_t* flagsOut, double* gain,
                                                              double* applied, int n, bool hardLimit, double floor,
                                                              const DecibelTables& tables) noexcept
    {
        const auto floorV = _mm256_set1_pd (floor);
        const auto sign = _mm256_set1_pd (-0.0);
        const auto low = _mm256_set1_pd (-140.0), zero = _mm256_setzero_pd(), one = _mm256_set1_pd (1.0);
        const auto steps = _mm256_set1_pd (decibel_tables_detail::tableStepsPerDb), middle = _mm256_set1_pd (4096.0);
        const auto last = _mm_set1_epi32 (4095);
        const auto* table = tables.gainTable;
        int i = 0;

        for (; i + 4 <= n; i += 4)
        {
            // Leaves hold reductions as positive dB, so flipping the sign bit restores the
            // negative form: a maximum of 6 becomes -6.
            auto rv = maxima != nullptr ? _mm256_xor_pd (_mm256_cvtps_pd (_mm_loadu_ps (maxima + i)), sign)
                                        : _mm256_loadu_pd (reduction + i);
            uint32_t inWord;
            // All four input flags are read before the output flags are stored, which is what lets
            // flagsOut be the same array as flagsIn.
            std::memcpy (&inWord, flagsIn + i, sizeof inWord);
            // Compares each byte with zero and inverts the result, so any non-zero byte counts as
            // set, not just 1.
            auto flags = ~_mm_movemask_epi8 (_mm_cmpeq_epi8 (_mm_cvtsi32_si128 ((int) inWord), _mm_setzero_si128())) & 15;

            if (hardLimit)
            {
                // The comparison must come before the maximum, which would hide that the value was
                // below the floor. It is strict and ordered: a value equal to the floor, or NaN,
                // leaves the flag as it came in.
                flags |= _mm256_movemask_pd (_mm256_cmp_pd (floorV, rv, _CMP_GT_OQ));
                rv = _mm256_max_pd (floorV, rv);
            }

            _mm256_storeu_pd (applied + i, rv);
            // Spreads the four flag bits to the lowest bit of four bytes. With samples 1 and 3
            // flagged, flags is binary 1010 and the word becomes 0x01000100, stored as the bytes
            // 0, 1, 0, 1.
            const auto outWord = (uint32_t) ((flags & 1) | ((flags & 2) << 7) | ((flags & 4) << 14) | ((flags & 8) << 21));
            std::memcpy (flagsOut + i, &outWord, sizeof outWord);

            // Both comparisons are false for NaN, so a NaN also takes the scalar lookup and never
            // reaches the conversion to a table index.
            if (_mm256_movemask_pd (_mm256_and_pd (_mm256_cmp_pd (rv, low, _CMP_GE_OQ), _mm256_cmp_pd (rv, zero, _CMP_LE_OQ))) != 15)
            {
                for (int k = i; k < i + 4; ++k)
                    gain[k] = decibelsToGainFast (tables, applied[k]);

                continue;
            }

            // 0 dB lands on position 4096 and negative values land below it.
            const auto position = _mm256_add_pd (_mm256_mul_pd (rv, steps), middle);
            // Each lookup reads the entry at the index and the one after it, so the index stops at
            // 4095. At 0 dB the position is 4096, the index 4095 and the fraction 1, which
            // interpolates fully to the upper entry.
            const auto index = _mm_min_epi32 (_mm256_cvttpd_epi32 (position), last);
            const auto t0 = _mm_loadu_pd (table + _mm_cvtsi128_si32 (index));
            const auto t1 = _mm_loadu_pd (table + _mm_extract_epi32 (index, 1));
            const auto t2 = _mm_loadu_pd (table + _mm_extract_epi32 (index, 2));
            const auto t3 = _mm_loadu_pd (table + _mm_extract_epi32 (index, 3));
            // Samples 0 and 2 go in one register and 1 and 3 in the other because the unpack works
            // within 128-bit halves. The result is a with the four lower entries and b with the
            // four upper ones, both in sample order.
            const auto even = _mm256_insertf128_pd (_mm256_castpd128_pd256 (t0), t2, 1);
            const auto odd = _mm256_insertf128_pd (_mm256_castpd128_pd256 (t1), t3, 1);
            const auto a = _mm256_unpacklo_pd (even, odd), b = _mm256_unpackhi_pd (even, odd);
            const auto fraction = _mm256_sub_pd (position, _mm256_cvtepi32_pd (index));
            const auto g = _mm256_add_pd (a, _mm256_mul_pd (_mm256_sub_pd (b, a), fraction));
            const auto isZero = _mm256_cmp_pd (rv, zero, _CMP_EQ_OQ);
            // A reduction of exactly 0 dB gets a gain of exactly 1, whatever the interpolation
            // rounds to.
            _mm256_storeu_pd (gain + i, _mm256_blendv_pd (g, one, isZero));
        }

        return i;
    }

    void prepareLowPass (BiquadCascade& lowPass, double sampleRate) noexcept
    {
        // Clears the filter state before the new design, so no level from an earlier rate carries
        // over. All four level low-passes come through here and so share one design.
        lowPass.reset();
        lowPass.prepare (sampleRate, 2);
        lowPass.design (BiquadType::LowPass, 50.0, 0.75, 0.0);
    }
}

double smoothingCoefficient (double sampleRate, double releaseMs) noexcept
{
    // The limits are reached at releases of 0.5 ms and 4 ms. A 50 ms release gives 10, limited to
    // 0.8 ms, and at 44100 Hz the coefficient is exp (-1000 / 35280), about 0.972.
    const auto t = std::clamp (0.2 * releaseMs, 0.1, 0.8);
    return std::exp (-1000.0 / (std::max (sampleRate, 1.0) * t));
}

double shapeSaturationAmount (double x) noexcept
{
    const auto a = std::clamp (x, 0.0, 1.0);
    // bend runs from 0 at 0.75 to 1 at 1, so value and slope are both continuous at 0.75. An input
    // of 0.875 gives bend 0.5 and the result 0.855. The slope falls to 0.36 at 1, so the curve
    // keeps rising.
    const auto bend = std::max (4.0 * (a - 0.75), 0.0);
    return a - 0.08 * bend * bend;
}

//==============================================================================
CompressorChannel::CompressorChannel() noexcept
    : decibelTables (getDecibelTables())
{
}

void CompressorChannel::prepare (double fs, int qualityIndex)
{
    // Lookahead tree: at least 25 ms + 2 samples of leaves, a power of two.
    const auto needed = std::max (juce::roundToInt (0.025 * fs) + 2, 2);
    // A power of two lets ring positions wrap with a mask of leafCount - 1. At 48000 Hz 1202
    // leaves are needed and 2048 are used.
    leafCount = 1;
    while (leafCount < needed)
        leafCount *= 2;

    lookaheadTree.assign ((size_t) (2 * leafCount), 0.0f);
    // The write index and the stamp restart together, so the stamp modulo leafCount stays equal to
    // the index. This survives the 32-bit overflow of the stamp because leafCount is a power of
    // two.
    writeIndex = 0;
    sampleStamp = 0;

    for (auto& q : windowQueues)
    {
        q.stamps.assign ((size_t) leafCount, 0u);
        q.values.assign ((size_t) leafCount, 0.0f);
        q.head = q.tail = 0;
        // Window lengths are limited to 0 or more, so -1 matches none of them and forces a rebuild
        // from the leaves.
        q.window = -1;
    }

    windowScratch.assign ((size_t) (3 * leafCount), 0.0f);
    // A lower rate can shrink the ring while the old window lengths remain. Keeping them at
    // leafCount - 2 or less leaves room for at least two new samples per chunk in
    // reductionGainBlock.
    windowLength = std::min (windowLength, leafCount - 2);
    previousWindowLength = std::min (previousWindowLength, leafCount - 2);

    envelope.design (fs);

    sampleRate = fs;
    style = requestedStyle = transitionSamplesLeft = 0;
    cleanActive = true;
    transitionPending = false;
    decibelTables = getDecibelTables();

    fatDetector.prepare (fs);
    warmDetector.prepare (fs);
    punchDetector.prepare (fs);
    vintageDetector.prepare (fs);
    vintageSmoothedDb = punchSmoothedDb = warmSmoothedDb = fatSmoothedDb = 0.0;

    prepareLowPass (punchVintageLowPass, fs);
    prepareLowPass (warmLowPass, fs);
    prepareLowPass (fatLowPass, fs);
    prepareLowPass (cleanLowPass, fs);

    cleanDetector.prepare (fs);
    cleanDetector.setTimes ((float) cleanAttackMs, (float) cleanReleaseMs);
    // The coefficient ramp lasts 5 ms, 240 samples at 48000 Hz. Current and target value are then
    // set together, so playback starts without a ramp.
    cleanSmoothing.reset ((int) std::floor (0.005 * fs));
    cleanSmoothing.setCurrentAndTargetValue (smoothingCoefficient (fs, cleanReleaseMs));
    cleanSmoothedDb = 0.0;
    lastCleanAttackMs = lastCleanReleaseMs = -1.0;

    envelope.reset();
    harmonics.prepare (fs);

    envelope.selectDesign (qualityIndex);
    harmonics.setQuality (qualityIndex);
}

void CompressorChannel::setStyle (int s) noexcept
{
    // Clean has no styleActive flag of its own: choosing it simply leaves the other four false.
    style = s;
    fatDetector.styleActive = s == fat;
    warmDetector.styleActive = s == warm;
    punchDetector.styleActive = s == punch;
    vintageDetector.styleActive = s == vintage;
    harmonics.setStyle (s);
}

double CompressorChannel::styleWeight (int s) const noexcept
{
    switch (s)
    {
        case warm:    return warmDetector.styleWeight;
        case punch:   return punchDetector.styleWeight;
        case vintage: return vintageDetector.styleWeight;
        case fat:     return fatDetector.styleWeight;
        default:      return 0.0;
    }
}

bool CompressorChannel::isStyleTransitioning() const noexcept
{
    if (transitionSamplesLeft > 0 || style != requestedStyle || harmonics.isTransitioning())
        return true;

    // Clean has no weight and is left out, so with Clean active all four weights must be 0. The
    // comparison is exact: a fade counts as finished only once its weight is precisely 0 or 1.
    for (int s = warm; s <= fat; ++s)
        if (styleWeight (s) != (s == style ? 1.0 : 0.0))
            return true;

    return false;
}

//==============================================================================
bool CompressorChannel::hasSameLookahead (const CompressorChannel& o) const noexcept
{
    // The scalar members come first, so the element by element comparison of the tree runs only
    // when everything else matches. Of the queues only the windows are compared, not the contents.
    return leafCount == o.leafCount && writeIndex == o.writeIndex && windowLength == o.windowLength
        && previousWindowLength == o.previousWindowLength && windowFade == o.windowFade
        && lookaheadActive == o.lookaheadActive && limitDb == o.limitDb && noLimitDb == o.noLimitDb
        && decibelTables == o.decibelTables && sampleStamp == o.sampleStamp
        && windowQueues[0].window == o.windowQueues[0].window && windowQueues[1].window == o.windowQueues[1].window
        && lookaheadTree == o.lookaheadTree;
}

void CompressorChannel::copyLookaheadFrom (const CompressorChannel& o) noexcept
{
    // With different sizes nothing is changed. With equal sizes the copies go into existing
    // storage, so nothing is allocated. Window lengths and the fade are not copied and remain the
    // caller's to match.
    if (o.lookaheadTree.size() != lookaheadTree.size())
        return;

    std::copy (o.lookaheadTree.begin(), o.lookaheadTree.end(), lookaheadTree.begin());
    writeIndex = o.writeIndex;
    sampleStamp = o.sampleStamp;

    for (int slot = 0; slot < 2; ++slot)
    {
        auto& q = windowQueues[slot];
        const auto& from = o.windowQueues[slot];

        if (q.stamps.size() != from.stamps.size() || q.values.size() != from.values.size())
        {
            // The leaves are already copied at this point, so a queue that cannot be copied can
            // still be rebuilt from them.
            q.window = -1;
            continue;
        }

        std::copy (from.stamps.begin(), from.stamps.end(), q.stamps.begin());
        std::copy (from.values.begin(), from.values.end(), q.values.begin());
        q.head = from.head;
        q.tail = from.tail;
        q.window = from.window;
    }
}

void CompressorChannel::rebuildWindowQueue (int slot, uint32_t stamp, int window) noexcept
{
    auto& q = windowQueues[slot];
    const auto mask = (uint32_t) (leafCount - 1);
    const auto* leaves = lookaheadTree.data() + leafCount;
    q.head = q.tail = 0;
    q.window = window;

    // Runs from the oldest leaf to the newest and leaves out the leaf of stamp itself. For stamp
    // 10 and window 3 it visits 7, 8 and 9; a window of 0 visits none and leaves the queue empty.
    for (auto k = (uint32_t) window; k >= 1; --k)
    {
        const auto s = stamp - k;
        const auto v = leaves[s & mask];
        auto tail = q.tail;

        // Drops every queued value that the newer one equals or exceeds, since it leaves the
        // window earlier and can no longer be the maximum. Values 5, 2, 4 leave 5, 4, so the front
        // is the largest. head and tail run freely and are masked only on access.
        while (tail != q.head && q.values[(tail - 1) & mask] <= v)
            --tail;

        q.stamps[tail & mask] = s;
        q.values[tail & mask] = v;
        q.tail = tail + 1;
    }
}

float CompressorChannel::windowMaximum (int lo, int hi) const noexcept
{
    if (lookaheadTree.empty())
        return 0.0f;

    // The limits keep the scan inside the ring. If lo is above hi the loop does not run and the
    // result is 0.
    lo = std::clamp (lo, 0, leafCount - 1);
    hi = std::clamp (hi, 0, leafCount - 1);
    const auto* leaves = lookaheadTree.data() + leafCount;
    auto m = 0.0f;

    for (int i = lo; i <= hi; ++i)
        m = std::max (leaves[i], m);

    return m;
}

void CompressorChannel::setLookaheadWindows (int current, int previous) noexcept
{
    // Before prepare leafCount is 0, and the lower bound of 0 keeps the range given to std::clamp
    // valid.
    const auto cap = std::max (leafCount - 2, 0);
    // With both windows 0 the lookahead is off, and reductionGainBlock takes the reductions
    // directly instead of reading them back from the leaves.
    lookaheadActive = current > 0 || previous > 0;
    current = std::clamp (current, 0, cap);
    previous = std::clamp (previous, 0, cap);

    // The start of a crossfade: the window being faded out keeps its queue.
    if (previous != current && windowQueues[1].window != previous && windowQueues[0].window == previous)
        std::swap (windowQueues[0], windowQueues[1]);

    windowLength = current;
    previousWindowLength = previous;
    // Gives the current window full weight until a fade value is supplied.
    windowFade = 1.0f;
}

void CompressorChannel::reductionGainBlock (const double* reduction, const uint8_t* flagsIn, uint8_t* flagsOut,
                                            double* gain, double* applied, const float* fade, int n) noexcept
{
    // An empty block must stop here, because the end of the method reads fade[n - 1].
    if (n <= 0)
        return;

    if (lookaheadTree.empty() || windowScratch.size() < (size_t) (3 * leafCount))
    {
        for (int i = 0; i < n; ++i)
        {
            // The fade, the reduction and the flag are members that reductionGain works from, so
            // they are written before each call.
            if (fade != nullptr)
                windowFade = fade[i];

            gainReductionDb = reduction[i];
            limited = flagsIn[i] != 0;
            gain[i] = reductionGain();
            applied[i] = appliedGainReductionDb;
            flagsOut[i] = limited ? 1 : 0;
        }

        return;
    }

    const auto current = windowLength, previous = previousWindowLength;
    const auto faded = previous != current;
    const auto mask = (uint32_t) (leafCount - 1);
    auto* leaves = lookaheadTree.data() + leafCount;
    auto* suffix = windowScratch.data();
    auto* maxima = suffix + leafCount;
    auto* fadedOut = maxima + leafCount;

    // A chunk and the window before it fit in the ring together.
    const auto chunkLimit = leafCount - std::max (current, previous);
    // The block path writes leaves without pushing them to the queues, so both queues are now out
    // of date.
    windowQueues[0].window = windowQueues[1].window = -1;
    auto r = gainReductionDb;
    auto limit = limited;

    for (int start = 0; start < n;)
    {
        // Storing a chunk overwrites the oldest leaves, and the limit keeps the window before the
        // chunk intact. With 2048 leaves and a window of 240 a chunk holds up to 1808 samples, so
        // a block of 4096 runs as 1808, 1808 and 480.
        const auto length = std::min (n - start, chunkLimit);
        const auto p0 = (uint32_t) writeIndex;
        const auto* in = reduction + start;

        // The whole chunk is stored before any maximum is taken, since each window ends at its own
        // sample's leaf.
        storeLookaheadLeaves (in, leaves, mask, p0, length);
        writeIndex = (int) ((p0 + (uint32_t) length) & mask);
        sampleStamp += (uint32_t) length;

        if (lookaheadActive)
        {
            if (current != 0)
                slidingWindowMaximum (leaves, mask, p0, current, length, suffix, maxima);
            else
                copyLookaheadLeaves (leaves, mask, p0, length, maxima);

            if (faded)
            {
                // The suffix buffer is used again here; the first window no longer needs it once
                // its maxima are written.
                if (previous != 0)
                    slidingWindowMaximum (leaves, mask, p0, previous, length, suffix, fadedOut);
                else
                    copyLookaheadLeaves (leaves, mask, p0, length, fadedOut);

                for (int i = 0; i < length; ++i)
                {
                    const auto w = fade != nullptr ? fade[start + i] : windowFade;
                    const auto m1 = maxima[i], m0 = fadedOut[i];
                    // Full weight takes the new maximum as it is, without rounding from the blend.
                    // With 6 fading out, 2 fading in and w at 0.25 the result is 5.
                    maxima[i] = w >= 1.0f ? m1 : m0 + (m1 - m0) * w;
                }
            }
        }

        // The last reduction and flag pass from chunk to chunk through r and limit and reach the
        // members only after the loop.
        r = applyHardLimitBlock (lookaheadActive ? maxima : nullptr, in, flagsIn + start, flagsOut + start,
                                 gain + start, applied + start, length, r, limit);
        start += length;
    }

    if (fade != nullptr)
        windowFade = fade[n - 1];

    gainReductionDb = appliedGainReductionDb = r;
    limited = limit;
}

void CompressorChannel::storeLookaheadLeaves (const double* reduction, float* leaves, uint32_t mask, uint32_t p0,
                                              int n) noexcept
{
    // Up to the end of the ring, then from its start.
    const auto first = std::min (n, (int) (mask + 1 - p0));

    for (int part = 0, from = 0; part < 2; ++part)
    {
        const auto to = part == 0 ? first : n;
        // Shifting the pointer by from lets both parts index with i. With 8 leaves, p0 at 6 and n
        // at 5, reductions 0 and 1 go to leaves 6 and 7, and 2 to 4 go to leaves 0 to 2. The
        // leaves begin leafCount entries into the tree, so the shifted pointer stays inside it.
        auto* out = leaves + (part == 0 ? p0 : 0) - from;

        // As reductionGain: a non-finite value (a - a is not 0) stores 0. Four per SSE2 step:
        // maxpd (0, -r) is std::max (-r, 0.0), NaN and signed zeros included.
        auto i = from;
        const auto sign = _mm_set1_pd (-0.0), zero = _mm_setzero_pd();

        for (; i + 4 <= to; i += 4)
        {
            const auto low = _mm_cvtpd_ps (_mm_max_pd (zero, _mm_xor_pd (_mm_loadu_pd (reduction + i), sign)));
            const auto high = _mm_cvtpd_ps (_mm_max_pd (zero, _mm_xor_pd (_mm_loadu_pd (reduction + i + 2), sign)));
            const auto a = _mm_movelh_ps (low, high);
            _mm_storeu_ps (out + i, _mm_and_ps (_mm_cmpeq_ps (_mm_sub_ps (a, a), _mm_setzero_ps()), a));
        }

        for (; i < to; ++i)
        {
            // Positive reductions become 0. The test for a finite value follows the narrowing to
            // float, so a double too large for a float, which turns into infinity, is stored as 0
            // too.
            const auto a = (float) std::max (-reduction[i], 0.0);
            out[i] = a - a == 0.0f ? a : 0.0f;
        }

        from = to;
    }
}

void CompressorChannel::copyLookaheadLeaves (const float* leaves, uint32_t mask, uint32_t p0, int n, float* out) noexcept
{
    if (p0 + (uint32_t) n <= mask + 1)
    {
        std::copy (leaves + p0, leaves + p0 + n, out);
        return;
    }

    for (int i = 0; i < n; ++i)
        out[i] = leaves[(p0 + (uint32_t) i) & mask];
}

namespace
{
    /** slidingWindowMaximum's segments over leaf k = x (k). */
    template <typename Leaf>
    inline void slidingWindowSegments (Leaf x, int window, int n, float* suffix, float* out) noexcept
    {
        // Example with window 2, n 4 and leaves 1 4 2 3 0 5: the first segment has suffix maxima 4
        // 4 2, and the prefix over the next leaves gives 3 3. The outputs are 4, then max (4, 3) =
        // 4, then max (2, 3) = 3. The last segment holds only output 3, the maximum of 3 0 5,
        // which is 5. The work per output does not grow with the window.
        const auto segment = window + 1;

        for (int b = 0; b < n; b += segment)
        {
            const auto end = std::min (b + segment, n);
            const auto last = b + window;

            // The part of the segment past the block's last output needs no suffix stored.
            auto s = x (last);

            for (int k = last - 1; k >= end; --k)
            {
                const auto v = x (k);
                s = v > s ? v : s;
            }

            // Not reached when the block ends inside the segment; the last leaf then counts only
            // through s.
            if (last < end)
                suffix[last - b] = s;

            for (int k = std::min (last, end) - 1; k >= b; --k)
            {
                const auto v = x (k);
                s = v > s ? v : s;
                suffix[k - b] = s;
            }

            // The window of the first output is exactly its own segment, so it needs no prefix.
            out[b] = suffix[0];
            auto p = -std::numeric_limits<float>::infinity();

            for (int j = b + 1; j < end; ++j)
            {
                const auto v = x (j + window);
                // On a tie the newer leaf v is taken, as in the suffix pass.
                p = p > v ? p : v;
                const auto q = suffix[j - b];
                out[j] = q > p ? q : p;
            }
        }
    }
}

void CompressorChannel::slidingWindowMaximum (const float* leaves, uint32_t mask, uint32_t p0, int window, int n,
                                              float* suffix, float* out) noexcept
{
    // out[j] is the largest of x (j) .. x (j + w), x (k) the leaf at p0 - w + k. Segments of
    // w + 1 start at 0: the window of j is the suffix of its own segment from j on and the
    // prefix of the next segment up to j + w. Ties go to the newer leaf (the older one
    // wins only when larger), so the value and its sign of zero are those the queue
    // gives; the leaves are never NaN, and each choice is one maxss. Leaves that do not
    // wrap around the end of the ring are read straight.
    const auto base = (p0 - (uint32_t) window) & mask;

    if (base + (uint32_t) (n + window) <= mask + 1)
    {
        const auto* straight = leaves + base;
        slidingWindowSegments ([straight] (int k) { return straight[k]; }, window, n, suffix, out);
    }
    else
    {
        slidingWindowSegments ([leaves, mask, base] (int k) { return leaves[(base + (uint32_t) k) & mask]; }, window, n, suffix, out);
    }
}

double CompressorChannel::applyHardLimitBlock (const float* maxima, const double* reduction, const uint8_t* flagsIn,
                                               uint8_t* flagsOut, double* gain, double* applied, int n, double r,
                                               bool& limit) const noexcept
{
    const auto& tables = *decibelTables;
    // An exact comparison is enough, because setReductionLimit stores the ceiling it is given
    // unchanged.
    const auto hardLimit = limitDb != noLimitDb;
    const auto floor = limitDb;
    int i = 0;

    // Two samples per step (four with AVX2): the negated maximum (or the reduction), the
    // hard limit (maxpd (floor, r) is std::max (r, floor), NaN included) and the table
    // lookup with the scalar code's operations in its order; a step with a value outside
    // -140 .. 0 dB takes the scalar lookup.
    const auto floorV = _mm_set1_pd (floor);
    const auto sign = _mm_set1_pd (-0.0);
    const auto low = _mm_set1_pd (-140.0), zero = _mm_setzero_pd(), one = _mm_set1_pd (1.0);
    const auto steps = _mm_set1_pd (decibel_tables_detail::tableStepsPerDb), middle = _mm_set1_pd (4096.0);
    const auto* table = tables.gainTable;

    // The AVX2 code runs only where the processor reports support. It does multiples of four, then
    // the pairs and the single sample finish: 7 samples run as 4, 2 and 1.
    if (getCpuFeatures().hasAvx2)
        i = hardLimitQuadsAvx2 (maxima, reduction, flagsIn, flagsOut, gain, applied, n, hardLimit, floor, tables);

    for (; i + 2 <= n; i += 2)
    {
        // Loads just 8 bytes, the two floats of this pair, so nothing past the pair is read.
        auto rv = maxima != nullptr ? _mm_xor_pd (_mm_cvtps_pd (_mm_castpd_ps (_mm_load_sd ((const double*) (maxima + i)))), sign)
                                    : _mm_loadu_pd (reduction + i);
        auto flags = (flagsIn[i] != 0 ? 1 : 0) | (flagsIn[i + 1] != 0 ? 2 : 0);

        if (hardLimit)
        {
            flags |= _mm_movemask_pd (_mm_cmpgt_pd (floorV, rv));
            rv = _mm_max_pd (floorV, rv);
        }

        _mm_storeu_pd (applied + i, rv);
        flagsOut[i] = (uint8_t) (flags & 1);
        flagsOut[i + 1] = (uint8_t) (flags >> 1);

        if (_mm_movemask_pd (_mm_and_pd (_mm_cmpge_pd (rv, low), _mm_cmple_pd (rv, zero))) != 3)
        {
            gain[i] = decibelsToGainFast (tables, applied[i]);
            gain[i + 1] = decibelsToGainFast (tables, applied[i + 1]);
            continue;
        }

        const auto position = _mm_add_pd (_mm_mul_pd (rv, steps), middle);
        const auto index = _mm_cvttpd_epi32 (position);
        const auto i0 = std::min (_mm_cvtsi128_si32 (index), 4095);
        const auto i1 = std::min (_mm_cvtsi128_si32 (_mm_shuffle_epi32 (index, 1)), 4095);
        const auto t0 = _mm_loadu_pd (table + i0), t1 = _mm_loadu_pd (table + i1);
        const auto a = _mm_unpacklo_pd (t0, t1), b = _mm_unpackhi_pd (t0, t1);
        const auto fraction = _mm_sub_pd (position, _mm_set_pd ((double) i1, (double) i0));
        const auto g = _mm_add_pd (a, _mm_mul_pd (_mm_sub_pd (b, a), fraction));
        const auto isZero = _mm_cmpeq_pd (rv, zero);
        // Selects with and / andnot between exactly 1 for 0 dB and the interpolated gain.
        _mm_storeu_pd (gain + i, _mm_or_pd (_mm_and_pd (isZero, one), _mm_andnot_pd (isZero, g)));
    }

    if (i > 0)
    {
        // The vector steps do not update r and limit, so both are taken from the last sample they
        // wrote. A remaining scalar sample replaces them below.
        r = applied[i - 1];
        limit = flagsOut[i - 1] != 0;
    }

    for (; i < n; ++i)
    {
        r = maxima != nullptr ? -(double) maxima[i] : reduction[i];
        limit = flagsIn[i] != 0;

        if (hardLimit)
        {
            // With a ceiling of -24, a reduction of -30 sets the flag and is applied as -24, while
            // -24 itself leaves the flag unchanged.
            if (floor > r)
                limit = true;

            r = std::max (r, floor);
        }

        applied[i] = r;
        gain[i] = decibelsToGainFast (tables, r);
        flagsOut[i] = limit ? 1 : 0;
    }

    return r;
}

//==============================================================================
void CompressorChannel::resetStyle (int s) noexcept
{
    switch (s)
    {
        case clean:   resetCleanStyle(); break;
        case warm:    resetWarmStyle(); break;
        case punch:   resetPunchStyle(); break;
        case vintage: resetVintageStyle(); break;
        case fat:     resetFatStyle(); break;
        default:      break;
    }
}

void CompressorChannel::resetCleanStyle() noexcept
{
    cleanDetector.reset();
    cleanLowPass.reset();
    cleanSmoothedDb = 0.0;
    cleanActive = false;
}

void CompressorChannel::resetWarmStyle() noexcept
{
    warmDetector.reset();
    warmLowPass.reset();
    warmSmoothedDb = 0.0;
}

void CompressorChannel::resetPunchStyle() noexcept
{
    punchDetector.reset();
    punchSmoothedDb = 0.0;
}

void CompressorChannel::resetVintageStyle() noexcept
{
    vintageDetector.reset();
    vintageSmoothedDb = 0.0;

    // Punch and Vintage share this filter, and clearing it while Punch is active would disturb the
    // level Punch is using. The test reads style, so the new style has to be set before the old
    // one is reset.
    if (style != punch)
        punchVintageLowPass.reset();
}

void CompressorChannel::resetFatStyle() noexcept
{
    fatDetector.reset();
    fatLowPass.reset();
    fatSmoothedDb = 0.0;
}

//==============================================================================
void CompressorChannel::setThreshold (double newThresholdDb, double newKneeHalfWidthDb) noexcept
{
    thresholdDb = newThresholdDb;
    kneeHalfWidthDb = newKneeHalfWidthDb;
    // A threshold of -20 with a half-width of 6 gives a knee from -26 to -14.
    kneeStartDb = newThresholdDb - newKneeHalfWidthDb;
    kneeEndDb = newThresholdDb + newKneeHalfWidthDb;
}

void CompressorChannel::setReductionLimit (double ceilingDb, double newKneeHalfWidthDb) noexcept
{
    limitDb = limitCeilingDb = ceilingDb;
    limitOff = limitDb == noLimitDb;

    const auto amount = std::max (-limitDb, 0.0);
    const auto knee = std::clamp (newKneeHalfWidthDb, 0.0, 36.0);
    // The half-width is at most a third of the amount, so the knee never starts below 0. A ceiling
    // of -24 with knee 18 gives k = 4 and a knee from 20 to 28 dB of reduction.
    const auto k = amount * knee / 108.0;
    limitKneeStartDb = -limitDb - k;
    limitKneeEndDb = k - limitDb;
    // This equals 1 / (4 k), 0.0625 for k = 4. Multiplied by the square of the distance from the
    // knee start it reaches k with slope 1 at the knee end, where subtracting it meets the ceiling
    // smoothly. With no knee or a ceiling of 0 the division would be by zero, so 0 is stored.
    limitKneeCoefficient = k > 0.0 ? 27.0 / (amount * knee) : 0.0;
}
