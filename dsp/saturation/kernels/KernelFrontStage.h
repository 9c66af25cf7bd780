#pragma once

// The front stage of one 32-sample block, shared by the I and J block kernels of
// ChannelSaturator at both rates. Include only from the kernels' source files.

#include "StyleCurveLanes.h"

#include "dsp/saturation/ChannelSaturatorSamples.h"

#include <algorithm>
#include <cstddef>
#include <immintrin.h>

namespace kernelfront
{
    constexpr int block = curveLaneBlock;

    /** Four floats, those whose exponent bits are all ones (infinite or NaN) replaced by 0. */
    inline __m128 zeroUnlessFinite (__m128 v) noexcept
    {
        const __m128i exponent = _mm_set1_epi32 (0x7f800000);
        const __m128i bad = _mm_cmpeq_epi32 (_mm_and_si128 (_mm_castps_si128 (v), exponent), exponent);
        return _mm_andnot_ps (_mm_castsi128_ps (bad), v);
    }

    /** saturator::limit (v, lo, hi) of four finite floats. */
    inline __m128 limitFinite (__m128 v, float lo, float hi) noexcept
    {
        return _mm_max_ps (_mm_min_ps (v, _mm_set1_ps (hi)), _mm_set1_ps (lo));
    }
}

/** The arrays that the front stage of a block fills for the curve, the shaper and the mix. */
struct ChannelSaturator::KernelFront
{
    alignas (32) float curveIn[kernelfront::block];        ///< pre-gained samples
    alignas (32) float shape[kernelfront::block];          ///< Vintage curve shape, else 0
    alignas (32) float dry[kernelfront::block];
    alignas (32) float detail[kernelfront::block];         ///< unweighted detail term
    alignas (32) float detailWeight[kernelfront::block];
};

/*  The program-dependent drive of a block with the dynamic amount at rest: drive
    multipliers (1 in the static form, which keeps the envelope running but never drives
    from it) and, for Punch, the Punch drive, which follows the crest at every window.
    Between control windows the sums and drive ramps run on local copies, operation for
    operation as advanceDriveWindow, dynamicDriveMultiplier and advancePunchDrive step them;
    a completed window goes through those functions on the members. */
template <bool dynamic, bool punch>
inline void ChannelSaturator::runDriveEnvelope (const double* squares, const float* limited, float* driveOf, float* punchOf) noexcept
{
    using kernelfront::block;

    const float a = dynamicAmountRamp.getCurrentValue();
    const bool driven = dynamic && a > 1e-6f;
    const bool crestWanted = punch || driven;
    const int decimation = pdDecimation;
    double sum = pdSum;
    int count = pdCount;
    float driveValue = dynamicDrive, driveStep = dynamicDriveStep;
    float punchValue = punchDrive, punchStep = punchDriveStep;
    alignas (16) float rawDrive[block];

    // Below the threshold every dynamic step holds the drive at 1 (adding the step 0 keeps it).
    if (dynamic && ! driven)
    {
        driveValue = 1.0f;
        driveStep = 0.0f;
    }

    for (int i = 0; i < block;)
    {
        const int stretch = std::min (block - i, decimation - 1 - count);

        for (const int end = i + stretch; i < end; ++i)
        {
            sum += squares[i];
            if constexpr (dynamic)
                driveValue += driveStep;
            rawDrive[i] = driveValue;

            if constexpr (punch)
            {
                punchValue += punchStep;
                punchOf[i] = punchValue;
            }
        }

        count += stretch;

        if (i == block)
            break;

        // Sample i completes a window.
        pdSum = sum;
        pdCount = count;
        advanceDriveWindow (limited[i], crestWanted);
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
            punchOf[i] = punchValue;
        }

        rawDrive[i] = driveValue;
        ++i;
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

    for (int i = 0; i < block; i += 4)
        _mm_store_ps (driveOf + i, dynamic ? kernelfront::limitFinite (_mm_load_ps (rawDrive + i), 0.85f, 1.5f) : _mm_set1_ps (1.0f));
}

/*  The front stages of one block: the values and the state of 32 calls of singleFrontStage
    in passes over the block. The input is sanitised and limited for the level detectors
    four samples at a time; the recurrences run sample by sample (the dynamic-amount ramp,
    the drive envelope and the Punch drive while the ramp moves; runDriveEnvelope once it
    rests; the Vintage detector over the block); then the housekeeping of the other styles'
    state, once, and the gains, the dry tap and the detail term four samples at a time on
    an extended input (the history entries the taps reach, then the block with non-finite
    samples as 0). The arithmetic is the per-sample one, operation for operation, so the
    arrays and the state equal those of the per-sample front stages bit for bit. */
template <ChannelSaturator::Front form, int style, bool dynamic>
inline void ChannelSaturator::kernelFrontStage (const float* x, KernelFront& f) noexcept
{
    using namespace kernelfront;

    constexpr bool oversampled = form == Front::oversampled;
    constexpr bool isVintage = style == SaturatorKernelStyle::vintage;
    constexpr bool isPunch = style == SaturatorKernelStyle::punch;
    constexpr bool isFat = style == SaturatorKernelStyle::fat;
    constexpr int past = oversampled ? 4 : 2;
    constexpr size_t extended = (size_t) (past + block);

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

    // Extended input (non-finite as 0), the level detectors' limited inputs and their squares.
    alignas (16) float e[extended];
    alignas (16) float level[block];
    alignas (16) double squares[block];

    for (int j = 0; j < past; ++j)
        e[j] = inputHistory[past - 1 - j];

    for (int i = 0; i < block; i += 4)
    {
        const __m128 v = zeroUnlessFinite (_mm_loadu_ps (x + i));
        const __m128 c = limitFinite (v, -8.0f, 8.0f);
        const __m128d low = _mm_cvtps_pd (c), high = _mm_cvtps_pd (_mm_movehl_ps (c, c));
        _mm_storeu_ps (e + past + i, v);
        _mm_store_ps (level + i, c);
        _mm_store_pd (squares + i, _mm_mul_pd (low, low));
        _mm_store_pd (squares + i + 2, _mm_mul_pd (high, high));
    }

    // Drive multipliers and the style's factor (Punch drive, or the Vintage detector's boost
    // with its shape).
    alignas (16) float driveMultiplier[block], styleFactor[block], shape[block];

    if (dynamic && dynamicAmountRamp.isSmoothing())
    {
        for (int i = 0; i < block; ++i)
        {
            const float a = dynamicAmountRamp.getNextValue();
            const bool windowDone = advanceDriveWindow (level[i], isPunch || a > 1e-6f);
            driveMultiplier[i] = dynamicDriveMultiplier (a, windowDone);

            if constexpr (isPunch)
            {
                advancePunchDrive (windowDone);
                styleFactor[i] = punchDrive;
            }
        }
    }
    else
    {
        runDriveEnvelope<dynamic, isPunch> (squares, level, driveMultiplier, styleFactor);
    }

    if constexpr (isVintage)
    {
        alignas (16) float detectorIn[block];
        const __m128 gain = _mm_set1_ps (inputGain);

        for (int i = 0; i < block; i += 4)
            _mm_store_ps (detectorIn + i, _mm_mul_ps (_mm_load_ps (level + i), gain));

        detector.process (detectorIn, block, vintageDriveScale, shape, styleFactor);
        detectorDirty = true;
    }
    else if (detectorDirty)
    {
        detector.clearState();
        detectorDirty = false;
    }

    // Housekeeping of the other styles' state, once for the block.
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

    // Dry tap, the taps of highFrequencyDetail (five, centred two back) or
    // highFrequencyDetail3 (three, centred one back), weighed 1 by Fat and 0.2 by the other
    // styles; the pre-gained input from the raw sample and the detail weight.
    const __m128 detailScale = _mm_set1_ps (isFat ? 1.0f : 0.2f);
    const __m128 gainIn = _mm_set1_ps (inputGain), gainDetail = _mm_set1_ps (detailGain);
    const __m128 fatA = _mm_set1_ps (1.0f + driveShapeA), fatB = _mm_set1_ps (1.0f + driveShapeB);

    for (int i = 0; i < block; i += 4)
    {
        __m128 dry, d;

        if constexpr (oversampled)
        {
            const __m128 h0 = _mm_loadu_ps (e + i + 4), h1 = _mm_loadu_ps (e + i + 3), h2 = _mm_loadu_ps (e + i + 2);
            const __m128 h3 = _mm_loadu_ps (e + i + 1), h4 = _mm_loadu_ps (e + i);
            const __m128 taps = _mm_add_ps (_mm_add_ps (_mm_mul_ps (_mm_add_ps (h3, h1), _mm_set1_ps (0.22222222f)),
                                                        _mm_mul_ps (_mm_add_ps (h4, h0), _mm_set1_ps (0.11111111f))),
                                             _mm_mul_ps (h2, _mm_set1_ps (0.33333334f)));
            dry = h2;
            d = _mm_sub_ps (h2, taps);
        }
        else
        {
            const __m128 h0 = _mm_loadu_ps (e + i + 2), h1 = _mm_loadu_ps (e + i + 1), h2 = _mm_loadu_ps (e + i);
            dry = h1;
            d = _mm_sub_ps (h1, _mm_add_ps (_mm_mul_ps (_mm_set1_ps (0.5f), h1), _mm_mul_ps (_mm_set1_ps (0.25f), _mm_add_ps (h0, h2))));
        }

        const __m128 dm = _mm_load_ps (driveMultiplier + i);
        __m128 p = _mm_mul_ps (_mm_mul_ps (_mm_loadu_ps (x + i), gainIn), dm);
        __m128 w = _mm_mul_ps (gainDetail, dm);

        if constexpr (isVintage || isPunch)
        {
            const __m128 factor = _mm_load_ps (styleFactor + i);
            p = _mm_mul_ps (p, factor);
            w = _mm_mul_ps (w, factor);
        }

        if constexpr (isFat)
        {
            p = _mm_mul_ps (p, fatA);
            w = _mm_mul_ps (_mm_mul_ps (w, fatA), fatB);
        }

        _mm_store_ps (f.dry + i, dry);
        _mm_store_ps (f.detail + i, _mm_mul_ps (d, detailScale));
        _mm_store_ps (f.curveIn + i, p);
        _mm_store_ps (f.detailWeight + i, w);
        _mm_store_ps (f.shape + i, isVintage ? _mm_load_ps (shape + i) : _mm_setzero_ps());
    }

    for (int j = 0; j <= past; ++j)
        inputHistory[j] = e[(size_t) (past + block - 1 - j)];
}
