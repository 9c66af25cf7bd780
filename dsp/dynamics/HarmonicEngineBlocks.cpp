#include "HarmonicEngine.h"

#include "dsp/oversampling/CpuFeatures.h"

#include <algorithm>
#include <cfloat>
#include <cstdint>

// The harmonic engine over a block: the compressor gain applied with the harmonics.
// While an engine only has its transient duck to run (settled Clean) the duck advances on
// its own; the ducks of several engines (the channels, and the bands' channels) run side
// by side as the lanes of vector steps, with the arithmetic of advanceDuck in the same
// order; otherwise render runs sample by sample.

// The lane helpers pass vectors by value between always-inline functions only, so no call
// crosses an ABI boundary.
#pragma GCC diagnostic ignored "-Wpsabi"

// Every helper of the lane forms is inlined into the form's entry function, which alone
// carries the target attribute: no out-of-line copy is compiled for AVX2.
#define DUCK_INLINE __attribute__ ((always_inline)) inline

namespace
{
    /** The vector types of L lanes (GCC vector extensions: element-wise IEEE arithmetic,
        comparisons giving all-ones masks, a ? b : c selecting per lane). */
    template <int L>
    struct DuckVectors
    {
        typedef double D __attribute__ ((vector_size (8 * L)));
        typedef float F __attribute__ ((vector_size (4 * L)));
        typedef uint64_t U __attribute__ ((vector_size (8 * L)));
    };

    /** The ducks of G vectors of L lanes, lane j of vector q the engine in slot q L + j. Slots
        past `count` repeat the last engine: they compute its values again and store the same
        outputs, and their state is not written back. */
    template <int L, int G>
    DUCK_INLINE void runDuckGroups (HarmonicEngine* const* engines, float* const* samples, const double* const* gains,
                                    int count, int numSamples) noexcept
    {
        using D = typename DuckVectors<L>::D;
        using F = typename DuckVectors<L>::F;
        using U = typename DuckVectors<L>::U;
        constexpr int slots = L * G;
        constexpr auto vectors = (size_t) G;

        HarmonicEngine* engine[(size_t) slots];
        float* out[(size_t) slots];
        const double* gain[(size_t) slots];

        for (int j = 0; j < slots; ++j)
        {
            const auto k = std::min (j, count - 1);
            engine[j] = engines[k];
            out[j] = samples[k];
            gain[j] = gains[k];
        }

        const auto lanes = [&engine] (int q, auto field)
        {
            D v;
            #pragma GCC unroll 16
            for (int j = 0; j < L; ++j)
                v[j] = (double) (engine[q * L + j]->*field);
            return v;
        };

        D peakDecay[vectors], averageCoefficient[vectors], duckFall[vectors], duckRise[vectors], variantFade[vectors],
          harmonicAmount[vectors], holdSamples[vectors];
        D peak[vectors], average[vectors], target[vectors], duck[vectors], hold[vectors];

        #pragma GCC unroll 16
        for (int q = 0; q < G; ++q)
        {
            peakDecay[q] = lanes (q, &HarmonicEngine::peakDecay);
            averageCoefficient[q] = lanes (q, &HarmonicEngine::averageCoefficient);
            duckFall[q] = lanes (q, &HarmonicEngine::duckFall);
            duckRise[q] = lanes (q, &HarmonicEngine::duckRise);
            variantFade[q] = lanes (q, &HarmonicEngine::variantFade);
            harmonicAmount[q] = lanes (q, &HarmonicEngine::harmonicAmount);
            holdSamples[q] = lanes (q, &HarmonicEngine::duckHoldSamples);
            peak[q] = lanes (q, &HarmonicEngine::inputPeak);
            average[q] = lanes (q, &HarmonicEngine::inputAverage);
            target[q] = lanes (q, &HarmonicEngine::duckTarget);
            duck[q] = lanes (q, &HarmonicEngine::duckGain);
            hold[q] = lanes (q, &HarmonicEngine::duckHoldLeft);
        }

        const D zero {}, one = zero + 1.0, eight = zero + 8.0;

        // In runs of up to 64 samples: first the input peaks and averages with the duck depth,
        // then the targets, holds and gains with the outputs. Two shorter chains of dependent
        // steps than one pass over everything, so that consecutive samples overlap.
        constexpr int run = 64;
        D inputs[run][vectors], ratios[run][vectors];

        for (int from = 0; from < numSamples; from += run)
        {
            const auto length = std::min (run, numSamples - from);

            for (int i = 0; i < length; ++i)
            {
                #pragma GCC unroll 16
                for (int q = 0; q < G; ++q)
                {
                    D x;
                    #pragma GCC unroll 16
                    for (int j = 0; j < L; ++j)
                        x[j] = (double) out[q * L + j][from + i];

                    inputs[i][q] = x;

                    // a = finite ? std::min (|x|, 8) : 0; the comparison is false for NaN.
                    const auto magnitude = (D) ((U) x & 0x7fffffffffffffffull);
                    const D a = magnitude <= DBL_MAX ? (eight < magnitude ? eight : magnitude) : zero;

                    // std::max (p, a) is p < a ? a : p, std::clamp (v, 0, 1) v < 0 ? 0 : (1 < v ? 1 : v).
                    const D p = peak[q] + (a - peak[q]) * peakDecay[q];
                    peak[q] = p < a ? a : p;
                    const auto previousAverage = average[q];
                    average[q] = previousAverage + (a - previousAverage) * averageCoefficient[q];

                    const D floor = zero + 0.003;
                    const D level = peak[q] / (previousAverage < floor ? floor : previousAverage);
                    const D ratio = (level - 3.5) * 0.2222222222222222;
                    ratios[i][q] = ratio < zero ? zero : (one < ratio ? one : ratio);
                }
            }

            for (int i = 0; i < length; ++i)
            {
                const auto k = from + i;

                #pragma GCC unroll 16
                for (int q = 0; q < G; ++q)
                {
                    // std::min (target, u) is u < target ? u : target.
                    const auto ratio = ratios[i][q];
                    const D depth = 0.75 * ratio * ratio * (3.0 - 2.0 * ratio);
                    const D lowered = 1.0 - depth;
                    const auto rising = ratio > zero;
                    const auto holding = hold[q] > zero;
                    target[q] = rising ? (lowered < target[q] ? lowered : target[q]) : (holding ? target[q] : one);
                    hold[q] = rising ? holdSamples[q] : (holding ? hold[q] - 1.0 : hold[q]);
                    duck[q] = duck[q] + (target[q] - duck[q]) * (duck[q] > target[q] ? duckFall[q] : duckRise[q]);

                    D g;
                    #pragma GCC unroll 16
                    for (int j = 0; j < L; ++j)
                        g[j] = gain[q * L + j][k];

                    // What render adds while only the duck runs: 0 times the harmonic amount.
                    const D y = g * inputs[i][q] + duck[q] * variantFade[q] * 0.0 * harmonicAmount[q];
                    const auto yf = __builtin_convertvector (y, F);

                    #pragma GCC unroll 16
                    for (int j = 0; j < L; ++j)
                        out[q * L + j][k] = yf[j];
                }
            }
        }

        for (int j = 0; j < std::min (count, slots); ++j)
        {
            auto& e = *engine[j];
            const auto q = j / L, lane = j % L;
            e.inputPeak = peak[q][lane];
            e.inputAverage = average[q][lane];
            e.duckTarget = target[q][lane];
            e.duckGain = duck[q][lane];
            e.duckHoldLeft = (int32_t) hold[q][lane];
        }
    }

    /** Up to G vectors of L lanes per call; a call takes the fewest vectors its engines fill. */
    template <int L, int G>
    DUCK_INLINE void runDuckChunks (HarmonicEngine* const* engines, float* const* samples, const double* const* gains,
                                    int count, int numSamples) noexcept
    {
        for (int k = 0; k < count; k += L * G)
        {
            const auto c = std::min (L * G, count - k);

            switch ((c + L - 1) / L)
            {
                case 1:  runDuckGroups<L, 1> (engines + k, samples + k, gains + k, c, numSamples); break;
                case 2:  runDuckGroups<L, std::min (2, G)> (engines + k, samples + k, gains + k, c, numSamples); break;
                default: runDuckGroups<L, G> (engines + k, samples + k, gains + k, c, numSamples); break;
            }
        }
    }

    void runDucksSse2 (HarmonicEngine* const* engines, float* const* samples, const double* const* gains, int count,
                       int numSamples) noexcept
    {
        runDuckChunks<2, 3> (engines, samples, gains, count, numSamples);
    }

    __attribute__ ((target ("avx2"))) void runDucksAvx2 (HarmonicEngine* const* engines, float* const* samples,
                                                         const double* const* gains, int count, int numSamples) noexcept
    {
        // A pair fills one SSE2 vector; more take 256-bit vectors of four.
        if (count <= 2)
            runDuckGroups<2, 1> (engines, samples, gains, count, numSamples);
        else
            runDuckChunks<4, 2> (engines, samples, gains, count, numSamples);
    }
}

void HarmonicEngine::applyGainBlock (float* samples, const double* gains, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        if (rendersOnlyTheDuck())
        {
            applyGainDuckOnly (samples + i, gains + i, numSamples - i);
            return;
        }

        const auto x = (double) samples[i];
        samples[i] = (float) (gains[i] * x + render (x, gains[i]));
    }
}

void HarmonicEngine::applyGainStereoBlock (HarmonicEngine& left, HarmonicEngine& right, float* samplesLeft, float* samplesRight,
                                           const double* gainsLeft, const double* gainsRight, int numSamples) noexcept
{
    HarmonicEngine* engines[2] { &left, &right };
    float* samples[2] { samplesLeft, samplesRight };
    const double* gains[2] { gainsLeft, gainsRight };
    applyGainLanes (engines, samples, gains, 2, numSamples);
}

void HarmonicEngine::applyGainLanes (HarmonicEngine* const* engines, float* const* samples, const double* const* gains, int count,
                                     int numSamples) noexcept
{
    if (numSamples <= 0 || count <= 0)
        return;

    // An engine given twice runs its blocks one after the other.
    for (int k = 1; k < count; ++k)
        if (std::find (engines, engines + k, engines[k]) != engines + k)
        {
            for (int j = 0; j < count; ++j)
                engines[j]->applyGainBlock (samples[j], gains[j], numSamples);

            return;
        }

    HarmonicEngine* duckEngines[maxDuckLanes];
    float* duckSamples[maxDuckLanes];
    const double* duckGains[maxDuckLanes];
    auto duckCount = 0;

    for (int k = 0; k < count; ++k)
    {
        if (duckCount < maxDuckLanes && engines[k]->rendersOnlyTheDuck())
        {
            duckEngines[duckCount] = engines[k];
            duckSamples[duckCount] = samples[k];
            duckGains[duckCount++] = gains[k];
        }
        else
        {
            engines[k]->applyGainBlock (samples[k], gains[k], numSamples);
        }
    }

    if (duckCount == 0)
        return;

    if (getCpuFeatures().hasAvx2)
        runDucksAvx2 (duckEngines, duckSamples, duckGains, duckCount, numSamples);
    else
        runDucksSse2 (duckEngines, duckSamples, duckGains, duckCount, numSamples);
}

void HarmonicEngine::applyGainDuckOnly (float* samples, const double* gains, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = (double) samples[i];
        advanceDuck (x);
        samples[i] = (float) (gains[i] * x + duckGain * variantFade * 0.0 * harmonicAmount);
    }
}
