#include "StereoSectionChain.h"

#include "BiquadStereoStep.h"

#include <algorithm>
#include <emmintrin.h>

namespace
{
    /** One stage's values as two-lane registers for the length of a block. */
    struct StageLanes
    {
        __m128d b0, b1, b2, a1, a2, x1, x2, y1, y2;
    };

    /** Which stages are guarded and which scale their output, as plain flags (tested
        once per stage and step; the branches always go the same way). */
    struct StageOptions
    {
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
        const auto limit = _mm_set1_pd (32.0);
        const auto magnitudeBits = _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffffll));

        for (int k = S - 1; k >= 0; --k)
        {
            const auto i = t - k;

            if (edges && (i < 0 || i >= n))
                continue;

            auto& s = lanes[k];
            const auto x = k == 0 ? _mm_set_pd (right[i], left[i]) : pipe[k];
            const auto y = biquadStereoOutput (s.b0, s.b1, s.b2, s.a1, s.a2, x, s.x1, s.x2, s.y1, s.y2);
            s.x2 = s.x1;
            s.x1 = x;
            s.y2 = s.y1;
            s.y1 = y;

            // A lane is a runaway unless |y| <= 32 (not finite included).
            if (options.guarded[k])
                bad = _mm_or_pd (bad, _mm_cmpnle_pd (_mm_and_pd (y, magnitudeBits), limit));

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
            options.scaled[k] = ! (s.gain[0] == 1.0 && s.gain[1] == 1.0);
            options.gain[k] = _mm_loadu_pd (s.gain);
        }

        __m128d pipe[(size_t) S + 1] {};
        auto bad = _mm_setzero_pd();
        const auto gain = _mm_set1_pd (outputGain);
        const auto total = n + S - 1;
        auto t = 0;

        for (; t < S - 1 && t < total; ++t)
            skewedStep<S, true> (lanes, options, pipe, left, right, t, n, gain, scaleOutput, bad);

        for (; t < n; ++t)
            skewedStep<S, false> (lanes, options, pipe, left, right, t, n, gain, scaleOutput, bad);

        for (; t < total; ++t)
            skewedStep<S, true> (lanes, options, pipe, left, right, t, n, gain, scaleOutput, bad);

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

    constexpr SkewedPass skewedPasses[stagesPerPass] { sectionChainPass<1>, sectionChainPass<2>, sectionChainPass<3> };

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
    stages[count].guard[0] = stages[count].guard[1] = 0;
    leftSections[count] = &left;
    rightSections[count] = &right;
    ramped[count] = false;
    ++count;
    return true;
}

bool StereoSectionChain::add (RampedBiquadSection& left, RampedBiquadSection& right) noexcept
{
    if (count >= maxStages)
        return false;

    load (stages[count], left, right);
    stages[count].guard[0] = stages[count].guard[1] = ~(uint64_t) 0;
    leftSections[count] = &left;
    rightSections[count] = &right;
    ramped[count] = true;
    ++count;
    return true;
}

void StereoSectionChain::scaleLastOutput (double gain) noexcept
{
    if (count > 0)
        stages[count - 1].gain[0] = stages[count - 1].gain[1] = gain;
}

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

    for (int first = 0; first < count; first += stagesPerPass)
    {
        const auto size = std::min (stagesPerPass, count - first);

        if (! skewedPasses[size - 1] (stages + first, left, right, n, outputGain, first + size == count))
            return false;
    }

    storeMemory();
    return true;
}
