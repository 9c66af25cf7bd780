/*
 * Turns sample rates and attack and release times into per-sample coefficients for five level
 * detectors, and clears their running state. In each, prepare stores the rate first, because the
 * coefficients are derived from it, and then resets the state. Four of them also load default
 * times of 10 and 50 ms and skip setTimes when the times have not changed; CleanDetector does
 * neither, so its setTimes has to be called after prepare.
 */
#include "StyleDetectors.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double twoPi = 6.283185307179586;

    // The floor of 8000 Hz keeps a zero or negative rate out of the divisions below.
    double detectorRate (double sampleRate) noexcept    { return std::max (sampleRate, 8000.0); }

    /** One-pole coefficient of t ms at rate n. */
    double timeCoefficient (double ms, double n) noexcept { return 1.0 - std::exp (-(1000.0 / ms) / n); }

    /** One-pole coefficient of f Hz at rate n. */
    double frequencyCoefficient (double hz, double n) noexcept { return 1.0 - std::exp (-twoPi * hz / n); }

    /** Reaches 90 % of a step after t ms. */
    double attackCoefficientFor (double ms, double n) noexcept { return 1.0 - std::exp (-2302.5850929999997 / (ms * n)); }

    /** One time constant after t ms. */
    double releaseCoefficientFor (double ms, double n) noexcept { return 1.0 - std::exp (-1000.0 / (ms * n)); }

    // The lower bounds here and for the release keep the divisors in the coefficient formulas
    // above zero.
    double limitedAttack (double ms) noexcept  { return std::clamp (ms, 0.02, 100.0); }
    double limitedRelease (double ms) noexcept { return std::clamp (ms, 1.0, 2000.0); }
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
    // Follows the release only between 5 and 20 ms: 5 ms or less gives 1.5 ms, 10 ms gives 3 ms,
    // and 20 ms or more gives 6 ms.
    const auto smoothing = std::clamp (0.3 * (double) releaseMs, 1.5, 6.0);

    // These are decay factors, close to 1 for long times, whereas the other detectors'
    // coefficients are close to 0. Repeated over the attack time the factor shrinks a value to a
    // tenth, over the release time to a half. An attack of 1 ms at 48 kHz spans 48 samples and
    // gives about 0.953.
    attackCoefficient = (float) std::pow (0.1, 1.0 / (attack * 0.001 * sampleRate));
    releaseCoefficient = (float) std::pow (0.5, 1.0 / (release * 0.001 * sampleRate));
    smoothingCoefficient = (float) std::exp (-1.0 / (smoothing * 0.001 * sampleRate));
}

void CleanDetector::reset() noexcept
{
    peak = level = releaseStage = releaseSmoothed = previousInput = 0.0f;
}


// Compares running state as well as settings, and exactly, so two detectors set up alike differ
// once their states do. A NaN in any compared field makes the result false.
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
    // Added once per sample, this amounts to 1 after 75 ms, which is 3600 samples at 48 kHz.
    weightIncrement = 13.333333333333334 / sampleRate;
    depthRise = timeCoefficient (250.0, sampleRate);
    depthFall = timeCoefficient (300.0, sampleRate);
    lowSplit = frequencyCoefficient (180.0, sampleRate);
    midSplit = frequencyCoefficient (1500.0, sampleRate);
    bandPowerCoefficient = timeCoefficient (45.0, sampleRate);
    reset();
    // No valid time is negative, so this forces the next call to compute. Without it, a detector
    // already at 10 and 50 ms would keep the coefficients of its former sample rate.
    lastAttackMs = lastReleaseMs = -1.0;
    setTimes (10.0, 50.0);
}

void WarmDetector::setTimes (double attackMs, double releaseMs) noexcept
{
    // The unclamped times are compared, so repeated calls with the same values cost almost
    // nothing. The running state is left alone in either case.
    if (attackMs == lastAttackMs && releaseMs == lastReleaseMs)
        return;

    lastAttackMs = attackMs;
    lastReleaseMs = releaseMs;

    const auto a = limitedAttack (attackMs);
    const auto r = limitedRelease (releaseMs);
    // Rises to 1 at an attack of 0.25 ms and stays there. It sets the lower limits of the attack
    // stages, which shrink along with very short attacks.
    const auto g = std::min (4.0 * a, 1.0);
    const auto n = sampleRate;

    // The time grows faster than the setting: 10 ms gives (0.63 + 0.287) * 10 = 9.17 ms here and
    // 35.37 ms for the second stage. At 0.1 ms the limit wins, with 0.048 ms over 0.029 ms.
    attack1 = attackCoefficientFor (std::max (0.12 * g, (0.063 * a + 0.287) * a), n);
    attack2 = attackCoefficientFor (std::max (0.3 * g, (0.243 * a + 1.107) * a), n);
    // A release of 50 ms gives time constants of 5.25, 15.75 and about 50.6 ms. The fixed minimums
    // take over below roughly 4.6, 7.1 and 14.1 ms.
    release1 = releaseCoefficientFor (std::max (0.105 * r, 0.4875), n);
    release2 = releaseCoefficientFor (std::max (0.315 * r, 2.25), n);
    release3 = releaseCoefficientFor (std::max (1.0125 * r, 14.25), n);
}

void WarmDetector::reset() noexcept
{
    // Clears signal state only; coefficients and remembered times survive, so setTimes need not
    // follow a reset.
    level = stage1 = stage2 = stage3 = depth = styleWeight = 0.0;
    lowState = midState = lowPower = midPower = highPower = 0.0;
    styleActive = false;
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
    // Has to come after the new rate is stored and before setTimes, which would otherwise return
    // early on unchanged times.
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

    // At 10 ms this is 19.5 ms and the second coefficient 12.675 ms, so here the second one is the
    // faster.
    attack1 = attackCoefficientFor (std::max (0.12 * g, (0.12 * a + 0.75) * a), n);
    attack2 = attackCoefficientFor (std::max (0.18 * g, (0.078 * a + 0.75 * 0.65) * a), n);
    release1 = releaseCoefficientFor (std::max (0.17 * r, 1.2), n);
    release2 = releaseCoefficientFor (std::max (0.7 * r, 4.0), n);
    // Time constants of 7 and 14 ms, independent of the release setting. They still follow a rate
    // change, because prepare forces a full recalculation.
    releaseFloor1 = 1.0 - std::exp (-142.85714285714286 / n);
    releaseFloor2 = 1.0 - std::exp (-71.42857142857143 / n);
}

void PunchDetector::reset() noexcept
{
    styleWeight = fastEnvelope = slowEnvelope = peakHold = meanSquare = punchAmount = 0.0;
    lowState = lowPower = highPower = attackStage = level = releaseStage1 = releaseStage2 = 0.0;
    styleActive = false;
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

    // An attack of 10 ms becomes 24.5 ms. At 0.1 ms the lower limit of 0.08 ms exceeds the 0.067
    // ms of the curve.
    attackCoefficient = attackCoefficientFor (std::max ((0.18 * a + 0.65) * a, 0.2 * g), sampleRate);
    releaseCoefficient = releaseCoefficientFor (std::max (0.34 * r, 1.5), sampleRate);
}

void VintageDetector::reset() noexcept
{
    styleWeight = level = 0.0;
    styleActive = false;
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

    // The short-attack term is added here instead of acting as a limit: 10 ms gives 0.18 + 7 =
    // 7.18 ms. The larger constant makes a single one-pole cover about 98 % of a step in that
    // time, against 90 % with attackCoefficientFor.
    attackCoefficient = 1.0 - std::exp (-3889.72 / ((0.18 * g + 0.7 * a) * sampleRate));
    // A release of 50 ms gives time constants of 14 and 118.125 ms; the minimums apply below about
    // 3.1 and 5.6 ms.
    release1 = releaseCoefficientFor (std::max (0.28 * r, 0.875), sampleRate);
    release2 = releaseCoefficientFor (std::max (2.3625 * r, 13.125), sampleRate);
}

void FatDetector::reset() noexcept
{
    stage1 = level = releaseState1 = releaseState2 = program = styleWeight = 0.0;
    styleActive = false;
}

