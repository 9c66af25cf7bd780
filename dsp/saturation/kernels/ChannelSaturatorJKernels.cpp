// The J-family block kernels of ChannelSaturator.
//
// Each kernel is the oversampled basic sample of its style (ChannelSaturatorSamples.h) with
// the stages reordered to run over blocks of 32 samples: the front stages (input history,
// program-dependent drive, detector, detail term, dry delay) of the whole block, the style
// curve as a vector stage, the quintic clipper as a block evaluator, then the mix. This is
// the same computation because the front stages touch neither the curve history nor the
// clipper, the curve stage only the curve history (and, for Fat, the pre-filter state) and
// the clipper only its own state. The front stages and the mix keep the scalar sample's
// arithmetic term for term and the block evaluators return exactly what the per-sample
// clipper returns, so only the single-precision curve lanes change the result (by float
// rounding); the samples after the last full block take the scalar sample.
//
// The front stage of a block is the one the I kernels use (KernelFrontStage.h): the
// recurrences sample by sample (with the amount stepped while the dynamic amount ramps, on
// local copies between control windows once it rests), everything else four samples at a
// time. A dynamic amount resting at exactly 0 hands the whole call to the static twin, which
// keeps the envelope running but never drives from it.

#include "KernelFrontStage.h"

using KS = SaturatorKernelStyle;

namespace
{
    constexpr int jBlockSize = QuinticClipAdaa2::blockSize;

    /** 0.965 / 3, the weight of the Fat pre-filter's three taps (fatAverage3). */
    constexpr float fatMeanScale = 0.32166666f;

    static_assert (curveLaneBlock == jBlockSize, "the curve stages cover one kernel block");

    /** The second-order style curve over one block, in the lanes the tuning chose. */
    template <int style>
    inline void curveStage (CurveHistory& history, const float* in, const float* shape, float* out, int lanes) noexcept
    {
        if constexpr (style == KS::vintage)
            vintageCurveAdaa2Lanes (history, in, shape, out, lanes);
        else if constexpr (style == KS::punch)
            punchCurveAdaa2Lanes (history, in, shape, out, lanes);
        else
            classicCurveAdaa2Lanes (history, in, shape, out, lanes);
    }

    /** The Fat curve stage: the three-tap mean of fatAverage3 over the block (non-finite
        inputs as 0, primed with the first input when the history is stale), and the curve
        history as the scalar Fat samples leave it (they only feed it). */
    inline void fatCurveStage (ChannelSaturator& s, const float* in, float* out) noexcept
    {
        s.feedCurveHistory (in[jBlockSize - 2]);
        s.feedCurveHistory (in[jBlockSize - 1]);

        float v[jBlockSize + 2];
        for (int i = 0; i < jBlockSize; i += 4)
            _mm_storeu_ps (v + 2 + i, kernelfront::zeroUnlessFinite (_mm_loadu_ps (in + i)));

        if (! s.fatHistoryValid)
        {
            s.fatState0 = s.fatState1 = v[2];
            s.fatHistoryValid = true;
        }

        v[0] = s.fatState1;
        v[1] = s.fatState0;

        const __m128 scale = _mm_set1_ps (fatMeanScale);
        for (int i = 0; i < jBlockSize; i += 4)
        {
            const __m128 sum = _mm_add_ps (_mm_add_ps (_mm_loadu_ps (v + 2 + i), _mm_loadu_ps (v + 1 + i)), _mm_loadu_ps (v + i));
            _mm_storeu_ps (out + i, _mm_mul_ps (sum, scale));
        }

        s.fatState1 = v[jBlockSize];
        s.fatState0 = v[jBlockSize + 1];
    }

    struct MixGains
    {
        float wet;            ///< weight of the shaped signal
        float shaped;         ///< gain of the clipper's output (Fat: tanhNorm)
        float compensation;   ///< compensationScale
        float style;          ///< the style's styleCompensation
    };

    /** out = ((1 - wet) dry + (detail weight + shaped gain) wet) compensation style, 0 where
        that is not finite; four samples per step (the scalar sample's arithmetic, lane by
        lane). */
    inline void mixBlock (const MixGains& g, const float* dry, const float* detail, const float* weight,
                          const float* shaped, float* out) noexcept
    {
        const __m128 wet = _mm_set1_ps (g.wet), dryWeight = _mm_set1_ps (1.0f - g.wet);
        const __m128 shapedGain = _mm_set1_ps (g.shaped), compensation = _mm_set1_ps (g.compensation);
        const __m128 styleGain = _mm_set1_ps (g.style);

        for (int i = 0; i < jBlockSize; i += 4)
        {
            const __m128 s = _mm_mul_ps (_mm_loadu_ps (shaped + i), shapedGain);
            const __m128 d = _mm_add_ps (_mm_mul_ps (_mm_loadu_ps (detail + i), _mm_loadu_ps (weight + i)), s);
            const __m128 mixed = _mm_add_ps (_mm_mul_ps (dryWeight, _mm_loadu_ps (dry + i)), _mm_mul_ps (d, wet));
            _mm_storeu_ps (out + i, kernelfront::zeroUnlessFinite (_mm_mul_ps (_mm_mul_ps (mixed, compensation), styleGain)));
        }
    }

    template <int jVariant>
    inline void shapeBlock (QuinticClipAdaa2& shaper, const float* in, float* out) noexcept
    {
        if constexpr (jVariant == 1)
            shaper.processBlockJ1 (in, out);
        else if constexpr (jVariant == 2)
            shaper.processBlockJ4 (in, out);
        else
            shaper.processBlockJ4b (in, out);
    }
}

/*  The rest of a kernel block after its front stage: the curve stage and the clipper's input
    gains, the clipper through the block evaluator, then the mix into x. */
template <int style, int jVariant>
inline void ChannelSaturator::jBackStage (KernelFront& f, float* x, int lanes) noexcept
{
    constexpr bool isFat = style == KS::fat;
    alignas (32) float curveOut[jBlockSize], wet[jBlockSize];

    if constexpr (isFat)
    {
        fatCurveStage (*this, f.curveIn, curveOut);
        const float gain = curveGain, fatB = 1.0f + driveShapeB, norm = invTanhNorm;

        for (int i = 0; i < jBlockSize; ++i)
            curveOut[i] = curveOut[i] * gain * fatB * norm;
    }
    else
    {
        curveStage<style> (curveHistory, f.curveIn, f.shape, curveOut, lanes);
        const float gain = curveGain;

        for (int i = 0; i < jBlockSize; ++i)
            curveOut[i] *= gain;
    }

    shapeBlock<jVariant> (mainQuintic, curveOut, wet);

    const MixGains gains { isFat ? wetAmount + fatWetExtra : wetAmount, isFat ? tanhNorm : 1.0f,
                           compensationScale, styleCompensation[style] };
    mixBlock (gains, f.dry, f.detail, f.detailWeight, wet, x);
}

template <int style, int jVariant, bool dynamic>
void ChannelSaturator::runJKernel (float* samples, int count, int lanes) noexcept
{
    if constexpr (dynamic && style != KS::punch)
    {
        if (handsOverToStaticTwin())
        {
            runJKernel<style, jVariant, false> (samples, count, lanes);
            return;
        }
    }

    int off = 0;

    for (; off + jBlockSize <= count; off += jBlockSize)
    {
        float* x = samples + off;
        KernelFront f;
        kernelFrontStage<Front::oversampled, style, dynamic> (x, f);
        jBackStage<style, jVariant> (f, x, lanes);
    }

    for (; off < count; ++off)
        samples[off] = singleSample<true, style, dynamic> (samples[off]);
}

/*  runJKernel on two channels whose drive envelopes rest in step (runsChannelsTogether):
    per block both front stages, their drive envelopes side by side, then each channel's
    back stage. */
template <int style, int jVariant, bool dynamic>
void ChannelSaturator::runJKernelChannels (ChannelSaturator& other, float* samples, float* otherSamples, int count, int lanes) noexcept
{
    if constexpr (dynamic && style != KS::punch)
    {
        // Both hand over or neither (runsChannelsTogether checked it).
        const bool first = handsOverToStaticTwin();
        const bool second = other.handsOverToStaticTwin();

        if (first && second)
        {
            runJKernelChannels<style, jVariant, false> (other, samples, otherSamples, count, lanes);
            return;
        }
    }

    constexpr bool isPunch = style == KS::punch;
    ChannelSaturator* owners[2] = { this, &other };
    int off = 0;

    for (; off + jBlockSize <= count; off += jBlockSize)
    {
        float* x = samples + off;
        float* y = otherSamples + off;
        FrontScratch scratch[2];
        FrontScratch* arrays[2] = { &scratch[0], &scratch[1] };
        KernelFront f, g;

        frontInputs<Front::oversampled> (x, scratch[0]);
        other.frontInputs<Front::oversampled> (y, scratch[1]);
        runDriveEnvelopes<dynamic, isPunch, 2> (owners, arrays);
        frontOutputs<Front::oversampled, style, dynamic> (x, scratch[0], f);
        other.frontOutputs<Front::oversampled, style, dynamic> (y, scratch[1], g);

        jBackStage<style, jVariant> (f, x, lanes);
        other.jBackStage<style, jVariant> (g, y, lanes);
    }

    for (; off < count; ++off)
    {
        samples[off] = singleSample<true, style, dynamic> (samples[off]);
        otherSamples[off] = other.singleSample<true, style, dynamic> (otherSamples[off]);
    }
}

int ChannelSaturator::jCurveLanes (int kernelStyle) const noexcept
{
    if (kernelStyle < KS::classic || kernelStyle > KS::punch)
        return 0;

    const auto code = (iLaneCode >> (2 * kernelStyle)) & 3u;
    return code == 1 ? 4 : (code == 2 ? 8 : 0);
}

bool ChannelSaturator::runsChannelsTogether (const ChannelSaturator& other, int count) const noexcept
{
    if (selectRoute (count) != Route::jKernel || other.selectRoute (count) != Route::jKernel)
        return false;

    const int k = getKernelStyle();

    if (other.getKernelStyle() != k || other.getJVariant (k) != getJVariant (k) || other.jCurveLanes (k) != jCurveLanes (k))
        return false;

    // Resting drive envelopes whose windows end on the same samples, both or neither handing
    // over to the static twin.
    const auto handsOver = [] (const ChannelSaturator& s)
    {
        return s.staticVariantsAllowed && s.polynomialShaper && s.dynamicAmountRamp.getCurrentValue() == 0.0f;
    };

    return ! dynamicAmountRamp.isSmoothing() && ! other.dynamicAmountRamp.isSmoothing()
        && pdDecimation == other.pdDecimation && pdCount == other.pdCount
        && (k == KS::punch || handsOver (*this) == handsOver (other));
}

void ChannelSaturator::processChannels (ChannelSaturator& other, float* samples, float* otherSamples, int count) noexcept
{
    if (samples == nullptr || otherSamples == nullptr || count <= 0 || ! runsChannelsTogether (other, count))
    {
        process (samples, count);
        other.process (otherSamples, count);
        return;
    }

    const int k = getKernelStyle();
    const int lanes = jCurveLanes (k);
    const int variant = getJVariant (k);

    switch (k * 4 + (variant == 1 || variant == 2 ? variant : 3))
    {
        case KS::classic * 4 + 1: runJKernelChannels<KS::classic, 1, true> (other, samples, otherSamples, count, lanes); return;
        case KS::classic * 4 + 2: runJKernelChannels<KS::classic, 2, true> (other, samples, otherSamples, count, lanes); return;
        case KS::classic * 4 + 3: runJKernelChannels<KS::classic, 3, true> (other, samples, otherSamples, count, lanes); return;
        case KS::vintage * 4 + 1: runJKernelChannels<KS::vintage, 1, true> (other, samples, otherSamples, count, lanes); return;
        case KS::vintage * 4 + 2: runJKernelChannels<KS::vintage, 2, true> (other, samples, otherSamples, count, lanes); return;
        case KS::vintage * 4 + 3: runJKernelChannels<KS::vintage, 3, true> (other, samples, otherSamples, count, lanes); return;
        case KS::punch * 4 + 1:   runJKernelChannels<KS::punch, 1, true> (other, samples, otherSamples, count, lanes); return;
        case KS::punch * 4 + 2:   runJKernelChannels<KS::punch, 2, true> (other, samples, otherSamples, count, lanes); return;
        case KS::punch * 4 + 3:   runJKernelChannels<KS::punch, 3, true> (other, samples, otherSamples, count, lanes); return;
        case KS::fat * 4 + 1:     runJKernelChannels<KS::fat, 1, true> (other, samples, otherSamples, count, lanes); return;
        case KS::fat * 4 + 2:     runJKernelChannels<KS::fat, 2, true> (other, samples, otherSamples, count, lanes); return;
        case KS::fat * 4 + 3:     runJKernelChannels<KS::fat, 3, true> (other, samples, otherSamples, count, lanes); return;
        default:
            process (samples, count);
            other.process (otherSamples, count);
            return;
    }
}

//==============================================================================
void ChannelSaturator::processJ (float* samples, int numSamples, int kernelStyle, int jVariant) noexcept
{
    const int lanes = jCurveLanes (kernelStyle);
    const int variant = jVariant == 1 || jVariant == 2 ? jVariant : 3;

    switch (kernelStyle * 4 + variant)
    {
        case KS::classic * 4 + 1: jKernelClassicJ1 (samples, numSamples, lanes); return;
        case KS::classic * 4 + 2: jKernelClassicJ4 (samples, numSamples, lanes); return;
        case KS::classic * 4 + 3: jKernelClassicJ4b (samples, numSamples, lanes); return;
        case KS::vintage * 4 + 1: jKernelVintageJ1 (samples, numSamples, lanes); return;
        case KS::vintage * 4 + 2: jKernelVintageJ4 (samples, numSamples, lanes); return;
        case KS::vintage * 4 + 3: jKernelVintageJ4b (samples, numSamples, lanes); return;
        case KS::punch * 4 + 1:   jKernelPunchJ1 (samples, numSamples, lanes); return;
        case KS::punch * 4 + 2:   jKernelPunchJ4 (samples, numSamples, lanes); return;
        case KS::punch * 4 + 3:   jKernelPunchJ4b (samples, numSamples, lanes); return;
        case KS::fat * 4 + 1:     jKernelFatJ1 (samples, numSamples, lanes); return;
        case KS::fat * 4 + 2:     jKernelFatJ4 (samples, numSamples, lanes); return;
        case KS::fat * 4 + 3:     jKernelFatJ4b (samples, numSamples, lanes); return;
        default:                  processScalar (samples, numSamples); return;   // not a kernel style
    }
}

void ChannelSaturator::jKernelClassicJ1 (float* s, int n, int lanes) noexcept        { runJKernel<KS::classic, 1, true> (s, n, lanes); }
void ChannelSaturator::jKernelClassicJ4 (float* s, int n, int lanes) noexcept        { runJKernel<KS::classic, 2, true> (s, n, lanes); }
void ChannelSaturator::jKernelClassicJ4b (float* s, int n, int lanes) noexcept       { runJKernel<KS::classic, 3, true> (s, n, lanes); }
void ChannelSaturator::jKernelVintageJ1 (float* s, int n, int lanes) noexcept        { runJKernel<KS::vintage, 1, true> (s, n, lanes); }
void ChannelSaturator::jKernelVintageJ4 (float* s, int n, int lanes) noexcept        { runJKernel<KS::vintage, 2, true> (s, n, lanes); }
void ChannelSaturator::jKernelVintageJ4b (float* s, int n, int lanes) noexcept       { runJKernel<KS::vintage, 3, true> (s, n, lanes); }
void ChannelSaturator::jKernelPunchJ1 (float* s, int n, int lanes) noexcept          { runJKernel<KS::punch, 1, true> (s, n, lanes); }
void ChannelSaturator::jKernelPunchJ4 (float* s, int n, int lanes) noexcept          { runJKernel<KS::punch, 2, true> (s, n, lanes); }
void ChannelSaturator::jKernelPunchJ4b (float* s, int n, int lanes) noexcept         { runJKernel<KS::punch, 3, true> (s, n, lanes); }
void ChannelSaturator::jKernelFatJ1 (float* s, int n, int lanes) noexcept            { runJKernel<KS::fat, 1, true> (s, n, lanes); }
void ChannelSaturator::jKernelFatJ4 (float* s, int n, int lanes) noexcept            { runJKernel<KS::fat, 2, true> (s, n, lanes); }
void ChannelSaturator::jKernelFatJ4b (float* s, int n, int lanes) noexcept           { runJKernel<KS::fat, 3, true> (s, n, lanes); }
void ChannelSaturator::jKernelClassicStaticJ1 (float* s, int n, int lanes) noexcept  { runJKernel<KS::classic, 1, false> (s, n, lanes); }
void ChannelSaturator::jKernelClassicStaticJ4 (float* s, int n, int lanes) noexcept  { runJKernel<KS::classic, 2, false> (s, n, lanes); }
void ChannelSaturator::jKernelClassicStaticJ4b (float* s, int n, int lanes) noexcept { runJKernel<KS::classic, 3, false> (s, n, lanes); }
void ChannelSaturator::jKernelVintageStaticJ1 (float* s, int n, int lanes) noexcept  { runJKernel<KS::vintage, 1, false> (s, n, lanes); }
void ChannelSaturator::jKernelVintageStaticJ4 (float* s, int n, int lanes) noexcept  { runJKernel<KS::vintage, 2, false> (s, n, lanes); }
void ChannelSaturator::jKernelVintageStaticJ4b (float* s, int n, int lanes) noexcept { runJKernel<KS::vintage, 3, false> (s, n, lanes); }
void ChannelSaturator::jKernelFatStaticJ1 (float* s, int n, int lanes) noexcept      { runJKernel<KS::fat, 1, false> (s, n, lanes); }
void ChannelSaturator::jKernelFatStaticJ4 (float* s, int n, int lanes) noexcept      { runJKernel<KS::fat, 2, false> (s, n, lanes); }
void ChannelSaturator::jKernelFatStaticJ4b (float* s, int n, int lanes) noexcept     { runJKernel<KS::fat, 3, false> (s, n, lanes); }
