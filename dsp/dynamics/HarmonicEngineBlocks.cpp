#include "HarmonicEngine.h"

#include <algorithm>
#include <emmintrin.h>
#include <limits>

// The harmonic engine over a block: the compressor gain applied with the harmonics.
// While an engine only has its transient duck to run (settled Clean) the duck advances on
// its own, both channels' ducks as the two lanes of one SSE2 step, with the arithmetic of
// advanceDuck in the same order; otherwise render runs sample by sample.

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
    if (&left != &right && left.rendersOnlyTheDuck() && right.rendersOnlyTheDuck())
    {
        applyGainDuckOnlyPair (left, right, samplesLeft, samplesRight, gainsLeft, gainsRight, numSamples);
        return;
    }

    left.applyGainBlock (samplesLeft, gainsLeft, numSamples);
    right.applyGainBlock (samplesRight, gainsRight, numSamples);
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

void HarmonicEngine::applyGainDuckOnlyPair (HarmonicEngine& left, HarmonicEngine& right, float* samplesLeft, float* samplesRight,
                                            const double* gainsLeft, const double* gainsRight, int numSamples) noexcept
{
    auto lanes = [&left, &right] (double HarmonicEngine::*field) { return _mm_set_pd (right.*field, left.*field); };

    const auto peakDecay = lanes (&HarmonicEngine::peakDecay);
    const auto averageCoefficient = lanes (&HarmonicEngine::averageCoefficient);
    const auto duckFall = lanes (&HarmonicEngine::duckFall);
    const auto duckRise = lanes (&HarmonicEngine::duckRise);
    const auto variantFade = lanes (&HarmonicEngine::variantFade);
    const auto harmonicAmount = lanes (&HarmonicEngine::harmonicAmount);
    const auto holdSamples = _mm_set_pd ((double) right.duckHoldSamples, (double) left.duckHoldSamples);

    auto peak = lanes (&HarmonicEngine::inputPeak);
    auto average = lanes (&HarmonicEngine::inputAverage);
    auto target = lanes (&HarmonicEngine::duckTarget);
    auto gain = lanes (&HarmonicEngine::duckGain);
    auto hold = _mm_set_pd ((double) right.duckHoldLeft, (double) left.duckHoldLeft);

    const auto zero = _mm_setzero_pd();
    const auto one = _mm_set1_pd (1.0);
    const auto signBit = _mm_set1_pd (-0.0);
    const auto infinity = _mm_set1_pd (std::numeric_limits<double>::infinity());

    // mask ? a : b
    auto select = [] (__m128d mask, __m128d a, __m128d b) { return _mm_or_pd (_mm_and_pd (mask, a), _mm_andnot_pd (mask, b)); };

    // In runs of up to 64 samples: first the input peaks and averages with the duck depth,
    // then the targets, holds and gains with the outputs. Two shorter chains of dependent
    // steps than one pass over everything, so that consecutive samples overlap.
    constexpr int run = 64;
    alignas (16) double ratios[run][2];

    for (int from = 0; from < numSamples; from += run)
    {
        const auto count = std::min (run, numSamples - from);
        const auto* inLeft = samplesLeft + from;
        const auto* inRight = samplesRight + from;

        for (int i = 0; i < count; ++i)
        {
            const auto x = _mm_set_pd ((double) inRight[i], (double) inLeft[i]);

            // a = finite ? min (|x|, 8) : 0; the comparison is false for NaN and infinities.
            const auto magnitude = _mm_andnot_pd (signBit, x);
            const auto a = _mm_and_pd (_mm_cmplt_pd (magnitude, infinity), _mm_min_pd (_mm_set1_pd (8.0), magnitude));

            // max (p, a) and min (a, b) in std's operand order: maxpd (u, v) is u > v ? u : v.
            peak = _mm_max_pd (a, _mm_add_pd (peak, _mm_mul_pd (_mm_sub_pd (a, peak), peakDecay)));
            const auto previousAverage = average;
            average = _mm_add_pd (average, _mm_mul_pd (_mm_sub_pd (a, previousAverage), averageCoefficient));

            const auto level = _mm_div_pd (peak, _mm_max_pd (_mm_set1_pd (0.003), previousAverage));
            const auto ratio = _mm_mul_pd (_mm_sub_pd (level, _mm_set1_pd (3.5)), _mm_set1_pd (0.2222222222222222));
            _mm_store_pd (ratios[i], _mm_max_pd (zero, _mm_min_pd (one, ratio)));
        }

        for (int i = 0; i < count; ++i)
        {
            const auto ratio = _mm_load_pd (ratios[i]);
            const auto depth = _mm_mul_pd (_mm_mul_pd (_mm_mul_pd (_mm_set1_pd (0.75), ratio), ratio),
                                           _mm_sub_pd (_mm_set1_pd (3.0), _mm_mul_pd (_mm_set1_pd (2.0), ratio)));
            const auto rising = _mm_cmpgt_pd (ratio, zero);
            const auto holding = _mm_cmpgt_pd (hold, zero);
            target = select (rising, _mm_min_pd (_mm_sub_pd (one, depth), target), select (holding, target, one));
            hold = select (rising, holdSamples, select (holding, _mm_sub_pd (hold, one), hold));

            const auto coefficient = select (_mm_cmpgt_pd (gain, target), duckFall, duckRise);
            gain = _mm_add_pd (gain, _mm_mul_pd (_mm_sub_pd (target, gain), coefficient));

            const auto k = from + i;
            const auto x = _mm_set_pd ((double) samplesRight[k], (double) samplesLeft[k]);
            const auto harmonics = _mm_mul_pd (_mm_mul_pd (_mm_mul_pd (gain, variantFade), zero), harmonicAmount);
            const auto y = _mm_add_pd (_mm_mul_pd (_mm_set_pd (gainsRight[k], gainsLeft[k]), x), harmonics);

            alignas (16) float out[4];
            _mm_store_ps (out, _mm_cvtpd_ps (y));
            samplesLeft[k] = out[0];
            samplesRight[k] = out[1];
        }
    }

    alignas (16) double store[2];
    auto unpack = [&store] (__m128d v, double& l, double& r)
    {
        _mm_store_pd (store, v);
        l = store[0];
        r = store[1];
    };

    unpack (peak, left.inputPeak, right.inputPeak);
    unpack (average, left.inputAverage, right.inputAverage);
    unpack (target, left.duckTarget, right.duckTarget);
    unpack (gain, left.duckGain, right.duckGain);

    double holdLeft, holdRight;
    unpack (hold, holdLeft, holdRight);
    left.duckHoldLeft = (int32_t) holdLeft;
    right.duckHoldLeft = (int32_t) holdRight;
}
