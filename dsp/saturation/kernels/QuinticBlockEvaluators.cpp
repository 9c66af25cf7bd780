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
    /** The position of x in its own segment (any value from 4 on: the clipper is constant
        there and no closed form reads it). */
    inline double ownPosition (double x) noexcept
    {
        const double e = std::abs (x);
        const double start = e >= 1.0 ? (e >= 2.0 ? 2.0 : 1.0) : 0.0;
        return (e - start) * (e >= 2.0 ? 0.5 : 1.0);
    }

    /** Per constant, its values in segments 0, 1 and 2 in lanes 0, 1 and 2 (q0..q5, then F1
        and F2 at the segment's start, then the value coefficients c0..c5), for the passes'
        lane permutations. */
    struct SegmentConstants
    {
        static constexpr int valueCoefficients = 8;

        alignas (32) double lanes[14][4];
    };

    const SegmentConstants& segmentConstants() noexcept
    {
        static const SegmentConstants constants = []
        {
            SegmentConstants c {};
            const auto& clip = QuinticClipTable::get();
            const auto& records = getQuinticClipSecondIntegralTable();

            for (int s = 0; s < 3; ++s)
            {
                for (int k = 0; k < 6; ++k)
                    c.lanes[k][s] = records.records[s].q[k];
                c.lanes[6][s] = clip.segments[s].F1Start;
                c.lanes[7][s] = clip.segments[s].F2Start;
                for (int k = 0; k < 6; ++k)
                    c.lanes[SegmentConstants::valueCoefficients + k][s] = clip.segments[s].c[k];
            }
            return c;
        }();
        return constants;
    }

    /*  The four-wide evaluator: the classification pass gives every in-segment output, the
        antiderivative pass the second antiderivatives where the samples left need them
        (none when every sample lies in its segment); those samples take the general step in
        order, each on the state the samples before it leave (after a run: its last two
        values, the integrals to be refreshed). A block with a non-finite input goes through
        the run loop, and a general step whose result is not finite (the state returns to
        silence) hands the rest of the block to the per-sample step. */
    void processBlockFourWide (QuinticClipAdaa2& q, const float* in, float* out) noexcept
    {
        alignas (32) double scaled[blockSize + 2], secondIntegrals[blockSize];
        uint32_t inSegment;

        if (! quinticClipClassifyAvx (in, q.x1, q.x0, scaled, out, inSegment))
        {
            processBlock<Width::four> (q, in, out);
            return;
        }

        // The second antiderivatives that the general steps read: their own samples' and,
        // for the refresh after a run, those of the samples before them.
        const uint32_t others = ~inSegment;
        if (others == 0)
        {
            q.x0 = scaled[blockSize + 1];
            q.x1 = scaled[blockSize];
            q.stale = 1;
            return;
        }

        quinticClipSecondIntegralsAvx (scaled, others | (others >> 1), secondIntegrals);

        // The value of the general steps whose inputs lie close together, where the pass
        // gave it; any other such step evaluates it itself.
        alignas (32) double closeMeans[blockSize];
        const uint32_t meansGiven = quinticClipCloseMeansAvx (in, scaled, others, closeMeans);

        for (uint32_t general = ~inSegment; general != 0; general &= general - 1)
        {
            const int i = __builtin_ctz (general);

            if (i > 0 && ((inSegment >> (i - 1)) & 1u) != 0)
            {
                q.x0 = scaled[1 + i];
                q.x1 = scaled[i];
                q.stale = 1;
            }

            if (q.stale != 0)
                q.refreshIntegrals (i > 0 ? secondIntegrals[i - 1] : quinticClipSecondIntegral (q.x0));

            const auto closeMean = [&q, in, i, meansGiven, &closeMeans]
            {
                return ((meansGiven >> i) & 1u) != 0 ? closeMeans[i] : quinticClipCloseMean ((double) in[i], q.x0, q.x1);
            };

            if (! q.generalStep (in[i], scaled[2 + i], secondIntegrals[i], closeMean, out[i]))
            {
                for (int k = i + 1; k < blockSize; ++k)
                    out[k] = q.process (in[k]);
                return;
            }
        }

        if ((inSegment >> (blockSize - 1)) != 0)
        {
            q.x0 = scaled[blockSize + 1];
            q.x1 = scaled[blockSize];
            q.stale = 1;
        }
    }
}

namespace
{
    /** The closed-form sum q0 + q1 h1 + q2 h2 + q3 h3 + q4 h4 + q5 h5 of four outputs from the
        positions a, b, c (two back, one back, current), with the operations of
        quinticSegmentSecondDifference in its order. */
    __attribute__ ((target ("avx")))
    inline __m256d closedFormSumAvx (__m256d a, __m256d b, __m256d c, const __m256d* q) noexcept
    {
        const __m256d S = _mm256_add_pd (_mm256_add_pd (c, b), a);
        const __m256d e2 = _mm256_add_pd (_mm256_mul_pd (_mm256_add_pd (b, a), c), _mm256_mul_pd (b, a));
        const __m256d e3 = _mm256_mul_pd (_mm256_mul_pd (c, b), a);
        const __m256d h2 = _mm256_sub_pd (_mm256_mul_pd (S, S), e2);
        const __m256d h3 = _mm256_add_pd (_mm256_sub_pd (_mm256_mul_pd (S, h2), _mm256_mul_pd (e2, S)), e3);
        const __m256d h4 = _mm256_add_pd (_mm256_sub_pd (_mm256_mul_pd (S, h3), _mm256_mul_pd (e2, h2)), _mm256_mul_pd (e3, S));
        const __m256d h5 = _mm256_add_pd (_mm256_sub_pd (_mm256_mul_pd (S, h4), _mm256_mul_pd (e2, h3)), _mm256_mul_pd (e3, h2));

        __m256d sum = _mm256_add_pd (q[0], _mm256_mul_pd (q[1], S));
        sum = _mm256_add_pd (sum, _mm256_mul_pd (q[2], h2));
        sum = _mm256_add_pd (sum, _mm256_mul_pd (q[3], h3));
        sum = _mm256_add_pd (sum, _mm256_mul_pd (q[4], h4));
        return _mm256_add_pd (sum, _mm256_mul_pd (q[5], h5));
    }

    /** Each lane's double from the segment lanes of constant, by the lane pairs of lanes. */
    __attribute__ ((target ("avx2")))
    inline __m256d pick (__m256 constant, __m256i lanes) noexcept
    {
        return _mm256_castps_pd (_mm256_permutevar8x32_ps (constant, lanes));
    }
}

namespace
{
    /** The constants of the four samples' segments: lane pair (2 s, 2 s + 1) of a sample in
        segment s, for pick. */
    __attribute__ ((target ("avx2")))
    inline __m256i segmentLanes (__m256d start) noexcept
    {
        const __m256i twice = _mm256_slli_epi64 (_mm256_cvtepu32_epi64 (_mm256_cvtpd_epi32 (start)), 1);
        return _mm256_or_si256 (twice, _mm256_slli_epi64 (_mm256_add_epi64 (twice, _mm256_set1_epi64x (1)), 32));
    }

    /** The segment of each of four scaled values: |d|, the comparisons with 1, 2 and 4, the
        segment's start (0, 1 or 2), the position in it and the sign bit of d < 0. */
    struct SegmentSplit
    {
        __m256d e, ge1, ge2, ge4, start, u, negativeSign;
    };

    __attribute__ ((target ("avx2")))
    inline SegmentSplit splitSegments (__m256d d) noexcept
    {
        const __m256d signBit = _mm256_set1_pd (-0.0), zero = _mm256_setzero_pd();
        const __m256d half = _mm256_set1_pd (0.5), one = _mm256_set1_pd (1.0);
        SegmentSplit s;
        s.e = _mm256_andnot_pd (signBit, d);
        s.ge1 = _mm256_cmp_pd (s.e, one, _CMP_GE_OQ);
        s.ge2 = _mm256_cmp_pd (s.e, _mm256_set1_pd (2.0), _CMP_GE_OQ);
        s.ge4 = _mm256_cmp_pd (s.e, _mm256_set1_pd (4.0), _CMP_GE_OQ);
        s.start = _mm256_add_pd (_mm256_and_pd (s.ge1, one), _mm256_and_pd (s.ge2, one));
        s.negativeSign = _mm256_and_pd (_mm256_cmp_pd (d, zero, _CMP_LT_OQ), signBit);
        s.u = _mm256_mul_pd (_mm256_sub_pd (s.e, s.start), _mm256_blendv_pd (one, half, s.ge2));
        return s;
    }
}

__attribute__ ((target ("avx2")))
bool quinticClipClassifyAvx (const float* in, double x1, double x0, double* scaled, float* out, uint32_t& inSegment) noexcept
{
    // Positions in their own segments and signed segment codes (+-1 .. +-4 as doubles) of
    // the 34 values, the segment index of each sample as the 32-bit lane pair (2 s, 2 s + 1)
    // that picks its constants.
    alignas (32) double positions[blockSize + 2], codes[blockSize + 2];
    __m256i picks[blockSize / 4];

    scaled[0] = x1;
    scaled[1] = x0;
    positions[0] = ownPosition (x1);
    positions[1] = ownPosition (x0);
    codes[0] = (double) quinticClipSegment (x1);
    codes[1] = (double) quinticClipSegment (x0);

    const auto& constants = segmentConstants();
    __m256 table[6];
    for (int k = 0; k < 6; ++k)
        table[k] = _mm256_castpd_ps (_mm256_load_pd (constants.lanes[k]));

    const __m256d scale = _mm256_set1_pd (saturator::inputScale), signBit = _mm256_set1_pd (-0.0);
    const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd (1.0);
    const __m256d two = _mm256_set1_pd (2.0), four = _mm256_set1_pd (4.0);
    const __m256d largest = _mm256_set1_pd (std::numeric_limits<double>::max());
    __m256d finite = _mm256_cmp_pd (zero, zero, _CMP_EQ_OQ);

    for (int j = 0; j < blockSize; j += 4)
    {
        const __m256d d = _mm256_mul_pd (_mm256_cvtps_pd (_mm_loadu_ps (in + j)), scale);
        const auto s = splitSegments (d);
        finite = _mm256_and_pd (finite, _mm256_cmp_pd (s.e, largest, _CMP_LE_OQ));

        const __m256d magnitude = _mm256_add_pd (_mm256_add_pd (one, s.start), _mm256_and_pd (s.ge4, one));
        picks[j / 4] = segmentLanes (s.start);

        _mm256_storeu_pd (scaled + 2 + j, d);
        _mm256_storeu_pd (positions + 2 + j, s.u);
        _mm256_storeu_pd (codes + 2 + j, _mm256_xor_pd (magnitude, s.negativeSign));
    }

    // In-segment samples and their closed forms 2 sign sum q_k h_k (u_(i-2), u_(i-1), u_i),
    // the operations of quinticSegmentSecondDifference in its order; sign from 4 on.
    uint32_t mask = 0;

    for (int j = 0; j < blockSize; j += 4)
    {
        const __m256d code = _mm256_loadu_pd (codes + 2 + j);
        const __m256d same = _mm256_and_pd (_mm256_cmp_pd (code, _mm256_loadu_pd (codes + 1 + j), _CMP_EQ_OQ),
                                            _mm256_cmp_pd (code, _mm256_loadu_pd (codes + j), _CMP_EQ_OQ));
        mask |= (uint32_t) _mm256_movemask_pd (same) << j;

        __m256d q[6];
        for (int k = 0; k < 6; ++k)
            q[k] = pick (table[k], picks[j / 4]);

        const __m256d sum = closedFormSumAvx (_mm256_loadu_pd (positions + j), _mm256_loadu_pd (positions + j + 1),
                                              _mm256_loadu_pd (positions + j + 2), q);

        const __m256d codeSign = _mm256_and_pd (code, signBit);
        const __m256d saturated = _mm256_cmp_pd (_mm256_andnot_pd (signBit, code), four, _CMP_EQ_OQ);
        const __m256d y = _mm256_blendv_pd (_mm256_mul_pd (sum, _mm256_xor_pd (two, codeSign)), _mm256_xor_pd (one, codeSign), saturated);
        _mm_storeu_ps (out + j, _mm256_cvtpd_ps (y));
    }

    inSegment = mask;
    return _mm256_movemask_pd (finite) == 15;
}

__attribute__ ((target ("avx2")))
void quinticClipSecondIntegralsAvx (const double* scaled, uint32_t wanted, double* secondIntegrals) noexcept
{
    const auto& constants = segmentConstants();
    __m256 table[8];
    for (int k = 0; k < 8; ++k)
        table[k] = _mm256_castpd_ps (_mm256_load_pd (constants.lanes[k]));

    const auto& clip = QuinticClipTable::get();
    const __m256d half = _mm256_set1_pd (0.5), one = _mm256_set1_pd (1.0), two = _mm256_set1_pd (2.0);
    const __m256d four = _mm256_set1_pd (4.0);
    const __m256d F1at4 = _mm256_set1_pd (clip.segments[2].F1End), F2at4 = _mm256_set1_pd (clip.segments[2].F2End);

    for (int j = 0; j < blockSize; j += 4)
    {
        if (((wanted >> j) & 15u) == 0)
            continue;

        // Inside the segments F2Start + (w u) (F1Start + (w u) poly (q, u)), from 4 on
        // (r / 2 + F1(4)) r + F2(4) with r = e - 4; odd.
        const auto s = splitSegments (_mm256_loadu_pd (scaled + 2 + j));
        const __m256i lanes = segmentLanes (s.start);

        __m256d poly = pick (table[5], lanes);
        for (int k = 4; k >= 0; --k)
            poly = _mm256_add_pd (pick (table[k], lanes), _mm256_mul_pd (s.u, poly));

        const __m256d wu = _mm256_mul_pd (_mm256_blendv_pd (one, two, s.ge2), s.u);
        const __m256d inside = _mm256_add_pd (pick (table[7], lanes), _mm256_mul_pd (wu, _mm256_add_pd (pick (table[6], lanes), _mm256_mul_pd (wu, poly))));
        const __m256d r = _mm256_sub_pd (s.e, four);
        const __m256d beyond = _mm256_add_pd (_mm256_mul_pd (_mm256_add_pd (_mm256_mul_pd (r, half), F1at4), r), F2at4);
        _mm256_storeu_pd (secondIntegrals + j, _mm256_xor_pd (_mm256_blendv_pd (inside, beyond, s.ge4), s.negativeSign));
    }
}

namespace
{
    /** quinticClip of four values, lane for lane with its operations (the table's value
        coefficients picked per lane). */
    __attribute__ ((target ("avx2")))
    inline __m256d quinticClipFour (__m256d x, const __m256* valueTable) noexcept
    {
        const __m256d one = _mm256_set1_pd (1.0);
        const auto s = splitSegments (x);
        const __m256i lanes = segmentLanes (s.start);

        __m256d poly = pick (valueTable[5], lanes);
        for (int k = 4; k >= 0; --k)
            poly = _mm256_add_pd (pick (valueTable[k], lanes), _mm256_mul_pd (s.u, poly));

        const __m256d notBelowFour = _mm256_cmp_pd (s.e, _mm256_set1_pd (4.0), _CMP_NLT_UQ);
        return _mm256_blendv_pd (_mm256_xor_pd (poly, s.negativeSign), _mm256_xor_pd (one, s.negativeSign), notBelowFour);
    }
}

__attribute__ ((target ("avx2")))
uint32_t quinticClipCloseMeansAvx (const float* in, const double* scaled, uint32_t wanted, double* means) noexcept
{
    const auto& constants = segmentConstants();
    __m256 valueTable[6];
    for (int k = 0; k < 6; ++k)
        valueTable[k] = _mm256_castpd_ps (_mm256_load_pd (constants.lanes[SegmentConstants::valueCoefficients + k]));

    const __m256d signBit = _mm256_set1_pd (-0.0), one = _mm256_set1_pd (1.0), two = _mm256_set1_pd (2.0);
    const __m256d three = _mm256_set1_pd (3.0), six = _mm256_set1_pd (6.0), tolerance = _mm256_set1_pd (0.004);
    const __m256d sixth = _mm256_set1_pd (0.16083333333333333), twoThirds = _mm256_set1_pd (0.6433333333333333);
    uint32_t given = 0;

    for (int j = 0; j < blockSize; j += 4)
    {
        const uint32_t group = (wanted >> j) & 15u;
        if (group == 0)
            continue;

        const __m256d x1 = _mm256_loadu_pd (scaled + j), x0 = _mm256_loadu_pd (scaled + 1 + j);
        const __m256d d = _mm256_loadu_pd (scaled + 2 + j);

        // The general step's closeness test: the spread of the three inputs within
        // 0.004 (H + 1), H the largest magnitude among them.
        const __m256d H = _mm256_max_pd (_mm256_max_pd (_mm256_andnot_pd (signBit, d), _mm256_andnot_pd (signBit, x0)),
                                         _mm256_andnot_pd (signBit, x1));
        const __m256d tol = _mm256_mul_pd (tolerance, _mm256_add_pd (H, one));
        const __m256d spread = _mm256_max_pd (_mm256_max_pd (_mm256_andnot_pd (signBit, _mm256_sub_pd (d, x0)),
                                                             _mm256_andnot_pd (signBit, _mm256_sub_pd (x0, x1))),
                                              _mm256_andnot_pd (signBit, _mm256_sub_pd (d, x1)));
        const auto close = (uint32_t) _mm256_movemask_pd (_mm256_cmp_pd (spread, tol, _CMP_NGT_UQ));
        if ((close & group) == 0)
            continue;

        const __m256d vv = _mm256_cvtps_pd (_mm_loadu_ps (in + j));
        const __m256d a = _mm256_add_pd (_mm256_mul_pd (twoThirds, vv), _mm256_div_pd (_mm256_add_pd (x0, x1), six));
        const __m256d b = _mm256_add_pd (_mm256_add_pd (_mm256_div_pd (_mm256_mul_pd (two, x0), three), _mm256_mul_pd (sixth, vv)),
                                         _mm256_div_pd (x1, six));
        const __m256d c = _mm256_add_pd (_mm256_add_pd (_mm256_mul_pd (sixth, vv), _mm256_div_pd (x0, six)),
                                         _mm256_div_pd (_mm256_mul_pd (two, x1), three));
        const __m256d sum = _mm256_add_pd (_mm256_add_pd (quinticClipFour (a, valueTable), quinticClipFour (b, valueTable)),
                                           quinticClipFour (c, valueTable));
        _mm256_storeu_pd (means + j, _mm256_div_pd (sum, three));
        given |= 15u << j;
    }

    return given;
}

bool quinticClipClassifyBlockAvx (const float* in, double x1, double x0, double* scaled, double* secondIntegrals,
                                  float* out, uint32_t& inSegment) noexcept
{
    const bool finite = quinticClipClassifyAvx (in, x1, x0, scaled, out, inSegment);
    if (finite)
        quinticClipSecondIntegralsAvx (scaled, ~0u, secondIntegrals);
    return finite;
}

__attribute__ ((target ("avx")))
void quinticClipAdaa2Avx (const double* u, const QuinticSecondIntegralRecord& r, double sign, float* out, int count) noexcept
{
    __m256d q[6];
    for (int k = 0; k < 6; ++k)
        q[k] = _mm256_set1_pd (r.q[k]);
    const __m256d twoSign = _mm256_set1_pd (2.0 * sign);

    for (int j = 0; j < count; j += 4)
    {
        const __m256d sum = closedFormSumAvx (_mm256_loadu_pd (u + j), _mm256_loadu_pd (u + j + 1), _mm256_loadu_pd (u + j + 2), q);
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
