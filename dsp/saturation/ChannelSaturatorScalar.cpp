// The scalar reference paths of ChannelSaturator: the per-sample operations of every rate,
// style and drive form, the crossfading Mixed samples, the pair halves and the block loops.

#include "ChannelSaturatorSamples.h"

using KS = SaturatorKernelStyle;

float ChannelSaturator::adaa2SampleClassic (float x) noexcept       { return singleSample<true, KS::classic, true> (x); }
float ChannelSaturator::adaa2SampleClassicStatic (float x) noexcept { return singleSample<true, KS::classic, false> (x); }
float ChannelSaturator::adaa2SampleVintage (float x) noexcept       { return singleSample<true, KS::vintage, true> (x); }
float ChannelSaturator::adaa2SampleVintageStatic (float x) noexcept { return singleSample<true, KS::vintage, false> (x); }
// Punch has no static counterpart: its drive depends on the crest, which the static form holds at
// 0.
float ChannelSaturator::adaa2SamplePunch (float x) noexcept         { return singleSample<true, KS::punch, true> (x); }
float ChannelSaturator::adaa2SampleFat (float x) noexcept           { return singleSample<true, KS::fat, true> (x); }
float ChannelSaturator::adaa2SampleFatStatic (float x) noexcept     { return singleSample<true, KS::fat, false> (x); }
// The tanh-blend samples exist only for the oversampled rate, and there is none for Fat.
float ChannelSaturator::adaa2ExtSampleClassic (float x) noexcept    { return extSample<KS::classic> (x); }
float ChannelSaturator::adaa2ExtSampleVintage (float x) noexcept    { return extSample<KS::vintage> (x); }
float ChannelSaturator::adaa2ExtSamplePunch (float x) noexcept      { return extSample<KS::punch> (x); }
float ChannelSaturator::adaa1SampleClassic (float x) noexcept       { return singleSample<false, KS::classic, true> (x); }
float ChannelSaturator::adaa1SampleClassicStatic (float x) noexcept { return singleSample<false, KS::classic, false> (x); }
float ChannelSaturator::adaa1SampleVintage (float x) noexcept       { return singleSample<false, KS::vintage, true> (x); }
float ChannelSaturator::adaa1SampleVintageStatic (float x) noexcept { return singleSample<false, KS::vintage, false> (x); }
float ChannelSaturator::adaa1SamplePunch (float x) noexcept         { return singleSample<false, KS::punch, true> (x); }
float ChannelSaturator::adaa1SampleFat (float x) noexcept           { return singleSample<false, KS::fat, true> (x); }
float ChannelSaturator::adaa1SampleFatStatic (float x) noexcept     { return singleSample<false, KS::fat, false> (x); }
float ChannelSaturator::adaa2SampleMixed (float x) noexcept         { return mixedSample<true> (x); }
float ChannelSaturator::adaa1SampleMixed (float x) noexcept         { return mixedSample<false> (x); }

//==============================================================================
template <bool oversampled, int style, bool dynamic>
void ChannelSaturator::runSamples (float* samples, int count) noexcept
{
    // The static samples never touch the dynamic drive, so it is set to neutral once per block. A
    // later dynamic block then starts its glide from 1.
    if constexpr (! dynamic)
    {
        dynamicDrive = 1.0f;
        dynamicDriveStep = 0.0f;
    }

    for (int i = 0; i < count; ++i)
        samples[i] = singleSample<oversampled, style, dynamic> (samples[i]);
}

// Chooses the sample form once per block, so the flags and ramp states tested here hold for all
// count samples. The template arguments then remove the style tests from the inner loops.
template <bool oversampled>
void ChannelSaturator::runScalarLoop (float* samples, int count) noexcept
{
    // This test has to come first. The single-style samples do not advance the style ramps, so a
    // fade would stand still if they ran during it.
    if (isWarmActive() || isCrossfading())
    {
        for (int i = 0; i < count; ++i)
            samples[i] = mixedSample<oversampled> (samples[i]);
        return;
    }

    // The static form skips the ramp and the multiplier, which matches the dynamic form only when
    // the amount is exactly 0 and settled. A tiny non-zero amount still takes the dynamic form,
    // whose own threshold is 1e-6.
    const bool staticForm = ! dynamicAmountRamp.isSmoothing() && dynamicAmountRamp.getCurrentValue() == 0.0f;

    if (styleVintage)
        staticForm ? runSamples<oversampled, KS::vintage, false> (samples, count) : runSamples<oversampled, KS::vintage, true> (samples, count);
    else if (stylePunch)
        runSamples<oversampled, KS::punch, true> (samples, count);
    else if (styleFat)
        staticForm ? runSamples<oversampled, KS::fat, false> (samples, count) : runSamples<oversampled, KS::fat, true> (samples, count);
    else
        staticForm ? runSamples<oversampled, KS::classic, false> (samples, count) : runSamples<oversampled, KS::classic, true> (samples, count);
}

void ChannelSaturator::processAdaa2 (float* samples, int count) noexcept
{
    runScalarLoop<true> (samples, count);
}

void ChannelSaturator::processAdaa1 (float* samples, int count) noexcept
{
    runScalarLoop<false> (samples, count);
}

// Oversampled block with the tanh blend. The blend ramp is read per sample in extSample, so the
// blend may move within a block, whereas the style is fixed for the whole block.
void ChannelSaturator::processAdaa2Ext (float* samples, int count) noexcept
{
    if (isWarmActive() || isCrossfading())
    {
        for (int i = 0; i < count; ++i)
            samples[i] = mixedSample<true> (samples[i]);
        return;
    }

    if (styleFat)
    {
        // Fat has no curve to blend: its basic sample serves in either curve mode.
        runScalarLoop<true> (samples, count);
        return;
    }

    for (int i = 0; i < count; ++i)
    {
        if (styleVintage)     samples[i] = extSample<KS::vintage> (samples[i]);
        else if (stylePunch)  samples[i] = extSample<KS::punch> (samples[i]);
        else                  samples[i] = extSample<KS::classic> (samples[i]);
    }
}

// The host-rate path takes precedence over the curve mode. Its output is one sample late because
// of emitSample, while the oversampled paths return the current result.
void ChannelSaturator::processScalar (float* samples, int count) noexcept
{
    if (oneXPath)
        processAdaa1 (samples, count);
    else if (isBasicMode())
        processAdaa2 (samples, count);
    else
        processAdaa2Ext (samples, count);
}

//==============================================================================
PairSampleState ChannelSaturator::pairFrontStage (float x) noexcept
{
    // The Warm ramp is not advanced here, and pairBackStage accordingly passes a Warm weight of 0.
    auto m = mixedFrontStage<Front::oversampled, false> (x);
    auto& r = m.record;

    // The record is incomplete in this case, without preGained or detail. processPair rules it out
    // beforehand by requiring a positive drive.
    if (! (drive > 0.0f))
        return r;

    const float wF = r.fatWeight;
    r.preGained = r.driveMultiplier * r.punchFactor * r.vintageFactor * r.fatDriveA * (x * inputGain);

    const float b = tanhBlendRamp.getNextValue();
    r.tanhBlend = b;
    // The detail amount is the Fat weight moved toward 1 by the blend: wF = 0.5 and b = 0.5 give
    // 0.25 + 0.5 = 0.75.
    r.detailAmount = (1.0f - b) * wF + b;
    r.detail = highFrequencyDetail (inputHistory, r.detailAmount);

    // This product is the share left to the blend shaper. At full Fat it is 0 even with b = 1, so
    // the shaper is idle and gets reset once.
    if ((1.0f - wF) * b > 1e-6f)
    {
        blendShapersDirty = true;
    }
    else if (blendShapersDirty)
    {
        resetBlendShapers();
        blendShapersDirty = false;
    }

    if (! (wF > 0.0f))
        fatHistoryValid = false;

    return r;
}

// Finishes one saturator's sample from its own record and the shaped value s. K undoes the
// normalisation applied before the main tanh, and the same mix and compensation as in mixedSample
// follow. A non-finite result becomes 0, with no output delay because pairs run oversampled only.
float ChannelSaturator::pairBackStage (const PairSampleState& r, float s) noexcept
{
    const float wF = r.fatWeight;
    const float K = compensationGain (wF);
    const float wet = wF * fatWetExtra + wetAmount;
    const float m = ((K * s + detailGain * (r.driveMultiplier * r.punchFactor) * (r.vintageFactor * r.fatDriveA * (r.fatDriveB * r.detail))) * wet
                     + (1.0f - wet) * r.dry) * compensationScale;
    const float out = styleCompensationMix (r.vintageWeight, r.punchWeight, wF, 0.0f) * m;
    return saturator::isFinite (out) ? out : 0.0f;
}

namespace
{
    // The paired loop calls the tanh shapers directly and has no polynomial, table or host-rate
    // variant, so those settings are excluded. Both saturators must qualify, and the answer is
    // taken once for the whole block.
    bool isPairable (const ChannelSaturator& s) noexcept
    {
        return ! s.polynomialShaper && ! s.tablePath && ! s.oneXPath && s.drive > 0.0f
            && s.getKernelStyle() >= 0 && ! s.tanhBlendRamp.isSmoothing();
    }

    /** The tanh weight of a pair record: the Fat weight blended toward 1 by the tanh blend. */
    float tanhWeightOf (const PairSampleState& r) noexcept
    {
        return r.fatWeight + (1.0f - r.fatWeight) * r.tanhBlend;
    }

    /** The curve stage of one saturator of a pair when the two cannot share a tanh step. */
    float pairCurveStage (ChannelSaturator& s, const PairSampleState& r) noexcept
    {
        // Exactly one of three ways is taken per sample: Fat average, pure tanh, or style curve
        // with an optional tanh share. The first two feed the curve history themselves because
        // they skip the curve.
        const float wT = tanhWeightOf (r);

        if (r.fatWeight >= 1.0f)
        {
            s.feedCurveHistory (r.preGained);
            return fatAverage3 (s, r.preGained);
        }

        if (wT >= 1.0f)
        {
            s.feedCurveHistory (r.preGained);
            return s.blendTanh.process (r.preGained);
        }

        // The final 1.0f is the place where mixedSample passes 1 - wW, so this evaluates the curve
        // with no Warm share.
        float y = mixedStyleCurveAdaa2 (s, r.preGained, 1.0f - r.vintageWeight, r.punchWeight, r.vintageShape, 1.0f);
        if (wT > 1e-6f)
            y += wT * (s.blendTanh.process (r.preGained) - y);
        return y;
    }

    // Gain placed before the main tanh, the reciprocal of the compensationGain applied afterwards
    // in pairBackStage. The end points return directly and so avoid a division in the settled
    // styles.
    float pairNormalisation (const ChannelSaturator& s, float wF) noexcept
    {
        if (wF >= 1.0f)
            return s.invTanhNorm;
        if (wF > 0.0f)
            return 1.0f / s.compensationGain (wF);
        return 1.0f;
    }
}

// Processes two independent channels in step, so that their tanh evaluations can be done together.
// Each keeps its own history, ramps and shapers. Both buffers must hold n samples and are
// overwritten in place.
void ChannelSaturator::processPair (ChannelSaturator& other, float* a, float* b, int n) noexcept
{
    // If either one does not qualify, both are processed separately in full, so neither is ever
    // left half done.
    if (! isPairable (*this) || ! isPairable (other))
    {
        process (a, n);
        other.process (b, n);
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        const auto fa = pairFrontStage (a[i]);
        const auto fb = other.pairFrontStage (b[i]);
        float ya, yb;

        // The blend tanh can be shared only when both channels need nothing else: no Fat and a
        // tanh weight of 1. Otherwise each channel computes its own curve stage, and only the main
        // tanh below is shared.
        if (fa.fatWeight == 0.0f && fb.fatWeight == 0.0f && tanhWeightOf (fa) >= 1.0f && tanhWeightOf (fb) >= 1.0f)
        {
            feedCurveHistory (fa.preGained);
            other.feedCurveHistory (fb.preGained);
            ya = fa.preGained;
            yb = fb.preGained;
            blendTanh.processPair (other.blendTanh, ya, yb);
        }
        else
        {
            ya = pairCurveStage (*this, fa);
            yb = pairCurveStage (other, fb);
        }

        float sa = ya * curveGain * fa.fatDriveB * pairNormalisation (*this, fa.fatWeight);
        float sb = yb * other.curveGain * fb.fatDriveB * pairNormalisation (other, fb.fatWeight);
        // Works in place: sa and sb go in as shaper inputs and come out as the shaped values that
        // the back stages expect.
        mainTanh.processPair (other.mainTanh, sa, sb);

        a[i] = pairBackStage (fa, sa);
        b[i] = other.pairBackStage (fb, sb);
    }
}
