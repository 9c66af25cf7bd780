#include "FrequencyAnalysis.h"

#include "FrequencyDecibels.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    constexpr float decibelsPerOctaveOfPower = 3.01029996f;        // 10 log10 (2)
    constexpr float decibelsPerOctaveOfAmplitude = 6.02059991f;    // 20 log10 (2)
    constexpr float octavesPerDecibelOfAmplitude = 0.166096405f;   // log2 (10) / 20

    static_assert (SpectrumAnalysis::numBins % 4 == 0, "the bins are converted four at a time");

    /** A bin's level before the tilt, in single precision as written out:
        m = sqrt (powers / 2) / 4096, 20 log10 (m), at least -160. */
    float levelOfPowers (float powers)
    {
        const auto m = std::sqrt (powers * 0.5f) / (float) SpectrumAnalysis::numBins;
        return m > 0.0f ? std::max (20.0f * std::log10 (m), -160.0f) : -160.0f;
    }

    /** A tilted level on the display's scale: 7 dB up, at most 0 dB, the floor below -107 dB. */
    float rawLevel (float tiltedLevel)
    {
        return tiltedLevel >= -107.0f ? std::min (tiltedLevel + 7.0f, 0.0f) : SpectrumAnalysis::floorDb;
    }

    float amplitudeOf (float decibels)
    {
        return decibels > SpectrumAnalysis::floorDb ? std::pow (10.0f, decibels / 20.0f) : 0.0f;
    }

    float decibelsOfMean (float mean)
    {
        return mean > 0.0f ? std::max (20.0f * std::log10 (mean), SpectrumAnalysis::floorDb) : SpectrumAnalysis::floorDb;
    }

    __m128 select (__m128 mask, __m128 whereTrue, __m128 whereFalse)
    {
        return _mm_or_ps (_mm_and_ps (mask, whereTrue), _mm_andnot_ps (mask, whereFalse));
    }
}

SpectrumAnalysis::SpectrumAnalysis()
    : ringLeft ((size_t) fftSize, 0.0f),
      ringRight ((size_t) fftSize, 0.0f),
      tiltDb ((size_t) numBins, 0.0f),
      rawDb ((size_t) numBins, floorDb),
      targetDb ((size_t) numBins, floorDb),
      displayDb ((size_t) numBins, floorDb),
      paintedDb ((size_t) numBins, floorDb),
      window ((size_t) fftSize, 0.0f),
      packed ((size_t) fftSize),
      spectrum ((size_t) fftSize),
      work ((size_t) numBins, 0.0f),
      prefixSums ((size_t) numBins + 1, 0.0)
{
    smoothingTable.reserve ((size_t) numBins);
    juce::dsp::WindowingFunction<float>::fillWindowingTables (window.data(), (size_t) fftSize,
                                                              juce::dsp::WindowingFunction<float>::hann, true);
}

void SpectrumAnalysis::clearSignal()
{
    std::fill (ringLeft.begin(), ringLeft.end(), 0.0f);
    std::fill (ringRight.begin(), ringRight.end(), 0.0f);
    std::fill (rawDb.begin(), rawDb.end(), floorDb);
    std::fill (targetDb.begin(), targetDb.end(), floorDb);
    writeIndex = 0;
}

void SpectrumAnalysis::append (const float* left, const float* right, int n)
{
    for (int done = 0; done < n;)
    {
        const auto piece = std::min (n - done, fftSize - writeIndex);
        std::copy (left + done, left + done + piece, ringLeft.begin() + writeIndex);

        if (right != nullptr)
            std::copy (right + done, right + done + piece, ringRight.begin() + writeIndex);
        else
            std::fill (ringRight.begin() + writeIndex, ringRight.begin() + writeIndex + piece, 0.0f);

        done += piece;
        writeIndex += piece;

        if (writeIndex >= fftSize)
            writeIndex = 0;
    }
}

//==============================================================================
void SpectrumAnalysis::buildTilt (float fs)
{
    tiltRate = fs;

    for (int i = 0; i < numBins; ++i)
    {
        const auto f = std::clamp ((float) i * fs / (float) fftSize, 20.0f, 20000.0f);
        tiltDb[(size_t) i] = 6.0f * std::log2 (f * 0.001f);
    }
}

void SpectrumAnalysis::windowRings()
{
    // Oldest sample first: ring[writeIndex .. end), then ring[0 .. writeIndex).
    const auto older = (size_t) (fftSize - writeIndex);
    const auto* w = window.data();

    for (size_t t = 0; t < older; ++t)
        packed[t] = { ringLeft[(size_t) writeIndex + t] * w[t], ringRight[(size_t) writeIndex + t] * w[t] };

    for (size_t t = older; t < (size_t) fftSize; ++t)
        packed[t] = { ringLeft[t - older] * w[t], ringRight[t - older] * w[t] };
}

void SpectrumAnalysis::analyze (float fs)
{
    if (fs != tiltRate)
        buildTilt (fs);

    windowRings();
    fft.forward (packed.data(), spectrum.data());

    // For z = l + i r, |L[k]|^2 + |R[k]|^2 = (|Z[k]|^2 + |Z[N - k]|^2) / 2.
    for (int i = 0; i < numBins; ++i)
        work[(size_t) i] = 0.5f * (std::norm (spectrum[(size_t) i]) + std::norm (spectrum[(size_t) ((fftSize - i) & (fftSize - 1))]));

    // The mean of the two channels' powers, scaled so that a full-scale sine reads 0 dB:
    // 20 log10 (sqrt (powers / 2) / 4096) = 10 log10 (2) (log2 (powers) - 25). Powers up to
    // 2^-29 read below -160 dB (and so do zeros, denormals and NaN).
    const auto smallest = _mm_set1_ps (1.0f / (float) (1 << 29));
    const auto one = _mm_set1_ps (1.0f);
    const auto lowest = _mm_set1_ps (-160.0f);

    for (int i = 0; i < numBins; i += 4)
    {
        const auto powers = _mm_loadu_ps (work.data() + i);
        const auto valid = _mm_cmpgt_ps (powers, smallest);
        const auto octaves = _mm_sub_ps (FrequencyDecibels::log2Of4 (select (valid, powers, one)), _mm_set1_ps (25.0f));
        const auto level = _mm_add_ps (select (valid, _mm_max_ps (_mm_mul_ps (octaves, _mm_set1_ps (decibelsPerOctaveOfPower)), lowest), lowest),
                                       _mm_loadu_ps (tiltDb.data() + i));

        const auto raw = select (_mm_cmpge_ps (level, _mm_set1_ps (-107.0f)),
                                 _mm_min_ps (_mm_add_ps (level, _mm_set1_ps (7.0f)), _mm_setzero_ps()),
                                 _mm_set1_ps (floorDb));
        _mm_storeu_ps (rawDb.data() + i, raw);

        // Within a few roundings of -107 dB the floor decision is taken on the level as
        // computed through the C library, so a bin is on the floor exactly when it was.
        const auto distance = _mm_sub_ps (level, _mm_set1_ps (-107.0f));
        const auto nearFloor = _mm_and_ps (_mm_cmplt_ps (distance, _mm_set1_ps (1.0e-3f)), _mm_cmpgt_ps (distance, _mm_set1_ps (-1.0e-3f)));

        if (const auto lanes = _mm_movemask_ps (nearFloor); lanes != 0)
            for (int lane = 0; lane < 4; ++lane)
                if ((lanes & (1 << lane)) != 0)
                    rawDb[(size_t) (i + lane)] = rawLevel (levelOfPowers (work[(size_t) (i + lane)]) + tiltDb[(size_t) (i + lane)]);
    }

    smooth (rawDb.data(), targetDb.data(), fs);
}

//==============================================================================
void SpectrumAnalysis::buildSmoothingTable (float fs)
{
    smoothingRate = fs;
    smoothingTable.clear();

    const auto rate = (double) fs;
    const auto toBin = [rate] (double edge)
    {
        return (int) std::clamp (std::lround (8190.0 / rate * std::clamp (edge, 0.0, rate * 0.5)), 0L, (long) numBins - 1);
    };

    for (int i = 0; i < numBins; ++i)
    {
        const auto f = std::max ((double) i * rate / 8190.0, 20.0);
        const auto n = 24.0 + 8.0 * std::clamp (0.5 * std::log2 (f / 2000.0), 0.0, 1.0);
        const auto a = toBin (f * std::pow (2.0, -1.0 / n));
        const auto b = toBin (f * std::pow (2.0, 1.0 / n));
        smoothingTable.emplace_back (std::min (a, b), std::max (a, b));
    }
}

void SpectrumAnalysis::smooth (const float* input, float* output, float fs)
{
    if (fs != smoothingRate || smoothingTable.size() != (size_t) numBins)
        buildSmoothingTable (fs);

    // Linear amplitudes 10^(dB / 20) = 2^(dB log2 (10) / 20) above the floor, 0 on it.
    // Levels above 0 dB (never from an analysis) go through the C library.
    const auto floor = _mm_set1_ps (floorDb);

    for (int i = 0; i < numBins; i += 4)
    {
        const auto level = _mm_loadu_ps (input + i);

        if (_mm_movemask_ps (_mm_cmpgt_ps (level, _mm_setzero_ps())) != 0)
        {
            for (int lane = 0; lane < 4; ++lane)
                work[(size_t) (i + lane)] = amplitudeOf (input[i + lane]);

            continue;
        }

        const auto octaves = _mm_max_ps (_mm_mul_ps (level, _mm_set1_ps (octavesPerDecibelOfAmplitude)), _mm_set1_ps (-126.0f));
        _mm_storeu_ps (work.data() + i, _mm_and_ps (_mm_cmpgt_ps (level, floor), FrequencyDecibels::exp2Of4 (octaves)));
    }

    prefixSums[0] = 0.0;

    for (int k = 0; k < numBins; ++k)
        prefixSums[(size_t) k + 1] = prefixSums[(size_t) k] + (double) work[(size_t) k];

    for (int i = 0; i < numBins; ++i)
    {
        const auto [low, high] = smoothingTable[(size_t) i];
        work[(size_t) i] = (float) ((prefixSums[(size_t) high + 1] - prefixSums[(size_t) low]) / std::max (high - low + 1, 1));
    }

    // The means in dB, at least the floor: means up to 2^-17 read below -100 dB (and so do
    // zeros and NaN); an infinite mean goes through the C library.
    const auto smallest = _mm_set1_ps (1.0f / (float) (1 << 17));
    const auto largest = _mm_set1_ps (std::numeric_limits<float>::max());

    for (int i = 0; i < numBins; i += 4)
    {
        const auto mean = _mm_loadu_ps (work.data() + i);

        if (_mm_movemask_ps (_mm_cmpgt_ps (mean, largest)) != 0)
        {
            for (int lane = 0; lane < 4; ++lane)
                output[i + lane] = decibelsOfMean (work[(size_t) (i + lane)]);

            continue;
        }

        const auto valid = _mm_cmpgt_ps (mean, smallest);
        const auto level = _mm_mul_ps (FrequencyDecibels::log2Of4 (select (valid, mean, _mm_set1_ps (1.0f))), _mm_set1_ps (decibelsPerOctaveOfAmplitude));
        _mm_storeu_ps (output + i, select (valid, _mm_max_ps (level, floor), floor));
    }
}

//==============================================================================
void SpectrumAnalysis::advanceDisplay (double dt)
{
    const auto a = _mm_set1_ps ((float) (1.0 - std::pow (0.84, 60.0 * dt)));
    const auto floor = _mm_set1_ps (floorDb);
    const auto snap = _mm_set1_ps (-99.92f);

    // shown += (target - shown) a; a bin sinking to the floor lands on it from -99.92 dB on.
    for (int i = 0; i < numBins; i += 4)
    {
        const auto target = _mm_loadu_ps (targetDb.data() + i);
        auto shown = _mm_loadu_ps (displayDb.data() + i);
        shown = _mm_add_ps (shown, _mm_mul_ps (_mm_sub_ps (target, shown), a));
        const auto landed = _mm_and_ps (_mm_cmple_ps (target, floor), _mm_cmple_ps (shown, snap));
        _mm_storeu_ps (displayDb.data() + i, select (landed, floor, shown));
    }
}
