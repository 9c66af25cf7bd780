// One complex transform, forward and inverse, at the sizes the code runs: 128..1024 points
// (the crossover's block transform at 8..192 kHz, the oversampler's convolvers at 128 and
// 256) and 2048 and 65536 (the crossover's kernel design). Candidates:
//
//   Juce        juce::dsp::FFT as this JUCE builds it: the fallback engine (and its spin lock)
//   Ours/...    ComplexFft in each of its forms
//   Fftw/...    FFTW single precision (only when the build found libfftw3f): "JuceFlags"
//               is what JUCE's FFTW engine does (FFTW_ESTIMATE | FFTW_UNALIGNED plans,
//               fftwf_execute_dft on the caller's arrays, then a 1/N multiply for the
//               inverse); "Measured" is FFTW's best case (FFTW_MEASURE on aligned arrays).

#include "dsp/oversampling/ComplexFft.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#if VELMOR_BENCH_HAS_FFTW
 #include <fftw3.h>
#endif

#include <algorithm>
#include <string>
#include <vector>

namespace
{
    using Complex = std::complex<float>;

    std::vector<Complex> input (int n)
    {
        std::vector<Complex> x ((size_t) n);

        for (int i = 0; i < n; ++i)
            x[(size_t) i] = Complex ((float) std::sin (0.37 * i), (float) std::cos (0.11 * i * i));

        return x;
    }

    /** Times transform (x, y) on a fixed input of n points. */
    template <typename Transform>
    void timeTransforms (benchmark::State& state, int n, Transform&& transform)
    {
        const auto x = input (n);
        std::vector<Complex> y (x.size());

        for (auto _ : state)
        {
            transform (x.data(), y.data());
            benchmark::DoNotOptimize (y.data());
            benchmark::ClobberMemory();
        }

        state.SetItemsProcessed ((int64_t) state.iterations());
        state.SetLabel (std::to_string (n) + " points");
    }

    void juceFft (benchmark::State& state, int order, bool inverse)
    {
        juce::dsp::FFT fft (order);
        timeTransforms (state, 1 << order, [&] (const Complex* x, Complex* y) { fft.perform (x, y, inverse); });
    }

    void ourFft (benchmark::State& state, int order, bool inverse, ComplexFft::Path path)
    {
        ComplexFft fft;
        fft.prepare (order, path);

        if (fft.getPath() != path)
            state.SkipWithError ("this form does not run here");
        else
            timeTransforms (state, 1 << order, [&] (const Complex* x, Complex* y) { fft.perform (x, y, inverse); });
    }

#if VELMOR_BENCH_HAS_FFTW
    void fftw (benchmark::State& state, int order, bool inverse, bool measured)
    {
        const auto n = 1 << order;
        auto* in = fftwf_alloc_complex ((size_t) n);
        auto* out = fftwf_alloc_complex ((size_t) n);
        const auto flags = measured ? FFTW_MEASURE : FFTW_ESTIMATE | FFTW_UNALIGNED;
        auto plan = fftwf_plan_dft_1d (n, in, out, inverse ? FFTW_BACKWARD : FFTW_FORWARD, flags);

        // JUCE's engine runs its plans on the caller's (unaligned) arrays.
        const auto scale = 1.0f / (float) n;
        std::copy_n (input (n).data(), n, reinterpret_cast<Complex*> (in));

        timeTransforms (state, n, [&] (const Complex* x, Complex* y)
        {
            auto* source = measured ? in : reinterpret_cast<fftwf_complex*> (const_cast<Complex*> (x));
            auto* target = measured ? out : reinterpret_cast<fftwf_complex*> (y);
            fftwf_execute_dft (plan, source, target);

            if (inverse)
                juce::FloatVectorOperations::multiply (reinterpret_cast<float*> (target), scale, 2 * n);
        });

        fftwf_destroy_plan (plan);
        fftwf_free (in);
        fftwf_free (out);
    }
#endif

    const bool registered = []
    {
        using Path = ComplexFft::Path;
        const std::pair<const char*, Path> forms[] { { "Scalar", Path::scalar }, { "Sse2", Path::sse2 }, { "Avx2Fma", Path::avx2Fma } };

        for (const auto inverse : { false, true })
        {
            const std::string direction = inverse ? "Inverse" : "Forward";

            for (const auto order : { 7, 8, 9, 10, 11, 16 })
            {
                const auto suffix = "/" + direction + "/" + std::to_string (1 << order);
                benchmark::RegisterBenchmark (("Fft/Juce" + suffix).c_str(), juceFft, order, inverse);

                for (const auto& [name, path] : forms)
                    benchmark::RegisterBenchmark (("Fft/Ours/" + std::string (name) + suffix).c_str(), ourFft, order, inverse, path);

               #if VELMOR_BENCH_HAS_FFTW
                benchmark::RegisterBenchmark (("Fft/Fftw/JuceFlags" + suffix).c_str(), fftw, order, inverse, false);
                benchmark::RegisterBenchmark (("Fft/Fftw/Measured" + suffix).c_str(), fftw, order, inverse, true);
               #endif
            }
        }

        return true;
    }();
}
