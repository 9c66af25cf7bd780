// The I-family block kernels of ChannelSaturator. Each runs the scalar sample of its style
// and rate (ChannelSaturatorSamples.h) over blocks of 32 samples in stages: the front
// stage of the whole block, the style curve over the block in lanes (StyleCurveLanes.h),
// the 32 waveshaper steps (one block call for the host-rate cubic clipper) and the mix.
// The stages may run one after the other because the front stage touches neither the
// curve history nor the shapers, and the curve stage nothing but the curve history; the
// state a block leaves is exactly the scalar samples' state, so every path may follow.
// Only the single-precision curve lanes round differently (within about 1e-6 relative).

#include "KernelFrontStage.h"

using KS = SaturatorKernelStyle;
using saturator::isFinite;

using kernelfront::block;

// Decides whether a dynamic kernel may pass its whole call to the static version. This is more
// than a test: on true it also rewrites the drive fields, so the caller must then run the static
// kernel.
bool ChannelSaturator::handsOverToStaticTwin() noexcept
{
    // The ramp must have settled at exactly 0; a ramp merely passing through 0 is still smoothing
    // and is refused.
    if (! staticVariantsAllowed || ! polynomialShaper || dynamicAmountRamp.isSmoothing() || dynamicAmountRamp.getCurrentValue() != 0.0f)
        return false;

    // Neutral drive with no step, written only on the accepting path; a refusal changes nothing.
    dynamicDrive = 1.0f;
    dynamicDriveStep = 0.0f;
    return true;
}

// Works in place on blocks of 32 and finishes with scalar samples: a count of 100 gives three
// blocks and 4 single samples, while a count below 32 runs no block at all.
template <int style, bool dynamic>
void ChannelSaturator::iKernelAdaa2 (float* samples, int count, int lanes) noexcept
{
    static_assert (style != KS::fat, "oversampled Fat has no I kernel");

    // Asked once, before any sample is touched, so one call never mixes the two forms. Punch is
    // left out because it has no static kernel.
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

        // Each shaper step depends on the steps before it, so this stage runs in sample order even
        // though the curve ran in lanes.
        if (polynomialShaper)
            for (int i = 0; i < block; ++i)
                shaped[i] = mainQuintic.process (curveOut[i] * curveGain);
        else
            for (int i = 0; i < block; ++i)
                shaped[i] = mainTanh.process (curveOut[i] * curveGain);

        const float wet = wetAmount;

        for (int i = 0; i < block; ++i)
        {
            // With wet = 0.25, dry = 0.4, weighted detail = 0.1 and shaped = 0.6 the sum is 0.3 +
            // 0.175 = 0.475, before the two compensation factors.
            const float y = ((1.0f - wet) * f.dry[i] + (f.detail[i] * f.detailWeight[i] + shaped[i]) * wet) * compensationScale * styleCompensation[style];
            // Replaces only the output sample; the histories are not reset here.
            x[i] = isFinite (y) ? y : 0.0f;
        }
    }

    // The remainder continues from the state the last block left.
    for (; offset < count; ++offset)
        samples[offset] = singleSample<true, style, dynamic> (samples[offset]);
}

// Same staging at the host rate, with Fat included and the mixed output held back by one sample.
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

    // The block call needs both flags; otherwise shapeAdaa1 handles the samples one by one.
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
                // The input enters the history before the average is taken, and this order has to
                // hold for every sample. Fat uses no lanes.
                curveHistory.feed (f.curveIn[i]);
                shaperIn[i] = fatAverage<false> (f.curveIn[i]) * curveGain * gain * invTanhNorm;
            }
        }
        else
        {
            alignas (32) float curveOut[block];

            // Zero lanes selects the scalar curves. Both routes advance the same curveHistory, so
            // the lane count may change between calls.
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

        // Fat's extra wet also reduces the dry share: 0.5 plus an extra 0.1 mixes 0.6 wet with 0.4
        // dry.
        const float wet = isFat ? wetAmount + fatWetExtra : wetAmount;
        const float norm = isFat ? tanhNorm : 1.0f;
        float previous = outputDelay[0];

        for (int i = 0; i < block; ++i)
        {
            // For Fat, tanhNorm is applied here after the shaper, the counterpart of invTanhNorm
            // on its input.
            const float s = isFat ? shaped[i] * norm : shaped[i];
            const float y = ((1.0f - wet) * f.dry[i] + (f.detail[i] * f.detailWeight[i] + s) * wet) * compensationScale * styleCompensation[style];
            // Emits the preceding result and keeps the new one: x[0] gets the value left by the
            // previous block, x[31] gets result 30, and result 31 waits in outputDelay[0].
            // Non-finite results become 0 before they enter the delay.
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
// The static entries skip the handover check, which is compiled only into the dynamic forms.
void ChannelSaturator::iKernelAdaa2ClassicStatic (float* s, int n, int lanes) noexcept { iKernelAdaa2<KS::classic, false> (s, n, lanes); }
void ChannelSaturator::iKernelAdaa2Vintage (float* s, int n, int lanes) noexcept       { iKernelAdaa2<KS::vintage, true> (s, n, lanes); }
void ChannelSaturator::iKernelAdaa2VintageStatic (float* s, int n, int lanes) noexcept { iKernelAdaa2<KS::vintage, false> (s, n, lanes); }
void ChannelSaturator::iKernelAdaa2Punch (float* s, int n, int lanes) noexcept         { iKernelAdaa2<KS::punch, true> (s, n, lanes); }
void ChannelSaturator::iKernelAdaa1Classic (float* s, int n, int lanes) noexcept       { iKernelAdaa1<KS::classic, true> (s, n, lanes); }
void ChannelSaturator::iKernelAdaa1ClassicStatic (float* s, int n, int lanes) noexcept { iKernelAdaa1<KS::classic, false> (s, n, lanes); }
void ChannelSaturator::iKernelAdaa1Vintage (float* s, int n, int lanes) noexcept       { iKernelAdaa1<KS::vintage, true> (s, n, lanes); }
void ChannelSaturator::iKernelAdaa1VintageStatic (float* s, int n, int lanes) noexcept { iKernelAdaa1<KS::vintage, false> (s, n, lanes); }
void ChannelSaturator::iKernelAdaa1Punch (float* s, int n, int lanes) noexcept         { iKernelAdaa1<KS::punch, true> (s, n, lanes); }
// The lanes argument is accepted to keep the common signature but ignored; 0 is passed on.
void ChannelSaturator::iKernelAdaa1Fat (float* s, int n, int) noexcept                 { iKernelAdaa1<KS::fat, true> (s, n, 0); }
void ChannelSaturator::iKernelAdaa1FatStatic (float* s, int n, int) noexcept           { iKernelAdaa1<KS::fat, false> (s, n, 0); }
