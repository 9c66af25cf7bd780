/*
 * Filters audio through a chain of biquad sections whose coefficients glide to new targets, and
 * computes the chain's magnitude response from those targets. Samples enter one at a time, as a
 * left/right pair or as a block; the pair and block paths keep the slots' per-section memory in
 * step with the single-sample path, so calls may be mixed freely. When an output blows up, both
 * faster paths go through finishAfterRunaway and processFrom, which complete that sample one
 * channel at a time. The magnitude code reads the target coefficients and not the current ones, so
 * it reports where a ramp will end.
 */
#include "RampedBiquadCascade.h"
#include "BiquadStereoStep.h"

#include "dsp/oversampling/CpuFeatures.h"

#include <algorithm>
#include <cmath>
#include <immintrin.h>
#include <limits>

namespace
{
    constexpr double twoPi = 6.283185307179586476925286766559;

    // Exactly 32 in either direction still passes. The finite test is needed because a NaN
    // compares false with 32 and would slip through.
    bool isRunaway (double y) noexcept
    {
        return ! std::isfinite (y) || std::abs (y) > 32.0;
    }
}

//==============================================================================
void RampedBiquadSection::setTarget (const double* c, int n) noexcept
{
    // Restarting here would stretch the ramp: a caller repeating the same target before each block
    // would keep resetting the step count and never arrive.
    if (n > 0 && c[0] == target[0] && c[1] == target[1] && c[2] == target[2]
        && c[3] == target[3] && c[4] == target[4])
        return;

    for (int i = 0; i < 5; ++i)
        target[i] = c[i];

    if (n <= 0)
    {
        b0 = target[0];
        b1 = target[1];
        b2 = target[2];
        a1 = target[3];
        a2 = target[4];
        rampRemaining = 0;
        return;
    }

    // Steps start from the current coefficients, not the previous target, so a new target during a
    // ramp causes no jump. With b0 at 1, a target of 2 and n = 4, the step is 0.25: advanceRamp
    // adds it three times to reach 1.75, then assigns 2 on the fourth call.
    const auto steps = (double) n;
    increment[0] = (target[0] - b0) / steps;
    increment[1] = (target[1] - b1) / steps;
    increment[2] = (target[2] - b2) / steps;
    increment[3] = (target[3] - a1) / steps;
    increment[4] = (target[4] - a2) / steps;
    rampRemaining = n;
}

// Ends a running ramp by jumping to its target. The old increments may stay, since advanceRamp
// ignores them while rampRemaining is 0.
void RampedBiquadSection::clear() noexcept
{
    x1 = x2 = y1 = y2 = 0.0;
    b0 = target[0];
    b1 = target[1];
    b2 = target[2];
    a1 = target[3];
    a2 = target[4];
    rampRemaining = 0;
}

void RampedBiquadSection::makePassThrough() noexcept
{
    // The targets must be written before clear, which copies them into the current coefficients.
    target[0] = 1.0;
    target[1] = target[2] = target[3] = target[4] = 0.0;
    clear();
}

// Evaluates numerator and denominator on the unit circle. Both imaginary parts are computed with
// their sign flipped, which leaves the magnitudes unchanged.
double RampedBiquadSection::targetMagnitude (double c, double s) const noexcept
{
    // z^-1 = c - js, z^-2 = c2 - js2.
    const auto c2 = c * c - s * s;
    const auto s2 = 2.0 * s * c;

    const auto numeratorRe = target[0] + target[1] * c + target[2] * c2;
    const auto numeratorIm = target[1] * s + target[2] * s2;
    const auto denominatorRe = 1.0 + target[3] * c + target[4] * c2;
    const auto denominatorIm = target[3] * s + target[4] * s2;

    const auto denominator = std::sqrt (denominatorRe * denominatorRe + denominatorIm * denominatorIm);

    // Written as a negated comparison so that a NaN denominator also returns 1.
    if (! (denominator > 1.0e-14))
        return 1.0;

    return std::sqrt (numeratorRe * numeratorRe + numeratorIm * numeratorIm) / denominator;
}

//==============================================================================
void RampedBiquadCascade::reset() noexcept
{
    // Covers the inactive sections too, so a later rise of sectionCount does not bring stale
    // memory into the signal.
    for (auto& section : sections)
        section.clear();
}

// Runs x through the sections from firstSection on. x may already be an intermediate result, so
// input carries the slot's original sample separately, to be returned if a section runs away. With
// no sections left, x comes back unchanged.
double RampedBiquadCascade::processFrom (int firstSection, double x, double input) noexcept
{
    for (int i = firstSection; i < sectionCount; ++i)
    {
        x = sections[i].processSample (x);

        if (isRunaway (x))
        {
            reset();
            return input;
        }
    }

    return x;
}

double RampedBiquadCascade::processSample (double x) noexcept
{
    // Must come before filtering: a NaN stored in y1 would feed back into later outputs.
    if (! std::isfinite (x))
    {
        reset();
        return 0.0;
    }

    return processFrom (0, x, x);
}

void RampedBiquadCascade::processStereo (RampedBiquadCascade& right, double& l, double& r) noexcept
{
    // When both references name the same slot, the two samples have to pass through its one memory
    // in sequence, which two parallel lanes cannot do.
    if (sectionCount != right.sectionCount || &right == this || ! std::isfinite (l) || ! std::isfinite (r))
    {
        l = processSample (l);
        r = right.processSample (r);
        return;
    }

    // Lane 0 left, lane 1 right, in the operation order of RampedBiquadSection::processSample.
    const auto inputL = l, inputR = r;
    // _mm_set_pd takes the high lane first, so l lands in lane 0.
    auto x = _mm_set_pd (r, l);

    for (int i = 0; i < sectionCount; ++i)
    {
        auto& sl = sections[i];
        auto& sr = right.sections[i];
        // Both ramps move before the filter step, the same order as in processSample.
        sl.advanceRamp();
        sr.advanceRamp();

        const auto y = biquadStereoStep (sl, sr, x);
        x = y;

        double yl, yr;
        _mm_storel_pd (&yl, y);
        _mm_storeh_pd (&yr, y);

        if (isRunaway (yl) || isRunaway (yr))
        {
            finishAfterRunaway (right, i, yl, yr, inputL, inputR, l, r);
            return;
        }
    }

    _mm_storel_pd (&l, x);
    _mm_storeh_pd (&r, x);
}

// Both channels have already passed `section`, so a healthy one resumes at the next. With four
// sections, section = 1, yl = 40 and yr = 0.5, the left slot is cleared and l becomes inputL,
// while 0.5 continues through right sections 2 and 3.
void RampedBiquadCascade::finishAfterRunaway (RampedBiquadCascade& right, int section, double yl, double yr,
                                              double inputL, double inputR, double& l, double& r) noexcept
{
    if (isRunaway (yl))
    {
        reset();
        l = inputL;
    }
    else
    {
        l = processFrom (section + 1, yl, inputL);
    }

    if (isRunaway (yr))
    {
        right.reset();
        r = inputR;
    }
    else
    {
        r = right.processFrom (section + 1, yr, inputR);
    }
}

void RampedBiquadCascade::processStereoBlock (RampedBiquadCascade& right, double* l, double* r, int n) noexcept
{
    constexpr int maxRegisterSections = 4;
    auto ramping = false;

    // One check holds for the whole block, because nothing in the loop below starts a ramp.
    for (int k = 0; k < std::min (sectionCount, (int32_t) maxRegisterSections); ++k)
        ramping = ramping || sections[k].rampRemaining > 0 || right.sections[k].rampRemaining > 0;

    if (sectionCount != right.sectionCount || &right == this || sectionCount > maxRegisterSections || ramping)
    {
        for (int i = 0; i < n; ++i)
            processStereo (right, l[i], r[i]);

        return;
    }

    const auto count = (int) sectionCount;
    const auto limit = _mm_set1_pd (32.0);
    const auto magnitudeBits = _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffffll));
    StereoSectionLanes<maxRegisterSections> lanes;
    lanes.load (sections, right.sections, count);

    for (int i = 0; i < n; ++i)
    {
        const auto inputL = l[i], inputR = r[i];

        if (! std::isfinite (inputL) || ! std::isfinite (inputR))
        {
            // The lanes hold the newest filter memory, so it is written back before the sections
            // are used directly, and loaded again because the guard has cleared at least one slot.
            lanes.store (sections, right.sections, count);
            processStereo (right, l[i], r[i]);
            lanes.load (sections, right.sections, count);
            continue;
        }

        auto x = _mm_set_pd (inputR, inputL);
        auto k = 0;

        // A lane is a runaway unless |y| <= 32 (not finite included).
        for (; k < count; ++k)
        {
            x = lanes.step ((size_t) k, x);

            // The not-less-or-equal compare is also true for NaN, so one test covers both cases of
            // isRunaway.
            if (_mm_movemask_pd (_mm_cmpnle_pd (_mm_and_pd (x, magnitudeBits), limit)) != 0)
                break;
        }

        // k < count only after a break, and k is then the section whose output ran away.
        if (k < count)
        {
            double yl, yr;
            _mm_storel_pd (&yl, x);
            _mm_storeh_pd (&yr, x);
            lanes.store (sections, right.sections, count);
            finishAfterRunaway (right, k, yl, yr, inputL, inputR, l[i], r[i]);
            lanes.load (sections, right.sections, count);
            continue;
        }

        _mm_storel_pd (l + i, x);
        _mm_storeh_pd (r + i, x);
    }

    // Without this the next call would start from the memory as it was before the block.
    lanes.store (sections, right.sections, count);
}

//==============================================================================
/*  Magnitudes on a grid, section by section over blocks of points. Each point carries the
    running product of squared section magnitudes, or a negative mark once it is decided:
    -1 for a non-finite section factor (the point's value is 1), -2 for a product that is
    not finite or above 100 (the value is 100). The AVX2 variant runs four points per step
    in the same operation order, without fused multiply-adds, so both give the same bits.
*/
namespace
{
    constexpr int gridBlock = 64;

    struct GridBlock
    {
        double c[gridBlock], s[gridBlock], c2[gridBlock], s2[gridBlock], p[gridBlock];
    };

    // Handles the points from begin to end - 1, so it serves both as the complete scalar path and
    // for the points left over by the AVX2 loop.
    void accumulateSectionScalar (const RampedBiquadSection& section, GridBlock& g, int begin, int end) noexcept
    {
        const auto b0 = section.target[0], b1 = section.target[1], b2 = section.target[2];
        const auto a1 = section.target[3], a2 = section.target[4];

        for (int i = begin; i < end; ++i)
        {
            if (g.p[i] < 0.0)
                continue;

            const auto nr = b0 + b1 * g.c[i] + b2 * g.c2[i];
            const auto ni = b1 * g.s[i] + b2 * g.s2[i];
            const auto dr = 1.0 + a1 * g.c[i] + a2 * g.c2[i];
            const auto di = a1 * g.s[i] + a2 * g.s2[i];
            const auto n2 = nr * nr + ni * ni;
            const auto d2 = dr * dr + di * di;
            // 1e-28 is the square of the 1e-14 limit in targetMagnitude, as these values are
            // squared.
            const auto f2 = d2 > 1.0e-28 ? n2 / d2 : 1.0;

            if (! (std::abs (f2) < std::numeric_limits<double>::infinity()))
            {
                g.p[i] = -1.0;
                continue;
            }

            const auto q = g.p[i] * f2;
            // 1e4 is 100 squared. The mark is final, so later attenuation cannot undo it: squared
            // factors of 2e4 and then 0.01 give 100, not the square root of 200. A NaN product
            // fails the comparison and is marked too.
            g.p[i] = q <= 1.0e4 ? q : -2.0;
        }
    }

    // The attribute enables AVX2 for this function alone, so callers must check the processor
    // first.
    __attribute__ ((target ("avx2")))
    void accumulateSectionAvx2 (const RampedBiquadSection& section, GridBlock& g, int count) noexcept
    {
        const auto b0 = _mm256_set1_pd (section.target[0]), b1 = _mm256_set1_pd (section.target[1]);
        const auto b2 = _mm256_set1_pd (section.target[2]), a1 = _mm256_set1_pd (section.target[3]);
        const auto a2 = _mm256_set1_pd (section.target[4]);
        const auto one = _mm256_set1_pd (1.0), zero = _mm256_setzero_pd();
        const auto tiny = _mm256_set1_pd (1.0e-28), limit = _mm256_set1_pd (1.0e4);
        const auto infinity = _mm256_set1_pd (std::numeric_limits<double>::infinity());
        const auto absMask = _mm256_castsi256_pd (_mm256_set1_epi64x (0x7fffffffffffffffLL));
        const auto nonFinite = _mm256_set1_pd (-1.0), overflow = _mm256_set1_pd (-2.0);

        int i = 0;

        for (; i + 4 <= count; i += 4)
        {
            const auto p = _mm256_loadu_pd (g.p + i);
            const auto running = _mm256_cmp_pd (p, zero, _CMP_GE_OQ);

            if (_mm256_movemask_pd (running) == 0)
                continue;

            const auto c = _mm256_loadu_pd (g.c + i), s = _mm256_loadu_pd (g.s + i);
            const auto c2 = _mm256_loadu_pd (g.c2 + i), s2 = _mm256_loadu_pd (g.s2 + i);

            const auto nr = _mm256_add_pd (_mm256_add_pd (b0, _mm256_mul_pd (b1, c)), _mm256_mul_pd (b2, c2));
            const auto ni = _mm256_add_pd (_mm256_mul_pd (b1, s), _mm256_mul_pd (b2, s2));
            const auto dr = _mm256_add_pd (_mm256_add_pd (one, _mm256_mul_pd (a1, c)), _mm256_mul_pd (a2, c2));
            const auto di = _mm256_add_pd (_mm256_mul_pd (a1, s), _mm256_mul_pd (a2, s2));
            const auto n2 = _mm256_add_pd (_mm256_mul_pd (nr, nr), _mm256_mul_pd (ni, ni));
            const auto d2 = _mm256_add_pd (_mm256_mul_pd (dr, dr), _mm256_mul_pd (di, di));
            // The division runs in all lanes, even for a zero d2; the blend then replaces those
            // quotients with 1.
            const auto f2 = _mm256_blendv_pd (one, _mm256_div_pd (n2, d2), _mm256_cmp_pd (d2, tiny, _CMP_GT_OQ));

            const auto finite = _mm256_cmp_pd (_mm256_and_pd (f2, absMask), infinity, _CMP_LT_OQ);
            const auto q = _mm256_mul_pd (p, f2);
            const auto inRange = _mm256_cmp_pd (q, limit, _CMP_LE_OQ);

            auto next = _mm256_blendv_pd (overflow, q, inRange);
            // Applied after the overflow blend so that a non-finite factor wins, as in the scalar
            // code, where it is tested first.
            next = _mm256_blendv_pd (nonFinite, next, finite);
            // Points decided by an earlier section get their old mark back.
            _mm256_storeu_pd (g.p + i, _mm256_blendv_pd (p, next, running));
        }

        // With count = 10 the loop stops at i = 8, leaving points 8 and 9.
        accumulateSectionScalar (section, g, i, count);
    }
}

void RampedBiquadCascade::targetMagnitudes (const double* frequenciesHz, int count, double* magnitudes) const noexcept
{
    const auto useAvx2 = getCpuFeatures().hasAvx2;
    GridBlock g;

    // Blocks keep the work arrays small and on the stack; 130 frequencies run as 64, 64 and 2.
    for (int start = 0; start < count; start += gridBlock)
    {
        const auto n = std::min (gridBlock, count - start);

        for (int i = 0; i < n; ++i)
        {
            const auto w = twoPi * frequenciesHz[start + i] / sampleRate;
            g.c[i] = std::cos (w);
            g.s[i] = std::sin (w);
            g.c2[i] = g.c[i] * g.c[i] - g.s[i] * g.s[i];
            g.s2[i] = 2.0 * g.s[i] * g.c[i];
            g.p[i] = 1.0;
        }

        for (int k = 0; k < sectionCount; ++k)
        {
            if (useAvx2)
                accumulateSectionAvx2 (sections[k], g, n);
            else
                accumulateSectionScalar (sections[k], g, 0, n);
        }

        // Exact comparison works because the marks are stored constants, and running products are
        // never negative. Squared factors 4 and 2.25 leave 9, a magnitude of 3.
        for (int i = 0; i < n; ++i)
            magnitudes[start + i] = g.p[i] == -1.0 ? 1.0 : (g.p[i] == -2.0 ? 100.0 : std::sqrt (g.p[i]));
    }
}

double RampedBiquadCascade::targetMagnitudeAt (double frequencyHz) const noexcept
{
    double magnitude = 1.0;
    targetMagnitudes (&frequencyHz, 1, &magnitude);
    return magnitude;
}
