/*
 * Filters a stereo block in place through a series of biquad sections, keeping left and right in
 * the two lanes of one register and several sections in flight at once. Adding a section copies
 * its coefficients and memory into a stage; process then runs the stages in groups, each group
 * reading the samples the previous one wrote to the buffers. Groups hold up to six stages with
 * AVX2 and up to three without. Only when every group has succeeded is the memory copied back to
 * the sections, so a failure in a later group leaves them as they were.
 */
#include "StereoSectionChain.h"

#include "BiquadStereoStep.h"

#include "dsp/oversampling/CpuFeatures.h"

#include <algorithm>
#include <immintrin.h>

namespace
{
    /** One stage's values as two-lane registers for the length of a block. */
    struct StageLanes
    {
        // x1 and y1 belong to the sample one step back, x2 and y2 to the one before it. Working on
        // this copy lets a failed pass end without touching the stage's memory.
        __m128d b0, b1, b2, a1, a2, x1, x2, y1, y2;
    };

    /** Which stages are guarded and which scale their output, as plain flags (tested
        once per stage and step; the branches always go the same way). */
    struct StageOptions
    {
        // One flag covers both lanes, as both add overloads give left and right the same guard
        // value.
        bool guarded[StereoSectionChain::maxStages];
        bool scaled[StereoSectionChain::maxStages];
        __m128d gain[StereoSectionChain::maxStages];
    };

    /** Step t of the skewed pass over S stages: stage k filters sample t - k, taking the
        value stage k - 1 left in pipe[k] in the step before (stage 0 reads the input).
        Stages whose sample lies outside 0 .. n - 1 are skipped when `edges` is set. */
    template <int S, bool edges>
    inline void skewedStep (StageLanes* lanes, const StageOptions& options, __m128d* pipe, double* left, double* right, int t,
                            int n, __m128d outputGain, bool scaleOutput, __m128d& bad) noexcept
    {
        // Applied to the raw filter output, before the stage gain and the output gain.
        const auto limit = _mm_set1_pd (32.0);
        const auto magnitudeBits = _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffffll));

        // Runs from the last stage down because stage k overwrites pipe[k + 1]. Stage k + 1 must
        // have read the previous step's value by then; counting upwards would hand it a sample one
        // step too new.
        for (int k = S - 1; k >= 0; --k)
        {
            // With three stages at t = 5, stage 2 filters sample 3, stage 1 sample 4 and stage 0
            // sample 5. The last stage therefore writes at or behind the position stage 0 reads,
            // which is what makes filtering in place possible.
            const auto i = t - k;

            if (edges && (i < 0 || i >= n))
                continue;

            auto& s = lanes[k];
            const auto x = k == 0 ? _mm_set_pd (right[i], left[i]) : pipe[k];
            const auto y = biquadStereoOutput (s.b0, s.b1, s.b2, s.a1, s.a2, x, s.x1, s.x2, s.y1, s.y2);
            // The older value moves first; assigning x1 or y1 before x2 or y2 would lose a sample
            // of history.
            s.x2 = s.x1;
            s.x1 = x;
            s.y2 = s.y1;
            s.y1 = y;

            // A lane is a runaway unless |y| <= 32 (not finite included).
            if (options.guarded[k])
                bad = _mm_or_pd (bad, _mm_cmpnle_pd (_mm_and_pd (y, magnitudeBits), limit));

            // Only the value passed on is scaled. The recursion keeps the unscaled y in y1, so the
            // gain does not alter the filter's feedback.
            const auto scaled = options.scaled[k] ? _mm_mul_pd (y, options.gain[k]) : y;

            if (k == S - 1)
            {
                const auto out = scaleOutput ? _mm_mul_pd (scaled, outputGain) : scaled;
                _mm_storel_pd (left + i, out);
                _mm_storeh_pd (right + i, out);
            }
            else
            {
                pipe[k + 1] = scaled;
            }
        }
    }

    // Runs S stages over the block and returns false if a guarded one ran away. Runaways are
    // collected in bad and tested once at the end, so the whole block is processed and the buffers
    // are overwritten even on failure.
    template <int S>
    bool sectionChainPass (StereoSectionChain::Stage* stages, double* left, double* right, int n, double outputGain,
                    bool scaleOutput) noexcept
    {
        StageLanes lanes[(size_t) S];
        StageOptions options;

        for (size_t k = 0; k < (size_t) S; ++k)
        {
            const auto& s = stages[k];
            lanes[k] = { _mm_loadu_pd (s.b0), _mm_loadu_pd (s.b1), _mm_loadu_pd (s.b2), _mm_loadu_pd (s.a1),
                         _mm_loadu_pd (s.a2), _mm_loadu_pd (s.x1), _mm_loadu_pd (s.x2), _mm_loadu_pd (s.y1),
                         _mm_loadu_pd (s.y2) };
            options.guarded[k] = s.guard[0] != 0;
            // If either lane has a gain other than 1, both are multiplied; the lane at 1 is
            // unchanged by that.
            options.scaled[k] = ! (s.gain[0] == 1.0 && s.gain[1] == 1.0);
            options.gain[k] = _mm_loadu_pd (s.gain);
        }

        // Entry k is the input of stage k. Entry 0 stays unused because stage 0 reads the buffers,
        // and the last stage writes to the buffers instead of entry S.
        __m128d pipe[(size_t) S + 1] {};
        auto bad = _mm_setzero_pd();
        const auto gain = _mm_set1_pd (outputGain);
        // The last stage trails the first by S - 1 samples, so that many extra steps drain it.
        // With n = 4 and S = 3 there are 6 steps: 0 and 1 fill, 2 and 3 run all stages, 4 and 5
        // drain.
        const auto total = n + S - 1;
        auto t = 0;

        for (; t < S - 1 && t < total; ++t)
            skewedStep<S, true> (lanes, options, pipe, left, right, t, n, gain, scaleOutput, bad);

        // From step S - 1 to n - 1 each stage has a sample inside the block, so no range test is
        // needed. A block shorter than S skips this loop and runs on the edge steps alone.
        for (; t < n; ++t)
            skewedStep<S, false> (lanes, options, pipe, left, right, t, n, gain, scaleOutput, bad);

        for (; t < total; ++t)
            skewedStep<S, true> (lanes, options, pipe, left, right, t, n, gain, scaleOutput, bad);

        // Must come before the memory is written back, so that these stages keep their old state
        // after a runaway.
        if (_mm_movemask_pd (bad) != 0)
            return false;

        for (size_t k = 0; k < (size_t) S; ++k)
        {
            auto& s = stages[k];
            _mm_storeu_pd (s.x1, lanes[k].x1);
            _mm_storeu_pd (s.x2, lanes[k].x2);
            _mm_storeu_pd (s.y1, lanes[k].y1);
            _mm_storeu_pd (s.y2, lanes[k].y2);
        }

        return true;
    }

    using SkewedPass = bool (*) (StereoSectionChain::Stage*, double*, double*, int, double, bool) noexcept;

    /** Stages per pass: more would not fit their memory into the sixteen vector registers. */
    constexpr int stagesPerPass = 3;

    // Indexed by stage count minus one.
    constexpr SkewedPass skewedPasses[stagesPerPass] { sectionChainPass<1>, sectionChainPass<2>, sectionChainPass<3> };

    //==============================================================================
    /*  The AVX2 form: two stages per 256-bit register (the lower half the earlier stage,
        each half left and right), so that up to six stages keep their memory in registers
        and run in one pass. With an odd stage count the lower half of the first register is
        an idle stage (zero coefficients, unguarded, its output unused). The arithmetic of
        each lane is the SSE2 form's, without fused multiply-adds: the same bits.
    */
    constexpr int stagesPerWidePass = 6;

    // Two neighbouring stages: lanes 0 and 1 are the earlier one's left and right, lanes 2 and 3
    // the later one's. The guard is a mask per lane, while scaled and guarded are set if either
    // half needs the work.
    struct PairLanes
    {
        __m256d b0, b1, b2, a1, a2, x1, x2, y1, y2, gain, guard;
        bool scaled, guarded;
    };

    __attribute__ ((target ("avx2"), always_inline)) inline __m256d pairOf (const double* lower, const double* upper) noexcept
    {
        // The intrinsic takes the upper half first, hence the swapped order.
        return _mm256_set_m128d (_mm_loadu_pd (upper), _mm_loadu_pd (lower));
    }

    __attribute__ ((target ("avx2"), always_inline)) inline void storePair (__m256d v, double* lower, double* upper) noexcept
    {
        _mm_storeu_pd (lower, _mm256_castpd256_pd128 (v));
        _mm_storeu_pd (upper, _mm256_extractf128_pd (v, 1));
    }

    /** Step t of the wide skewed pass over P pairs (d idle stages in front): real stage k
        filters sample t - k. With `edges` set, a half whose sample lies outside 0 .. n - 1
        keeps its memory and raises no guard. */
    template <int P, bool edges>
    __attribute__ ((target ("avx2"), always_inline)) inline void widePassStep (PairLanes* lanes, __m256d* out, int idle,
                                                                              double* left, double* right, int t, int n,
                                                                              __m256d outputGain, bool scaleOutput,
                                                                              __m256d& bad) noexcept
    {
        const auto limit = _mm256_set1_pd (32.0);
        const auto magnitudeBits = _mm256_castsi256_pd (_mm256_set1_epi64x (0x7fffffffffffffffll));
        // In the draining steps t reaches n and beyond, so zero stands in rather than a read past
        // the end of the buffers.
        const auto inputInRange = t < n;
        const auto sample = inputInRange ? _mm_set_pd (right[t], left[t]) : _mm_setzero_pd();

        // Each stage takes what the stage before it gave in the previous step.
        __m256d in[(size_t) P];
        // With an idle stage, the first real stage sits in the upper half and needs the input
        // there. Without one, the input goes to the lower half and the upper half takes stage 0's
        // output from the previous step.
        in[0] = idle != 0 ? _mm256_set_m128d (sample, sample)
                          : _mm256_insertf128_pd (_mm256_castpd128_pd256 (sample), _mm256_castpd256_pd128 (out[0]), 1);

        // Selector 0x21 joins the upper half of out[p - 1] to the lower half of out[p], moving the
        // outputs along by one stage. All inputs are gathered before the filter loop because that
        // loop overwrites out.
        for (int p = 1; p < P; ++p)
            in[p] = _mm256_permute2f128_pd (out[p - 1], out[p], 0x21);

        for (int p = 0; p < P; ++p)
        {
            auto& s = lanes[p];
            const auto x = in[p];
            auto y = _mm256_mul_pd (s.b0, x);
            y = _mm256_add_pd (y, _mm256_mul_pd (s.b1, s.x1));
            y = _mm256_add_pd (y, _mm256_mul_pd (s.b2, s.x2));
            y = _mm256_sub_pd (y, _mm256_mul_pd (s.a1, s.y1));
            y = _mm256_sub_pd (y, _mm256_mul_pd (s.a2, s.y2));
            auto runaway = _mm256_cmp_pd (_mm256_and_pd (y, magnitudeBits), limit, _CMP_NLE_UQ);

            if (edges)
            {
                // Sample index of each half. With three stages in two pairs idle is 1, so at t = 2
                // pair 1 gets lower = 1 and upper = 0: real stages 1 and 2 filter samples 1 and 0.
                const auto lower = t - (2 * p - idle), upper = lower - 1;
                const auto active = _mm256_castsi256_pd (_mm256_set_epi64x (upper >= 0 && upper < n ? -1 : 0,
                                                                            upper >= 0 && upper < n ? -1 : 0,
                                                                            lower >= 0 && lower < n ? -1 : 0,
                                                                            lower >= 0 && lower < n ? -1 : 0));
                // The blend takes the new value where the mask is set and keeps the old one
                // elsewhere. As in the plain branch, the older value is moved first.
                s.x2 = _mm256_blendv_pd (s.x2, s.x1, active);
                s.x1 = _mm256_blendv_pd (s.x1, x, active);
                s.y2 = _mm256_blendv_pd (s.y2, s.y1, active);
                s.y1 = _mm256_blendv_pd (s.y1, y, active);
                runaway = _mm256_and_pd (runaway, active);
            }
            else
            {
                s.x2 = s.x1;
                s.x1 = x;
                s.y2 = s.y1;
                s.y1 = y;
            }

            // The guard mask drops runaways from an unguarded half that shares the register with a
            // guarded one.
            if (s.guarded)
                bad = _mm256_or_pd (bad, _mm256_and_pd (s.guard, runaway));

            // Not masked at the edges: a half without a sample passes on a meaningless value, but
            // the next stage receives it one step later for the same out-of-range index and
            // ignores it too.
            out[p] = s.scaled ? _mm256_mul_pd (y, s.gain) : y;
        }

        // The last stage's output: the upper half of the last pair.
        const auto i = t - (2 * P - 1 - idle);

        if (! edges || (i >= 0 && i < n))
        {
            const auto last = _mm256_extractf128_pd (out[P - 1], 1);
            const auto result = scaleOutput ? _mm_mul_pd (last, _mm256_castpd256_pd128 (outputGain)) : last;
            _mm_storel_pd (left + i, result);
            _mm_storeh_pd (right + i, result);
        }
    }

    template <int P>
    __attribute__ ((target ("avx2"))) bool widePass (StereoSectionChain::Stage* stages, int count, double* left,
                                                     double* right, int n, double outputGain, bool scaleOutput) noexcept
    {
        static const StereoSectionChain::Stage idleStage {};
        // Either 0 or 1, because process picks P as half the count rounded up. Five stages give P
        // = 3 and one idle stage.
        const auto idle = 2 * P - count;
        PairLanes lanes[(size_t) P];

        // Maps a position in the registers to a stage: with idle = 1, position 0 is the idle stage
        // and position 1 is stages[0].
        auto stage = [&] (int v) -> const StereoSectionChain::Stage& { return v < idle ? idleStage : stages[v - idle]; };

        for (int p = 0; p < P; ++p)
        {
            const auto& l = stage (2 * p);
            const auto& u = stage (2 * p + 1);
            auto& s = lanes[p];
            s.b0 = pairOf (l.b0, u.b0);
            s.b1 = pairOf (l.b1, u.b1);
            s.b2 = pairOf (l.b2, u.b2);
            s.a1 = pairOf (l.a1, u.a1);
            s.a2 = pairOf (l.a2, u.a2);
            s.x1 = pairOf (l.x1, u.x1);
            s.x2 = pairOf (l.x2, u.x2);
            s.y1 = pairOf (l.y1, u.y1);
            s.y2 = pairOf (l.y2, u.y2);
            static constexpr double unity[2] { 1.0, 1.0 };
            // The idle stage's gain is zero, which would set scaled and cost a multiplication even
            // when its partner's gain is 1.
            const auto* lowerGain = 2 * p < idle ? unity : l.gain;
            s.gain = pairOf (lowerGain, u.gain);
            s.guard = _mm256_castsi256_pd (_mm256_set_epi64x ((long long) u.guard[1], (long long) u.guard[0],
                                                              (long long) l.guard[1], (long long) l.guard[0]));
            s.scaled = ! (lowerGain[0] == 1.0 && lowerGain[1] == 1.0 && u.gain[0] == 1.0 && u.gain[1] == 1.0);
            s.guarded = (l.guard[0] | u.guard[0]) != 0;
        }

        __m256d out[(size_t) P];

        for (auto& o : out)
            o = _mm256_setzero_pd();

        auto bad = _mm256_setzero_pd();
        const auto gain = _mm256_set1_pd (outputGain);
        const auto total = n + count - 1;
        auto t = 0;

        for (; t < count - 1 && t < total; ++t)
            widePassStep<P, true> (lanes, out, idle, left, right, t, n, gain, scaleOutput, bad);

        for (; t < n; ++t)
            widePassStep<P, false> (lanes, out, idle, left, right, t, n, gain, scaleOutput, bad);

        for (; t < total; ++t)
            widePassStep<P, true> (lanes, out, idle, left, right, t, n, gain, scaleOutput, bad);

        // Decides whether memory is written back. A failure still passes through the common exit
        // below, so the upper register halves are cleared either way.
        const auto failed = _mm256_movemask_pd (bad) != 0;

        if (! failed)
        {
            for (int p = 0; p < P; ++p)
            {
                const auto& s = lanes[p];
                double x1[4], x2[4], y1[4], y2[4];
                _mm256_storeu_pd (x1, s.x1);
                _mm256_storeu_pd (x2, s.x2);
                _mm256_storeu_pd (y1, s.y1);
                _mm256_storeu_pd (y2, s.y2);

                for (int h = 0; h < 2; ++h)
                {
                    const auto v = 2 * p + h;

                    // The idle half has no stage behind it; its index would be -1.
                    if (v < idle)
                        continue;

                    auto& target = stages[v - idle];
                    std::copy (x1 + 2 * h, x1 + 2 * h + 2, target.x1);
                    std::copy (x2 + 2 * h, x2 + 2 * h + 2, target.x2);
                    std::copy (y1 + 2 * h, y1 + 2 * h + 2, target.y1);
                    std::copy (y2 + 2 * h, y2 + 2 * h + 2, target.y2);
                }
            }
        }

        // Clears the upper register halves so that SSE code run afterwards does not pay a
        // transition penalty.
        _mm256_zeroupper();
        return ! failed;
    }

    using WidePass = bool (*) (StereoSectionChain::Stage*, int, double*, double*, int, double, bool) noexcept;

    constexpr WidePass widePasses[stagesPerWidePass / 2] { widePass<1>, widePass<2>, widePass<3> };

    // Hands one lane's memory back to a section. Coefficients are not written, since a pass does
    // not change them.
    template <typename Section>
    void writeMemory (Section& section, const StereoSectionChain::Stage& stage, int lane) noexcept
    {
        section.x1 = stage.x1[lane];
        section.x2 = stage.x2[lane];
        section.y1 = stage.y1[lane];
        section.y2 = stage.y2[lane];
    }
}

//==============================================================================
template <typename Section>
void StereoSectionChain::load (Stage& stage, const Section& left, const Section& right) noexcept
{
    // Takes a snapshot: changes made to a section after it was added are not seen until the chain
    // is filled again. The gain is reset to 1 because a slot reused after clear may still hold an
    // old one.
    auto pair = [] (double* lanes, double l, double r)
    {
        lanes[0] = l;
        lanes[1] = r;
    };

    pair (stage.b0, left.b0, right.b0);
    pair (stage.b1, left.b1, right.b1);
    pair (stage.b2, left.b2, right.b2);
    pair (stage.a1, left.a1, right.a1);
    pair (stage.a2, left.a2, right.a2);
    pair (stage.x1, left.x1, right.x1);
    pair (stage.x2, left.x2, right.x2);
    pair (stage.y1, left.y1, right.y1);
    pair (stage.y2, left.y2, right.y2);
    pair (stage.gain, 1.0, 1.0);
}

bool StereoSectionChain::add (BiquadSection& left, BiquadSection& right) noexcept
{
    if (count >= maxStages)
        return false;

    load (stages[count], left, right);
    // Written on each add, since clear only resets the count and the slot may have held a guarded
    // stage.
    stages[count].guard[0] = stages[count].guard[1] = 0;
    leftSections[count] = &left;
    rightSections[count] = &right;
    // Records the type behind the void pointers, which storeMemory needs to cast them back.
    ramped[count] = false;
    ++count;
    return true;
}

bool StereoSectionChain::add (RampedBiquadSection& left, RampedBiquadSection& right) noexcept
{
    if (count >= maxStages)
        return false;

    load (stages[count], left, right);
    // All bits set, so the value serves directly as a lane mask in the AVX2 pass.
    stages[count].guard[0] = stages[count].guard[1] = ~(uint64_t) 0;
    leftSections[count] = &left;
    rightSections[count] = &right;
    ramped[count] = true;
    ++count;
    return true;
}

// Replaces the stage's gain rather than multiplying it, and does nothing on an empty chain. On the
// final stage it applies in addition to process's outputGain.
void StereoSectionChain::scaleLastOutput (double gain) noexcept
{
    if (count > 0)
        stages[count - 1].gain[0] = stages[count - 1].gain[1] = gain;
}

// Runs only after all groups have succeeded. The sections must still be alive at this point, as
// the chain holds bare pointers to them.
void StereoSectionChain::storeMemory() noexcept
{
    for (int k = 0; k < count; ++k)
    {
        if (ramped[k])
        {
            writeMemory (*static_cast<RampedBiquadSection*> (leftSections[k]), stages[k], 0);
            writeMemory (*static_cast<RampedBiquadSection*> (rightSections[k]), stages[k], 1);
        }
        else
        {
            writeMemory (*static_cast<BiquadSection*> (leftSections[k]), stages[k], 0);
            writeMemory (*static_cast<BiquadSection*> (rightSections[k]), stages[k], 1);
        }
    }
}

bool StereoSectionChain::process (double* left, double* right, int n, double outputGain) noexcept
{
    if (n <= 0)
        return true;

    if (count == 0)
    {
        for (int i = 0; i < n; ++i)
        {
            left[i] *= outputGain;
            right[i] *= outputGain;
        }

        return true;
    }

    if (getCpuFeatures().hasAvx2)
    {
        // Eight stages run as a group of six and a group of two, table entries 2 and 0. Only the
        // group that ends the chain applies outputGain; applying it in each would scale the signal
        // twice.
        for (int first = 0; first < count; first += stagesPerWidePass)
        {
            const auto size = std::min (stagesPerWidePass, count - first);

            if (! widePasses[(size - 1) / 2] (stages + first, size, left, right, n, outputGain, first + size == count))
                return false;
        }
    }
    else
    {
        for (int first = 0; first < count; first += stagesPerPass)
        {
            const auto size = std::min (stagesPerPass, count - first);

            // A failure here may follow groups that already advanced their stages' memory. The
            // sections are still untouched, but the stages no longer match them, which is why the
            // chain must be refilled.
            if (! skewedPasses[size - 1] (stages + first, left, right, n, outputGain, first + size == count))
                return false;
        }
    }

    storeMemory();
    return true;
}
