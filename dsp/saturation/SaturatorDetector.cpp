#include "SaturatorDetector.h"

#include "SaturatorNumerics.h"

#include <algorithm>
#include <cmath>
#include <immintrin.h>

using namespace saturator;

void SaturatorDetector::configure (float fs) noexcept
{
    decimation = std::max (1, (int) std::round (fs * (1.0f / 48000.0f)));
    invDecimation = 1.0 / (double) decimation;
    controlRate = std::max ((double) fs / (double) decimation, 8000.0);
    inputCoef = 1.0 - std::exp (-666.6666666666666 / controlRate);
    softCoef = 1.0 - std::exp (-1111.111111111111 / controlRate);
    energyCoef = 1.0 - std::exp (-35.71428571428571 / controlRate);
    levelAttackCoef = 1.0 - std::exp (-9.09090909090909 / controlRate);
    levelReleaseCoef = 1.0 - std::exp (-3.125 / controlRate);
    clearState();
}

void SaturatorDetector::clearState() noexcept
{
    lowpass = soft = energy = deviation = level = 0.0;
    count = 0;
    sumInput = sumSquare = 0.0;
    amount = amountStep = 0.0;
    boost = boostStep = 0.0;
}

void SaturatorDetector::update (double m, double q) noexcept
{
    lowpass += (m - lowpass) * inputCoef;
    const auto y = lowpass / (std::abs (lowpass) + 1.0);
    soft += (y - soft) * softCoef;
    energy += (soft * soft - energy) * energyCoef;
    deviation += ((y - soft) * (y - soft) - deviation) * energyCoef;
    level += (q - level) * (q > level ? levelAttackCoef : levelReleaseCoef);
}

inline void SaturatorDetector::endPeriod (double& inputs, double& squares, double a, double b, double& aStep, double& bStep) noexcept
{
    update (inputs * invDecimation, squares * invDecimation);
    inputs = squares = 0.0;
    aStep = (limit (3.2 * energy + 1.2 * deviation, 0.0, 1.0) - a) * invDecimation;
    bStep = (limit (2.5 * level, 0.0, 1.0) - b) * invDecimation;
}

SaturatorDetector::Output SaturatorDetector::process (double x) noexcept
{
    const auto v = limit (isFinite (x) ? x : 0.0, -8.0, 8.0);
    const auto q = std::min (v * v, 1.0);

    if (decimation <= 1)
    {
        update (v, q);
        return { limit (3.2 * energy + 1.2 * deviation, 0.0, 1.0), 1.0 + 0.07 * limit (2.5 * level, 0.0, 1.0) };
    }

    amount += amountStep;
    boost += boostStep;
    sumInput += v;
    sumSquare += q;

    if (++count >= decimation)
    {
        count = 0;
        endPeriod (sumInput, sumSquare, amount, boost, amountStep, boostStep);
    }

    return { limit (amount, 0.0, 1.0), 1.0 + 0.07 * limit (boost, 0.0, 1.0) };
}

void SaturatorDetector::process (const float* x, int n, double boostScale, float* amounts, float* scaledBoosts) noexcept
{
    if (decimation <= 1)
    {
        for (int i = 0; i < n; ++i)
        {
            const auto out = process ((double) x[i]);
            amounts[i] = (float) out.amount;
            scaledBoosts[i] = (float) (out.boost * boostScale);
        }
        return;
    }

    // In chunks: the limited inputs and their limited squares four at a time, the ramps and
    // sums sample by sample on local copies (a completed period goes through update on the
    // members), then the outputs' limits and conversions four at a time. limit (x, lo, hi)
    // of SaturatorNumerics is min (hi, max (lo, x)) in SSE2 operand order, signed zeros and
    // NaN included, and std::min (q, 1) is min (q, 1); so every value is the per-sample one
    // bit for bit.
    constexpr int chunk = 32;
    alignas (16) double v[chunk], q[chunk], rampA[chunk], rampB[chunk];
    double a = amount, aStep = amountStep, b = boost, bStep = boostStep;
    double inputs = sumInput, squares = sumSquare;
    int counted = count;

    const __m128d low = _mm_set1_pd (-8.0), high = _mm_set1_pd (8.0), zero = _mm_setzero_pd(), one = _mm_set1_pd (1.0);
    const __m128d boostDepth = _mm_set1_pd (0.07), scale = _mm_set1_pd (boostScale);
    const __m128i exponent = _mm_set1_epi32 (0x7f800000);

    for (int start = 0; start < n; start += chunk)
    {
        const int m = std::min (chunk, n - start);
        const float* in = x + start;

        for (int i = 0; i < m; i += 4)
        {
            // A partial last group reads no input past the chunk.
            __m128 four;
            if (i + 4 <= m)
            {
                four = _mm_loadu_ps (in + i);
            }
            else
            {
                alignas (16) float rest[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
                std::copy (in + i, in + m, rest);
                four = _mm_load_ps (rest);
            }

            const __m128i bad = _mm_cmpeq_epi32 (_mm_and_si128 (_mm_castps_si128 (four), exponent), exponent);
            const __m128 finite = _mm_andnot_ps (_mm_castsi128_ps (bad), four);
            const __m128d lowHalf = _mm_min_pd (high, _mm_max_pd (low, _mm_cvtps_pd (finite)));
            const __m128d highHalf = _mm_min_pd (high, _mm_max_pd (low, _mm_cvtps_pd (_mm_movehl_ps (finite, finite))));
            _mm_store_pd (v + i, lowHalf);
            _mm_store_pd (v + i + 2, highHalf);
            _mm_store_pd (q + i, _mm_min_pd (_mm_mul_pd (lowHalf, lowHalf), one));
            _mm_store_pd (q + i + 2, _mm_min_pd (_mm_mul_pd (highHalf, highHalf), one));
        }

        // Period by period: the rest of the current one, then whole periods (two samples at
        // the double rate unrolled), then the start of the next. The last sample of a
        // period keeps the ramps from before the new steps, as in process.
        const auto step = [&] (int i)
        {
            a += aStep;
            b += bStep;
            inputs += v[i];
            squares += q[i];
            rampA[i] = a;
            rampB[i] = b;
        };

        int i = 0;

        for (; i < m && counted != 0; ++i)
        {
            step (i);
            if (++counted >= decimation)
            {
                counted = 0;
                endPeriod (inputs, squares, a, b, aStep, bStep);
            }
        }

        if (decimation == 2)
        {
            for (; i + 2 <= m; i += 2)
            {
                step (i);
                step (i + 1);
                endPeriod (inputs, squares, a, b, aStep, bStep);
            }
        }
        else
        {
            for (; i + decimation <= m; i += decimation)
            {
                for (int k = 0; k < decimation; ++k)
                    step (i + k);
                endPeriod (inputs, squares, a, b, aStep, bStep);
            }
        }

        for (; i < m; ++i, ++counted)
            step (i);

        float* shapes = amounts + start;
        float* drives = scaledBoosts + start;
        i = 0;

        for (; i + 4 <= m; i += 4)
        {
            const auto limited = [&] (const double* ramp) { return _mm_min_pd (one, _mm_max_pd (zero, _mm_load_pd (ramp))); };
            const auto drive = [&] (const double* ramp) { return _mm_mul_pd (_mm_add_pd (one, _mm_mul_pd (boostDepth, limited (ramp))), scale); };
            _mm_storeu_ps (shapes + i, _mm_movelh_ps (_mm_cvtpd_ps (limited (rampA + i)), _mm_cvtpd_ps (limited (rampA + i + 2))));
            _mm_storeu_ps (drives + i, _mm_movelh_ps (_mm_cvtpd_ps (drive (rampB + i)), _mm_cvtpd_ps (drive (rampB + i + 2))));
        }

        for (; i < m; ++i)
        {
            shapes[i] = (float) limit (rampA[i], 0.0, 1.0);
            drives[i] = (float) ((1.0 + 0.07 * limit (rampB[i], 0.0, 1.0)) * boostScale);
        }
    }

    amount = a;
    amountStep = aStep;
    boost = b;
    boostStep = bStep;
    sumInput = inputs;
    sumSquare = squares;
    count = counted;
}
