/*
 * Keeps a saturator's settings and running state and derives gains, curve shapes and selector
 * codes from them. prepare sets the rate-dependent values and clears the state; reset clears the
 * state but keeps those values. setStyle and setSaturationDynamic flip their flags at once and let
 * ramps follow, so the two disagree during a fade and the queries near the end check both.
 * setParameters reads the flags and ramps to decide which compensations to look up, so it must run
 * after a style change for the new style to get its entry.
 */
#include "ChannelSaturatorSamples.h"

#include "DriveCurves.h"
#include "LevelCompensationTable.h"
#include "SaturatorNumerics.h"
#include "SaturatorTableBank.h"

#include <algorithm>
#include <cmath>
#include <iterator>

using saturator::isFinite;
using saturator::limit;

ChannelSaturator::ChannelSaturator() noexcept
{
    curveHistory.clear();
    drive = 0.0315f;
    updateDriveShape();
}

void ChannelSaturator::prepare (float fs) noexcept
{
    if (! (fs > 0.0f) || ! isFinite (fs))
        fs = 44100.0f;

    sampleRate = fs;
    (void) LevelCompensationTable::get();

    if (tablePath)
    {
        tableState.bind (&SaturatorTableBank::instance());
        tableState.reset();
    }

    tableOutputDelay = 0.0f;

    detector.configure (fs);
    detectorDirty = false;
    blendShapersDirty = false;
    fatState0 = fatState1 = 0.0f;
    fatHistoryValid = true;

    const auto crossfadeSteps = (int) std::floor (0.025 * (double) fs);
    for (auto* ramp : { &warmRamp, &punchRamp, &vintageRamp, &fatRamp, &tanhBlendRamp })
        ramp->reset (crossfadeSteps);

    snapStyleRamps();
    tanhBlendRamp.setCurrentAndTargetValue (curveMode == 1 ? 1.0f : 0.0f);

    const auto r = std::max (fs, 8000.0f);
    // Rounds to the factor that brings the rate near 12 kHz: 44100 / 12000 = 3.675 gives 4, so rc
    // is 11025. The coefficients below have the one-pole form 1 - exp (-1 / (T * rc)) with T = 6,
    // 12, 140 and 22 ms, so they must be recomputed whenever the decimation changes.
    pdDecimation = std::max (1, (int) std::nearbyint (r / 12000.0f));
    pdInvDecimation = 1.0f / (float) pdDecimation;
    const auto rc = r / (float) pdDecimation;
    pdCoefFast = 1.0f - std::exp (-166.66667f / rc);
    pdCoefFast2 = 1.0f - std::exp (-83.333336f / rc);
    pdCoefSlow = 1.0f - std::exp (-7.142857f / rc);
    pdCoefDrive = 1.0f - std::exp (-45.454544f / rc);
    clearDriveState();

    dynamicAmountRamp.reset ((int) std::floor (0.035 * (double) r));
    dynamicAmountRamp.setCurrentAndTargetValue (dynamicAmount);

    clearHistories();
}

void ChannelSaturator::reset() noexcept
{
    tableState.reset();
    tableOutputDelay = 0.0f;
    fatHistoryValid = true;

    detector.clearState();
    detectorDirty = false;
    blendShapersDirty = false;
    fatState0 = fatState1 = 0.0f;

    clearDriveState();
    clearHistories();
    snapStyleRamps();
}

void ChannelSaturator::clearDriveState() noexcept
{
    pdFast = pdFast2 = pdSlow = 0.0f;
    dynamicDrive = 1.0f;
    dynamicDriveStep = 0.0f;
    punchDrive = 1.0f;
    punchDriveStep = 0.0f;
    pdCount = 0;
    pdSum = 0.0;
    pdCrest = 0.0f;
}

void ChannelSaturator::clearHistories() noexcept
{
    outputDelay[0] = outputDelay[1] = 0.0f;
    std::fill (std::begin (inputHistory), std::end (inputHistory), 0.0f);
    resetBlendShapers();
    resetMainShapers();
    curveHistory.clear();
}

void ChannelSaturator::snapStyleRamps() noexcept
{
    // Sets current and target value together, which drops any style fade in progress.
    warmRamp.setCurrentAndTargetValue (styleWarm ? 1.0f : 0.0f);
    punchRamp.setCurrentAndTargetValue (stylePunch ? 1.0f : 0.0f);
    vintageRamp.setCurrentAndTargetValue (styleVintage ? 1.0f : 0.0f);
    fatRamp.setCurrentAndTargetValue (styleFat ? 1.0f : 0.0f);
}

void ChannelSaturator::setStyle (int s) noexcept
{
    // A repeated call with the current style leaves the ramps alone. Values outside 1 to 4 clear
    // all four flags, which getKernelStyle reports as classic once the fades end.
    if ((s == 3) == styleVintage && (s == 2) == stylePunch && (s == 4) == styleFat && (s == 1) == styleWarm)
        return;

    styleWarm = s == 1;
    warmRamp.setTargetValue (styleWarm ? 1.0f : 0.0f);
    styleVintage = s == 3;
    stylePunch = s == 2;
    styleFat = s == 4;
    fatRamp.setTargetValue (styleFat ? 1.0f : 0.0f);
    vintageRamp.setTargetValue (styleVintage ? 1.0f : 0.0f);
    punchRamp.setTargetValue (stylePunch ? 1.0f : 0.0f);
}

void ChannelSaturator::setSaturationDynamic (int mode, float percent) noexcept
{
    if (mode != curveMode)
    {
        // Clears old shaper state before the blend fades in. Leaving mode 1 does not clear it,
        // because the blend is still fading out.
        if (mode == 1)
            resetBlendShapers();

        curveMode = mode;
        tanhBlendRamp.setTargetValue (mode == 1 ? 1.0f : 0.0f);
    }

    const float a = percent * 0.01f;
    dynamicAmount = a >= 0.0f ? std::min (a, 1.0f) : 0.0f;
    dynamicAmountRamp.setTargetValue (dynamicAmount);
}

void ChannelSaturator::setParameters (float driveKnob, float levelDb, float compensationDrive, float compensationLevelDb) noexcept
{
    if (levelDb != levelDb)
        levelDb = 0.0f;

    // A negative or NaN compensation value means that the main setting is used instead, so a
    // negative compensation level cannot be passed separately.
    const float cd = compensationDrive >= 0.0f ? std::min (compensationDrive, 1.0f)
                                               : (driveKnob >= 0.0f ? std::min (driveKnob, 1.0f) : 0.0f);
    const float cl = compensationLevelDb >= 0.0f ? compensationLevelDb : levelDb;

    const auto newDrive = (float) driveCurve (driveKnob >= 0.0f ? std::min (driveKnob, 1.0f) : 0.0f);
    if (newDrive != drive)
    {
        drive = newDrive;
        updateDriveShape();
    }

    driveGainFactor = 1.0f + 2.0125f * drive;
    curveGain = 1.0f + 0.6f * drive;

    if (levelDb != levelDbKey)
    {
        levelDbKey = levelDb;
        // The exponent factor is 0.15 / 20, so each unit of levelDb counts as 0.15 dB: 40 gives
        // 1.12 * 10^0.3, about 2.23.
        levelGain = 0.15f * levelDb <= -100.0f ? 0.0f : (float) (1.12 * std::pow (10.0, 0.0075 * (double) levelDb));
    }

    inputGain = levelGain * driveGainFactor;
    detailGain = detailEnabled ? levelGain * (0.93122494f + 1.8740902f * drive) * curveGain : 0.0f;

    if (! (drive > 0.0f))
        return;

    // Each bit is 1 << table style: classic 0, vintage 1, punch 2, fat 3, warm 4. This is not the
    // numbering of setStyle, where warm is 1 and vintage 3.
    int need = styleWarm ? 16 : styleVintage ? 2 : stylePunch ? 4 : styleFat ? 8 : 1;

    if (isCrossfading())
    {
        // A style that is fading out has lost its flag but still needs its compensation. Midway
        // from punch to fat, need becomes 8 + 1 + 4 = 13.
        need |= 1;
        if (vintageRamp.getCurrentValue() > 0.0f) need |= 2;
        if (punchRamp.getCurrentValue() > 0.0f)   need |= 4;
        if (fatRamp.getCurrentValue() > 0.0f)     need |= 8;
        if (warmRamp.getCurrentValue() > 0.0f)    need |= 16;
    }

    // New keys make every stored entry stale. Only the needed ones are looked up again below; the
    // others wait for a call that needs them.
    if (cd != compDriveKey || cl != compLevelKey)
    {
        compDriveKey = cd;
        compLevelKey = cl;
        compValidMask = 0;
    }

    if ((compValidMask & need) == need)
        return;

    const float L = 0.15f * cl <= -100.0f ? 0.0f : (float) (1.12 * std::pow (10.0, 0.0075 * (double) cl));
    compensationScale = 2.0f / (L + 0.5f * (float) driveCurve (cd) + 1.0f);

    const auto& table = LevelCompensationTable::get();

    for (int style = 0; style < 5; ++style)
    {
        const int bit = 1 << style;
        if ((need & bit) != 0 && (compValidMask & bit) == 0)
            styleCompensation[style] = table.lookup (cd, cl, style);
    }

    compValidMask |= need;
}

void ChannelSaturator::updateDriveShape() noexcept
{
    const double d = isFinite (drive) ? (double) drive : 0.0;
    const double dc = limit (d, 0.0, 1.0);
    const double p = std::pow (dc, 0.85);

    // Holds the excess over 1. Going through 1 + x in float keeps the rounding of the full factor,
    // so shortening this to 2.4 * p could change the last bits.
    driveShapeA = (float) (1.0 + 2.4 * p) - 1.0f;
    driveShapeB = (float) (1.0 + 0.75 * p) - 1.0f;

    // At drive 0, e is 1 and tanhNorm about 0.75, so the division below is well defined; at drive
    // 1, e is 1.6 * 1.75 = 2.8.
    const double e = (1.0 + 0.6 * d) * (1.0 + (double) driveShapeB);
    tanhNorm = (float) std::tanh (0.965 * e);
    invTanhNorm = 1.0f / tanhNorm;
    wetAmount = (float) driveCompensationCurve (d);
    // Stored as a difference: added to wetAmount it gives the fat amount, capped at 0.995. At
    // drive 0.5 that amount is 1.104 * 0.725, about 0.80.
    fatWetExtra = (float) limit (1.104 * limit (1.45 * d, 0.0, 1.0), 0.0, 0.995) - wetAmount;
    vintageDriveScale = 1.0 + 0.35 * dc;
}

float ChannelSaturator::compensationGain (float weight) const noexcept
{
    if (! (weight > 0.0f))
        return 1.0f;
    if (weight >= 1.0f)
        return tanhNorm;
    // A straight line from 1 to tanhNorm: with tanhNorm 0.9, a weight of 0.5 gives 0.95.
    return 1.0f + weight * (tanhNorm - 1.0f);
}

bool ChannelSaturator::isWarmActive() const noexcept
{
    return styleWarm || warmRamp.isSmoothing() || warmRamp.getCurrentValue() > 0.0f;
}

bool ChannelSaturator::isCrossfading() const noexcept
{
    return warmRamp.isSmoothing() || punchRamp.isSmoothing() || vintageRamp.isSmoothing() || fatRamp.isSmoothing();
}

void ChannelSaturator::resetBlendShapers() noexcept
{
    blendTanh.reset();
    blendCubic.reset();
    blendQuintic.reset();
}

void ChannelSaturator::resetMainShapers() noexcept
{
    mainTanh.reset();
    mainCubic.reset();
    mainQuintic.reset();
}

bool ChannelSaturator::isBasicMode() const noexcept
{
    // curveMode changes at once but the blend lags, so after leaving mode 1 this stays false until
    // the ramp has settled at 0.
    return curveMode == 0 && ! tanhBlendRamp.isSmoothing() && tanhBlendRamp.getCurrentValue() == 0.0f;
}

int ChannelSaturator::getKernelStyle() const noexcept
{
    // Warm, even when settled, and any running style fade give none, because the four single-style
    // results below do not describe them.
    if (styleWarm || warmRamp.isSmoothing() || warmRamp.getCurrentValue() > 0.0f
        || vintageRamp.isSmoothing() || punchRamp.isSmoothing() || fatRamp.isSmoothing())
        return SaturatorKernelStyle::none;

    if (styleVintage) return SaturatorKernelStyle::vintage;
    if (stylePunch)   return SaturatorKernelStyle::punch;
    if (styleFat)     return SaturatorKernelStyle::fat;
    return SaturatorKernelStyle::classic;
}

bool ChannelSaturator::usesOneXBlock (int k) const noexcept
{
    return polynomialShaper && oneXPath && oneXBlockAllowed && k >= 0 && k <= 3 && ((oneXBlockMask >> k) & 1u) != 0;
}

int ChannelSaturator::getJVariant (int k) const noexcept
{
    if (! polynomialShaper || oneXPath || k < 0 || k > 3)
        return 0;

    // Two bits per k: a code of 9 gives variant 1 for k = 0 and variant 2 for k = 1.
    return (int) ((jVariantCode >> (2 * k)) & 3u);
}

int ChannelSaturator::getPairCode() const noexcept
{
    if (polynomialShaper || tablePath || oneXPath || ! (drive > 0.0f) || tanhBlendRamp.isSmoothing())
        return -1;

    const int k = getKernelStyle();
    if (k < 0)
        return -1;

    // Fat has one code whatever the curve blend. The other styles add 4 when the blend is above
    // zero, which is a settled value here because a moving ramp has already returned -1.
    if (k == SaturatorKernelStyle::fat)
        return 3;

    return k + (tanhBlendRamp.getCurrentValue() > 1e-6f ? 4 : 0);
}

//==============================================================================
float fatAverage2 (ChannelSaturator& s, float x) noexcept
{
    return s.fatAverage<false> (x);
}

float fatAverage3 (ChannelSaturator& s, float x) noexcept
{
    return s.fatAverage<true> (x);
}
