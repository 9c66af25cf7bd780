// Nanoseconds per sample pair of the oversampler's partitioned convolvers (the matched path
// at the base rate), for kernels of the lengths the matched responses have: sample by
// sample (processPair) and in runs of a 512-sample block (processPairs).

#include "dsp/oversampling/PartitionedConvolver.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
    constexpr int blockSize = 512;

    std::vector<float> signal (int n, double w)
    {
        std::vector<float> x ((size_t) n);

        for (int i = 0; i < n; ++i)
            x[(size_t) i] = (float) (0.5 * std::sin (w * i));

        return x;
    }

    template <int P>
    void convolve (benchmark::State& state)
    {
        const auto taps = (int) state.range (0);
        const auto inRuns = state.range (1) != 0;
        PartitionedConvolver<P> convolver;
        convolver.setKernel (signal (taps, 0.37));
        auto a = signal (blockSize, 0.013), b = signal (blockSize, 0.021);

        for (auto _ : state)
        {
            if (inRuns)
            {
                convolver.processPairs (a.data(), b.data(), blockSize);
            }
            else
            {
                for (int i = 0; i < blockSize; ++i)
                    convolver.processPair (a[(size_t) i], b[(size_t) i], a[(size_t) i], b[(size_t) i]);
            }

            benchmark::DoNotOptimize (a.data());
            benchmark::ClobberMemory();
        }

        state.counters["per_sample_pair"] = benchmark::Counter (blockSize, benchmark::Counter::kIsIterationInvariantRate
                                                                               | benchmark::Counter::kInvert);
    }
}

BENCHMARK_TEMPLATE (convolve, 64)->ArgsProduct ({ { 255, 601 }, { 0, 1 } })->ArgNames ({ "taps", "runs" });
BENCHMARK_TEMPLATE (convolve, 128)->ArgsProduct ({ { 255, 601 }, { 0, 1 } })->ArgNames ({ "taps", "runs" });
