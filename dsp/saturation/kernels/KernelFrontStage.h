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

/** The working arrays of a block's front stage between its passes. */
struct ChannelSaturator::FrontScratch
{
    alignas (16) float e[4 + kernelfront::block];        ///< history entries the taps reach, then the block (non-finite as 0)
    alignas (16) float level[kernelfront::block];        ///< the level detectors' limited inputs
    alignas (16) double squares[kernelfront::block];     ///< their squares
    alignas (16) float driveMultiplier[kernelfront::block];
    alignas (16) float styleFactor[kernelfront::block];  ///< Punch drive, or the Vintage detector's boost
    alignas (16) float shape[kernelfront::block];        ///< the Vintage detector's shape
};

/*  One channel's program-dependent drive over a block with the dynamic amount at rest: drive
    multipliers (1 in the static form, which keeps the envelope running but never drives
    from it) and, for Punch, the Punch drive, which follows the crest at every window.
    Between control windows the sums and drive ramps run on local copies, operation for
    operation as advanceDriveWindow, dynamicDriveMultiplier and advancePunchDrive step them;
    a completed window goes through those functions on the members. */
template <bool dynamic, bool punch>
struct ChannelSaturator::DriveEnvelopeRun
{
    DriveEnvelopeRun (ChannelSaturator& owner, FrontScratch& arrays) noexcept
        : s (owner), f (arrays), a (owner.dynamicAmountRamp.getCurrentValue()), driven (dynamic && a > 1e-6f),
          crestWanted (punch || driven), sum (owner.pdSum), driveValue (owner.dynamicDrive), driveStep (owner.dynamicDriveStep),
          punchValue (owner.punchDrive), punchStep (owner.punchDriveStep)
    {
        // Below the threshold every dynamic step holds the drive at 1 (adding the step 0 keeps it).
        if (dynamic && ! driven)
        {
            driveValue = 1.0f;
            driveStep = 0.0f;
        }
    }

    /** A sample inside a window. */
    void step (int i) noexcept
    {
        sum += f.squares[i];
        if constexpr (dynamic)
            driveValue += driveStep;
        f.driveMultiplier[i] = driveValue;

        if constexpr (punch)
        {
            punchValue += punchStep;
            f.styleFactor[i] = punchValue;
        }
    }

    /** Sample i completes a window; count is the window's samples before it. */
    void completeWindow (int i, int count) noexcept
    {
        s.pdSum = sum;
        s.pdCount = count;
        s.advanceDriveWindow (f.level[i], crestWanted);
        sum = s.pdSum;

        if constexpr (dynamic)
        {
            s.dynamicDrive = driveValue;
            s.dynamicDriveStep = driveStep;
            s.dynamicDriveMultiplier (a, true);
            driveValue = s.dynamicDrive;
            driveStep = s.dynamicDriveStep;
        }

        if constexpr (punch)
        {
            s.punchDrive = punchValue;
            s.punchDriveStep = punchStep;
            s.advancePunchDrive (true);
            punchValue = s.punchDrive;
            punchStep = s.punchDriveStep;
            f.styleFactor[i] = punchValue;
        }

        f.driveMultiplier[i] = driveValue;
    }

    /** The state back on the members and the drive multipliers limited. */
    void finish (int count) noexcept
    {
        s.pdSum = sum;
        s.pdCount = count;

        if constexpr (dynamic)
        {
            s.dynamicDrive = driveValue;
            s.dynamicDriveStep = driveStep;
        }

        if constexpr (punch)
        {
            s.punchDrive = punchValue;
            s.punchDriveStep = punchStep;
        }

        for (int i = 0; i < kernelfront::block; i += 4)
            _mm_store_ps (f.driveMultiplier + i, dynamic ? kernelfront::limitFinite (_mm_load_ps (f.driveMultiplier + i), 0.85f, 1.5f) : _mm_set1_ps (1.0f));
    }

    ChannelSaturator& s;
    FrontScratch& f;
    const float a;
    const bool driven, crestWanted;
    double sum;
    float driveValue, driveStep, punchValue, punchStep;
};

/*  The resting drive envelopes of one channel, or of two with the same decimation and
    window position (the two channels of a band): their windows end on the same samples, so
    the two recurrences run side by side in one loop, each with its own arithmetic. */
template <bool dynamic, bool punch, int channels>
inline void ChannelSaturator::runDriveEnvelopes (ChannelSaturator* const* owners, FrontScratch* const* arrays) noexcept
{
    static_assert (channels == 1 || channels == 2, "one channel or a pair");
    using kernelfront::block;

    DriveEnvelopeRun<dynamic, punch> first (*owners[0], *arrays[0]);
    DriveEnvelopeRun<dynamic, punch> second (*owners[channels - 1], *arrays[channels - 1]);
    const int decimation = owners[0]->pdDecimation;
    int count = owners[0]->pdCount;

    for (int i = 0; i < block;)
    {
        const int stretch = std::min (block - i, decimation - 1 - count);

        for (const int end = i + stretch; i < end; ++i)
        {
            first.step (i);
            if constexpr (channels == 2)
                second.step (i);
        }

        count += stretch;

        if (i == block)
            break;

        first.completeWindow (i, count);
        if constexpr (channels == 2)
            second.completeWindow (i, count);

        count = owners[0]->pdCount;
        ++i;
    }

    first.finish (count);
    if constexpr (channels == 2)
        second.finish (count);
}

/*  The first pass of a block's front stage: the extended input (the history entries the
    taps reach, then the block with non-finite samples as 0), the level detectors' limited
    inputs and their squares, four samples at a time. */
template <ChannelSaturator::Front form>
inline void ChannelSaturator::frontInputs (const float* x, FrontScratch& s) noexcept
{
    using namespace kernelfront;
    constexpr int past = form == Front::oversampled ? 4 : 2;

    for (int j = 0; j < past; ++j)
        s.e[j] = inputHistory[past - 1 - j];

    for (int i = 0; i < block; i += 4)
    {
        const __m128 v = zeroUnlessFinite (_mm_loadu_ps (x + i));
        const __m128 c = limitFinite (v, -8.0f, 8.0f);
        const __m128d low = _mm_cvtps_pd (c), high = _mm_cvtps_pd (_mm_movehl_ps (c, c));
        _mm_storeu_ps (s.e + past + i, v);
        _mm_store_ps (s.level + i, c);
        _mm_store_pd (s.squares + i, _mm_mul_pd (low, low));
        _mm_store_pd (s.squares + i + 2, _mm_mul_pd (high, high));
    }
}

/*  The front stages of one block: the values and the state of 32 calls of singleFrontStage
    in passes over the block. The input is sanitised and limited for the level detectors
    four samples at a time (frontInputs); the recurrences run sample by sample (the
    dynamic-amount ramp, the drive envelope and the Punch drive while the ramp moves;
    runDriveEnvelopes once it rests; the Vintage detector over the block); then the
    housekeeping of the other styles' state, once, and the gains, the dry tap and the detail
    term four samples at a time (frontOutputs). The arithmetic is the per-sample one,
    operation for operation, so the arrays and the state equal those of the per-sample front
    stages bit for bit. */
template <ChannelSaturator::Front form, int style, bool dynamic>
inline void ChannelSaturator::kernelFrontStage (const float* x, KernelFront& f) noexcept
{
    using namespace kernelfront;

    constexpr bool isPunch = style == SaturatorKernelStyle::punch;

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

    FrontScratch s;
    frontInputs<form> (x, s);

    // Drive multipliers and the style's factor (Punch drive, or the Vintage detector's boost
    // with its shape).
    if (dynamic && dynamicAmountRamp.isSmoothing())
    {
        for (int i = 0; i < block; ++i)
        {
            const float a = dynamicAmountRamp.getNextValue();
            const bool windowDone = advanceDriveWindow (s.level[i], isPunch || a > 1e-6f);
            s.driveMultiplier[i] = dynamicDriveMultiplier (a, windowDone);

            if constexpr (isPunch)
            {
                advancePunchDrive (windowDone);
                s.styleFactor[i] = punchDrive;
            }
        }
    }
    else
    {
        ChannelSaturator* owner = this;
        FrontScratch* arrays = &s;
        runDriveEnvelopes<dynamic, isPunch, 1> (&owner, &arrays);
    }

    frontOutputs<form, style, dynamic> (x, s, f);
}

/*  The rest of a block's front stage after the drive envelope: the Vintage detector, the
    housekeeping of the other styles' state, then the dry tap, the detail term, the
    pre-gained input and the detail weight four samples at a time, and the input history. */
template <ChannelSaturator::Front form, int style, bool dynamic>
inline void ChannelSaturator::frontOutputs (const float* x, FrontScratch& s, KernelFront& f) noexcept
{
    using namespace kernelfront;

    constexpr bool oversampled = form == Front::oversampled;
    constexpr bool isVintage = style == SaturatorKernelStyle::vintage;
    constexpr bool isPunch = style == SaturatorKernelStyle::punch;
    constexpr bool isFat = style == SaturatorKernelStyle::fat;
    constexpr int past = oversampled ? 4 : 2;
    const float* e = s.e;

    if constexpr (isVintage)
    {
        alignas (16) float detectorIn[block];
        const __m128 gain = _mm_set1_ps (inputGain);

        for (int i = 0; i < block; i += 4)
            _mm_store_ps (detectorIn + i, _mm_mul_ps (_mm_load_ps (s.level + i), gain));

        detector.process (detectorIn, block, vintageDriveScale, s.shape, s.styleFactor);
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

        const __m128 dm = _mm_load_ps (s.driveMultiplier + i);
        __m128 p = _mm_mul_ps (_mm_mul_ps (_mm_loadu_ps (x + i), gainIn), dm);
        __m128 w = _mm_mul_ps (gainDetail, dm);

        if constexpr (isVintage || isPunch)
        {
            const __m128 factor = _mm_load_ps (s.styleFactor + i);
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
        _mm_store_ps (f.shape + i, isVintage ? _mm_load_ps (s.shape + i) : _mm_setzero_ps());
    }

    for (int j = 0; j <= past; ++j)
        inputHistory[j] = e[past + block - 1 - j];
}
