#include "MinimumPhaseCrossover.h"

#include "dsp/oversampling/CpuFeatures.h"

#include <algorithm>
#include <cmath>
#include <immintrin.h>

namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr double sqrt2 = 1.4142135623730951;
    constexpr double twoSqrt2 = 2.0 * sqrt2;
    constexpr int lanes = MinimumPhaseCrossover::signalCount;

    using Section = MinimumPhaseCrossover::CrossoverSection;
    using State = MinimumPhaseCrossover::StatePair4;

    /** One step of the section on all four signals; x becomes the low-pass output. */
    inline void lowPass (const Section& c, State& s, double* x) noexcept
    {
        for (int n = 0; n < lanes; ++n)
        {
            const auto e = x[n] - s.s2[n];
            const auto bp = c.c1 * s.s1[n] + c.c2 * e;
            const auto lp = s.s2[n] + c.c2 * s.s1[n] + c.c3 * e;
            s.s1[n] = 2.0 * bp - s.s1[n];
            s.s2[n] = 2.0 * lp - s.s2[n];
            x[n] = lp;
        }
    }

    /** One step of the section on all four signals; x becomes the all-pass output. */
    inline void allPass (const Section& c, State& s, double* x) noexcept
    {
        for (int n = 0; n < lanes; ++n)
        {
            const auto e = x[n] - s.s2[n];
            const auto bp = c.c1 * s.s1[n] + c.c2 * e;
            const auto lp = s.s2[n] + c.c2 * s.s1[n] + c.c3 * e;
            s.s1[n] = 2.0 * bp - s.s1[n];
            s.s2[n] = 2.0 * lp - s.s2[n];
            x[n] = x[n] - twoSqrt2 * bp;
        }
    }

    /** The section steps above with the four signals as the lanes of one 256-bit vector:
        the same operations in the same order (no fused steps), so each lane equals the
        scalar result bit for bit. */
    struct SectionStepAvx
    {
        __m256d c1, c2, c3, s1, s2, e, bp;

        __attribute__ ((target ("avx2"), always_inline))
        SectionStepAvx (const Section& c, const State& s, __m256d x) noexcept
            : c1 (_mm256_set1_pd (c.c1)), c2 (_mm256_set1_pd (c.c2)), c3 (_mm256_set1_pd (c.c3)),
              s1 (_mm256_loadu_pd (s.s1)), s2 (_mm256_loadu_pd (s.s2)), e (_mm256_sub_pd (x, s2)),
              bp (_mm256_add_pd (_mm256_mul_pd (c1, s1), _mm256_mul_pd (c2, e)))
        {
        }

        /** Updates the states and returns the low-pass output. */
        __attribute__ ((target ("avx2"), always_inline))
        __m256d finish (State& s) const noexcept
        {
            const auto lp = _mm256_add_pd (_mm256_add_pd (s2, _mm256_mul_pd (c2, s1)), _mm256_mul_pd (c3, e));
            const auto two = _mm256_set1_pd (2.0);
            _mm256_storeu_pd (s.s1, _mm256_sub_pd (_mm256_mul_pd (two, bp), s1));
            _mm256_storeu_pd (s.s2, _mm256_sub_pd (_mm256_mul_pd (two, lp), s2));
            return lp;
        }
    };

    __attribute__ ((target ("avx2"), always_inline))
    inline __m256d lowPassAvx (const Section& c, State& s, __m256d x) noexcept
    {
        return SectionStepAvx (c, s, x).finish (s);
    }

    __attribute__ ((target ("avx2"), always_inline))
    inline __m256d allPassAvx (const Section& c, State& s, __m256d x) noexcept
    {
        const SectionStepAvx step (c, s, x);
        step.finish (s);
        return _mm256_sub_pd (x, _mm256_mul_pd (_mm256_set1_pd (twoSqrt2), step.bp));
    }

    /** y - previous as floats: the audio pair to audio, the detector pair to detector. */
    __attribute__ ((target ("avx2"), always_inline))
    inline void storeRegionAvx (__m256d y, __m256d previous, MinimumPhaseCrossover::Pair& audio,
                                MinimumPhaseCrossover::Pair& detector) noexcept
    {
        const auto region = _mm256_cvtpd_ps (_mm256_sub_pd (y, previous));
        _mm_storel_pi (reinterpret_cast<__m64*> (&audio), region);
        _mm_storeh_pi (reinterpret_cast<__m64*> (&detector), region);
    }

    inline double finiteOrZero (float x) noexcept
    {
        return std::isfinite (x) ? (double) x : 0.0;
    }
}

MinimumPhaseCrossover::MinimumPhaseCrossover() noexcept
    : useAvx (getCpuFeatures().hasAvx2)
{
    reset();
}

void MinimumPhaseCrossover::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate >= 8000.0 && std::isfinite (newSampleRate) ? newSampleRate : 8000.0;
    useAvx = getCpuFeatures().hasAvx2;
    reset();
}

void MinimumPhaseCrossover::reset() noexcept
{
    for (auto& section : sections)
        section = CrossoverSection {};

    for (int j = 0; j < maxEdges; ++j)
    {
        inputAllPassStates[j] = StatePair4 {};
        lowPassStatesA[j] = StatePair4 {};
        lowPassStatesB[j] = StatePair4 {};

        for (auto& state : compensationStates[j])
            state = StatePair4 {};
    }
}

MinimumPhaseCrossover::CrossoverSection MinimumPhaseCrossover::designSection (double frequencyHz, double rate) noexcept
{
    double f = 20.0;

    if (frequencyHz > 0.45 * rate)
        f = 0.45 * rate;
    else if (frequencyHz > 20.0)
        f = frequencyHz;

    const auto g = std::tan (pi * f / rate);
    const auto d = 1.0 + sqrt2 * g + g * g;

    CrossoverSection section;
    section.c1 = 1.0 / d;
    section.c2 = g / d;
    section.c3 = g * g / d;
    section.frequency = (float) frequencyHz;
    return section;
}

void MinimumPhaseCrossover::designChangedSections (const float* edges, int edgeCount) noexcept
{
    for (int j = 0; j < edgeCount; ++j)
    {
        if (edges[j] != sections[j].frequency)
        {
            sections[j] = designSection ((double) edges[j], sampleRate);
            sections[j].frequency = edges[j];
        }
    }
}

void MinimumPhaseCrossover::split (float audioLeft, float audioRight, float detectorLeft, float detectorRight,
                                   const float* edges, int edgeCount, Pair* audioOut, Pair* detectorOut) noexcept
{
    edgeCount = std::clamp (edgeCount, 0, maxEdges);
    designChangedSections (edges, edgeCount);

    const double input[lanes] { finiteOrZero (audioLeft), finiteOrZero (audioRight),
                                finiteOrZero (detectorLeft), finiteOrZero (detectorRight) };

    if (useAvx)
        splitSignalsAvx (input, edgeCount, audioOut, detectorOut);
    else
        splitSignals (input, edgeCount, audioOut, detectorOut);
}

void MinimumPhaseCrossover::splitSignals (const double* input, int edgeCount, Pair* audioOut, Pair* detectorOut) noexcept
{
    double r[lanes] { input[0], input[1], input[2], input[3] };
    double previous[lanes] {};

    for (int j = 0; j < edgeCount; ++j)
    {
        double y[lanes] { r[0], r[1], r[2], r[3] };

        lowPass (sections[j], lowPassStatesA[j], y);
        lowPass (sections[j], lowPassStatesB[j], y);

        for (int k = j + 1; k < edgeCount; ++k)
            allPass (sections[k], compensationStates[j][k], y);

        audioOut[j] = { (float) (y[0] - previous[0]), (float) (y[1] - previous[1]) };
        detectorOut[j] = { (float) (y[2] - previous[2]), (float) (y[3] - previous[3]) };

        for (int n = 0; n < lanes; ++n)
            previous[n] = y[n];

        allPass (sections[j], inputAllPassStates[j], r);
    }

    audioOut[edgeCount] = { (float) (r[0] - previous[0]), (float) (r[1] - previous[1]) };
    detectorOut[edgeCount] = { (float) (r[2] - previous[2]), (float) (r[3] - previous[3]) };
}

__attribute__ ((target ("avx2")))
void MinimumPhaseCrossover::splitSignalsAvx (const double* input, int edgeCount, Pair* audioOut, Pair* detectorOut) noexcept
{
    auto r = _mm256_loadu_pd (input);
    auto previous = _mm256_setzero_pd();

    for (int j = 0; j < edgeCount; ++j)
    {
        auto y = lowPassAvx (sections[j], lowPassStatesA[j], r);
        y = lowPassAvx (sections[j], lowPassStatesB[j], y);

        for (int k = j + 1; k < edgeCount; ++k)
            y = allPassAvx (sections[k], compensationStates[j][k], y);

        storeRegionAvx (y, previous, audioOut[j], detectorOut[j]);
        previous = y;
        r = allPassAvx (sections[j], inputAllPassStates[j], r);
    }

    storeRegionAvx (r, previous, audioOut[edgeCount], detectorOut[edgeCount]);
}

void MinimumPhaseCrossover::splitBlock (const float* input, int numSamples, const float* edges, int edgeCount,
                                        float* regions, int regionStride) noexcept
{
    // The edges are the same for every sample: one design check serves the block (a
    // redesign of a not-a-number edge per sample would give the same coefficients).
    edgeCount = std::clamp (edgeCount, 0, maxEdges);
    designChangedSections (edges, edgeCount);

    if (useAvx)
        splitBlockSignalsAvx (input, numSamples, edgeCount, regions, regionStride);
    else
        splitBlockSignals (input, numSamples, edgeCount, regions, regionStride);
}

void MinimumPhaseCrossover::splitBlockSignals (const float* input, int numSamples, int edgeCount, float* regions,
                                               int regionStride) noexcept
{
    Pair audio[maxEdges + 1], detector[maxEdges + 1];

    for (int i = 0; i < numSamples; ++i)
    {
        const auto* x = input + 4 * i;
        const double signals[lanes] { finiteOrZero (x[0]), finiteOrZero (x[1]), finiteOrZero (x[2]), finiteOrZero (x[3]) };
        splitSignals (signals, edgeCount, audio, detector);

        for (int r = 0; r <= edgeCount; ++r)
        {
            auto* out = regions + (size_t) r * (size_t) regionStride + 4 * (size_t) i;
            out[0] = audio[r].left;
            out[1] = audio[r].right;
            out[2] = detector[r].left;
            out[3] = detector[r].right;
        }
    }
}

/*  The block form skews the sections in time. Counted along its longest path from the
    input, section (input all-pass k) sits at depth k + 1 and the p-th section of region j's
    low-pass column (the two low-passes, then the all-passes of the higher points) at depth
    j + 1 + p; every region is ready at depth edge count + 1. Pass i runs each section of
    depth t on sample i - t + 1, deepest first, on the value its predecessor left in pass
    i - 1: the sections of one pass depend on each other no more, so the processor
    overlaps them, and each still sees its own input sequence in order (the same bits).
    The passes are compiled per edge count, so every index is a constant. */
namespace
{
    using Crossover = MinimumPhaseCrossover;

    /** The crossover's coefficients and states as the skewed passes reach them. */
    struct SkewedStates
    {
        const Section* sections;
        State* lowPassA;
        State* lowPassB;
        State (*compensation)[Crossover::maxEdges];
        State* inputAllPass;
    };

    /** The values the sections of one pass leave for the next. */
    struct SkewedValues
    {
        __m256d allPassed[Crossover::maxEdges + 1];             // [k]: after the input all-passes 0..k-1
        __m256d column[Crossover::maxEdges][Crossover::maxEdges + 1];   // [j][p]: region j's p-th section
    };

    /** Pass i; checked: only the depths whose sample lies in 0 .. numSamples - 1. */
    template <int edgeCount, bool checked>
    __attribute__ ((target ("avx2"), always_inline))
    inline void skewedPass (const SkewedStates& st, SkewedValues& v, const float* input, int i, int numSamples,
                            float* regions, int regionStride) noexcept
    {
        const auto zero = _mm256_setzero_pd();

        // A non-finite sample enters as 0: x - x is 0 only for finite x.
        if (! checked || i < numSamples)
        {
            const auto x = _mm256_cvtps_pd (_mm_loadu_ps (input + 4 * i));
            v.allPassed[0] = _mm256_and_pd (x, _mm256_cmp_pd (_mm256_sub_pd (x, x), zero, _CMP_EQ_OQ));
        }

        #pragma GCC unroll 11
        for (int depth = edgeCount + 1; depth >= 1; --depth)
        {
            const auto sample = i - depth + 1;

            if (checked && (sample < 0 || sample >= numSamples))
                continue;

            #pragma GCC unroll 10
            for (int j = 0; j < edgeCount; ++j)
            {
                const auto p = depth - 1 - j;

                if (p < 0)
                    break;

                if (p == 0)
                    v.column[j][0] = lowPassAvx (st.sections[j], st.lowPassA[j], v.allPassed[j]);
                else if (p == 1)
                    v.column[j][1] = lowPassAvx (st.sections[j], st.lowPassB[j], v.column[j][0]);
                else
                    v.column[j][p] = allPassAvx (st.sections[j + p - 1], st.compensation[j][j + p - 1], v.column[j][p - 1]);
            }

            if (depth <= edgeCount)
            {
                v.allPassed[depth] = allPassAvx (st.sections[depth - 1], st.inputAllPass[depth - 1], v.allPassed[depth - 1]);
                continue;
            }

            // Every region of sample is ready; the highest one still holds its value.
            auto* out = regions + 4 * (size_t) sample;
            auto previous = zero;

            #pragma GCC unroll 10
            for (int j = 0; j < edgeCount; ++j)
            {
                const auto y = v.column[j][edgeCount - j];
                _mm_storeu_ps (out, _mm256_cvtpd_ps (_mm256_sub_pd (y, previous)));
                out += regionStride;
                previous = y;
            }

            _mm_storeu_ps (out, _mm256_cvtpd_ps (_mm256_sub_pd (v.allPassed[edgeCount], previous)));
        }
    }

    /** The passes of a block: filling the skew, every depth busy, draining it. */
    template <int edgeCount>
    __attribute__ ((target ("avx2")))
    void splitSkewed (const SkewedStates& st, const float* input, int numSamples, float* regions, int regionStride) noexcept
    {
        SkewedValues v;
        const auto total = numSamples + edgeCount;
        auto i = 0;

        for (; i < std::min (edgeCount, total); ++i)
            skewedPass<edgeCount, true> (st, v, input, i, numSamples, regions, regionStride);

        for (; i < numSamples; ++i)
            skewedPass<edgeCount, false> (st, v, input, i, numSamples, regions, regionStride);

        for (; i < total; ++i)
            skewedPass<edgeCount, true> (st, v, input, i, numSamples, regions, regionStride);
    }

    using SkewedSplit = void (*) (const SkewedStates&, const float*, int, float*, int) noexcept;

    constexpr SkewedSplit skewedSplits[Crossover::maxEdges + 1] {
        splitSkewed<0>, splitSkewed<1>, splitSkewed<2>, splitSkewed<3>, splitSkewed<4>, splitSkewed<5>,
        splitSkewed<6>, splitSkewed<7>, splitSkewed<8>, splitSkewed<9>, splitSkewed<10>
    };
}

void MinimumPhaseCrossover::splitBlockSignalsAvx (const float* input, int numSamples, int edgeCount, float* regions,
                                                  int regionStride) noexcept
{
    const SkewedStates states { sections, lowPassStatesA, lowPassStatesB, compensationStates, inputAllPassStates };
    skewedSplits[edgeCount] (states, input, numSamples, regions, regionStride);
}
