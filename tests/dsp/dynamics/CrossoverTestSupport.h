#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <vector>

#if defined (_WIN32)
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>   // the heap walk of the worker tests
#endif

/** Measuring tools for the crossover tests: a double-precision FFT, a flat-spectrum
    periodic noise, levels in dB. */
namespace CrossoverTestSupport
{
    constexpr double pi = 3.14159265358979323846;

    inline double toDb (double gain) { return 20.0 * std::log10 (gain); }

    /** In-place radix-2 FFT (size a power of two); inverse without scaling. */
    inline void fft (std::vector<std::complex<double>>& x, bool inverse = false)
    {
        const auto n = x.size();

        for (size_t i = 1, j = 0; i < n; ++i)
        {
            auto bit = n >> 1;

            for (; (j & bit) != 0; bit >>= 1)
                j ^= bit;

            j ^= bit;

            if (i < j)
                std::swap (x[i], x[j]);
        }

        for (size_t length = 2; length <= n; length <<= 1)
        {
            const auto angle = (inverse ? 2.0 : -2.0) * pi / (double) length;

            for (size_t start = 0; start < n; start += length)
            {
                for (size_t k = 0; k < length / 2; ++k)
                {
                    const auto w = std::polar (1.0, angle * (double) k);
                    const auto a = x[start + k];
                    const auto b = x[start + k + length / 2] * w;
                    x[start + k] = a + b;
                    x[start + k + length / 2] = a - b;
                }
            }
        }
    }

    /** The spectrum of a real signal (zero-padded or cut to n, a power of two). */
    inline std::vector<std::complex<double>> spectrum (const std::vector<double>& signal, size_t n)
    {
        std::vector<std::complex<double>> x (n);

        for (size_t i = 0; i < std::min (n, signal.size()); ++i)
            x[i] = signal[i];

        fft (x);
        return x;
    }

    /** One period of n samples of a noise with a flat magnitude spectrum and random phases
        (every bin but DC and Nyquist), scaled to an RMS of `rms`. Played periodically, the
        steady output of a linear filter gives its transfer function exactly as Y / X. */
    inline std::vector<double> flatNoisePeriod (size_t n, double rms, uint32_t seed)
    {
        std::mt19937 random (seed);
        std::uniform_real_distribution<double> phase (0.0, 2.0 * pi);
        std::vector<std::complex<double>> x (n);

        for (size_t k = 1; k < n / 2; ++k)
        {
            x[k] = std::polar (1.0, phase (random));
            x[n - k] = std::conj (x[k]);
        }

        fft (x, true);
        std::vector<double> out (n);
        double energy = 0.0;

        for (size_t i = 0; i < n; ++i)
        {
            out[i] = x[i].real();
            energy += out[i] * out[i];
        }

        const auto scale = rms / std::sqrt (energy / (double) n);

        for (auto& v : out)
            v *= scale;

        return out;
    }

    /** White noise in -amplitude..amplitude. */
    inline std::vector<float> whiteNoise (size_t n, float amplitude, uint32_t seed)
    {
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> value (-amplitude, amplitude);
        std::vector<float> out (n);

        for (auto& v : out)
            v = value (random);

        return out;
    }

    /** |H| at frequencyHz of an impulse response, by a direct DFT sum. */
    inline double magnitudeAt (const std::vector<double>& impulse, double frequencyHz, double sampleRate)
    {
        std::complex<double> sum;
        const auto w = -2.0 * pi * frequencyHz / sampleRate;

        for (size_t n = 0; n < impulse.size(); ++n)
            sum += impulse[n] * std::polar (1.0, w * (double) n);

        return std::abs (sum);
    }
}
