#include "CompressorChannel.h"

#include "StyleGainCurves.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr int clean = 0, warm = 1, punch = 2, vintage = 3, fat = 4;


    void prepareLowPass (BiquadCascade& lowPass, double sampleRate) noexcept
    {
        lowPass.reset();
        lowPass.prepare (sampleRate, 2);
        lowPass.design (BiquadType::LowPass, 50.0, 0.75, 0.0);
    }
}

double smoothingCoefficient (double sampleRate, double releaseMs) noexcept
{
    const auto t = std::clamp (0.2 * releaseMs, 0.1, 0.8);
    return std::exp (-1000.0 / (std::max (sampleRate, 1.0) * t));
}

double shapeSaturationAmount (double x) noexcept
{
    const auto a = std::clamp (x, 0.0, 1.0);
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
    leafCount = 1;
    while (leafCount < needed)
        leafCount *= 2;

    lookaheadTree.assign ((size_t) (2 * leafCount), 0.0f);
    writeIndex = 0;
    sampleStamp = 0;

    for (auto& q : windowQueues)
    {
        q.stamps.assign ((size_t) leafCount, 0u);
        q.values.assign ((size_t) leafCount, 0.0f);
        q.head = q.tail = 0;
        q.window = -1;
    }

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

    for (int s = warm; s <= fat; ++s)
        if (styleWeight (s) != (s == style ? 1.0 : 0.0))
            return true;

    return false;
}

//==============================================================================
bool CompressorChannel::hasSameLookahead (const CompressorChannel& o) const noexcept
{
    return leafCount == o.leafCount && writeIndex == o.writeIndex && windowLength == o.windowLength
        && previousWindowLength == o.previousWindowLength && windowFade == o.windowFade
        && lookaheadActive == o.lookaheadActive && limitDb == o.limitDb && noLimitDb == o.noLimitDb
        && decibelTables == o.decibelTables && sampleStamp == o.sampleStamp
        && windowQueues[0].window == o.windowQueues[0].window && windowQueues[1].window == o.windowQueues[1].window
        && lookaheadTree == o.lookaheadTree;
}

void CompressorChannel::copyLookaheadFrom (const CompressorChannel& o) noexcept
{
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

    for (auto k = (uint32_t) window; k >= 1; --k)
    {
        const auto s = stamp - k;
        const auto v = leaves[s & mask];
        auto tail = q.tail;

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
    const auto cap = std::max (leafCount - 2, 0);
    lookaheadActive = current > 0 || previous > 0;
    current = std::clamp (current, 0, cap);
    previous = std::clamp (previous, 0, cap);

    // The start of a crossfade: the window being faded out keeps its queue.
    if (previous != current && windowQueues[1].window != previous && windowQueues[0].window == previous)
        std::swap (windowQueues[0], windowQueues[1]);

    windowLength = current;
    previousWindowLength = previous;
    windowFade = 1.0f;
}





//==============================================================================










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
    kneeStartDb = newThresholdDb - newKneeHalfWidthDb;
    kneeEndDb = newThresholdDb + newKneeHalfWidthDb;
}

void CompressorChannel::setReductionLimit (double ceilingDb, double newKneeHalfWidthDb) noexcept
{
    limitDb = limitCeilingDb = ceilingDb;
    limitOff = limitDb == noLimitDb;

    const auto amount = std::max (-limitDb, 0.0);
    const auto knee = std::clamp (newKneeHalfWidthDb, 0.0, 36.0);
    const auto k = amount * knee / 108.0;
    limitKneeStartDb = -limitDb - k;
    limitKneeEndDb = k - limitDb;
    limitKneeCoefficient = k > 0.0 ? 27.0 / (amount * knee) : 0.0;
}
