// Frequency-domain figures of every half-band stage of the oversampler at a 48 kHz base rate,
// reported as benchmark counters (the timing itself is of no interest):
//
//   image_rejection_dB   how far below a 20 Hz - 20 kHz input the images that the stage's
//                        interpolation leaves between (rate in - 20 kHz) and rate in lie,
//                        from the kernel's response on a dense grid (worst case)
//   measured_image_dB    the same, measured: a 20 kHz sine interpolated by the stage's own
//                        code, image at (rate in - 20 kHz) against the sine, windowed DFT
//   passband_ripple_dB   the largest deviation from 0 dB between 0 and 20 kHz
//   stopband_dB          the attenuation from the first stop-band zero to half the stage's rate
//
// Stage s of a quality runs at 48 kHz * 2^(s + 1); its input rate is half that.

#include "dsp/oversampling/FirKernel.h"
#include "dsp/oversampling/FirStageKernels.h"
#include "dsp/oversampling/OversamplingQuality.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{
    constexpr double baseRate = 48000.0;
    constexpr double audioTop = 20000.0;
    constexpr double pi = 3.14159265358979323846;

    double magnitudeAt (const std::vector<float>& h, double fraction)
    {
        std::complex<double> sum;

        for (size_t j = 0; j < h.size(); ++j)
            sum += (double) h[j] * std::polar (1.0, -2.0 * pi * fraction * (double) j);

        return std::abs (sum);
    }

    double worstOver (const std::vector<float>& h, double from, double to, bool deviation)
    {
        auto worst = 0.0;
        const auto steps = 4096;

        for (int i = 0; i <= steps; ++i)
        {
            const auto m = magnitudeAt (h, from + (to - from) * (double) i / steps);
            worst = std::max (worst, deviation ? std::abs (20.0 * std::log10 (m)) : m);
        }

        return worst;
    }

    /** Amplitude of the component at `fraction` (of the sample rate) of a Blackman-Harris
        windowed signal. */
    double componentAmplitude (const std::vector<float>& x, double fraction)
    {
        std::complex<double> sum;
        auto windowSum = 0.0;
        const auto n = (double) x.size();

        for (size_t i = 0; i < x.size(); ++i)
        {
            const auto p = 2.0 * pi * (double) i / (n - 1.0);
            const auto w = 0.35875 - 0.48829 * std::cos (p) + 0.14128 * std::cos (2.0 * p) - 0.01168 * std::cos (3.0 * p);
            sum += (double) x[i] * w * std::polar (1.0, -2.0 * pi * fraction * (double) i);
            windowSum += w;
        }

        return 2.0 * std::abs (sum) / windowSum;
    }

    double measuredImageDb (const FirKernel& kernel, double inputRate)
    {
        const auto firLength = (int32_t) kernel.phaseTaps.size();
        const int32_t settle = firLength, length = 32768;
        std::vector<float> input ((size_t) (settle + length)), output (2 * input.size());
        std::vector<float> ring (2 * (size_t) firLength, 0.0f);
        int32_t position = 0;

        for (size_t i = 0; i < input.size(); ++i)
            input[i] = (float) std::sin (2.0 * pi * audioTop * (double) i / inputRate);

        interpolateSamples (input.data(), output.data(), (int32_t) input.size(), ring.data(), position, firLength,
                            kernel.foldedTaps.data(), kernel.centreDelay, kernel.centreTap, symmetricDotProduct);

        const std::vector<float> settled (output.begin() + 2 * settle, output.end());
        const auto outputRate = 2.0 * inputRate;
        const auto signal = componentAmplitude (settled, audioTop / outputRate);
        const auto image = componentAmplitude (settled, (inputRate - audioTop) / outputRate);
        return 20.0 * std::log10 (image / signal);
    }

    void stageResponse (benchmark::State& state)
    {
        const auto quality = (int) state.range (0);
        const auto stageIndex = (int) state.range (1);
        const auto& q = oversamplingQuality (quality);
        const auto taps = q.stageTaps[(size_t) stageIndex] > 0 ? q.stageTaps[(size_t) stageIndex] : q.defaultTaps;
        const auto kernel = getFirKernel (taps, q.designId);
        const auto h = kernel->fullKernel();
        const auto inputRate = baseRate * (double) (1 << stageIndex);
        const auto stageRate = 2.0 * inputRate;

        double imageDb = 0.0, measuredDb = 0.0, rippleDb = 0.0, stopDb = 0.0;

        for (auto _ : state)
        {
            imageDb = -20.0 * std::log10 (worstOver (h, (inputRate - audioTop) / stageRate, 0.5, false));
            rippleDb = worstOver (h, 0.0, audioTop / stageRate, true);

            // The first null above a quarter of the rate: the first local minimum of |H|
            // once the response has fallen into the stop band.
            auto firstZero = 0.25;
            auto current = magnitudeAt (h, firstZero);

            for (;;)
            {
                const auto next = magnitudeAt (h, firstZero + 1.0e-5);

                if (firstZero >= 0.5 || (current < 1.0e-3 && next > current))
                    break;

                firstZero += 1.0e-5;
                current = next;
            }

            stopDb = -20.0 * std::log10 (worstOver (h, firstZero, 0.5, false));
            measuredDb = -measuredImageDb (*kernel, inputRate);
        }

        state.SetLabel ((juce::String (q.name) + " stage " + juce::String (stageIndex + 1) + ": "
                        + juce::String (taps) + " taps, beta " + juce::String ((double) q.designId / 10.0, 1)
                        + ", at " + juce::String (stageRate / 1000.0, 0) + " kHz").toStdString());
        state.counters["image_rejection_dB"] = imageDb;
        state.counters["measured_image_dB"] = measuredDb;
        state.counters["passband_ripple_dB"] = rippleDb;
        state.counters["stopband_dB"] = stopDb;
    }

    void stages (benchmark::internal::Benchmark* b)
    {
        for (int quality = 1; quality < 4; ++quality)
            for (int s = 0; s < quality; ++s)
                b->Args ({ quality, s });
    }
}

BENCHMARK (stageResponse)->Apply (stages)->ArgNames ({ "quality", "stage" })->Iterations (1)->Unit (benchmark::kMillisecond);
