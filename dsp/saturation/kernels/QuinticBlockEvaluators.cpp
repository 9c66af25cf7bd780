#include "QuinticBlockEvaluators.h"

#include "dsp/oversampling/CpuFeatures.h"
#include "dsp/saturation/SaturatorNumerics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <immintrin.h>
#include <limits>

namespace
{
    constexpr int blockSize = QuinticClipAdaa2::blockSize;

    /** How many closed-form outputs one step computes: 1 (scalar), 2 (128-bit), 4 (256-bit,
        then pairs, then one). */
    enum class Width { one, two, four };

    /** isInClipSegment written out for one segment code: NaN fails every comparison and the
        infinities fail the outer bound of the end segments. */
    template <int code>
    inline bool inSegment (double x) noexcept
    {
        constexpr double largest = std::numeric_limits<double>::max();

        if constexpr (code == 1)       return x >= 0.0 && x < 1.0;
        else if constexpr (code == 2)  return x >= 1.0 && x < 2.0;
        else if constexpr (code == 3)  return x >= 2.0 && x < 4.0;
        else if constexpr (code == 4)  return x >= 4.0 && x <= largest;
        else if constexpr (code == -1) return x > -1.0 && x < 0.0;
        else if constexpr (code == -2) return x > -2.0 && x <= -1.0;
        else if constexpr (code == -3) return x > -4.0 && x <= -2.0;
        else                           return x <= -4.0 && x >= -largest;
    }

    /** Where a run lies: its segment's start and inverse width, for the positions
        (|v| - start) x invWidth of its values. */
    struct SegmentFrame
    {
        double start, invWidth;

        double position (double v) const noexcept { return (std::abs (v) - start) * invWidth; }
    };

    /** The run that starts at in[from] in the segment of the code: when x1 lies in it too,
        the samples up to the first that leaves the segment. Writes the positions of x1, x0
        and the run's samples (none beyond 4, where the clipper is constant), sets last and
        beforeLast to the scaled values the state keeps and returns the run's length; else 0. */
    template <int code>
    inline int collectRunOf (const QuinticClipAdaa2& q, const float* in, int from, SegmentFrame frame,
                             double* positions, double& last, double& beforeLast) noexcept
    {
        constexpr bool constant = code == 4 || code == -4;

        if (! inSegment<code> (q.x1))
            return 0;

        if constexpr (! constant)
        {
            positions[0] = frame.position (q.x1);
            positions[1] = frame.position (q.x0);
        }

        double previous = q.x0, current = q.x0;
        int length = 0;

        for (int k = from; k < blockSize; ++k)
        {
            const double d = saturator::inputScale * (double) in[k];
            if (! inSegment<code> (d))
                break;
            if constexpr (! constant)
                positions[2 + length] = frame.position (d);
            previous = current;
            current = d;
            ++length;
        }

        last = current;
        beforeLast = previous;
        return length;
    }

    inline int collectRun (int code, const QuinticClipAdaa2& q, const float* in, int from, SegmentFrame frame,
                           double* positions, double& last, double& beforeLast) noexcept
    {
        switch (code)
        {
            case 1:  return collectRunOf<1> (q, in, from, frame, positions, last, beforeLast);
            case 2:  return collectRunOf<2> (q, in, from, frame, positions, last, beforeLast);
            case 3:  return collectRunOf<3> (q, in, from, frame, positions, last, beforeLast);
            case 4:  return collectRunOf<4> (q, in, from, frame, positions, last, beforeLast);
            case -1: return collectRunOf<-1> (q, in, from, frame, positions, last, beforeLast);
            case -2: return collectRunOf<-2> (q, in, from, frame, positions, last, beforeLast);
            case -3: return collectRunOf<-3> (q, in, from, frame, positions, last, beforeLast);
            default: return collectRunOf<-4> (q, in, from, frame, positions, last, beforeLast);
        }
    }

    /** One closed-form output from the positions u[0], u[1], u[2] (two back, one back,
        current): the in-segment value of the per-sample step. */
    inline float closedFormOne (const QuinticSecondIntegralRecord& r, const double* u, double sign) noexcept
    {
        return (float) (sign * quinticSegmentSecondDifference (r, u[2], u[1], u[0]));
    }

    /** count outputs, two per step in 128-bit registers (lanes j and j + 1), the odd last
        one alone. The operations and their order are those of
        quinticSegmentSecondDifference with u0 = c (current), u1 = b, u2 = a. */
    inline void closedFormsTwo (const QuinticSecondIntegralRecord& r, const double* u, double sign, float* out, int count) noexcept
    {
        const __m128d q0 = _mm_set1_pd (r.q[0]), q1 = _mm_set1_pd (r.q[1]), q2 = _mm_set1_pd (r.q[2]);
        const __m128d q3 = _mm_set1_pd (r.q[3]), q4 = _mm_set1_pd (r.q[4]), q5 = _mm_set1_pd (r.q[5]);
        const __m128d twoSign = _mm_set1_pd (2.0 * sign);
        int j = 0;

        for (; j + 2 <= count; j += 2)
        {
            const __m128d a = _mm_loadu_pd (u + j);
            const __m128d b = _mm_loadu_pd (u + j + 1);
            const __m128d c = _mm_loadu_pd (u + j + 2);

            const __m128d S = _mm_add_pd (_mm_add_pd (c, b), a);
            const __m128d e2 = _mm_add_pd (_mm_mul_pd (_mm_add_pd (b, a), c), _mm_mul_pd (b, a));
            const __m128d e3 = _mm_mul_pd (_mm_mul_pd (c, b), a);
            const __m128d h2 = _mm_sub_pd (_mm_mul_pd (S, S), e2);
            const __m128d h3 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (S, h2), _mm_mul_pd (e2, S)), e3);
            const __m128d h4 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (S, h3), _mm_mul_pd (e2, h2)), _mm_mul_pd (e3, S));
            const __m128d h5 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (S, h4), _mm_mul_pd (e2, h3)), _mm_mul_pd (e3, h2));

            __m128d sum = _mm_add_pd (q0, _mm_mul_pd (q1, S));
            sum = _mm_add_pd (sum, _mm_mul_pd (q2, h2));
            sum = _mm_add_pd (sum, _mm_mul_pd (q3, h3));
            sum = _mm_add_pd (sum, _mm_mul_pd (q4, h4));
            sum = _mm_add_pd (sum, _mm_mul_pd (q5, h5));

            _mm_storel_pi (reinterpret_cast<__m64*> (out + j), _mm_cvtpd_ps (_mm_mul_pd (sum, twoSign)));
        }

        if (j < count)
            out[j] = closedFormOne (r, u + j, sign);
    }

    /** The closed forms of a run of count outputs from its count + 2 positions. */
    template <Width width>
    inline void closedForms (const QuinticSecondIntegralRecord& r, const double* u, double sign, float* out, int count) noexcept
    {
        if constexpr (width == Width::one)
        {
            for (int j = 0; j < count; ++j)
                out[j] = closedFormOne (r, u + j, sign);
        }
        else if constexpr (width == Width::two)
        {
            closedFormsTwo (r, u, sign, out, count);
        }
        else
        {
            const int wide = count & ~3;
            if (wide > 0)
                quinticClipAdaa2Avx (u, r, sign, out, wide);
            closedFormsTwo (r, u + wide, sign, out + wide, count - wide);
        }
    }

    /** The block loop shared by the evaluators (see QuinticBlockEvaluators.h). */
    template <Width width>
    void processBlock (QuinticClipAdaa2& q, const float* in, float* out) noexcept
    {
        const auto& clip = QuinticClipTable::get();
        double positions[blockSize + 2];
        int i = 0;

        while (i < blockSize)
        {
            const int code = quinticClipSegment (q.x0);
            const int magnitude = code < 0 ? -code : code;
            const int segment = magnitude < 4 ? magnitude - 1 : 0;
            const auto& record = q.table->records[segment];
            double last, beforeLast;
            const int length = collectRun (code, q, in, i, { clip.segments[segment].start, record.invWidth },
                                           positions, last, beforeLast);

            if (length == 0)
            {
                out[i] = q.process (in[i]);
                ++i;
                continue;
            }

            const double sign = code < 0 ? -1.0 : 1.0;

            if (magnitude == 4)
                std::fill (out + i, out + i + length, (float) sign);
            else
                closedForms<width> (record, positions, sign, out + i, length);

            q.x0 = last;
            q.x1 = beforeLast;
            q.stale = 1;
            i += length;
        }
    }
}

namespace
{
    /** A segment code as the classification pass stores it: +-1 .. +-4 as a double. */
    inline double codeOf (double x) noexcept
    {
        return (double) quinticClipSegment (x);
    }

    /** The position of x in its own segment (any value from 4 on: the clipper is constant
        there and no closed form reads it). */
    inline double ownPosition (double x) noexcept
    {
        const double e = std::abs (x);
        const double start = e >= 1.0 ? (e >= 2.0 ? 2.0 : 1.0) : 0.0;
        return (e - start) * (e >= 2.0 ? 0.5 : 1.0);
    }

    /*  The classification pass of the four-wide evaluator, four samples per step in 256-bit
        registers: scaled[k] and positions[k] for the 34 values x1, x0, then 0.965 in[i]
        (each position in its own segment, (|v| - start) x invWidth as the run loop forms
        it), secondIntegrals[i] = quinticClipSecondIntegral (0.965 in[i]) with its
        operations in its order (the segment's start, width and coefficients chosen per
        lane, the division by the width a multiplication by its exact inverse), and bit i of
        inSegment set when sample i lies in one segment with the two values before it, which
        is exactly when the per-sample step would take its in-segment path. Returns false
        when an input is not finite (then nothing else is meaningful). */
    __attribute__ ((target ("avx2")))
    bool classifyBlockAvx (const float* in, double x1, double x0, const QuinticSecondIntegralTable& records,
                           double* scaled, double* positions, double* secondIntegrals, uint32_t& inSegment) noexcept
    {
        alignas (32) double codes[blockSize + 4];
        scaled[0] = x1;
        scaled[1] = x0;
        positions[0] = ownPosition (x1);
        positions[1] = ownPosition (x0);
        codes[0] = codeOf (x1);
        codes[1] = codeOf (x0);

        // Per constant, its values in segments 0, 1 and 2 in the lanes 0, 1 and 2 of one
        // register, picked per sample by a lane permutation: q0..q5, then F1 and F2 at the
        // segment's start.
        const auto& clip = QuinticClipTable::get();
        __m256 constants[8];

        for (int k = 0; k < 8; ++k)
        {
            alignas (32) double v[4] = { 0.0, 0.0, 0.0, 0.0 };
            for (int s = 0; s < 3; ++s)
                v[s] = k < 6 ? records.records[s].q[k] : (k == 6 ? clip.segments[s].F1Start : clip.segments[s].F2Start);
            constants[k] = _mm256_castpd_ps (_mm256_load_pd (v));
        }

        const __m256d scale = _mm256_set1_pd (saturator::inputScale), signBit = _mm256_set1_pd (-0.0);
        const __m256d zero = _mm256_setzero_pd(), half = _mm256_set1_pd (0.5), one = _mm256_set1_pd (1.0);
        const __m256d two = _mm256_set1_pd (2.0), four = _mm256_set1_pd (4.0);
        const __m256d F1at4 = _mm256_set1_pd (clip.segments[2].F1End), F2at4 = _mm256_set1_pd (clip.segments[2].F2End);
        const __m256d largest = _mm256_set1_pd (std::numeric_limits<double>::max());
        __m256d finite = _mm256_cmp_pd (zero, zero, _CMP_EQ_OQ);

        for (int j = 0; j < blockSize; j += 4)
        {
            const __m256d d = _mm256_mul_pd (_mm256_cvtps_pd (_mm_loadu_ps (in + j)), scale);
            const __m256d e = _mm256_andnot_pd (signBit, d);
            finite = _mm256_and_pd (finite, _mm256_cmp_pd (e, largest, _CMP_LE_OQ));

            const __m256d ge1 = _mm256_cmp_pd (e, one, _CMP_GE_OQ);
            const __m256d ge2 = _mm256_cmp_pd (e, two, _CMP_GE_OQ);
            const __m256d ge4 = _mm256_cmp_pd (e, four, _CMP_GE_OQ);
            const __m256d start = _mm256_add_pd (_mm256_and_pd (ge1, one), _mm256_and_pd (ge2, one));
            const __m256d magnitude = _mm256_add_pd (_mm256_add_pd (one, start), _mm256_and_pd (ge4, one));
            const __m256d negative = _mm256_cmp_pd (d, zero, _CMP_LT_OQ);
            const __m256d u = _mm256_mul_pd (_mm256_sub_pd (e, start), _mm256_blendv_pd (one, half, ge2));

            _mm256_storeu_pd (scaled + 2 + j, d);
            _mm256_storeu_pd (positions + 2 + j, u);
            _mm256_store_pd (codes + 2 + j, _mm256_xor_pd (magnitude, _mm256_and_pd (negative, signBit)));

            // F2 inside the segments: F2Start + (w u) (F1Start + (w u) poly (q, u)); from 4 on:
            // (r / 2 + F1(4)) r + F2(4) with r = e - 4; odd.
            // The segment 0, 1 or 2 as the 32-bit lane pair (2 s, 2 s + 1) of each double.
            const __m256i segment = _mm256_cvtepu32_epi64 (_mm256_cvtpd_epi32 (start));
            const __m256i twice = _mm256_slli_epi64 (segment, 1);
            const __m256i pick = _mm256_or_si256 (twice, _mm256_slli_epi64 (_mm256_add_epi64 (twice, _mm256_set1_epi64x (1)), 32));

            __m256d chosen[8];
            for (int k = 0; k < 8; ++k)
                chosen[k] = _mm256_castps_pd (_mm256_permutevar8x32_ps (constants[k], pick));

            __m256d poly = chosen[5];
            for (int k = 4; k >= 0; --k)
                poly = _mm256_add_pd (chosen[k], _mm256_mul_pd (u, poly));

            const __m256d wu = _mm256_mul_pd (_mm256_blendv_pd (one, two, ge2), u);
            const __m256d inside = _mm256_add_pd (chosen[7], _mm256_mul_pd (wu, _mm256_add_pd (chosen[6], _mm256_mul_pd (wu, poly))));
            const __m256d r = _mm256_sub_pd (e, four);
            const __m256d beyond = _mm256_add_pd (_mm256_mul_pd (_mm256_add_pd (_mm256_mul_pd (r, half), F1at4), r), F2at4);
            const __m256d F = _mm256_blendv_pd (inside, beyond, ge4);
            _mm256_store_pd (secondIntegrals + j, _mm256_xor_pd (F, _mm256_and_pd (negative, signBit)));
        }

        uint32_t mask = 0;

        for (int j = 0; j < blockSize; j += 4)
        {
            const __m256d c = _mm256_load_pd (codes + 2 + j);
            const __m256d same = _mm256_and_pd (_mm256_cmp_pd (c, _mm256_loadu_pd (codes + 1 + j), _CMP_EQ_OQ),
                                                _mm256_cmp_pd (c, _mm256_loadu_pd (codes + j), _CMP_EQ_OQ));
            mask |= (uint32_t) _mm256_movemask_pd (same) << j;
        }

        inSegment = mask;
        return _mm256_movemask_pd (finite) == 15;
    }

    /*  The four-wide evaluator: the classification pass, then the block in order. A stretch
        of in-segment samples is one run (they share a segment), evaluated in closed form
        four, two and one at a time; every other sample takes the general step on the state
        the samples before it leave, with the second antiderivatives of the pass. A block
        with a non-finite input goes through the run loop, and a general step whose result
        is not finite (the state returns to silence) hands the rest of the block to the
        per-sample step. */
    void processBlockFourWide (QuinticClipAdaa2& q, const float* in, float* out) noexcept
    {
        alignas (32) double scaled[blockSize + 2], positions[blockSize + 2], secondIntegrals[blockSize];
        uint32_t inSegment;

        if (! classifyBlockAvx (in, q.x1, q.x0, *q.table, scaled, positions, secondIntegrals, inSegment))
        {
            processBlock<Width::four> (q, in, out);
            return;
        }

        for (int i = 0; i < blockSize;)
        {
            const auto rest = (uint64_t) (inSegment >> i);

            if ((rest & 1u) == 0)
            {
                // After a run (i > 0) x0 is sample i - 1; at i = 0 it is the block's history.
                if (q.stale != 0)
                    q.refreshIntegrals (i > 0 ? secondIntegrals[i - 1] : quinticClipSecondIntegral (q.x0));

                if (! q.generalStep (in[i], scaled[2 + i], secondIntegrals[i], out[i]))
                {
                    for (int k = i + 1; k < blockSize; ++k)
                        out[k] = q.process (in[k]);
                    return;
                }

                ++i;
                continue;
            }

            const int length = __builtin_ctzll (~rest);
            const int code = quinticClipSegment (scaled[2 + i]);
            const int magnitude = code < 0 ? -code : code;
            const double sign = code < 0 ? -1.0 : 1.0;

            if (magnitude == 4)
                std::fill (out + i, out + i + length, (float) sign);
            else
                closedForms<Width::four> (q.table->records[magnitude - 1], positions + i, sign, out + i, length);

            i += length;

            // The state the run leaves: its last two values, the integrals to be refreshed.
            q.x0 = scaled[1 + i];
            q.x1 = scaled[i];
            q.stale = 1;
        }
    }
}

__attribute__ ((target ("avx")))
void quinticClipAdaa2Avx (const double* u, const QuinticSecondIntegralRecord& r, double sign, float* out, int count) noexcept
{
    const __m256d q0 = _mm256_set1_pd (r.q[0]), q1 = _mm256_set1_pd (r.q[1]), q2 = _mm256_set1_pd (r.q[2]);
    const __m256d q3 = _mm256_set1_pd (r.q[3]), q4 = _mm256_set1_pd (r.q[4]), q5 = _mm256_set1_pd (r.q[5]);
    const __m256d twoSign = _mm256_set1_pd (2.0 * sign);

    for (int j = 0; j < count; j += 4)
    {
        const __m256d a = _mm256_loadu_pd (u + j);
        const __m256d b = _mm256_loadu_pd (u + j + 1);
        const __m256d c = _mm256_loadu_pd (u + j + 2);

        const __m256d S = _mm256_add_pd (_mm256_add_pd (c, b), a);
        const __m256d e2 = _mm256_add_pd (_mm256_mul_pd (_mm256_add_pd (b, a), c), _mm256_mul_pd (b, a));
        const __m256d e3 = _mm256_mul_pd (_mm256_mul_pd (c, b), a);
        const __m256d h2 = _mm256_sub_pd (_mm256_mul_pd (S, S), e2);
        const __m256d h3 = _mm256_add_pd (_mm256_sub_pd (_mm256_mul_pd (S, h2), _mm256_mul_pd (e2, S)), e3);
        const __m256d h4 = _mm256_add_pd (_mm256_sub_pd (_mm256_mul_pd (S, h3), _mm256_mul_pd (e2, h2)), _mm256_mul_pd (e3, S));
        const __m256d h5 = _mm256_add_pd (_mm256_sub_pd (_mm256_mul_pd (S, h4), _mm256_mul_pd (e2, h3)), _mm256_mul_pd (e3, h2));

        __m256d sum = _mm256_add_pd (q0, _mm256_mul_pd (q1, S));
        sum = _mm256_add_pd (sum, _mm256_mul_pd (q2, h2));
        sum = _mm256_add_pd (sum, _mm256_mul_pd (q3, h3));
        sum = _mm256_add_pd (sum, _mm256_mul_pd (q4, h4));
        sum = _mm256_add_pd (sum, _mm256_mul_pd (q5, h5));

        _mm_storeu_ps (out + j, _mm256_cvtpd_ps (_mm256_mul_pd (sum, twoSign)));
    }
}

void QuinticClipAdaa2::processBlockJ1 (const float* in, float* out) noexcept
{
    processBlock<Width::one> (*this, in, out);
}

void QuinticClipAdaa2::processBlockJ4 (const float* in, float* out) noexcept
{
    processBlock<Width::two> (*this, in, out);
}

void QuinticClipAdaa2::processBlockJ4b (const float* in, float* out) noexcept
{
    if (getCpuFeatures().hasAvx2)
    {
        processBlockFourWide (*this, in, out);
        return;
    }

    for (int i = 0; i < blockSize; ++i)
        out[i] = process (in[i]);
}
