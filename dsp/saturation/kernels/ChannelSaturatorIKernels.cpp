// The I-family block kernels of ChannelSaturator. Each runs the scalar sample of its style
// and rate (ChannelSaturatorSamples.h) over blocks of 32 samples in stages: the front
// stage of the whole block, the style curve over the block in lanes (StyleCurveLanes.h),
// the 32 waveshaper steps (one block call for the host-rate cubic clipper) and the mix.
// The stages may run one after the other because the front stage touches neither the
// curve history nor the shapers, and the curve stage nothing but the curve history; the
// state a block leaves is exactly the scalar samples' state, so every path may follow.
// Only the single-precision curve lanes round differently (within about 1e-6 relative).

#include "StyleCurveLanes.h"
#include "dsp/saturation/ChannelSaturatorSamples.h"

#include <algorithm>

using KS = SaturatorKernelStyle;
using saturator::isFinite;
using saturator::limit;

namespace
{
    constexpr int block = curveLaneBlock;
}

/** The arrays that the front stage of a block fills for the curve, the shaper and the mix. */
struct ChannelSaturator::KernelFront
{
    alignas (32) float curveIn[block];        ///< pre-gained samples
    alignas (32) float shape[block];          ///< Vintage curve shape, else 0
    alignas (32) float dry[block];
    alignas (32) float detail[block];         ///< unweighted detail term
    alignas (32) float detailWeight[block];
};

/*  The front stages of one block: the values and the state of 32 calls of singleFrontStage
    in two passes, the recurrences (dynamic-amount ramp, drive envelope, detector, Punch
    drive) sample by sample, then the gains, the dry tap and the detail term over the whole
    block on an extended input (the history entries the taps reach, then the block with
    non-finite samples as 0). The arithmetic is the per-sample one, operation for
    operation. */
template <ChannelSaturator::Front form, int style, bool dynamic>
void ChannelSaturator::kernelFrontStage (const float* x, KernelFront& f) noexcept
{
    constexpr bool oversampled = form == Front::oversampled;
    constexpr bool isVintage = style == KS::vintage;
    constexpr bool isPunch = style == KS::punch;
    constexpr bool isFat = style == KS::fat;
    constexpr int past = oversampled ? 4 : 2;

    if (! (drive > 0.0f))
    {
        for (int i = 0; i < block; ++i)
        {
            const auto r = singleFrontStage<form, style, dynamic, false> (x[i]);
            f.curveIn[i] = r.preGained;
            f.shape[i] = r.vintageShape;
            f.dry[i] = r.dry;
            f.detail[i] = r.detail;
            f.detailWeight[i] = 0.0f;
        }
        return;
    }

    // Local copies of everything the loops read or write, so that no store to an array can
    // alias the saturator's members and the recurrences stay in registers.
    alignas (32) float in[block];
    alignas (32) float e[past + block];
    alignas (32) float driveMultiplier[block];
    alignas (32) float styleFactor[block];
    alignas (32) float shape[block];
    std::copy (x, x + block, in);

    for (int j = 0; j < past; ++j)
        e[j] = inputHistory[past - 1 - j];

    alignas (32) float level[block];

    for (int i = 0; i < block; ++i)
    {
        const bool finite = isFinite (in[i]);
        level[i] = finite ? limit (in[i], -8.0f, 8.0f) : 0.0f;
        e[past + i] = finite ? in[i] : 0.0f;
    }

    // One sample of the recurrences; amount is the dynamic-amount ramp's value.
    const auto recurrences = [&] (int i, float amount, bool crestWanted)
    {
        const float c = level[i];
        const bool windowDone = advanceDriveWindow (c, crestWanted);
        driveMultiplier[i] = dynamic ? dynamicDriveMultiplier (amount, windowDone) : 1.0f;

        if constexpr (isVintage)
        {
            const auto d = detector.process ((double) (c * inputGain));
            styleFactor[i] = (float) (d.boost * vintageDriveScale);
            shape[i] = (float) d.amount;
        }
        else if constexpr (isPunch)
        {
            advancePunchDrive (windowDone);
            styleFactor[i] = punchDrive;
        }
    };

    if (! dynamic)
    {
        for (int i = 0; i < block; ++i)
            recurrences (i, 0.0f, false);
    }
    else if (dynamicAmountRamp.isSmoothing())
    {
        for (int i = 0; i < block; ++i)
        {
            const float a = dynamicAmountRamp.getNextValue();
            recurrences (i, a, isPunch || a > 1e-6f);
        }
    }
    else
    {
        // A resting ramp returns its value without changing.
        const float a = dynamicAmountRamp.getNextValue();
        const bool crestWanted = isPunch || a > 1e-6f;

        for (int i = 0; i < block; ++i)
            recurrences (i, a, crestWanted);
    }

    if constexpr (isVintage)
    {
        detectorDirty = true;
    }
    else if (detectorDirty)
    {
        detector.clearState();
        detectorDirty = false;
    }

    if constexpr (! isPunch)
    {
        punchDrive = 1.0f;
        punchDriveStep = 0.0f;
    }

    if (blendShapersDirty)
    {
        resetBlendShapers();
        blendShapersDirty = false;
    }

    if constexpr (! isFat)
        fatHistoryValid = false;

    // The taps of highFrequencyDetail (five, centred two back) and highFrequencyDetail3
    // (three, centred one back); Fat weighs the term 1, the other styles 0.2.
    constexpr float detailScale = isFat ? 1.0f : 0.2f;
    const float fatA = 1.0f + driveShapeA, fatB = 1.0f + driveShapeB;

    for (int i = 0; i < block; ++i)
    {
        float d;
        if constexpr (oversampled)
        {
            const float h0 = e[i + 4], h1 = e[i + 3], h2 = e[i + 2], h3 = e[i + 1], h4 = e[i];
            f.dry[i] = h2;
            d = h2 - ((h3 + h1) * 0.22222222f + (h4 + h0) * 0.11111111f + h2 * 0.33333334f);
        }
        else
        {
            const float h0 = e[i + 2], h1 = e[i + 1], h2 = e[i];
            f.dry[i] = h1;
            d = h1 - (0.5f * h1 + 0.25f * (h0 + h2));
        }
        f.detail[i] = d * detailScale;

        float p = in[i] * inputGain * driveMultiplier[i];
        float w = detailGain * driveMultiplier[i];
        if constexpr (isVintage || isPunch)
        {
            p *= styleFactor[i];
            w *= styleFactor[i];
        }
        if constexpr (isFat)
        {
            p *= fatA;
            w = w * fatA * fatB;
        }
        f.curveIn[i] = p;
        f.detailWeight[i] = w;

        f.shape[i] = isVintage ? shape[i] : 0.0f;
    }

    for (int j = 0; j <= past; ++j)
        inputHistory[j] = e[past + block - 1 - j];
}

bool ChannelSaturator::handsOverToStaticTwin() noexcept
{
    if (! staticVariantsAllowed || ! polynomialShaper || dynamicAmountRamp.isSmoothing() || dynamicAmountRamp.getCurrentValue() != 0.0f)
        return false;

    dynamicDrive = 1.0f;
    dynamicDriveStep = 0.0f;
    return true;
}

template <int style, bool dynamic>
void ChannelSaturator::iKernelAdaa2 (float* samples, int count, int lanes) noexcept
{
    static_assert (style != KS::fat, "oversampled Fat has no I kernel");

    if constexpr (dynamic && style != KS::punch)
    {
        if (handsOverToStaticTwin())
        {
            iKernelAdaa2<style, false> (samples, count, lanes);
            return;
        }
    }

    int offset = 0;

    for (; offset + block <= count; offset += block)
    {
        float* x = samples + offset;
        KernelFront f;
        alignas (32) float curveOut[block], shaped[block];
        kernelFrontStage<Front::oversampled, style, dynamic> (x, f);

        if constexpr (style == KS::vintage)
            vintageCurveAdaa2Lanes (curveHistory, f.curveIn, f.shape, curveOut, lanes);
        else if constexpr (style == KS::punch)
            punchCurveAdaa2Lanes (curveHistory, f.curveIn, f.shape, curveOut, lanes);
        else
            classicCurveAdaa2Lanes (curveHistory, f.curveIn, f.shape, curveOut, lanes);

        if (polynomialShaper)
            for (int i = 0; i < block; ++i)
                shaped[i] = mainQuintic.process (curveOut[i] * curveGain);
        else
            for (int i = 0; i < block; ++i)
                shaped[i] = mainTanh.process (curveOut[i] * curveGain);

        const float wet = wetAmount;

        for (int i = 0; i < block; ++i)
        {
            const float y = ((1.0f - wet) * f.dry[i] + (f.detail[i] * f.detailWeight[i] + shaped[i]) * wet) * compensationScale * styleCompensation[style];
            x[i] = isFinite (y) ? y : 0.0f;
        }
    }

    for (; offset < count; ++offset)
        samples[offset] = singleSample<true, style, dynamic> (samples[offset]);
}

template <int style, bool dynamic>
void ChannelSaturator::iKernelAdaa1 (float* samples, int count, int lanes) noexcept
{
    constexpr bool isFat = style == KS::fat;

    if constexpr (dynamic && style != KS::punch)
    {
        if (handsOverToStaticTwin())
        {
            iKernelAdaa1<style, false> (samples, count, lanes);
            return;
        }
    }

    const bool blockShaper = polynomialShaper && oneXBlockAllowed;
    int offset = 0;

    for (; offset + block <= count; offset += block)
    {
        float* x = samples + offset;
        KernelFront f;
        alignas (32) float shaperIn[block], shaped[block];
        kernelFrontStage<Front::hostRate, style, dynamic> (x, f);

        if constexpr (isFat)
        {
            const float gain = 1.0f + driveShapeB;

            for (int i = 0; i < block; ++i)
            {
                curveHistory.feed (f.curveIn[i]);
                shaperIn[i] = fatAverage<false> (f.curveIn[i]) * curveGain * gain * invTanhNorm;
            }
        }
        else
        {
            alignas (32) float curveOut[block];

            if (lanes != 0)
            {
                if constexpr (style == KS::vintage)
                    vintageCurveAdaa1Lanes (curveHistory, f.curveIn, f.shape, curveOut, lanes);
                else if constexpr (style == KS::punch)
                    punchCurveAdaa1Lanes (curveHistory, f.curveIn, f.shape, curveOut, lanes);
                else
                    classicCurveAdaa1Lanes (curveHistory, f.curveIn, f.shape, curveOut, lanes);
            }
            else
            {
                for (int i = 0; i < block; ++i)
                {
                    if constexpr (style == KS::vintage)
                        curveOut[i] = vintageCurveAdaa1 (curveHistory, f.curveIn[i], f.shape[i]);
                    else if constexpr (style == KS::punch)
                        curveOut[i] = punchCurveAdaa1 (curveHistory, f.curveIn[i]);
                    else
                        curveOut[i] = classicCurveAdaa1 (curveHistory, f.curveIn[i]);
                }
            }

            for (int i = 0; i < block; ++i)
                shaperIn[i] = curveOut[i] * curveGain;
        }

        if (blockShaper)
            mainCubic.processBlock (shaperIn, shaped);
        else
            for (int i = 0; i < block; ++i)
                shaped[i] = shapeAdaa1 (shaperIn[i]);

        const float wet = isFat ? wetAmount + fatWetExtra : wetAmount;
        const float norm = isFat ? tanhNorm : 1.0f;
        float previous = outputDelay[0];

        for (int i = 0; i < block; ++i)
        {
            const float s = isFat ? shaped[i] * norm : shaped[i];
            const float y = ((1.0f - wet) * f.dry[i] + (f.detail[i] * f.detailWeight[i] + s) * wet) * compensationScale * styleCompensation[style];
            x[i] = previous;
            previous = isFinite (y) ? y : 0.0f;
        }

        outputDelay[0] = previous;
    }

    for (; offset < count; ++offset)
        samples[offset] = singleSample<false, style, dynamic> (samples[offset]);
}

//==============================================================================
void ChannelSaturator::iKernelAdaa2Classic (float* s, int n, int lanes) noexcept       { iKernelAdaa2<KS::classic, true> (s, n, lanes); }
void ChannelSaturator::iKernelAdaa2ClassicStatic (float* s, int n, int lanes) noexcept { iKernelAdaa2<KS::classic, false> (s, n, lanes); }
void ChannelSaturator::iKernelAdaa2Vintage (float* s, int n, int lanes) noexcept       { iKernelAdaa2<KS::vintage, true> (s, n, lanes); }
void ChannelSaturator::iKernelAdaa2VintageStatic (float* s, int n, int lanes) noexcept { iKernelAdaa2<KS::vintage, false> (s, n, lanes); }
void ChannelSaturator::iKernelAdaa2Punch (float* s, int n, int lanes) noexcept         { iKernelAdaa2<KS::punch, true> (s, n, lanes); }
void ChannelSaturator::iKernelAdaa1Classic (float* s, int n, int lanes) noexcept       { iKernelAdaa1<KS::classic, true> (s, n, lanes); }
void ChannelSaturator::iKernelAdaa1ClassicStatic (float* s, int n, int lanes) noexcept { iKernelAdaa1<KS::classic, false> (s, n, lanes); }
void ChannelSaturator::iKernelAdaa1Vintage (float* s, int n, int lanes) noexcept       { iKernelAdaa1<KS::vintage, true> (s, n, lanes); }
void ChannelSaturator::iKernelAdaa1VintageStatic (float* s, int n, int lanes) noexcept { iKernelAdaa1<KS::vintage, false> (s, n, lanes); }
void ChannelSaturator::iKernelAdaa1Punch (float* s, int n, int lanes) noexcept         { iKernelAdaa1<KS::punch, true> (s, n, lanes); }
void ChannelSaturator::iKernelAdaa1Fat (float* s, int n, int) noexcept                 { iKernelAdaa1<KS::fat, true> (s, n, 0); }
void ChannelSaturator::iKernelAdaa1FatStatic (float* s, int n, int) noexcept           { iKernelAdaa1<KS::fat, false> (s, n, 0); }
