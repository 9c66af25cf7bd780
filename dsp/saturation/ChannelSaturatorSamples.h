/*
 * Turns one input sample into one saturated output sample. A front stage runs first: it shifts the
 * input history, advances the level followers and ramps, and fills a record with the pre-gained
 * sample, the drive factors and the style weights. The curve or the Fat average, the main shaper
 * and a compensated dry/wet mix then work from that record. singleSample and extSample are
 * specialised for one style at compile time, while mixedSample blends the styles by their ramps.
 * All of them advance shared member state, so samples must be passed in time order, once each.
 * State that the running style does not use is reset or marked stale, so that a later change of
 * style starts from neutral.
 */
#pragma once

// The per-sample building blocks of ChannelSaturator, shared by the scalar paths, the table
// path and the block kernels. Include only from the saturator's own source files.

#include "ChannelSaturator.h"
#include "SaturatorNumerics.h"

// Sums the squares of c over pdDecimation samples and updates the followers only when the window
// closes, which is also the only time it returns true. Callers pass that result on, because the
// drive steps are recomputed once per window and merely added in between.
inline bool ChannelSaturator::advanceDriveWindow (float c, bool crestWanted) noexcept
{
    ++pdCount;
    pdSum += (double) c * (double) c;

    if (pdCount < pdDecimation)
        return false;

    const auto ms = (float) ((double) pdInvDecimation * pdSum);
    pdSum = 0.0;
    pdCount = 0;
    // pdFast2 smooths pdFast a second time, while pdSlow follows the raw mean square. The
    // followers run even when no crest is wanted, so they are already settled when a style or
    // amount begins to need it.
    pdFast += (ms - pdFast) * pdCoefFast;
    pdFast2 += (pdFast - pdFast2) * pdCoefFast2;
    pdSlow += (ms - pdSlow) * pdCoefSlow;

    if (crestWanted)
    {
        const auto slow = std::sqrt (std::max (pdSlow, 0.0f));
        // Compares the fast and slow RMS levels. With pdFast2 = 0.36 and pdSlow = 0.16 the levels
        // are 0.6 and 0.4, which gives 0.2 / 0.5 = 0.4. The added 0.1 keeps the division defined
        // in silence and damps the result for quiet signals.
        pdCrest = saturator::limit ((std::sqrt (std::max (pdFast2, 0.0f)) - slow) / (slow + 0.1f), -0.45f, 1.1f);
    }
    else
    {
        pdCrest = 0.0f;
    }

    return true;
}

// Glides the drive toward 1 + 0.55 * a * pdCrest; a = 1 and a crest of 0.4 aim at 1.22. It must
// follow advanceDriveWindow for the same sample, since it reads the crest that call has just set.
inline float ChannelSaturator::dynamicDriveMultiplier (float a, bool windowDone) noexcept
{
    if (a > 1e-6f)
    {
        if (windowDone)
            dynamicDriveStep = (1.0f + 0.55f * a * pdCrest - dynamicDrive) * pdCoefDrive * pdInvDecimation;

        // The step already contains pdInvDecimation, so the correction is spread over the
        // following window instead of jumping at its start. Only the returned value is limited;
        // dynamicDrive itself may pass 0.85 or 1.5.
        dynamicDrive += dynamicDriveStep;
        return saturator::limit (dynamicDrive, 0.85f, 1.5f);
    }

    // With no amount the state returns to neutral at once, so a later rise starts from a
    // multiplier of 1.
    dynamicDrive = 1.0f;
    dynamicDriveStep = 0.0f;
    return 1.0f;
}

// Glides punchDrive in the same stepped way, with a stronger pull for negative crests: 0.4 aims at
// 1.18 and -0.4 at 0.76. Given the limits on pdCrest, the target stays between 0.73 and 1.495. The
// caller needs a crest computed for this window, otherwise the target is simply 1.
inline void ChannelSaturator::advancePunchDrive (bool windowDone) noexcept
{
    if (windowDone)
        punchDriveStep = ((pdCrest >= 0.0f ? 0.45f : 0.6f) * pdCrest + 1.0f - punchDrive) * pdCoefDrive * pdInvDecimation;

    punchDrive += punchDriveStep;
}

inline float ChannelSaturator::mainShaper2 (float x) noexcept
{
    return polynomialShaper ? mainQuintic.process (x) : mainTanh.process (x);
}

inline float ChannelSaturator::blendShaper2 (float x) noexcept
{
    return polynomialShaper ? blendQuintic.process (x) : blendTanh.process (x);
}

// The first-order tanh form runs on mainTanh, the same object as mainShaper2, whereas the
// polynomial form has its own object, mainCubic.
inline float ChannelSaturator::shapeAdaa1 (float x) noexcept
{
    return polynomialShaper ? mainCubic.process (x) : mainTanh.processFirstOrder (x);
}

// Averages the newest two or three samples with a total gain of 0.965 in both forms (3 *
// 0.32166666 or 2 * 0.4825). Three taps delay the signal by one sample and two taps by half a
// sample. A non-finite input counts as 0, so it cannot linger in the history.
template <bool threeTaps>
inline float ChannelSaturator::fatAverage (float x) noexcept
{
    const float v = saturator::isFinite (x) ? x : 0.0f;

    // Stale history is filled with the current sample, so the first output is already 0.965 * v
    // and not a fraction of it that would sound as a step.
    if (! fatHistoryValid)
    {
        fatState0 = fatState1 = v;
        fatHistoryValid = true;
    }

    const float y = threeTaps ? (v + fatState0 + fatState1) * 0.32166666f : (fatState0 + v) * 0.4825f;
    fatState1 = fatState0;
    fatState0 = v;
    return y;
}

inline float ChannelSaturator::styleCompensationMix (float wV, float wP, float wF, float wW) const noexcept
{
    const float q = styleCompensation[0];

    if (wW > 0.0f)
        return q + (styleCompensation[4] - q) * wW + (styleCompensation[1] - q) * wV
                 + (styleCompensation[2] - q) * wP + (styleCompensation[3] - q) * wF;

    // At full weight the table entry is returned as stored. Computing q + (value - q) could round
    // differently from the styleCompensation[style] that the single-style samples use, leaving a
    // tiny step at the end of a crossfade.
    if (wV == 1.0f && wP == 0.0f && wF == 0.0f) return styleCompensation[1];
    if (wP == 1.0f && wV == 0.0f && wF == 0.0f) return styleCompensation[2];
    if (wF == 1.0f && wV == 0.0f && wP == 0.0f) return styleCompensation[3];
    if (wV == 0.0f && wP == 0.0f && wF == 0.0f) return q;

    return q + (styleCompensation[1] - q) * wV + (styleCompensation[2] - q) * wP + (styleCompensation[3] - q) * wF;
}

//==============================================================================
/*  Shifts the input history (five entries oversampled, three at the host rate and on the
    table path), stores x (0 when not finite) and returns the level detectors' sample: x
    limited to [-8, 8], 0 when not finite. */
template <ChannelSaturator::Front form>
inline float ChannelSaturator::pushInputHistory (float x) noexcept
{
    using namespace saturator;

    const bool finite = isFinite (x);
    const float c = finite ? limit (x, -8.0f, 8.0f) : 0.0f;
    auto* h = inputHistory;

    if constexpr (form == Front::oversampled)
    {
        // The oldest entries move first, so none is overwritten before it is copied. The shorter
        // forms leave entries 3 and 4 untouched.
        h[4] = h[3];
        h[3] = h[2];
    }

    h[2] = h[1];
    h[1] = h[0];
    h[0] = finite ? x : 0.0f;

    return c;
}

/*  The output of a scalar sample: a non-finite result becomes 0; the host-rate paths return
    the previous sample's output (their one sample of output delay). */
template <bool oversampled>
inline float ChannelSaturator::emitSample (float out) noexcept
{
    // This check comes before the store, so a bad value cannot reach the output one sample later
    // through outputDelay.
    if (! saturator::isFinite (out))
        out = 0.0f;

    if constexpr (! oversampled)
    {
        const float previous = outputDelay[0];
        outputDelay[0] = out;
        return previous;
    }

    return out;
}

//==============================================================================
/*  The front half of a single-style sample: input history, program-dependent drive, the
    style's factors and, when the drive is positive, the pre-gained sample and the
    unweighted detail term. form selects the history length and the dry tap (oversampled:
    five entries, two back; host rate and table path: three entries, one back; the table
    path computes its own detail term). blendForm leaves the blend-set reset and the Fat
    history flag to the tanh-blend samples. */
template <ChannelSaturator::Front form, int style, bool dynamic, bool blendForm>
inline PairSampleState ChannelSaturator::singleFrontStage (float x) noexcept
{
    const float c = pushInputHistory<form> (x);
    const auto* h = inputHistory;

    // The initialiser is positional and must be kept in step with the member order of
    // PairSampleState. The trailing ones are neutral factors, which lets later products include
    // factors of styles that are not running.
    PairSampleState r { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                        form == Front::oversampled ? h[2] : h[1], 0.0f,
                        1.0f, 1.0f, 1.0f, 1.0f, 1.0f };

    constexpr bool isVintage = style == SaturatorKernelStyle::vintage;
    constexpr bool isPunch = style == SaturatorKernelStyle::punch;
    constexpr bool isFat = style == SaturatorKernelStyle::fat;

    bool windowDone;
    if constexpr (dynamic)
    {
        // Punch needs the crest whatever the dynamic amount is. The static form below never
        // requests it and does not advance this ramp either.
        const float a = dynamicAmountRamp.getNextValue();
        windowDone = advanceDriveWindow (c, isPunch || a > 1e-6f);
        r.driveMultiplier = dynamicDriveMultiplier (a, windowDone);
    }
    else
    {
        windowDone = advanceDriveWindow (c, false);
    }

    if constexpr (isVintage)
    {
        // Marks the detector as used. The first sample of another style then clears it once, and
        // the flag saves repeating that on every sample.
        detectorDirty = true;
        const auto d = detector.process ((double) (c * inputGain));
        r.vintageFactor = (float) (d.boost * vintageDriveScale);
        r.vintageShape = (float) d.amount;
        r.vintageWeight = 1.0f;
    }
    else if (detectorDirty)
    {
        detector.clearState();
        detectorDirty = false;
    }

    if constexpr (isPunch)
    {
        advancePunchDrive (windowDone);
        r.punchWeight = 1.0f;
        r.punchFactor = punchDrive;
    }
    else
    {
        punchDrive = 1.0f;
        punchDriveStep = 0.0f;
    }

    if constexpr (isFat)
    {
        r.fatWeight = 1.0f;
        r.fatDriveA = 1.0f + driveShapeA;
        r.fatDriveB = 1.0f + driveShapeB;
    }

    if (drive > 0.0f)
    {
        // The gain acts on x as it came in, while the detectors saw the copy limited to [-8, 8].
        float p = x * inputGain * r.driveMultiplier;
        if constexpr (isVintage) p *= r.vintageFactor;
        if constexpr (isPunch)   p *= r.punchFactor;
        if constexpr (isFat)     p *= r.fatDriveA;
        r.preGained = p;

        if constexpr (isFat)
            r.detailAmount = 1.0f;

        if constexpr (form == Front::oversampled)
            r.detail = highFrequencyDetail (h, r.detailAmount);
        else if constexpr (form == Front::hostRate)
            r.detail = highFrequencyDetail3 (h, r.detailAmount);

        if constexpr (! blendForm)
        {
            if (blendShapersDirty)
            {
                resetBlendShapers();
                blendShapersDirty = false;
            }

            // Fat is not running, so its history no longer matches the signal and must be refilled
            // before the next use.
            if constexpr (! isFat)
                fatHistoryValid = false;
        }
    }

    return r;
}

/*  Steps 1 to 6 of the crossfading sample: history, ramps, program-dependent drive and the
    blended Fat, Vintage and Punch factors. withWarm advances the Warm ramp (the Mixed
    samples); the paired path and the table path leave it alone. */
template <ChannelSaturator::Front form, bool withWarm>
inline ChannelSaturator::MixedFront ChannelSaturator::mixedFrontStage (float x) noexcept
{
    const float c = pushInputHistory<form> (x);
    const auto* h = inputHistory;

    MixedFront m {};
    auto& r = m.record;
    r.dry = form == Front::oversampled ? h[2] : h[1];

    // The ramps advance before any test of the drive, so fades keep their timing even while the
    // drive is zero.
    const float a = dynamicAmountRamp.getNextValue();
    const float wV = vintageRamp.getNextValue();
    const float wP = punchRamp.getNextValue();
    const float wF = fatRamp.getNextValue();
    m.warmWeight = withWarm ? warmRamp.getNextValue() : 0.0f;

    // stylePunch is tested besides the weight, so the crest is available from the very start of a
    // fade into Punch, when wP may still be 0.
    m.windowDone = advanceDriveWindow (c, a > 1e-6f || wP > 0.0f || stylePunch);
    r.driveMultiplier = dynamicDriveMultiplier (a, m.windowDone);

    r.vintageWeight = wV;
    r.punchWeight = wP;
    r.fatWeight = wF;
    r.fatDriveA = wF > 0.0f ? 1.0f + wF * driveShapeA : 1.0f;
    r.fatDriveB = wF > 0.0f ? 1.0f + wF * driveShapeB : 1.0f;

    if (wV > 0.0f || styleVintage)
    {
        detectorDirty = true;
        const auto d = detector.process ((double) (c * inputGain));
        // The weight scales the distance from 1, not the factor itself: a factor of 1.5 at wV =
        // 0.25 becomes 1.125.
        r.vintageFactor = ((float) (d.boost * vintageDriveScale) - 1.0f) * wV + 1.0f;
        // The unweighted amount is kept as well, because the table path passes it on together with
        // the weight and would otherwise apply the weight twice.
        m.vintageAmount = (float) d.amount;
        r.vintageShape = m.vintageAmount * wV;
    }
    else
    {
        r.vintageFactor = 1.0f;
        r.vintageShape = 0.0f;
        m.vintageAmount = 0.0f;

        if (detectorDirty)
        {
            detector.clearState();
            detectorDirty = false;
        }
    }

    if (wP > 0.0f || stylePunch)
    {
        advancePunchDrive (m.windowDone);
        r.punchFactor = (punchDrive - 1.0f) * wP + 1.0f;
    }
    else
    {
        punchDrive = 1.0f;
        punchDriveStep = 0.0f;
        r.punchFactor = 1.0f;
    }

    return m;
}

//==============================================================================
template <bool oversampled, int style, bool dynamic>
inline float ChannelSaturator::singleSample (float x) noexcept
{
    constexpr auto form = oversampled ? Front::oversampled : Front::hostRate;
    const auto f = singleFrontStage<form, style, dynamic, false> (x);

    // The front stage has already run, so history and detectors stay current while x passes
    // through unchanged and without the output delay.
    if (! (drive > 0.0f))
        return x;

    constexpr bool isFat = style == SaturatorKernelStyle::fat;
    float s, wet, detailWeight;

    if constexpr (isFat)
    {
        // Fat replaces the curve by the average, but still feeds the curve history so that another
        // style can continue from current samples.
        curveHistory.feed (f.preGained);
        const float m = fatAverage<oversampled> (f.preGained);
        const float in = m * curveGain * (1.0f + driveShapeB) * invTanhNorm;
        s = (oversampled ? mainShaper2 (in) : shapeAdaa1 (in)) * compensationGain (1.0f);
        wet = wetAmount + fatWetExtra;
        detailWeight = detailGain * f.driveMultiplier * f.fatDriveA * f.fatDriveB;
    }
    else
    {
        float y;
        if constexpr (style == SaturatorKernelStyle::vintage)
            y = oversampled ? vintageCurveAdaa2 (curveHistory, f.preGained, f.vintageShape)
                            : vintageCurveAdaa1 (curveHistory, f.preGained, f.vintageShape);
        else if constexpr (style == SaturatorKernelStyle::punch)
            y = oversampled ? punchCurveAdaa2 (curveHistory, f.preGained) : punchCurveAdaa1 (curveHistory, f.preGained);
        else
            y = oversampled ? classicCurveAdaa2 (curveHistory, f.preGained) : classicCurveAdaa1 (curveHistory, f.preGained);

        s = oversampled ? mainShaper2 (y * curveGain) : shapeAdaa1 (y * curveGain);
        wet = wetAmount;
        detailWeight = detailGain * f.driveMultiplier * f.vintageFactor * f.punchFactor;
    }

    // A plain dry/wet mix followed by the compensation gains. With wet = 0.25, dry = 0.4, s = 0.6
    // and no detail it gives 0.3 + 0.15 = 0.45 before compensation.
    return emitSample<oversampled> (((1.0f - wet) * f.dry + (f.detail * detailWeight + s) * wet) * compensationScale * styleCompensation[style]);
}

// Oversampled sample whose style curve can fade into the blend shaper. It selects blendForm in the
// front stage, since it decides here when the blend shapers are reset.
template <int style>
inline float ChannelSaturator::extSample (float x) noexcept
{
    auto f = singleFrontStage<Front::oversampled, style, true, true> (x);

    if (! (drive > 0.0f))
        return x;

    // Evaluating the curve also takes curveHistory, so each path below either calls this once or
    // feeds the history once, never both.
    const auto curve = [this, &f]
    {
        if constexpr (style == SaturatorKernelStyle::vintage)
            return vintageCurveAdaa2 (curveHistory, f.preGained, f.vintageShape);
        else if constexpr (style == SaturatorKernelStyle::punch)
            return punchCurveAdaa2 (curveHistory, f.preGained);
        else
            return classicCurveAdaa2 (curveHistory, f.preGained);
    };

    const float b = tanhBlendRamp.getNextValue();
    float y;
    bool done = false;

    if (b > 1e-6f)
    {
        blendShapersDirty = true;
    }
    else if (blendShapersDirty)
    {
        // The blend has just fallen to zero. Resetting now keeps old samples from leaking into the
        // next time it rises.
        resetBlendShapers();
        blendShapersDirty = false;
        fatHistoryValid = false;
        y = curve();
        done = true;
    }

    if (! done)
    {
        fatHistoryValid = false;

        // At full blend the curve is skipped and only its history is fed. In between, a curve
        // value of 0.4 and a blend value of 0.6 at b = 0.25 give 0.45.
        if (b >= 1.0f)
        {
            curveHistory.feed (f.preGained);
            y = blendShaper2 (f.preGained);
        }
        else
        {
            y = curve();
            if (b > 1e-6f)
                y = y + b * (blendShaper2 (f.preGained) - y);
        }
    }

    const float s = mainShaper2 (y * curveGain);
    // The detail amount follows the tanh blend here, so the term is computed afresh and f.detail
    // is not used.
    const float detail = highFrequencyDetail (inputHistory, b);
    const float detailWeight = detailGain * f.driveMultiplier * f.vintageFactor * f.punchFactor;
    float out = ((1.0f - wetAmount) * f.dry + (detail * detailWeight + s) * wetAmount) * compensationScale * styleCompensation[style];
    return saturator::isFinite (out) ? out : 0.0f;
}

// Crossfading sample: it blends curve and Fat average by weight, then runs a single main shaper on
// the result, so only one shaper state has to stay continuous through the fade.
template <bool oversampled>
inline float ChannelSaturator::mixedSample (float x) noexcept
{
    constexpr auto form = oversampled ? Front::oversampled : Front::hostRate;
    const auto m = mixedFrontStage<form, true> (x);
    const auto& f = m.record;

    if (! (drive > 0.0f))
        return x;

    const float wV = f.vintageWeight, wP = f.punchWeight, wF = f.fatWeight, wW = m.warmWeight;
    const float p = f.driveMultiplier * f.punchFactor * f.vintageFactor * f.fatDriveA * (x * inputGain);

    if (blendShapersDirty)
    {
        resetBlendShapers();
        blendShapersDirty = false;
    }

    const auto curve = [&]
    {
        return oversampled ? mixedCurveAdaa2 (curveHistory, p, 1.0f - wV, wP, f.vintageShape, 1.0f - wW)
                           : mixedCurveAdaa1 (curveHistory, p, 1.0f - wV, wP, f.vintageShape, 1.0f - wW);
    };

    float M, K, L;

    // M is the shaper input before gain, L scales it going in and K scales the shaped result
    // coming out.
    if (wF > 0.0f)
    {
        const float average = fatAverage<oversampled> (p);

        if (wF >= 1.0f)
        {
            curveHistory.feed (p);
            M = average;
            L = invTanhNorm;
            K = tanhNorm;
        }
        else
        {
            const float O = curve() * (1.0f - wF);
            M = average * wF + O;
            // K moves linearly from 1 to tanhNorm, and L is its reciprocal, so the two cancel for
            // small signals. If tanhNorm were 0.8, wF = 0.5 would give K = 0.9 and L of about
            // 1.11.
            K = (tanhNorm - 1.0f) * wF + 1.0f;
            L = 1.0f / K;
        }
    }
    else
    {
        fatHistoryValid = false;
        M = curve();
        K = L = 1.0f;
    }

    const float in = M * curveGain * (f.fatDriveB * L);
    const float s = oversampled ? mainShaper2 (in) : shapeAdaa1 (in);
    const float detailTerm = oversampled ? highFrequencyDetail (inputHistory, wF) : highFrequencyDetail3 (inputHistory, wF);
    const float detail = detailTerm * (f.driveMultiplier * detailGain * f.punchFactor * f.vintageFactor * f.fatDriveA * f.fatDriveB);
    const float wet = wF * fatWetExtra + wetAmount;
    const float mixed = ((1.0f - wet) * f.dry + (detail + s * K) * wet) * compensationScale;
    return emitSample<oversampled> (styleCompensationMix (wV, wP, wF, wW) * mixed);
}
