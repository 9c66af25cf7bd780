#include "FrequencyAnalysis.h"

#include <algorithm>
#include <cmath>

SpectrumAnalysis::SpectrumAnalysis()
    : ringLeft ((size_t) fftSize, 0.0f),
      ringRight ((size_t) fftSize, 0.0f),
      tiltDb ((size_t) numBins, 0.0f),
      rawDb ((size_t) numBins, floorDb),
      targetDb ((size_t) numBins, floorDb),
      displayDb ((size_t) numBins, floorDb),
      paintedDb ((size_t) numBins, floorDb),
      leftInput ((size_t) fftSize, 0.0f),
      rightInput ((size_t) fftSize, 0.0f),
      packed ((size_t) fftSize),
      spectrum ((size_t) fftSize),
      work ((size_t) numBins, 0.0f),
      prefixSums ((size_t) numBins + 1, 0.0)
{
    smoothingTable.reserve ((size_t) numBins);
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

void SpectrumAnalysis::windowRing (const std::vector<float>& ring, std::vector<float>& windowed)
{
    const auto oldest = ring.begin() + writeIndex;
    std::copy (oldest, ring.end(), windowed.begin());
    std::copy (ring.begin(), oldest, windowed.begin() + (fftSize - writeIndex));
    window.multiplyWithWindowingTable (windowed.data(), (size_t) fftSize);
}

void SpectrumAnalysis::analyze (float fs)
{
    if (fs != tiltRate)
        buildTilt (fs);

    windowRing (ringLeft, leftInput);
    windowRing (ringRight, rightInput);

    for (size_t t = 0; t < (size_t) fftSize; ++t)
        packed[t] = { leftInput[t], rightInput[t] };

    fft.forward (packed.data(), spectrum.data());

    for (int i = 0; i < numBins; ++i)
    {
        // For z = l + i r, |L[k]|^2 + |R[k]|^2 = (|Z[k]|^2 + |Z[N - k]|^2) / 2.
        const auto powers = 0.5f * (std::norm (spectrum[(size_t) i]) + std::norm (spectrum[(size_t) ((fftSize - i) & (fftSize - 1))]));

        // The mean of the two channels' powers, scaled so that a full-scale sine reads 0 dB.
        const auto m = std::sqrt (powers * 0.5f) / (float) numBins;
        auto level = m > 0.0f ? std::max (20.0f * std::log10 (m), -160.0f) : -160.0f;
        level += tiltDb[(size_t) i];
        rawDb[(size_t) i] = level >= -107.0f ? std::min (level + 7.0f, 0.0f) : floorDb;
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

    for (int i = 0; i < numBins; ++i)
        work[(size_t) i] = input[i] > floorDb ? std::pow (10.0f, input[i] / 20.0f) : 0.0f;

    prefixSums[0] = 0.0;

    for (int k = 0; k < numBins; ++k)
        prefixSums[(size_t) k + 1] = prefixSums[(size_t) k] + (double) work[(size_t) k];

    for (int i = 0; i < numBins; ++i)
    {
        const auto [low, high] = smoothingTable[(size_t) i];
        const auto mean = (float) ((prefixSums[(size_t) high + 1] - prefixSums[(size_t) low]) / std::max (high - low + 1, 1));
        output[i] = mean > 0.0f ? std::max (20.0f * std::log10 (mean), floorDb) : floorDb;
    }
}

//==============================================================================
void SpectrumAnalysis::advanceDisplay (double dt)
{
    const auto a = (float) (1.0 - std::pow (0.84, 60.0 * dt));

    for (int i = 0; i < numBins; ++i)
    {
        auto& shown = displayDb[(size_t) i];
        const auto target = targetDb[(size_t) i];
        shown += (target - shown) * a;

        if (target <= floorDb && shown <= -99.92f)
            shown = floorDb;
    }
}
