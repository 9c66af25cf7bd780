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
// While the dynamic amount ramps (or rests at 1e-6 or less) the front stage runs sample by
// sample; once the ramp rests above 1e-6 the block pre-stage computes the same values with
// the amount held, vectorising everything but the envelope recurrence. Punch, whose drive
// follows the crest whatever the amount, always takes the block pre-stage with the amount,
// the envelope and the Punch drive stepped sample by sample. A dynamic amount resting at
// exactly 0 hands the whole call to the static twin, which keeps the envelope running but
// never drives from it.

#include "StyleCurveLanes.h"

#include "dsp/saturation/ChannelSaturatorSamples.h"

#include <algorithm>
#include <immintrin.h>

using KS = SaturatorKernelStyle;
using saturator::isFinite;
using saturator::limit;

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

    /** Four floats, those whose exponent bits are all ones (infinite or NaN) replaced by 0. */
    inline __m128 zeroUnlessFinite (__m128 v) noexcept
    {
        const __m128i exponent = _mm_set1_epi32 (0x7f800000);
        const __m128i bad = _mm_cmpeq_epi32 (_mm_and_si128 (_mm_castps_si128 (v), exponent), exponent);
        return _mm_andnot_ps (_mm_castsi128_ps (bad), v);
    }

    /** limit (v, lo, hi) of four finite floats. */
    inline __m128 limitFinite (__m128 v, float lo, float hi) noexcept
    {
        return _mm_max_ps (_mm_min_ps (v, _mm_set1_ps (hi)), _mm_set1_ps (lo));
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
            _mm_storeu_ps (v + 2 + i, zeroUnlessFinite (_mm_loadu_ps (in + i)));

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
            _mm_storeu_ps (out + i, zeroUnlessFinite (_mm_mul_ps (_mm_mul_ps (mixed, compensation), styleGain)));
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

/** The working arrays of one block. */
struct ChannelSaturator::JBlock
{
    float curveIn[jBlockSize];       ///< pre-gained samples
    float shapeIn[jBlockSize];       ///< Vintage: the detector's shape value; else 0
    float curveOut[jBlockSize];      ///< curve outputs, then the clipper's inputs
    float wet[jBlockSize];           ///< clipper outputs
    float dry[jBlockSize];
    float detail[jBlockSize];        ///< unweighted detail term
    float detailWeight[jBlockSize];
};

/*  Front stages of one block: per sample while the dynamic amount ramps or rests at 1e-6 or
    less (Punch excepted), else the block pre-stage. */
template <int style, bool dynamic>
void ChannelSaturator::fillJBlock (const float* x, JBlock& b) noexcept
{
    constexpr bool isVintage = style == KS::vintage;
    constexpr bool isPunch = style == KS::punch;
    constexpr bool isFat = style == KS::fat;

    if (dynamic && ! isPunch && (dynamicAmountRamp.isSmoothing() || ! (dynamicAmountRamp.getCurrentValue() > 1e-6f)))
    {
        for (int i = 0; i < jBlockSize; ++i)
        {
            const auto r = singleFrontStage<Front::oversampled, style, dynamic, false> (x[i]);
            b.curveIn[i] = r.preGained;
            b.shapeIn[i] = r.vintageShape;
            b.dry[i] = r.dry;
            b.detail[i] = r.detail;
            b.detailWeight[i] = isFat ? detailGain * r.driveMultiplier * r.fatDriveA * r.fatDriveB
                                      : detailGain * r.driveMultiplier * r.vintageFactor * r.punchFactor;
        }
        return;
    }

    // Extended input: the four previous inputs, then the block (non-finite as 0); the level
    // detectors' limited inputs and their squares.
    float e[jBlockSize + 4], limited[jBlockSize];
    double squares[jBlockSize];
    e[0] = inputHistory[3];
    e[1] = inputHistory[2];
    e[2] = inputHistory[1];
    e[3] = inputHistory[0];

    for (int i = 0; i < jBlockSize; i += 4)
    {
        const __m128 v = zeroUnlessFinite (_mm_loadu_ps (x + i));
        const __m128 c = limitFinite (v, -8.0f, 8.0f);
        const __m128d low = _mm_cvtps_pd (c), high = _mm_cvtps_pd (_mm_movehl_ps (c, c));
        _mm_storeu_ps (e + 4 + i, v);
        _mm_storeu_ps (limited + i, c);
        _mm_storeu_pd (squares + i, _mm_mul_pd (low, low));
        _mm_storeu_pd (squares + i + 2, _mm_mul_pd (high, high));
    }

    // Drive multipliers and the style's factor (Vintage: with the detector's shape).
    float driveOf[jBlockSize], styleFactor[jBlockSize];

    if constexpr (isPunch)
    {
        if (dynamicAmountRamp.isSmoothing())
        {
            // The amount ramps: the members' own steps, sample by sample.
            for (int i = 0; i < jBlockSize; ++i)
            {
                const float amount = dynamicAmountRamp.getNextValue();
                const bool windowDone = advanceDriveWindow (limited[i], true);
                driveOf[i] = dynamicDriveMultiplier (amount, windowDone);
                advancePunchDrive (windowDone);
                styleFactor[i] = punchDrive;
            }
        }
        else
        {
            runDriveEnvelope<true, true> (squares, limited, driveOf, styleFactor);
        }

        std::fill (b.shapeIn, b.shapeIn + jBlockSize, 0.0f);
    }
    else
    {
        runDriveEnvelope<dynamic, false> (squares, limited, driveOf, nullptr);

        for (int i = 0; i < jBlockSize; ++i)
        {
            if constexpr (isVintage)
            {
                const auto d = detector.process ((double) (limited[i] * inputGain));
                styleFactor[i] = (float) (d.boost * vintageDriveScale);
                b.shapeIn[i] = (float) d.amount;
            }
            else
            {
                styleFactor[i] = isFat ? 1.0f + driveShapeA : 1.0f;
                b.shapeIn[i] = 0.0f;
            }
        }
    }

    // Housekeeping of the other styles' state, once for the block.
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

    // Arrays: dry two samples back, the five-tap detail term of highFrequencyDetail (scale
    // 0.2, Fat 1), the pre-gained input from the raw sample, the detail weight.
    const float detailScale = isFat ? 1.0f : 0.2f;
    const float fatB = 1.0f + driveShapeB;
    const float gainIn = inputGain, gainDetail = detailGain;

    for (int i = 0; i < jBlockSize; ++i)
    {
        b.dry[i] = e[i + 2];
        b.detail[i] = (e[i + 2] - ((e[i + 1] + e[i + 3]) * 0.22222222f + (e[i] + e[i + 4]) * 0.11111111f + e[i + 2] * 0.33333334f)) * detailScale;
        b.curveIn[i] = x[i] * gainIn * driveOf[i] * styleFactor[i];
        b.detailWeight[i] = isFat ? gainDetail * driveOf[i] * styleFactor[i] * fatB
                                  : gainDetail * driveOf[i] * styleFactor[i];
    }

    inputHistory[0] = e[jBlockSize + 3];
    inputHistory[1] = e[jBlockSize + 2];
    inputHistory[2] = e[jBlockSize + 1];
    inputHistory[3] = e[jBlockSize];
    inputHistory[4] = e[jBlockSize - 1];
}

/*  The program-dependent drive of a block with the dynamic amount at rest (the dynamic
    kernels drive by it when it is above 1e-6; the static form keeps the envelope running and
    drives by 1) and, for Punch, the Punch drive, which follows the crest at every window.
    Between control windows it runs on local copies of the increments of advanceDriveWindow,
    dynamicDriveMultiplier and advancePunchDrive; a completed window goes through those
    functions on the members themselves. */
template <bool dynamic, bool punch>
void ChannelSaturator::runDriveEnvelope (const double* squares, const float* limited, float* driveOf, float* punchOf) noexcept
{
    const float a = dynamicAmountRamp.getCurrentValue();
    const bool driven = a > 1e-6f;
    const int decimation = pdDecimation;
    double sum = pdSum;
    int count = pdCount;
    float driveValue = dynamicDrive, driveStep = dynamicDriveStep;
    float punchValue = punchDrive, punchStep = punchDriveStep;
    float rawDrive[jBlockSize];

    for (int i = 0; i < jBlockSize; ++i)
    {
        if (count + 1 < decimation)
        {
            ++count;
            sum += squares[i];

            if (driven)
            {
                driveValue += driveStep;
            }
            else
            {
                driveValue = 1.0f;
                driveStep = 0.0f;
            }

            punchValue += punchStep;
        }
        else
        {
            pdSum = sum;
            pdCount = count;
            advanceDriveWindow (limited[i], punch || dynamic);
            sum = pdSum;
            count = pdCount;

            if constexpr (dynamic)
            {
                dynamicDrive = driveValue;
                dynamicDriveStep = driveStep;
                dynamicDriveMultiplier (a, true);
                driveValue = dynamicDrive;
                driveStep = dynamicDriveStep;
            }

            if constexpr (punch)
            {
                punchDrive = punchValue;
                punchDriveStep = punchStep;
                advancePunchDrive (true);
                punchValue = punchDrive;
                punchStep = punchDriveStep;
            }
        }

        rawDrive[i] = driveValue;
        if constexpr (punch)
            punchOf[i] = punchValue;
    }

    pdSum = sum;
    pdCount = count;

    if constexpr (dynamic)
    {
        dynamicDrive = driveValue;
        dynamicDriveStep = driveStep;
    }

    if constexpr (punch)
    {
        punchDrive = punchValue;
        punchDriveStep = punchStep;
    }

    for (int i = 0; i < jBlockSize; i += 4)
        _mm_storeu_ps (driveOf + i, dynamic ? limitFinite (_mm_loadu_ps (rawDrive + i), 0.85f, 1.5f) : _mm_set1_ps (1.0f));
}

template <int style, int jVariant, bool dynamic>
void ChannelSaturator::runJKernel (float* samples, int count, int lanes) noexcept
{
    constexpr bool isFat = style == KS::fat;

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
        JBlock b;
        fillJBlock<style, dynamic> (x, b);

        // Curve stage and the clipper's input gains.
        if constexpr (isFat)
        {
            fatCurveStage (*this, b.curveIn, b.curveOut);
            const float gain = curveGain, fatB = 1.0f + driveShapeB, norm = invTanhNorm;

            for (int i = 0; i < jBlockSize; ++i)
                b.curveOut[i] = b.curveOut[i] * gain * fatB * norm;
        }
        else
        {
            curveStage<style> (curveHistory, b.curveIn, b.shapeIn, b.curveOut, lanes);
            const float gain = curveGain;

            for (int i = 0; i < jBlockSize; ++i)
                b.curveOut[i] *= gain;
        }

        shapeBlock<jVariant> (mainQuintic, b.curveOut, b.wet);

        const MixGains gains { isFat ? wetAmount + fatWetExtra : wetAmount, isFat ? tanhNorm : 1.0f,
                               compensationScale, styleCompensation[style] };
        mixBlock (gains, b.dry, b.detail, b.detailWeight, b.wet, x);
    }

    for (; off < count; ++off)
        samples[off] = singleSample<true, style, dynamic> (samples[off]);
}

//==============================================================================
void ChannelSaturator::processJ (float* samples, int numSamples, int kernelStyle, int jVariant) noexcept
{
    int lanes = 0;
    if (kernelStyle >= KS::classic && kernelStyle <= KS::punch)
    {
        const auto code = (iLaneCode >> (2 * kernelStyle)) & 3u;
        lanes = code == 1 ? 4 : (code == 2 ? 8 : 0);
    }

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
