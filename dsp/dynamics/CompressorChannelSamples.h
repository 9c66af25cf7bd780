/*
 * Runs one compressor channel a sample at a time. A style step turns the envelope into a level in
 * dB, sends it through the style's gain curve and the reduction limit, and smooths the result into
 * gainReductionDb, where reduction is negative. Clean, warm and fat run their detector before the
 * curve, punch and vintage after it. applyGain then holds the deepest reduction over the lookahead
 * window, limits it once more and converts it to a linear gain. The order matters because the
 * stages share gainReductionDb, and the limited flag is cleared at the start of a step and only
 * raised later.
 */
#pragma once

// The per-sample members of CompressorChannel, defined inline so that the band chain's
// style kernels compile each style step into one loop. Included by CompressorChannel.h.

#include "StyleGainCurves.h"

#include <algorithm>
#include <cmath>

namespace compressor_channel_detail
{
    constexpr int clean = 0, warm = 1, punch = 2, vintage = 3, fat = 4;

    /** One step of a gain-reduction smoothing state, flushed to 0 within 1e-8 dB. */
    inline double smoothed (double state, double target, double c) noexcept
    {
        // A c of 1 holds the state and a c of 0 jumps to the target. The flush in the next line
        // stops a decay towards 0 from running on into denormal numbers.
        const auto s = c * state + (1.0 - c) * target;
        return std::abs (s) <= 1.0e-8 ? 0.0 : s;
    }
}

// Sliding maximum in amortised constant time: the queue keeps stamps rising and values strictly
// falling from head to tail, so the head is the maximum. The mask needs leafCount to be a power of
// two. On falling input the ring briefly holds window + 2 entries before the old head is dropped,
// so leafCount must be at least that.
inline float CompressorChannel::pushWindowSample (int slot, uint32_t stamp, float a, int window) noexcept
{
    auto& q = windowQueues[slot];

    if (q.window != window)
        rebuildWindowQueue (slot, stamp, window);

    const auto mask = (uint32_t) (leafCount - 1);
    auto tail = q.tail;

    // Older values not above a can never be the maximum again, since a outlives them. Pushing 3
    // onto 5, 3, 2 leaves 5, 3.
    while (tail != q.head && q.values[(tail - 1) & mask] <= a)
        --tail;

    q.stamps[tail & mask] = stamp;
    q.values[tail & mask] = a;
    q.tail = tail + 1;

    // Ages 0 to window stay, which is window + 1 samples. The unsigned difference stays right when
    // the stamp wraps, and the entry just pushed has age 0, so the loop ends before the queue is
    // empty.
    while (stamp - q.stamps[q.head & mask] > (uint32_t) window)
        ++q.head;

    return q.values[q.head & mask];
}

// Bends a reduction r (negative dB) towards limitCeilingDb: unchanged up to the knee start,
// quadratic inside the knee, constant beyond its end.
inline double CompressorChannel::applyReductionLimit (double r) noexcept
{
    if (limitOff || -r <= limitKneeStartDb)
        return r;

    double result;

    if (-r >= limitKneeEndDb)
    {
        result = limitCeilingDb;
    }
    else
    {
        // The distance left to the knee end: with an end of 12 and r = -10 it is 2. It reaches 0
        // at the end, where the parabola meets the ceiling with zero slope.
        const auto into = limitKneeEndDb + r;
        result = into * into * limitKneeCoefficient + limitCeilingDb;
    }

    // The margin keeps rounding at the knee start from raising the flag.
    if (result > r + 1.0e-4)
        limited = true;

    return result;
}

inline double CompressorChannel::applyGain (double x) noexcept
{
    // Call this once per sample, as it advances the lookahead position. The harmonics get the same
    // gain as the signal.
    const auto g = reductionGain();
    return g * x + harmonics.render (x, g);
}

inline double CompressorChannel::reductionGain() noexcept
{
    // The history holds reduction as a positive amount, so the deepest reduction is a maximum; a
    // positive gain counts as 0.
    auto a = (float) std::max (-gainReductionDb, 0.0);

    // A NaN would fail the queue's comparisons and break its order, and an infinity would hold the
    // maximum until it aged out.
    if (! std::isfinite (a))
        a = 0.0f;

    auto d = a;

    if (! lookaheadTree.empty())
    {
        const auto p = writeIndex;
        const auto stamp = sampleStamp;
        // Leaves start at index leafCount. They are written even while both windows are 0, so the
        // history has no gaps when a window opens.
        lookaheadTree[(size_t) (leafCount + p)] = a;
        writeIndex = (p + 1) & (leafCount - 1);
        sampleStamp = stamp + 1;

        if (windowLength != 0 || previousWindowLength != 0)
        {
            auto m1 = a;

            // A length of 0 means the current sample alone. The queue then misses this sample, so
            // its window is set to -1, which matches no length and forces a rebuild at the next
            // push.
            if (windowLength != 0)
                m1 = pushWindowSample (0, stamp, a, windowLength);
            else
                windowQueues[0].window = -1;

            if (previousWindowLength != windowLength)
            {
                auto m0 = a;

                if (previousWindowLength != 0)
                    m0 = pushWindowSample (1, stamp, a, previousWindowLength);
                else
                    windowQueues[1].window = -1;

                // Crossfades from the old window's maximum to the new one while the length
                // changes: 6 dB and 10 dB at a fade of 0.25 give 7 dB.
                d = windowFade >= 1.0f ? m1 : m0 + (m1 - m0) * windowFade;
            }
            else
            {
                windowQueues[1].window = -1;
                d = m1;
            }
        }
        else
        {
            windowQueues[0].window = windowQueues[1].window = -1;
        }
    }

    if (lookaheadActive)
        gainReductionDb = -(double) d;

    auto r = gainReductionDb;

    // A hard floor after smoothing and lookahead: with limitDb = -12, a reduction of -15 becomes
    // -12 and raises the flag.
    if (limitDb != noLimitDb)
    {
        if (limitDb > r)
            limited = true;

        r = std::max (r, limitDb);
        gainReductionDb = r;
    }

    appliedGainReductionDb = r;
    return decibelsToGainFast (*decibelTables, r);
}

// Blends the low-passed level (h = 0) with the unfiltered one (h = 1), while the scale falls from
// 1.2 to 1.152. The filter runs at every h so its state stays current; call this once per sample
// for each filter.
inline double CompressorChannel::levelDb (double detectorLevel, BiquadCascade& lowPass, double h) const noexcept
{
    auto l = levelCurve (detectorLevel) * 0.9345;
    const auto p = lowPass.processSample (l);
    l = p + (l - p) * h;
    return gainToDecibelsFast (*decibelTables, l * 1.2 - l * h * 0.048);
}

inline double CompressorChannel::updateCleanReduction (float e, double h, double c) noexcept
{
    // A non-finite envelope would stay in the detector's release for good.
    const auto d = cleanDetector.process (std::isfinite (e) ? e : 0.0f);
    const auto level = levelDb (d, cleanLowPass, h) + 0.15;
    const auto r = applyReductionLimit (cleanGainCurve (level, thresholdDb, kneeHalfWidthDb, slope, kneeStartDb, kneeEndDb));
    cleanSmoothedDb = compressor_channel_detail::smoothed (cleanSmoothedDb, r, c);
    return cleanSmoothedDb;
}

inline double CompressorChannel::updateWarmReduction (float e, double v, double h, double c) noexcept
{
    const auto d = warmDetector.process (e, v);
    const auto level = levelDb (d, warmLowPass, h);
    const auto r = applyReductionLimit (warmGainCurve (level, thresholdDb, kneeHalfWidthDb, slope));
    // The depth is set after the detector has run, so it can act from the next sample on. A
    // reduction of 6 dB gives 0.5, and 12 dB or more gives 1.
    warmDetector.updateDepth (std::clamp (-r / 12.0, 0.0, 1.0));
    warmSmoothedDb = compressor_channel_detail::smoothed (warmSmoothedDb, r, c);
    return warmSmoothedDb;
}

inline double CompressorChannel::updateFatReduction (float e, double h, double c) noexcept
{
    const auto d = fatDetector.process (e);
    const auto level = levelDb (d, fatLowPass, h) - 0.7;
    const auto r = applyReductionLimit (fatGainCurve (level, thresholdDb, kneeHalfWidthDb, slope, kneeStartDb, kneeEndDb));
    fatSmoothedDb = compressor_channel_detail::smoothed (fatSmoothedDb, r, c);
    return fatSmoothedDb;
}

// No detector comes first here: punch and vintage take the plain envelope's level and share one
// filter, so a single call can serve both.
inline double CompressorChannel::punchVintageLevelDb (float e, double h) noexcept
{
    return levelDb (e, punchVintageLowPass, h);
}

inline double CompressorChannel::updatePunchReduction (double sharedLevelDb, float e, double v, double c) noexcept
{
    // The punch and vintage curves return positive reduction, while the limit works on negative
    // values, hence the sign changes on the way in and out.
    const auto r = applyReductionLimit (-punchGainCurve (sharedLevelDb + 0.45, thresholdDb, kneeHalfWidthDb, slope));
    const auto g = punchDetector.process (-r, e, v);
    punchSmoothedDb = compressor_channel_detail::smoothed (punchSmoothedDb, -g, c);
    return punchSmoothedDb;
}

inline double CompressorChannel::updateVintageReduction (double sharedLevelDb, double c) noexcept
{
    const auto r = applyReductionLimit (-vintageGainCurve (sharedLevelDb, thresholdDb, kneeHalfWidthDb, slope));
    // The detector takes its ceiling as a positive amount: a limitDb of -12 gives 12, and no limit
    // gives 140.
    const auto ceiling = limitDb == noLimitDb ? 140.0 : std::max (-limitDb, 0.0);
    const auto g = vintageDetector.process (-r, slope, ceiling);
    vintageSmoothedDb = compressor_channel_detail::smoothed (vintageSmoothedDb, -g, c);
    return vintageSmoothedDb;
}

// The style is a template argument, so the branches below vanish at compile time.
template <int s>
inline double CompressorChannel::step (double x, double v, double h, double m) noexcept
{
    limited = false;
    // Advanced in every style, so the smoothing ramp keeps its timing whichever style runs.
    const auto c = cleanSmoothing.getNextValue();
    const auto e = envelopeLevel (m);

    if constexpr (s == compressor_channel_detail::clean)
        gainReductionDb = updateCleanReduction (e, h, c);
    else if constexpr (s == compressor_channel_detail::warm)
        gainReductionDb = updateWarmReduction (e, v, h, c);
    else if constexpr (s == compressor_channel_detail::punch)
        gainReductionDb = updatePunchReduction (punchVintageLevelDb (e, h), e, v, c);
    else if constexpr (s == compressor_channel_detail::vintage)
        gainReductionDb = updateVintageReduction (punchVintageLevelDb (e, h), c);
    else
        gainReductionDb = updateFatReduction (e, h, c);

    return applyGain (x);
}

inline double CompressorChannel::cleanStep (double x, double v, double h, double m) noexcept   { return step<compressor_channel_detail::clean> (x, v, h, m); }

inline double CompressorChannel::warmStep (double x, double v, double h, double m) noexcept    { return step<compressor_channel_detail::warm> (x, v, h, m); }

inline double CompressorChannel::punchStep (double x, double v, double h, double m) noexcept   { return step<compressor_channel_detail::punch> (x, v, h, m); }

inline double CompressorChannel::vintageStep (double x, double v, double h, double m) noexcept { return step<compressor_channel_detail::vintage> (x, v, h, m); }

inline double CompressorChannel::fatStep (double x, double v, double h, double m) noexcept     { return step<compressor_channel_detail::fat> (x, v, h, m); }

// Chooses the style at run time; an unknown number falls back to clean.
inline double CompressorChannel::styleStep (int s, double x, double v, double h, double m) noexcept
{
    switch (s)
    {
        case compressor_channel_detail::warm:    return step<compressor_channel_detail::warm> (x, v, h, m);
        case compressor_channel_detail::punch:   return step<compressor_channel_detail::punch> (x, v, h, m);
        case compressor_channel_detail::vintage: return step<compressor_channel_detail::vintage> (x, v, h, m);
        case compressor_channel_detail::fat:     return step<compressor_channel_detail::fat> (x, v, h, m);
        default:      return step<compressor_channel_detail::clean> (x, v, h, m);
    }
}
