#include "AnalogVariation.h"

#include "BiquadStereoStep.h"
#include "dsp/oversampling/CpuFeatures.h"

#include <algorithm>
#include <cmath>
#include <immintrin.h>

namespace
{
    void rotate (AnalogVariation::Phasor& p, const AnalogVariation::Phasor& step) noexcept
    {
        const auto s = p.sine * step.cosine + p.cosine * step.sine;
        const auto c = p.cosine * step.cosine - p.sine * step.sine;
        p.sine = s;
        p.cosine = c;
    }

    void normalise (AnalogVariation::Phasor& p) noexcept
    {
        const auto length = std::sqrt (p.sine * p.sine + p.cosine * p.cosine);
        p.sine /= length;
        p.cosine /= length;
    }

    /** The phasor rotation of advancePhasors on local copies, both phasors in one SSE
        vector (slow sine, slow cosine, fast sine, fast cosine): sine' = sine c + cosine s and
        cosine' = cosine c + sine (-s), which is cosine c - sine s exactly, so every lane is
        bit-identical to rotate(). */
    struct PhasorLanes
    {
        __m128 value, cosines, sines;
        int32_t counter;

        PhasorLanes (const AnalogVariation::Phasor& slow, const AnalogVariation::Phasor& fast, int32_t count,
                     const AnalogVariation::Phasor& slowStep, const AnalogVariation::Phasor& fastStep) noexcept
            : value (_mm_setr_ps (slow.sine, slow.cosine, fast.sine, fast.cosine)),
              cosines (_mm_setr_ps (slowStep.cosine, slowStep.cosine, fastStep.cosine, fastStep.cosine)),
              sines (_mm_setr_ps (slowStep.sine, -slowStep.sine, fastStep.sine, -fastStep.sine)),
              counter (count)
        {}

        void advance() noexcept
        {
            counter = (int32_t) ((uint32_t) counter + 1u);
            const auto swapped = _mm_shuffle_ps (value, value, _MM_SHUFFLE (2, 3, 0, 1));
            value = _mm_add_ps (_mm_mul_ps (value, cosines), _mm_mul_ps (swapped, sines));

            if ((counter & 0xFFF) == 0)
            {
                auto slow = phasor (0), fast = phasor (1);
                normalise (slow);
                normalise (fast);
                value = _mm_setr_ps (slow.sine, slow.cosine, fast.sine, fast.cosine);
            }
        }

        /** Phasor 0 (slow) or 1 (fast). */
        AnalogVariation::Phasor phasor (int which) const noexcept
        {
            alignas (16) float lanes[4];
            _mm_store_ps (lanes, value);
            return { lanes[2 * which], lanes[2 * which + 1] };
        }
    };

    /** The one section of both tone shelves in two SSE2 lanes (lane 0 left), memory in
        registers; the order of operations of BiquadSection::processSample, so each lane is
        bit-identical to it. */
    struct StereoSection
    {
        __m128d b0, b1, b2, a1, a2, x1, x2, y1, y2;

        StereoSection (const BiquadSection& l, const BiquadSection& r) noexcept
            : b0 (_mm_set_pd (r.b0, l.b0)), b1 (_mm_set_pd (r.b1, l.b1)), b2 (_mm_set_pd (r.b2, l.b2)),
              a1 (_mm_set_pd (r.a1, l.a1)), a2 (_mm_set_pd (r.a2, l.a2)),
              x1 (_mm_set_pd (r.x1, l.x1)), x2 (_mm_set_pd (r.x2, l.x2)),
              y1 (_mm_set_pd (r.y1, l.y1)), y2 (_mm_set_pd (r.y2, l.y2))
        {}

        __m128d process (__m128d x) noexcept
        {
            const auto y = biquadStereoOutput (b0, b1, b2, a1, a2, x, x1, x2, y1, y2);
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return y;
        }

        /** process in two halves: the input terms b0 x + b1 x1 + b2 x2 (no recursion; the
            input memory moves on), then the feedback of those sums, - a1 y1 - a2 y2 (the
            output memory moves on). Together the operations of process, in its order. */
        __m128d feedForward (__m128d x) noexcept
        {
            auto y = _mm_mul_pd (b0, x);
            y = _mm_add_pd (y, _mm_mul_pd (b1, x1));
            y = _mm_add_pd (y, _mm_mul_pd (b2, x2));
            x2 = x1;
            x1 = x;
            return y;
        }

        __m128d feedBack (__m128d sums) noexcept
        {
            auto y = _mm_sub_pd (sums, _mm_mul_pd (a1, y1));
            y = _mm_sub_pd (y, _mm_mul_pd (a2, y2));
            y2 = y1;
            y1 = y;
            return y;
        }

        void storeInto (BiquadSection& l, BiquadSection& r) const noexcept
        {
            storeBiquadStereoMemory (l, r, x1, x2, y1, y2);
        }
    };

    constexpr int pieceLength = 64;

    /** floor (x) for the read positions (|x| < 2^31), four at a time in SSE2. */
    inline __m128 floorOf (__m128 x) noexcept
    {
        const auto truncated = _mm_cvtepi32_ps (_mm_cvttps_epi32 (x));
        return _mm_sub_ps (truncated, _mm_and_ps (_mm_cmpgt_ps (truncated, x), _mm_set1_ps (1.0f)));
    }

    /** The read positions of m samples, the first written at `position`, for channel 0 and
        (stereo) channel 1: the ring index j of the sample before the delayed point (wrapped),
        the next index and the fraction between them. Channel 1 turns the phasors by the
        offsets, s = offset.sine cos + offset.cosine sin. Four samples at a time, in the
        arithmetic of the per-sample definition. */
    void readPositions (const float* depths, const float (*phasorValues)[4], bool stereo, AnalogVariation::Phasor slowShift,
                        AnalogVariation::Phasor fastShift, float rate, int position, int length, int m,
                        int32_t (*reads)[pieceLength], int32_t (*nexts)[pieceLength], float (*fractions)[pieceLength]) noexcept
    {
        const auto zero = _mm_setzero_ps();
        const auto lengthVector = _mm_set1_epi32 (length);
        const auto lastIndex = _mm_set1_epi32 (length - 1);

        for (int i = 0; i < m; i += 4)
        {
            // Four samples' phasors, transposed into slow sines, slow cosines, fast sines, fast cosines.
            auto slowSine = _mm_load_ps (phasorValues[i]);
            auto slowCosine = _mm_load_ps (phasorValues[i + 1]);
            auto fastSine = _mm_load_ps (phasorValues[i + 2]);
            auto fastCosine = _mm_load_ps (phasorValues[i + 3]);
            _MM_TRANSPOSE4_PS (slowSine, slowCosine, fastSine, fastCosine);

            const auto scale = _mm_mul_ps (_mm_load_ps (depths + i), _mm_set1_ps (rate));

            // The write positions of the four samples, wrapped.
            auto written = _mm_add_epi32 (_mm_set1_epi32 (position + i), _mm_setr_epi32 (0, 1, 2, 3));
            written = _mm_sub_epi32 (written, _mm_and_si128 (_mm_cmpgt_epi32 (written, lastIndex), lengthVector));
            written = _mm_sub_epi32 (written, _mm_and_si128 (_mm_cmpgt_epi32 (written, lastIndex), lengthVector));
            const auto writtenAt = _mm_cvtepi32_ps (written);

            for (int k = 0; k < (stereo ? 2 : 1); ++k)
            {
                auto s1 = slowSine, s2 = fastSine;

                if (k == 1)
                {
                    s1 = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (slowShift.sine), slowCosine), _mm_mul_ps (_mm_set1_ps (slowShift.cosine), slowSine));
                    s2 = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (fastShift.sine), fastCosine), _mm_mul_ps (_mm_set1_ps (fastShift.cosine), fastSine));
                }

                const auto shape = _mm_add_ps (_mm_add_ps (_mm_set1_ps (2.2e-4f), _mm_mul_ps (_mm_set1_ps (7.0e-5f), s1)),
                                               _mm_mul_ps (_mm_set1_ps (2.0e-5f), s2));
                auto delay = _mm_mul_ps (scale, shape);
                delay = _mm_andnot_ps (_mm_cmplt_ps (delay, zero), delay);   // max (delay, 0)

                const auto point = _mm_sub_ps (writtenAt, delay);
                const auto whole = floorOf (point);
                auto j = _mm_cvttps_epi32 (whole);
                j = _mm_add_epi32 (j, _mm_and_si128 (_mm_cmplt_epi32 (j, _mm_setzero_si128()), lengthVector));
                auto next = _mm_add_epi32 (j, _mm_set1_epi32 (1));
                next = _mm_andnot_si128 (_mm_cmpgt_epi32 (next, lastIndex), next);

                _mm_store_si128 ((__m128i*) (reads[k] + i), j);
                _mm_store_si128 ((__m128i*) (nexts[k] + i), next);
                _mm_store_ps (fractions[k] + i, _mm_sub_ps (point, whole));
            }
        }
    }

    /** floorOf in AVX2, eight at a time. */
    __attribute__ ((target ("avx2"))) inline __m256 floorOf8 (__m256 x) noexcept
    {
        const auto truncated = _mm256_cvtepi32_ps (_mm256_cvttps_epi32 (x));
        return _mm256_sub_ps (truncated, _mm256_and_ps (_mm256_cmp_ps (truncated, x, _CMP_GT_OS), _mm256_set1_ps (1.0f)));
    }

    /** The phasor values of samples i and i + 4 in the two halves. */
    __attribute__ ((target ("avx2"))) inline __m256 phasorRows (const float (*phasorValues)[4], int i) noexcept
    {
        return _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_load_ps (phasorValues[i])), _mm_load_ps (phasorValues[i + 4]), 1);
    }

    /** readPositions eight samples at a time in AVX2, the same operations lane by lane. */
    __attribute__ ((target ("avx2"))) void readPositionsAvx2 (const float* depths, const float (*phasorValues)[4], bool stereo,
                                                              AnalogVariation::Phasor slowShift, AnalogVariation::Phasor fastShift,
                                                              float rate, int position, int length, int m,
                                                              int32_t (*reads)[pieceLength], int32_t (*nexts)[pieceLength],
                                                              float (*fractions)[pieceLength]) noexcept
    {
        const auto zero = _mm256_setzero_ps();
        const auto lengthVector = _mm256_set1_epi32 (length);
        const auto lastIndex = _mm256_set1_epi32 (length - 1);
        for (int i = 0; i < m; i += 8)
        {
            // Samples i..i+3 in the low halves, i+4..i+7 in the high halves, transposed in each half.
            const auto r0 = phasorRows (phasorValues, i), r1 = phasorRows (phasorValues, i + 1);
            const auto r2 = phasorRows (phasorValues, i + 2), r3 = phasorRows (phasorValues, i + 3);
            const auto t0 = _mm256_unpacklo_ps (r0, r1), t1 = _mm256_unpacklo_ps (r2, r3);
            const auto t2 = _mm256_unpackhi_ps (r0, r1), t3 = _mm256_unpackhi_ps (r2, r3);
            const auto slowSine = _mm256_shuffle_ps (t0, t1, _MM_SHUFFLE (1, 0, 1, 0));
            const auto slowCosine = _mm256_shuffle_ps (t0, t1, _MM_SHUFFLE (3, 2, 3, 2));
            const auto fastSine = _mm256_shuffle_ps (t2, t3, _MM_SHUFFLE (1, 0, 1, 0));
            const auto fastCosine = _mm256_shuffle_ps (t2, t3, _MM_SHUFFLE (3, 2, 3, 2));

            const auto scale = _mm256_mul_ps (_mm256_load_ps (depths + i), _mm256_set1_ps (rate));

            auto written = _mm256_add_epi32 (_mm256_set1_epi32 (position + i), _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7));
            written = _mm256_sub_epi32 (written, _mm256_and_si256 (_mm256_cmpgt_epi32 (written, lastIndex), lengthVector));
            written = _mm256_sub_epi32 (written, _mm256_and_si256 (_mm256_cmpgt_epi32 (written, lastIndex), lengthVector));
            const auto writtenAt = _mm256_cvtepi32_ps (written);

            for (int k = 0; k < (stereo ? 2 : 1); ++k)
            {
                auto s1 = slowSine, s2 = fastSine;

                if (k == 1)
                {
                    s1 = _mm256_add_ps (_mm256_mul_ps (_mm256_set1_ps (slowShift.sine), slowCosine), _mm256_mul_ps (_mm256_set1_ps (slowShift.cosine), slowSine));
                    s2 = _mm256_add_ps (_mm256_mul_ps (_mm256_set1_ps (fastShift.sine), fastCosine), _mm256_mul_ps (_mm256_set1_ps (fastShift.cosine), fastSine));
                }

                const auto shape = _mm256_add_ps (_mm256_add_ps (_mm256_set1_ps (2.2e-4f), _mm256_mul_ps (_mm256_set1_ps (7.0e-5f), s1)),
                                                  _mm256_mul_ps (_mm256_set1_ps (2.0e-5f), s2));
                auto delay = _mm256_mul_ps (scale, shape);
                delay = _mm256_andnot_ps (_mm256_cmp_ps (delay, zero, _CMP_LT_OS), delay);   // max (delay, 0)

                const auto point = _mm256_sub_ps (writtenAt, delay);
                const auto whole = floorOf8 (point);
                auto j = _mm256_cvttps_epi32 (whole);
                j = _mm256_add_epi32 (j, _mm256_and_si256 (_mm256_cmpgt_epi32 (_mm256_setzero_si256(), j), lengthVector));
                auto next = _mm256_add_epi32 (j, _mm256_set1_epi32 (1));
                next = _mm256_andnot_si256 (_mm256_cmpgt_epi32 (next, lastIndex), next);

                _mm256_store_si256 ((__m256i*) (reads[k] + i), j);
                _mm256_store_si256 ((__m256i*) (nexts[k] + i), next);
                _mm256_store_ps (fractions[k] + i, _mm256_sub_ps (point, whole));
            }
        }
    }

    using ReadPositions = decltype (&readPositions);

    /** readPositions in the widest form this processor runs. */
    ReadPositions chooseReadPositions() noexcept
    {
        return getCpuFeatures().hasAvx2 ? readPositionsAvx2 : readPositions;
    }

    /** The three amounts (modulation depth, tone, crosstalk) with their one-pole steps toward
        their targets and the snaps to 0, on locals for a block. */
    struct AmountSteps
    {
        float depth, tone, crosstalk;
        float depthTarget, toneGoal, crosstalkGoal, step;

        explicit AmountSteps (const AnalogVariation& v) noexcept
            : depth (v.modulationDepth), tone (v.toneAmount), crosstalk (v.crosstalkAmount), depthTarget (v.modulationTarget),
              toneGoal (v.toneTarget), crosstalkGoal (v.crosstalkTarget), step (v.amountCoefficient)
        {}

        float nextDepth (float a) const noexcept { a += (depthTarget - a) * step; return depthTarget <= 0.0f && a < 1.0e-6f ? 0.0f : a; }
        float nextTone (float a) const noexcept { a += (toneGoal - a) * step; return toneGoal <= 0.0f && a < 1.0e-6f ? 0.0f : a; }
        float nextCrosstalk (float a) const noexcept { a += (crosstalkGoal - a) * step; return crosstalkGoal <= 0.0f && a < 1.0e-8f ? 0.0f : a; }

        /** Whether a step no longer moves any of them. */
        bool settled() const noexcept { return nextDepth (depth) == depth && nextTone (tone) == tone && nextCrosstalk (crosstalk) == crosstalk; }

        /** The amounts of m samples (constant while settled) and whether each sample is
            modulated (depth or tone above 1e-6); returns whether all m are. */
        bool fill (bool& isSettled, float* depths, float* tones, float* crosstalks, bool* modulated, int m) noexcept
        {
            if (isSettled)
            {
                std::fill (depths, depths + m, depth);
                std::fill (tones, tones + m, tone);
                std::fill (crosstalks, crosstalks + m, crosstalk);
                const auto all = depth > 1.0e-6f || tone > 1.0e-6f;
                std::fill (modulated, modulated + m, all);
                return all;
            }

            for (int i = 0; i < m; ++i)
            {
                depths[i] = depth = nextDepth (depth);
                tones[i] = tone = nextTone (tone);
                crosstalks[i] = crosstalk = nextCrosstalk (crosstalk);
            }

            isSettled = settled();
            auto all = true;

            for (int i = 0; i < m; ++i)
            {
                modulated[i] = depths[i] > 1.0e-6f || tones[i] > 1.0e-6f;
                all = all && modulated[i];
            }

            return all;
        }

        void storeInto (AnalogVariation& v) const noexcept
        {
            v.modulationDepth = depth;
            v.toneAmount = tone;
            v.crosstalkAmount = crosstalk;
        }
    };

    /** The drift of both channels on locals: every hold length new random targets, each
        drift a one-pole step toward its target per sample. */
    struct DriftSteps
    {
        float value[2], goal[2];
        int32_t countdown, holdLength;
        uint32_t random;
        float step;

        explicit DriftSteps (const AnalogVariation& v) noexcept
            : value { v.drift[0], v.drift[1] }, goal { v.driftTarget[0], v.driftTarget[1] }, countdown (v.driftCountdown),
              holdLength (v.driftHoldLength), random (v.randomState), step (v.driftCoefficient)
        {}

        /** New random goals and a new hold once the hold has run out. */
        void renewGoalsWhenDue() noexcept
        {
            if (countdown <= 0)
            {
                countdown = holdLength;
                goal[0] = AnalogVariation::randomStep (random);
                goal[1] = AnalogVariation::randomStep (random);
            }
        }

        void advance() noexcept
        {
            renewGoalsWhenDue();
            --countdown;

            for (int k = 0; k < 2; ++k)
                value[k] += (goal[k] - value[k]) * step;
        }

        void storeInto (AnalogVariation& v) const noexcept
        {
            v.drift[0] = value[0];
            v.drift[1] = value[1];
            v.driftTarget[0] = goal[0];
            v.driftTarget[1] = goal[1];
            v.driftCountdown = countdown;
            v.randomState = random;
        }
    };

    /** Everything a non-idle block changes, on locals (the audio pointers may not alias it
        then): phasors, amounts, drift, crosstalk state and write position. */
    struct BlockLocals
    {
        PhasorLanes phasors;
        AmountSteps amounts;
        DriftSteps drifts;
        float state;
        int position;

        explicit BlockLocals (const AnalogVariation& v) noexcept
            : phasors (v.slowPhasor, v.fastPhasor, v.phasorCounter, v.slowStep, v.fastStep), amounts (v), drifts (v),
              state (v.crosstalkState), position (v.writePosition)
        {}

        void storeInto (AnalogVariation& v) const noexcept
        {
            amounts.storeInto (v);
            drifts.storeInto (v);
            v.crosstalkState = std::isfinite (state) ? state : 0.0f;   // a huge input can overflow it
            v.writePosition = position;
            v.slowPhasor = phasors.phasor (0);
            v.fastPhasor = phasors.phasor (1);
            v.phasorCounter = phasors.counter;
        }
    };

    //==============================================================================
    /** One piece of the stereo form between its passes, as left/right pairs: the ring's
        output (read and interpolated where modulated, else the input), the shelves' input
        sums, the blended pairs and the crosstalk state after each sample. */
    struct StereoPiece
    {
        alignas (16) float shaped[pieceLength][2];
        __m128d sums[pieceLength];
        alignas (16) float blended[pieceLength][2];
        alignas (16) float states[pieceLength];
        alignas (16) int32_t blendMasks[pieceLength];   ///< all ones where modulated (mixed pieces only)
    };

    /** The ring of both channels, sample by sample as the samples arrive (each written
        before its own read), with linear interpolation at the read positions where
        modulated; then the shelves' input sums of each pair. No recursion runs here. */
    void stereoRingPass (float* const rings[2], int length, int position, const float* l, const float* r, const bool* modulated,
                         const int32_t (*reads)[pieceLength], const int32_t (*nexts)[pieceLength],
                         const float (*fractions)[pieceLength], StereoSection& shelves, StereoPiece& piece, int m) noexcept
    {
        auto* ring0 = rings[0];
        auto* ring1 = rings[1];
        auto p = position;

        for (int i = 0; i < m; ++i)
        {
            auto y0 = l[i], y1 = r[i];
            ring0[p] = y0;
            ring1[p] = y1;

            if (modulated[i])
            {
                y0 = ring0[reads[0][i]] * (1.0f - fractions[0][i]) + ring0[nexts[0][i]] * fractions[0][i];
                y1 = ring1[reads[1][i]] * (1.0f - fractions[1][i]) + ring1[nexts[1][i]] * fractions[1][i];
            }

            if (++p >= length)
                p = 0;

            piece.shaped[i][0] = y0;
            piece.shaped[i][1] = y1;
            piece.sums[i] = shelves.feedForward (_mm_set_pd ((double) y1, (double) y0));
        }
    }

    /** Four interpolated reads at once where the group's read positions follow each other
        without a wrap and none is at its own write position (`written`, the write position
        of the first, may wrap within the group); false (nothing written) otherwise. */
    inline bool readPlainGroup (const float* ring, const int32_t* reads, const float* fractions, int written, int length,
                                float* shaped) noexcept
    {
        const auto lanes = _mm_setr_epi32 (0, 1, 2, 3);
        const auto j = _mm_load_si128 ((const __m128i*) reads);
        const auto j0 = reads[0];
        auto w = _mm_add_epi32 (_mm_set1_epi32 (written), lanes);
        w = _mm_sub_epi32 (w, _mm_and_si128 (_mm_cmpgt_epi32 (w, _mm_set1_epi32 (length - 1)), _mm_set1_epi32 (length)));
        const auto plain = _mm_andnot_si128 (_mm_cmpeq_epi32 (j, w), _mm_cmpeq_epi32 (j, _mm_add_epi32 (_mm_set1_epi32 (j0), lanes)));

        if (j0 + 4 >= length || _mm_movemask_ps (_mm_castsi128_ps (plain)) != 0xF)
            return false;

        const auto f = _mm_load_ps (fractions);
        _mm_store_ps (shaped, _mm_add_ps (_mm_mul_ps (_mm_loadu_ps (ring + j0), _mm_sub_ps (_mm_set1_ps (1.0f), f)),
                                          _mm_mul_ps (_mm_loadu_ps (ring + j0 + 1), f)));
        return true;
    }

    /** stereoRingPass for a piece whose samples are all modulated, with the piece written
        into the ring first: groups of four read with readPlainGroup where they can, the
        others sample by sample, where a read at the sample's own write position takes the
        ring value from before the piece after it. Every interpolation is the per-sample
        one, so the result is stereoRingPass's; it needs delays shorter than the ring less
        a piece (nothing read may have been overwritten ahead). */
    void stereoRingPassAhead (float* const rings[2], int length, int position, const float* l, const float* r,
                              const int32_t (*reads)[pieceLength], const int32_t (*nexts)[pieceLength],
                              const float (*fractions)[pieceLength], StereoSection& shelves, StereoPiece& piece, int m) noexcept
    {
        alignas (16) float before[pieceLength + 1];
        alignas (16) float shaped[2][pieceLength];
        const float* inputs[2] { l, r };
        const auto untilWrap = std::min (m, length - position);
        const auto beforeUntilWrap = std::min (m + 1, length - position);
        const auto wrapped = [position, length] (int i) { return position + i < length ? position + i : position + i - length; };

        for (int k = 0; k < 2; ++k)
        {
            auto* ring = rings[k];
            std::copy (ring + position, ring + position + beforeUntilWrap, before);
            std::copy (ring, ring + (m + 1 - beforeUntilWrap), before + beforeUntilWrap);
            std::copy (inputs[k], inputs[k] + untilWrap, ring + position);
            std::copy (inputs[k] + untilWrap, inputs[k] + m, ring);

            for (int i = 0; i < m; i += 4)
            {
                const auto count = std::min (4, m - i);

                if (count == 4 && readPlainGroup (ring, reads[k] + i, fractions[k] + i, wrapped (i), length, shaped[k] + i))
                    continue;

                for (int s = i; s < i + count; ++s)
                {
                    const auto j = reads[k][s];
                    const auto f = fractions[k][s];
                    const auto next = j == wrapped (s) ? before[s + 1] : ring[nexts[k][s]];
                    shaped[k][s] = ring[j] * (1.0f - f) + next * f;
                }
            }
        }

        for (int i = 0; i < m; ++i)
        {
            const auto y0 = shaped[0][i], y1 = shaped[1][i];
            piece.shaped[i][0] = y0;
            piece.shaped[i][1] = y1;
            piece.sums[i] = shelves.feedForward (_mm_set_pd ((double) y1, (double) y0));
        }
    }

    /** The recursions of samples [begin, end) of a piece side by side: the shelves'
        feedback, the blend by the tone amount (only where modulated, when maskedBlend), the
        crosstalk state and both drifts as the lanes of one one-pole step (lane 0 the
        crosstalk on the blended difference, lanes 1 and 2 the drifts toward their goals),
        and, when turnPhasors, the phasors of the next piece. */
    template <bool turnPhasors, bool maskedBlend>
    void stereoRecurrencePass (StereoSection& shelvesState, StereoPiece& piece, const float* tones, __m128& followersState,
                               __m128 followerSteps, __m128 goals, PhasorLanes& phasorsState, float (*phasorValues)[4], int begin,
                               int end) noexcept
    {
        // The recursions' state on locals, so that it stays in registers past the stores.
        auto shelves = shelvesState;
        auto followers = followersState;
        auto phasors = phasorsState;

        for (int i = begin; i < end; ++i)
        {
            const auto toned = _mm_cvtpd_ps (shelves.feedBack (piece.sums[i]));
            const auto shaped = _mm_castpd_ps (_mm_load_sd ((const double*) piece.shaped[i]));
            auto y = _mm_add_ps (shaped, _mm_mul_ps (_mm_sub_ps (toned, shaped), _mm_set1_ps (tones[i])));

            if constexpr (maskedBlend)
            {
                const auto mask = _mm_castsi128_ps (_mm_set1_epi32 (piece.blendMasks[i]));
                y = _mm_or_ps (_mm_and_ps (mask, y), _mm_andnot_ps (mask, shaped));
            }

            _mm_storel_pi ((__m64*) piece.blended[i], y);

            const auto difference = _mm_sub_ss (y, _mm_shuffle_ps (y, y, _MM_SHUFFLE (1, 1, 1, 1)));
            followers = _mm_add_ps (followers, _mm_mul_ps (_mm_sub_ps (_mm_move_ss (goals, difference), followers), followerSteps));
            _mm_store_ss (piece.states + i, followers);

            if constexpr (turnPhasors)
            {
                phasors.advance();
                _mm_store_ps (phasorValues[i], phasors.value);
            }
        }

        shelvesState = shelves;
        followersState = followers;
        phasorsState = phasors;
    }

    /** The crosstalk into the outputs: left = y0 - state x amount, right = y1 + state x amount. */
    void stereoCrosstalkOutputs (const StereoPiece& piece, const float* crosstalks, float* l, float* r, int m) noexcept
    {
        auto i = 0;

        for (; i + 4 <= m; i += 4)
        {
            const auto first = _mm_load_ps (piece.blended[i]), second = _mm_load_ps (piece.blended[i + 2]);
            const auto shift = _mm_mul_ps (_mm_load_ps (piece.states + i), _mm_load_ps (crosstalks + i));
            _mm_storeu_ps (l + i, _mm_sub_ps (_mm_shuffle_ps (first, second, _MM_SHUFFLE (2, 0, 2, 0)), shift));
            _mm_storeu_ps (r + i, _mm_add_ps (_mm_shuffle_ps (first, second, _MM_SHUFFLE (3, 1, 3, 1)), shift));
        }

        for (; i < m; ++i)
        {
            const auto shift = piece.states[i] * crosstalks[i];
            l[i] = piece.blended[i][0] - shift;
            r[i] = piece.blended[i][1] + shift;
        }
    }

    /** A randomly seeded generator per thread, for the tolerance seeds. */
    juce::Random& threadRandom()
    {
        thread_local juce::Random random;
        return random;
    }
}

float AnalogVariation::randomStep (uint32_t& x) noexcept
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return (float) (x & 0xFFFFFFu) * (1.0f / 8388608.0f) - 1.0f;
}

void AnalogVariation::prepare (double rate)
{
    sampleRate = (float) std::max (rate, 8000.0);

    const auto length = std::max (juce::roundToInt (0.008 * sampleRate) + 8, 64);
    ring.setSize (2, length);
    ring.clear();
    ringHoldsData = false;
    writePosition = 0;

    const auto shelfFrequency = std::min (0.4 * sampleRate, 8000.0);

    for (auto& filter : toneFilters)
    {
        filter.prepare (sampleRate, 2);
        filter.design (BiquadType::HighShelf, shelfFrequency, 0.7071, 0.65);
    }

    const auto slowAngle = 4.0840702f / sampleRate;
    const auto fastAngle = 31.415926f / sampleRate;
    slowStep = { std::sin (slowAngle), std::cos (slowAngle) };
    fastStep = { std::sin (fastAngle), std::cos (fastAngle) };

    slowOffset = { 0.31456655f, 0.94923544f };   // 0.32 rad
    fastOffset = { 0.61311686f, 0.78999221f };   // 0.66 rad
    phasorCounter = 0;
    slowPhasor = fastPhasor = Phasor {};

    modulationTarget = modulationDepth = 0.0f;
    toneTarget = toneAmount = 0.0f;
    crosstalkTarget = crosstalkAmount = 0.0f;
    crosstalkState = 0.0f;

    crosstalkCoefficient = 1.0f - std::exp (-17592.918f / sampleRate);
    amountCoefficient = 1.0f - std::exp (-33.333336f / sampleRate);
    driftCoefficient = 1.0f - std::exp (-7.692308f / sampleRate);
    driftHoldLength = std::max (juce::roundToInt (0.22 * sampleRate), 1);
    driftCountdown = 0;
    drift[0] = drift[1] = driftTarget[0] = driftTarget[1] = 0.0f;

    auto seed = (uint32_t) threadRandom().nextInt();

    if (seed == 0)
        seed = 0x91E10DA5u;

    tolerance[0] = randomStep (seed);
    tolerance[1] = randomStep (seed);
    randomState = seed;
}

void AnalogVariation::pushBlock (int channel, const float* samples, int count) noexcept
{
    if (! copyIntoRing (channel, samples, count))
        return;

    auto& filter = toneFilters[channel];

    for (int i = 0; i < count; ++i)
        filter.processSample (samples[i]);
}

bool AnalogVariation::copyIntoRing (int channel, const float* samples, int count) noexcept
{
    const auto length = ring.getNumSamples();

    if (length <= 0 || channel < 0 || channel >= ring.getNumChannels() || count <= 0)
        return false;

    ringHoldsData = true;
    auto* destination = ring.getWritePointer (channel);
    auto position = writePosition % length;

    for (int done = 0; done < count;)
    {
        const auto piece = std::min (count - done, length - position);
        std::copy (samples + done, samples + done + piece, destination + position);
        done += piece;
        position = (position + piece) % length;
    }

    return true;
}

void AnalogVariation::advancePhasors() noexcept
{
    phasorCounter = (int32_t) ((uint32_t) phasorCounter + 1u);
    rotate (slowPhasor, slowStep);
    rotate (fastPhasor, fastStep);

    if ((phasorCounter & 0xFFF) == 0)
    {
        normalise (slowPhasor);
        normalise (fastPhasor);
    }
}

//==============================================================================
void AnalogVariation::process (float* left, float* right, int n, bool stereo) noexcept
{
    const auto length = getRingLength();

    const auto idle = modulationTarget == 0.0f && modulationDepth == 0.0f && toneTarget == 0.0f && toneAmount == 0.0f
                   && crosstalkTarget == 0.0f && crosstalkAmount == 0.0f && length > 2;

    if (idle)
    {
        PhasorLanes phasors (slowPhasor, fastPhasor, phasorCounter, slowStep, fastStep);

        // The idle feed of both channels: the ring copies, and the shelves, the crosstalk
        // state and the phasors in one pass.
        if (! stereo || toneFilters[0].getSectionCount() != 1 || toneFilters[1].getSectionCount() != 1)
        {
            pushBlock (0, left, n);

            if (stereo)
            {
                pushBlock (1, right, n);
                auto state = crosstalkState;

                for (int i = 0; i < n; ++i)
                    state += ((left[i] - right[i]) - state) * crosstalkCoefficient;

                crosstalkState = state;
            }

            for (int i = 0; i < n; ++i)
                phasors.advance();
        }
        else
        {
            copyIntoRing (0, left, n);
            copyIntoRing (1, right, n);
            StereoSection shelves (toneFilters[0].getSection (0), toneFilters[1].getSection (0));
            auto state = crosstalkState;
            const auto step = crosstalkCoefficient;

            for (int i = 0; i < n; ++i)
            {
                shelves.process (_mm_set_pd ((double) right[i], (double) left[i]));
                state += ((left[i] - right[i]) - state) * step;
                phasors.advance();
            }

            shelves.storeInto (toneFilters[0].getSection (0), toneFilters[1].getSection (0));
            crosstalkState = state;
        }

        slowPhasor = phasors.phasor (0);
        fastPhasor = phasors.phasor (1);
        phasorCounter = phasors.counter;

        if (! std::isfinite (crosstalkState))
            crosstalkState = 0.0f;

        writePosition = (writePosition + n) % length;
        return;
    }

    if (stereo && length > 2 && toneFilters[0].getSectionCount() == 1 && toneFilters[1].getSectionCount() == 1)
    {
        processStereoPieces (left, right, n);
        return;
    }

    processPieces (left, right, n, stereo);
}

void AnalogVariation::processPieces (float* left, float* right, int n, bool stereo) noexcept
{
    // Everything the passes change lives in locals: the audio pointers may not alias it then.
    // The block goes in pieces, each through four passes: the control values (drift,
    // amounts, phasors), the read positions four samples at a time, the ring (written and
    // read sample by sample, as the samples arrive) with the shelves and the blend, then
    // the crosstalk.
    const auto length = getRingLength();
    BlockLocals locals (*this);
    auto& [phasors, amounts, drifts, state, position] = locals;
    const auto crosstalkStep = crosstalkCoefficient;
    const auto useRing = length > 2;
    const auto channels = stereo ? 2 : 1;

    float* rings[2] {};

    if (useRing)
    {
        rings[0] = ring.getWritePointer (0);
        rings[1] = ring.getWritePointer (1);
        ringHoldsData = true;
    }

    // Four-sample groups of the position pass may run past m into the zeroed tails.
    alignas (32) float depths[pieceLength] {}, tones[pieceLength] {}, crosstalks[pieceLength] {};
    alignas (32) float phasorValues[pieceLength][4] {};   // slow sine, slow cosine, fast sine, fast cosine
    alignas (32) float fractions[2][pieceLength], shaped[2][pieceLength];
    alignas (32) int32_t reads[2][pieceLength], nexts[2][pieceLength];
    bool modulated[pieceLength];
    float* io[2] { left, right };
    auto settled = amounts.settled();
    const auto positions = chooseReadPositions();

    // The drift runs while modulation is wanted; nothing in the block reads it.
    const auto driftRuns = amounts.depthTarget > 0.0f;

    for (int start = 0; start < n; start += pieceLength)
    {
        const auto m = std::min (pieceLength, n - start);

        // Control values: the amounts and the phasors.
        amounts.fill (settled, depths, tones, crosstalks, modulated, m);

        for (int i = 0; i < m; ++i)
        {
            phasors.advance();
            _mm_store_ps (phasorValues[i], phasors.value);
        }

        if (useRing)
        {
            // Read positions: delay = max (depth fs (2.2e-4 + 7e-5 s1 + 2e-5 s2), 0) behind the
            // write position, channel 1 with its phasors turned by the fixed offsets.
            positions (depths, phasorValues, stereo, slowOffset, fastOffset, sampleRate, position, length, m, reads, nexts, fractions);

            // The ring, sample by sample: each sample is written before its own read.
            for (int k = 0; k < channels; ++k)
            {
                auto* channelRing = rings[k];
                const auto* x = io[k] + start;
                auto p = position;

                for (int i = 0; i < m; ++i)
                {
                    channelRing[p] = x[i];
                    shaped[k][i] = modulated[i] ? channelRing[reads[k][i]] * (1.0f - fractions[k][i])
                                                      + channelRing[nexts[k][i]] * fractions[k][i]
                                                : x[i];

                    if (++p >= length)
                        p = 0;
                }
            }

            position = (int) ((position + m) % length);

            // The shelves run on every sample; their output counts only while modulated.
            for (int k = 0; k < channels; ++k)
                for (int i = 0; i < m; ++i)
                {
                    const auto toned = (float) toneFilters[k].processSample (shaped[k][i]);

                    if (modulated[i])
                        shaped[k][i] += (toned - shaped[k][i]) * tones[i];
                }
        }
        else
        {
            for (int k = 0; k < channels; ++k)
                std::copy (io[k] + start, io[k] + start + m, shaped[k]);
        }

        // The crosstalk into the output, with the drift.
        auto* l = left + start;
        auto* r = right + start;

        if (driftRuns)
            for (int i = 0; i < m; ++i)
                drifts.advance();

        if (stereo)
        {
            for (int i = 0; i < m; ++i)
            {
                const auto y0 = shaped[0][i], y1 = shaped[1][i];
                state += ((y0 - y1) - state) * crosstalkStep;
                l[i] = y0 - state * crosstalks[i];
                r[i] = y1 + state * crosstalks[i];
            }
        }
        else
        {
            std::copy (shaped[0], shaped[0] + m, l);
        }
    }

    locals.storeInto (*this);
}

void AnalogVariation::processStereoPieces (float* left, float* right, int n) noexcept
{
    // The stereo form with one-section shelves, in locals as processPieces. Per piece four
    // passes: the read positions four samples at a time; the ring with the shelves' input
    // sums (stereoRingPass); the recursions side by side (stereoRecurrencePass: shelves'
    // feedback, blend, crosstalk and drift as lanes of one step, the next piece's phasors);
    // then the crosstalk into the outputs. The first piece's phasors are turned before the
    // loop, and the next piece's amounts after each piece.
    const auto length = getRingLength();
    BlockLocals locals (*this);
    auto& [phasors, amounts, drifts, state, position] = locals;
    float* const rings[2] { ring.getWritePointer (0), ring.getWritePointer (1) };
    ringHoldsData = true;
    StereoSection shelves (toneFilters[0].getSection (0), toneFilters[1].getSection (0));

    alignas (32) float depths[pieceLength] {}, tones[pieceLength] {}, crosstalks[pieceLength] {};
    alignas (32) float phasorValues[pieceLength][4] {};
    alignas (32) float fractions[2][pieceLength];
    alignas (32) int32_t reads[2][pieceLength], nexts[2][pieceLength];
    bool modulated[pieceLength];
    StereoPiece piece;
    auto settled = amounts.settled();
    const auto driftRuns = amounts.depthTarget > 0.0f;
    const auto positions = chooseReadPositions();

    // The delay is at most depth fs (2.2e-4 + 7e-5 + 2e-5), the depth between its value and its target.
    const auto readsAhead = std::max (amounts.depth, amounts.depthTarget) * sampleRate * 3.2e-4f < (float) (length - pieceLength - 8);

    // Lane 0 the crosstalk state, lanes 1 and 2 the drifts (kept as they were unless the drift runs).
    auto followers = _mm_setr_ps (state, drifts.value[0], drifts.value[1], 0.0f);
    const auto followerSteps = _mm_setr_ps (crosstalkCoefficient, drifts.step, drifts.step, 0.0f);

    const auto first = std::min (pieceLength, n);
    auto allModulated = amounts.fill (settled, depths, tones, crosstalks, modulated, first);

    for (int i = 0; i < first; ++i)
    {
        phasors.advance();
        _mm_store_ps (phasorValues[i], phasors.value);
    }

    for (int start = 0; start < n; start += pieceLength)
    {
        const auto m = std::min (pieceLength, n - start);
        const auto following = std::min (pieceLength, n - start - m);
        positions (depths, phasorValues, true, slowOffset, fastOffset, sampleRate, position, length, m, reads, nexts, fractions);

        auto* l = left + start;
        auto* r = right + start;
        if (allModulated && readsAhead)
            stereoRingPassAhead (rings, length, position, l, r, reads, nexts, fractions, shelves, piece, m);
        else
            stereoRingPass (rings, length, position, l, r, modulated, reads, nexts, fractions, shelves, piece, m);
        position = (int) ((position + m) % length);

        if (! allModulated)
            for (int i = 0; i < m; ++i)
                piece.blendMasks[i] = modulated[i] ? -1 : 0;

        // Samples [begin, end), the phasors turned for the first `following` of the piece.
        // Structured bindings are taken in by references of their own (C++17 lambdas cannot capture them).
        const auto runRecurrences = [&, &phasors = phasors, &drifts = drifts] (int begin, int end)
        {
            const auto goals = _mm_setr_ps (0.0f, drifts.goal[0], drifts.goal[1], 0.0f);
            const auto split = std::clamp (following, begin, end);

            if (allModulated)
            {
                stereoRecurrencePass<true, false> (shelves, piece, tones, followers, followerSteps, goals, phasors, phasorValues, begin, split);
                stereoRecurrencePass<false, false> (shelves, piece, tones, followers, followerSteps, goals, phasors, phasorValues, split, end);
            }
            else
            {
                stereoRecurrencePass<true, true> (shelves, piece, tones, followers, followerSteps, goals, phasors, phasorValues, begin, split);
                stereoRecurrencePass<false, true> (shelves, piece, tones, followers, followerSteps, goals, phasors, phasorValues, split, end);
            }
        };

        if (driftRuns)
        {
            // In stretches of one drift goal: new goals once the hold has run out.
            for (int i = 0; i < m;)
            {
                drifts.renewGoalsWhenDue();
                const auto end = std::min (m, i + drifts.countdown);
                runRecurrences (i, end);
                drifts.countdown -= end - i;
                i = end;
            }
        }
        else
        {
            runRecurrences (0, m);
        }

        stereoCrosstalkOutputs (piece, crosstalks, l, r, m);

        if (following > 0)
            allModulated = amounts.fill (settled, depths, tones, crosstalks, modulated, following);
    }

    alignas (16) float lanes[4];
    _mm_store_ps (lanes, followers);
    state = lanes[0];

    if (driftRuns)
    {
        drifts.value[0] = lanes[1];
        drifts.value[1] = lanes[2];
    }

    shelves.storeInto (toneFilters[0].getSection (0), toneFilters[1].getSection (0));
    locals.storeInto (*this);
}
