#include "StyleDetectors.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double twoPi = 6.283185307179586;

    double detectorRate (double sampleRate) noexcept    { return std::max (sampleRate, 8000.0); }

    /** One-pole coefficient of t ms at rate n. */
    double timeCoefficient (double ms, double n) noexcept { return 1.0 - std::exp (-(1000.0 / ms) / n); }

    /** One-pole coefficient of f Hz at rate n. */
    double frequencyCoefficient (double hz, double n) noexcept { return 1.0 - std::exp (-twoPi * hz / n); }

    /** Reaches 90 % of a step after t ms. */
    double attackCoefficientFor (double ms, double n) noexcept { return 1.0 - std::exp (-2302.5850929999997 / (ms * n)); }

    /** One time constant after t ms. */
    double releaseCoefficientFor (double ms, double n) noexcept { return 1.0 - std::exp (-1000.0 / (ms * n)); }

    double limitedAttack (double ms) noexcept  { return std::clamp (ms, 0.02, 100.0); }
    double limitedRelease (double ms) noexcept { return std::clamp (ms, 1.0, 2000.0); }

    double finiteOrZero (double x) noexcept { return std::isfinite (x) ? x : 0.0; }

    /** |e| limited to 16, 0 when not finite. */
    double envelopeInput (double e) noexcept { return std::isfinite (e) ? std::min (std::abs (e), 16.0) : 0.0; }

    /** v limited to -16 .. 16, 0 when not finite. */
    double detectorInput (double v) noexcept { return std::isfinite (v) ? std::clamp (v, -16.0, 16.0) : 0.0; }

    void rampWeight (double& weight, double increment, bool active) noexcept
    {
        weight = active ? std::min (weight + increment, 1.0) : std::max (weight - increment, 0.0);
    }

    float flushed (float x) noexcept { return (x > -1.0e-8f && x < 1.0e-8f) ? 0.0f : x; }
}

//==============================================================================
void CleanDetector::prepare (double newSampleRate) noexcept
{
    sampleRate = std::max (newSampleRate, 1.0);
    reset();
}

void CleanDetector::setTimes (float attackMs, float releaseMs) noexcept
{
    const auto attack = std::max ((double) attackMs, 1.0e-4);
    const auto release = std::max ((double) releaseMs, 1.0e-4);
    const auto smoothing = std::clamp (0.3 * (double) releaseMs, 1.5, 6.0);

    attackCoefficient = (float) std::pow (0.1, 1.0 / (attack * 0.001 * sampleRate));
    releaseCoefficient = (float) std::pow (0.5, 1.0 / (release * 0.001 * sampleRate));
    smoothingCoefficient = (float) std::exp (-1.0 / (smoothing * 0.001 * sampleRate));
}

void CleanDetector::reset() noexcept
{
    peak = level = releaseStage = releaseSmoothed = previousInput = 0.0f;
}

float CleanDetector::process (float x) noexcept
{
    x = std::abs (x);
    peak = std::max (releaseCoefficient * peak + (1.0f - releaseCoefficient) * x, x);

    if (x < level)
    {
        releaseStage = releaseCoefficient * releaseStage + (1.0f - releaseCoefficient) * x;
        releaseSmoothed = (1.0f - smoothingCoefficient) * releaseStage + smoothingCoefficient * releaseSmoothed;
        level = std::min (releaseSmoothed, level);
    }
    else if (x < previousInput)
    {
        releaseStage = releaseSmoothed = level;
    }
    else
    {
        level = std::min ((1.0f - attackCoefficient) * peak + attackCoefficient * level, x);
        releaseStage = releaseSmoothed = level;
    }

    previousInput = x;
    peak = flushed (peak);
    releaseStage = flushed (releaseStage);
    releaseSmoothed = flushed (releaseSmoothed);
    level = flushed (level);
    return level;
}

bool CleanDetector::operator== (const CleanDetector& o) const noexcept
{
    return sampleRate == o.sampleRate && attackCoefficient == o.attackCoefficient
        && releaseCoefficient == o.releaseCoefficient && smoothingCoefficient == o.smoothingCoefficient
        && peak == o.peak && level == o.level && releaseStage == o.releaseStage
        && releaseSmoothed == o.releaseSmoothed && previousInput == o.previousInput;
}

//==============================================================================
void WarmDetector::prepare (double newSampleRate) noexcept
{
    sampleRate = detectorRate (newSampleRate);
    weightIncrement = 13.333333333333334 / sampleRate;
    depthRise = timeCoefficient (250.0, sampleRate);
    depthFall = timeCoefficient (300.0, sampleRate);
    lowSplit = frequencyCoefficient (180.0, sampleRate);
    midSplit = frequencyCoefficient (1500.0, sampleRate);
    bandPowerCoefficient = timeCoefficient (45.0, sampleRate);
    reset();
    lastAttackMs = lastReleaseMs = -1.0;
    setTimes (10.0, 50.0);
}

void WarmDetector::setTimes (double attackMs, double releaseMs) noexcept
{
    if (attackMs == lastAttackMs && releaseMs == lastReleaseMs)
        return;

    lastAttackMs = attackMs;
    lastReleaseMs = releaseMs;

    const auto a = limitedAttack (attackMs);
    const auto r = limitedRelease (releaseMs);
    const auto g = std::min (4.0 * a, 1.0);
    const auto n = sampleRate;

    attack1 = attackCoefficientFor (std::max (0.12 * g, (0.063 * a + 0.287) * a), n);
    attack2 = attackCoefficientFor (std::max (0.3 * g, (0.243 * a + 1.107) * a), n);
    release1 = releaseCoefficientFor (std::max (0.105 * r, 0.4875), n);
    release2 = releaseCoefficientFor (std::max (0.315 * r, 2.25), n);
    release3 = releaseCoefficientFor (std::max (1.0125 * r, 14.25), n);
}

void WarmDetector::reset() noexcept
{
    level = stage1 = stage2 = stage3 = depth = styleWeight = 0.0;
    lowState = midState = lowPower = midPower = highPower = 0.0;
    styleActive = false;
}

double WarmDetector::process (double envelope, double detectorSample) noexcept
{
    const auto a = envelopeInput (envelope);
    const auto y = detectorInput (detectorSample);
    rampWeight (styleWeight, weightIncrement, styleActive);

    // Three bands and their powers: the tilt slows the release for bass-heavy material
    // and speeds it up for bright material.
    lowState += (y - lowState) * lowSplit;
    midState += (y - midState) * midSplit;
    const auto low = lowState;
    const auto mid = midState - lowState;
    const auto high = y - midState;
    lowPower += (low * low - lowPower) * bandPowerCoefficient;
    midPower += (mid * mid - midPower) * bandPowerCoefficient;
    highPower += (high * high - highPower) * bandPowerCoefficient;

    const auto power = lowPower + midPower + highPower;
    const auto tilt = power > 1.0e-10 ? std::clamp ((1.5 * lowPower + 1.1 * midPower + 0.8 * highPower) / power, 0.8, 1.5)
                                      : 1.0;

    stage1 += (a - stage1) * (a >= stage1 ? attack1 : std::min (release1 / tilt, 1.0));
    stage2 += (a - stage2) * (a >= stage2 ? attack2 : std::min (release2 / tilt, 1.0));
    stage3 += (a - stage3) * (a >= stage3 ? attack2 : std::min (release3 / tilt, 1.0));

    const auto attackBlend = 0.35 * stage1 + 0.325 * (stage2 + stage3);
    const auto q = 0.24 * depth;
    const auto releaseBlend = (0.76 - q) * stage1 + 0.16 * stage2 + (0.08 + q) * stage3;

    if (a >= level)
        level = std::min (std::max (level, attackBlend), a);
    else
        level = std::max (std::min (level, releaseBlend), a);

    if (level < 1.0e-20 && a < 1.0e-20)
    {
        stage1 = stage2 = stage3 = level = 0.0;
        return 0.0;
    }

    return level;
}

//==============================================================================
void PunchDetector::prepare (double newSampleRate) noexcept
{
    sampleRate = detectorRate (newSampleRate);
    weightIncrement = 13.333333333333334 / sampleRate;
    fastEnvelopeCoefficient = timeCoefficient (1.2, sampleRate);
    slowEnvelopeCoefficient = timeCoefficient (22.0, sampleRate);
    peakReleaseCoefficient = timeCoefficient (18.0, sampleRate);
    meanSquareCoefficient = timeCoefficient (32.0, sampleRate);
    punchRise = timeCoefficient (1.0, sampleRate);
    punchFall = timeCoefficient (12.0, sampleRate);
    lowSplit = frequencyCoefficient (160.0, sampleRate);
    bandPowerCoefficient = timeCoefficient (35.0, sampleRate);
    reset();
    lastAttackMs = lastReleaseMs = -1.0;
    setTimes (10.0, 50.0);
}

void PunchDetector::setTimes (double attackMs, double releaseMs) noexcept
{
    if (attackMs == lastAttackMs && releaseMs == lastReleaseMs)
        return;

    lastAttackMs = attackMs;
    lastReleaseMs = releaseMs;

    const auto a = limitedAttack (attackMs);
    const auto r = limitedRelease (releaseMs);
    const auto g = std::min (4.0 * a, 1.0);
    const auto n = sampleRate;

    attack1 = attackCoefficientFor (std::max (0.12 * g, (0.12 * a + 0.75) * a), n);
    attack2 = attackCoefficientFor (std::max (0.18 * g, (0.078 * a + 0.75 * 0.65) * a), n);
    release1 = releaseCoefficientFor (std::max (0.17 * r, 1.2), n);
    release2 = releaseCoefficientFor (std::max (0.7 * r, 4.0), n);
    releaseFloor1 = 1.0 - std::exp (-142.85714285714286 / n);
    releaseFloor2 = 1.0 - std::exp (-71.42857142857143 / n);
}

void PunchDetector::reset() noexcept
{
    styleWeight = fastEnvelope = slowEnvelope = peakHold = meanSquare = punchAmount = 0.0;
    lowState = lowPower = highPower = attackStage = level = releaseStage1 = releaseStage2 = 0.0;
    styleActive = false;
}

double PunchDetector::process (double gainReductionDb, double envelope, double detectorSample) noexcept
{
    const auto a = envelopeInput (envelope);
    const auto y = detectorInput (detectorSample);
    const auto reduction = std::isfinite (gainReductionDb) ? std::clamp (gainReductionDb, 0.0, 140.0) : 0.0;
    rampWeight (styleWeight, weightIncrement, styleActive);

    // Transient measure: fast against slow envelope, weighted by the crest factor.
    fastEnvelope += (a - fastEnvelope) * fastEnvelopeCoefficient;
    slowEnvelope += (a - slowEnvelope) * slowEnvelopeCoefficient;
    const auto transient = (fastEnvelope - slowEnvelope) / (slowEnvelope + 0.045);

    peakHold = std::max (peakHold + (a - peakHold) * peakReleaseCoefficient, a);
    meanSquare += (a * a - meanSquare) * meanSquareCoefficient;
    const auto crest = std::clamp ((peakHold / (std::sqrt (std::max (meanSquare, 0.0)) + 0.025) - 1.0) * 0.5, 0.0, 1.0);

    const auto punchTarget = (0.55 * crest + 0.45) * std::clamp (transient, 0.0, 1.0);
    punchAmount += (punchTarget - punchAmount) * (punchTarget > punchAmount ? punchRise : punchFall);

    // Low-frequency share: bass-heavy material releases faster.
    lowState += (y - lowState) * lowSplit;
    const auto high = y - lowState;
    lowPower += (lowState * lowState - lowPower) * bandPowerCoefficient;
    highPower += (high * high - highPower) * bandPowerCoefficient;
    const auto lowShare = std::clamp (lowPower / (lowPower + highPower + 1.0e-9), 0.0, 1.0);
    const auto lowShare2 = lowShare * lowShare;

    const auto target = reduction * (1.0 - 0.48 * punchAmount);

    if (target >= level)
    {
        attackStage += (target - attackStage) * attack2;
        const auto d = (target - level) * attack1;
        const auto next = level + d + punchAmount * ((attackStage - level) * attack2 - d);
        level = std::min (std::max (level, next), target);
        releaseStage1 = releaseStage2 = level;
    }
    else
    {
        const auto q1 = std::min (release1, releaseFloor1);
        const auto q2 = std::min (release2, releaseFloor2);
        const auto k1 = release1 + lowShare2 * (q1 - release1);
        const auto k2 = release2 + lowShare2 * (q2 - release2);
        const auto k1Punch = std::min (k1 * (1.0 + punchAmount * (1.4 - 1.12 * lowShare2)), 1.0);
        releaseStage1 += (target - releaseStage1) * k1Punch;
        releaseStage2 += (target - releaseStage2) * k2;
        const auto next = 0.8 * releaseStage1 + 0.2 * releaseStage2;
        level = std::min (level, std::max (next, target));
        attackStage = level;
    }

    if (level < 1.0e-15 && reduction == 0.0)
    {
        attackStage = level = releaseStage1 = releaseStage2 = 0.0;
        return 0.0;
    }

    return level;
}

//==============================================================================
void VintageDetector::prepare (double newSampleRate) noexcept
{
    sampleRate = detectorRate (newSampleRate);
    weightIncrement = 13.333333333333334 / sampleRate;
    reset();
    lastAttackMs = lastReleaseMs = -1.0;
    setTimes (10.0, 50.0);
}

void VintageDetector::setTimes (double attackMs, double releaseMs) noexcept
{
    if (attackMs == lastAttackMs && releaseMs == lastReleaseMs)
        return;

    lastAttackMs = attackMs;
    lastReleaseMs = releaseMs;

    const auto a = limitedAttack (attackMs);
    const auto r = limitedRelease (releaseMs);
    const auto g = std::min (4.0 * a, 1.0);

    attackCoefficient = attackCoefficientFor (std::max ((0.18 * a + 0.65) * a, 0.2 * g), sampleRate);
    releaseCoefficient = releaseCoefficientFor (std::max (0.34 * r, 1.5), sampleRate);
}

void VintageDetector::reset() noexcept
{
    styleWeight = level = 0.0;
    styleActive = false;
}

double VintageDetector::process (double gainReductionDb, double slope, double ceilingDb) noexcept
{
    const auto cap = std::clamp (ceilingDb, 0.0, 140.0);
    const auto x = std::isfinite (gainReductionDb) ? std::min (std::max (gainReductionDb, 0.0), cap) : 0.0;
    rampWeight (styleWeight, weightIncrement, styleActive);

    // Overshoot toward the target that grows with the ratio.
    const auto s = std::clamp (finiteOrZero (slope), 0.0, 1.0);
    const auto k = 0.564 * s / (1.0 - 0.564 * s);
    const auto target = std::min (std::clamp (x + k * (x - level), 0.0, 1.5 * x), cap);

    if (x >= level)
    {
        const auto d = std::abs (x - level);
        const auto next = level + (target - level) * (0.6 * d / (d + 3.0) + 0.4) * attackCoefficient;
        level = std::min (std::max (level, next), x);
    }
    else
    {
        // Deeper reductions release more slowly.
        const auto depth = std::clamp (level, 0.0, 24.0);
        const auto f = depth <= 3.0 ? 0.05 * depth + 0.75
                     : depth <= 6.0 ? (depth - 3.0) / 30.0 + 0.9
                     : depth <= 12.0 ? 0.025 * (depth - 6.0) + 1.0
                     : 0.0125 * (depth - 12.0) + 1.15;
        const auto next = level + (target - level) * std::min (releaseCoefficient / f, 1.0);
        level = std::min (level, std::max (next, x));
    }

    if (level < 1.0e-15 && x == 0.0)
    {
        level = 0.0;
        return 0.0;
    }

    return level;
}

//==============================================================================
void FatDetector::prepare (double newSampleRate) noexcept
{
    sampleRate = detectorRate (newSampleRate);
    programRise = timeCoefficient (90.0, sampleRate);
    programFall = timeCoefficient (280.0, sampleRate);
    weightIncrement = 13.333333333333334 / sampleRate;
    reset();
    lastAttackMs = lastReleaseMs = -1.0;
    setTimes (10.0, 50.0);
}

void FatDetector::setTimes (double attackMs, double releaseMs) noexcept
{
    if (attackMs == lastAttackMs && releaseMs == lastReleaseMs)
        return;

    lastAttackMs = attackMs;
    lastReleaseMs = releaseMs;

    const auto a = limitedAttack (attackMs);
    const auto r = limitedRelease (releaseMs);
    const auto g = std::min (4.0 * a, 1.0);

    attackCoefficient = 1.0 - std::exp (-3889.72 / ((0.18 * g + 0.7 * a) * sampleRate));
    release1 = releaseCoefficientFor (std::max (0.28 * r, 0.875), sampleRate);
    release2 = releaseCoefficientFor (std::max (2.3625 * r, 13.125), sampleRate);
}

void FatDetector::reset() noexcept
{
    stage1 = level = releaseState1 = releaseState2 = program = styleWeight = 0.0;
    styleActive = false;
}

double FatDetector::process (double envelope) noexcept
{
    const auto a = envelopeInput (envelope);
    rampWeight (styleWeight, weightIncrement, styleActive);

    // The program gate is open while the input stays near the level.
    const auto gate = (a > 1.0e-5 && a >= 0.75 * level) ? 1.0 : 0.0;
    program += (gate - program) * (gate > program ? programRise : programFall);

    if (a >= level)
    {
        stage1 = std::min (stage1 + (a - stage1) * attackCoefficient, a);
        level = std::min (level + (stage1 - level) * attackCoefficient, a);
        releaseState1 = releaseState2 = level;
    }
    else
    {
        releaseState1 += (a - releaseState1) * release1;
        releaseState2 += (a - releaseState2) * release2;
        const auto next = releaseState1 + (releaseState2 - releaseState1) * (0.58 * program + 0.12);
        level = std::max (std::min (level, next), a);
        stage1 = level;
    }

    if (level < 1.0e-20 && a < 1.0e-20)
    {
        stage1 = level = releaseState1 = releaseState2 = 0.0;
        return 0.0;
    }

    return level;
}
