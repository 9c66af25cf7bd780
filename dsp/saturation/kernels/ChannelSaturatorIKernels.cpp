// The I-family block kernels of ChannelSaturator. Each runs the scalar sample of its style
// and rate (ChannelSaturatorSamples.h) over blocks of 32 samples in stages: the 32 front
// stages, the style curve over the whole block in lanes (StyleCurveLanes.h), the 32
// waveshaper steps (one block call for the host-rate cubic clipper) and the mix. The
// stages may run one after the other because the front stage touches neither the curve
// history nor the shapers, and the curve stage nothing but the curve history; the state a
// block leaves is exactly the scalar samples' state, so every path may follow.

#include "StyleCurveLanes.h"
#include "dsp/saturation/ChannelSaturatorSamples.h"

using KS = SaturatorKernelStyle;
using saturator::isFinite;

namespace
{
    constexpr int block = curveLaneBlock;

    /** The per-block arrays that the front stages fill. */
    struct FrontArrays
    {
        alignas (32) float curveIn[block];
        alignas (32) float shape[block];
        alignas (32) float dry[block];
        alignas (32) float detail[block];
        alignas (32) float detailWeight[block];
    };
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
        FrontArrays f;
        alignas (32) float curveOut[block];

        for (int i = 0; i < block; ++i)
        {
            const auto r = singleFrontStage<Front::oversampled, style, dynamic, false> (x[i]);
            f.curveIn[i] = r.preGained;
            f.shape[i] = r.vintageShape;
            f.dry[i] = r.dry;
            f.detail[i] = r.detail;
            f.detailWeight[i] = detailGain * r.driveMultiplier * r.vintageFactor * r.punchFactor;
        }

        if constexpr (style == KS::vintage)
            vintageCurveAdaa2Lanes (curveHistory, f.curveIn, f.shape, curveOut, lanes);
        else if constexpr (style == KS::punch)
            punchCurveAdaa2Lanes (curveHistory, f.curveIn, f.shape, curveOut, lanes);
        else
            classicCurveAdaa2Lanes (curveHistory, f.curveIn, f.shape, curveOut, lanes);

        const float wet = wetAmount;

        for (int i = 0; i < block; ++i)
        {
            const float s = mainShaper2 (curveOut[i] * curveGain);
            const float y = ((1.0f - wet) * f.dry[i] + (f.detail[i] * f.detailWeight[i] + s) * wet) * compensationScale * styleCompensation[style];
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
        FrontArrays f;
        alignas (32) float shaperIn[block], shaped[block];

        for (int i = 0; i < block; ++i)
        {
            const auto r = singleFrontStage<Front::hostRate, style, dynamic, false> (x[i]);
            f.curveIn[i] = r.preGained;
            f.shape[i] = r.vintageShape;
            f.dry[i] = r.dry;
            f.detail[i] = r.detail;
            f.detailWeight[i] = isFat ? detailGain * r.driveMultiplier * r.fatDriveA * r.fatDriveB
                                      : detailGain * r.driveMultiplier * r.vintageFactor * r.punchFactor;
        }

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
