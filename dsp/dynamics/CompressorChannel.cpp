#include "CompressorChannel.h"

#include "StyleGainCurves.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr int clean = 0, warm = 1, punch = 2, vintage = 3, fat = 4;

    /** One step of a gain-reduction smoothing state, flushed to 0 within 1e-8 dB. */
    double smoothed (double state, double target, double c) noexcept
    {
        const auto s = c * state + (1.0 - c) * target;
        return std::abs (s) <= 1.0e-8 ? 0.0 : s;
    }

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
void CompressorChannel::setLookaheadWindows (int current, int previous) noexcept
{
    const auto cap = std::max (leafCount - 2, 0);
    lookaheadActive = current > 0 || previous > 0;
    current = std::clamp (current, 0, cap);
    previous = std::clamp (previous, 0, cap);

    // While both windows were 0 only the leaves were written: rebuild the inner entries.
    if ((current > 0 || previous > 0) && windowLength == 0 && previousWindowLength == 0 && ! lookaheadTree.empty())
        for (int i = leafCount - 1; i >= 1; --i)
            lookaheadTree[(size_t) i] = std::max (lookaheadTree[(size_t) (2 * i + 1)], lookaheadTree[(size_t) (2 * i)]);

    windowLength = current;
    previousWindowLength = previous;
    windowFade = 1.0f;
}

float CompressorChannel::windowMaximum (int lo, int hi) const noexcept
{
    if (lookaheadTree.empty())
        return 0.0f;

    lo = std::clamp (lo, 0, leafCount - 1);
    hi = std::clamp (hi, 0, leafCount - 1);

    // Bottom-up segment-tree query over leaves [lo, hi]. Every entry is >= 0, so 0 is
    // neutral and the odd-boundary steps need no branches.
    const auto* tree = lookaheadTree.data();
    auto l = lo + leafCount;
    auto r = hi + 1 + leafCount;
    auto m = 0.0f;

    while (l < r)
    {
        const auto leftOdd = l & 1, rightOdd = r & 1;
        m = std::max (leftOdd != 0 ? tree[l] : 0.0f, m);
        m = std::max (rightOdd != 0 ? tree[r - 1] : 0.0f, m);
        l = (l + leftOdd) >> 1;
        r = (r - rightOdd) >> 1;
    }

    return m;
}

double CompressorChannel::rangeMaximum (int start, int end) const noexcept
{
    if (start <= end)
        return windowMaximum (start, end);

    return std::max (windowMaximum (start, leafCount - 1), windowMaximum (0, end));
}

double CompressorChannel::applyReductionLimit (double r) noexcept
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
        const auto into = limitKneeEndDb + r;
        result = into * into * limitKneeCoefficient + limitCeilingDb;
    }

    if (result > r + 1.0e-4)
        limited = true;

    return result;
}

double CompressorChannel::applyGain (double x) noexcept
{
    auto a = (float) std::max (-gainReductionDb, 0.0);

    if (! std::isfinite (a))
        a = 0.0f;

    auto d = a;

    if (! lookaheadTree.empty())
    {
        auto* tree = lookaheadTree.data();
        const auto mask = leafCount - 1;
        const auto p = writeIndex;
        tree[leafCount + p] = a;
        writeIndex = (p + 1) & mask;

        if (windowLength != 0 || previousWindowLength != 0)
        {
            for (auto i = (leafCount + p) / 2; i > 0; i /= 2)
            {
                const auto v = std::max (tree[2 * i + 1], tree[2 * i]);

                if (v == tree[i])
                    break;

                tree[i] = v;
            }

            const auto m1 = windowLength == 0 ? a : (float) rangeMaximum ((p - windowLength) & mask, p);

            if (previousWindowLength == windowLength || windowFade >= 1.0f)
            {
                d = m1;
            }
            else
            {
                const auto m0 = previousWindowLength == 0 ? a : (float) rangeMaximum ((p - previousWindowLength) & mask, p);
                d = m0 + (m1 - m0) * windowFade;
            }
        }
    }

    if (lookaheadActive)
        gainReductionDb = -(double) d;

    auto r = gainReductionDb;

    if (limitDb != noLimitDb)
    {
        if (limitDb > r)
            limited = true;

        r = std::max (r, limitDb);
        gainReductionDb = r;
    }

    appliedGainReductionDb = r;
    const auto g = decibelsToGainFast (*decibelTables, r);
    return g * x + harmonics.render (x, g);
}

//==============================================================================
double CompressorChannel::levelDb (double detectorLevel, BiquadCascade& lowPass, double h) const noexcept
{
    auto l = levelCurve (detectorLevel) * 0.9345;
    const auto p = lowPass.processSample (l);
    l = p + (l - p) * h;
    return gainToDecibelsFast (*decibelTables, l * 1.2 - l * h * 0.048);
}

double CompressorChannel::updateCleanReduction (float e, double h, double c) noexcept
{
    // A non-finite envelope would stay in the detector's release for good.
    const auto d = cleanDetector.process (std::isfinite (e) ? e : 0.0f);
    const auto level = levelDb (d, cleanLowPass, h) + 0.15;
    const auto r = applyReductionLimit (cleanGainCurve (level, thresholdDb, kneeHalfWidthDb, slope, kneeStartDb, kneeEndDb));
    cleanSmoothedDb = smoothed (cleanSmoothedDb, r, c);
    return cleanSmoothedDb;
}

double CompressorChannel::updateWarmReduction (float e, double v, double h, double c) noexcept
{
    const auto d = warmDetector.process (e, v);
    const auto level = levelDb (d, warmLowPass, h);
    const auto r = applyReductionLimit (warmGainCurve (level, thresholdDb, kneeHalfWidthDb, slope));
    warmDetector.updateDepth (std::clamp (-r / 12.0, 0.0, 1.0));
    warmSmoothedDb = smoothed (warmSmoothedDb, r, c);
    return warmSmoothedDb;
}

double CompressorChannel::updateFatReduction (float e, double h, double c) noexcept
{
    const auto d = fatDetector.process (e);
    const auto level = levelDb (d, fatLowPass, h) - 0.7;
    const auto r = applyReductionLimit (fatGainCurve (level, thresholdDb, kneeHalfWidthDb, slope, kneeStartDb, kneeEndDb));
    fatSmoothedDb = smoothed (fatSmoothedDb, r, c);
    return fatSmoothedDb;
}

double CompressorChannel::punchVintageLevelDb (float e, double h) noexcept
{
    return levelDb (e, punchVintageLowPass, h);
}

double CompressorChannel::updatePunchReduction (double sharedLevelDb, float e, double v, double c) noexcept
{
    const auto r = applyReductionLimit (-punchGainCurve (sharedLevelDb + 0.45, thresholdDb, kneeHalfWidthDb, slope));
    const auto g = punchDetector.process (-r, e, v);
    punchSmoothedDb = smoothed (punchSmoothedDb, -g, c);
    return punchSmoothedDb;
}

double CompressorChannel::updateVintageReduction (double sharedLevelDb, double c) noexcept
{
    const auto r = applyReductionLimit (-vintageGainCurve (sharedLevelDb, thresholdDb, kneeHalfWidthDb, slope));
    const auto ceiling = limitDb == noLimitDb ? 140.0 : std::max (-limitDb, 0.0);
    const auto g = vintageDetector.process (-r, slope, ceiling);
    vintageSmoothedDb = smoothed (vintageSmoothedDb, -g, c);
    return vintageSmoothedDb;
}

template <int s>
double CompressorChannel::step (double x, double v, double h, double m) noexcept
{
    limited = false;
    const auto c = cleanSmoothing.getNextValue();
    const auto e = envelopeLevel (m);

    if constexpr (s == clean)
        gainReductionDb = updateCleanReduction (e, h, c);
    else if constexpr (s == warm)
        gainReductionDb = updateWarmReduction (e, v, h, c);
    else if constexpr (s == punch)
        gainReductionDb = updatePunchReduction (punchVintageLevelDb (e, h), e, v, c);
    else if constexpr (s == vintage)
        gainReductionDb = updateVintageReduction (punchVintageLevelDb (e, h), c);
    else
        gainReductionDb = updateFatReduction (e, h, c);

    return applyGain (x);
}

double CompressorChannel::cleanStep (double x, double v, double h, double m) noexcept   { return step<clean> (x, v, h, m); }
double CompressorChannel::warmStep (double x, double v, double h, double m) noexcept    { return step<warm> (x, v, h, m); }
double CompressorChannel::punchStep (double x, double v, double h, double m) noexcept   { return step<punch> (x, v, h, m); }
double CompressorChannel::vintageStep (double x, double v, double h, double m) noexcept { return step<vintage> (x, v, h, m); }
double CompressorChannel::fatStep (double x, double v, double h, double m) noexcept     { return step<fat> (x, v, h, m); }

double CompressorChannel::styleStep (int s, double x, double v, double h, double m) noexcept
{
    switch (s)
    {
        case warm:    return step<warm> (x, v, h, m);
        case punch:   return step<punch> (x, v, h, m);
        case vintage: return step<vintage> (x, v, h, m);
        case fat:     return step<fat> (x, v, h, m);
        default:      return step<clean> (x, v, h, m);
    }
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
