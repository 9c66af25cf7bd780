// Nanoseconds per stereo sample of the two band crossovers at 48 kHz in blocks of 512
// samples: each sample splits the stereo audio pair and the stereo detector pair, as the
// multiband engine does, at 1, 2 and 4 edges (2, 3 and 5 bands). The linear-phase crossover
// is measured with its design adopted; the figure includes its block-wise FFT work.

#include "dsp/dynamics/LinearPhaseCrossover.h"
#include "dsp/dynamics/MinimumPhaseCrossover.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    /** Typical layouts: one split at 1 kHz; 200 Hz and 2 kHz; four edges from 100 Hz up. */
    std::vector<float> layoutEdges (int count)
    {
        switch (count)
        {
            case 1:  return { 1000.0f };
            case 2:  return { 200.0f, 2000.0f };
            default: return { 100.0f, 500.0f, 2000.0f, 8000.0f };
        }
    }

    std::vector<float> testSignal()
    {
        std::vector<float> x (blockSize);

        for (int i = 0; i < blockSize; ++i)
            x[(size_t) i] = (float) (0.3 * std::sin (0.013 * i) + 0.2 * std::sin (0.41 * i));

        return x;
    }

    void perSampleCounter (benchmark::State& state)
    {
        // Seconds per sample, printed with an SI prefix (for example "120n" = 120 ns).
        state.counters["per_stereo_sample"] = benchmark::Counter (blockSize, benchmark::Counter::kIsIterationInvariantRate
                                                                                 | benchmark::Counter::kInvert);
    }

    void minimumPhaseSplit (benchmark::State& state)
    {
        const auto edges = layoutEdges ((int) state.range (0));
        const auto x = testSignal();
        MinimumPhaseCrossover crossover;
        crossover.prepare (rate);
        std::array<MinimumPhaseCrossover::Pair, 11> audio, detector;

        for (auto _ : state)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto v = x[(size_t) i];
                crossover.split (v, -v, 0.5f * v, v, edges.data(), (int) edges.size(), audio.data(), detector.data());
            }

            benchmark::DoNotOptimize (audio[0].left);
        }

        perSampleCounter (state);
    }

    /** The same split through splitBlock: one call per block. */
    void minimumPhaseSplitBlock (benchmark::State& state)
    {
        const auto edges = layoutEdges ((int) state.range (0));
        const auto x = testSignal();
        MinimumPhaseCrossover crossover;
        crossover.prepare (rate);
        std::vector<float> input ((size_t) (4 * blockSize)), regions ((size_t) (44 * blockSize));

        for (int i = 0; i < blockSize; ++i)
        {
            const auto v = x[(size_t) i];
            const float signals[4] { v, -v, 0.5f * v, v };
            std::copy (signals, signals + 4, input.begin() + 4 * i);
        }

        for (auto _ : state)
        {
            crossover.splitBlock (input.data(), blockSize, edges.data(), (int) edges.size(), regions.data(), 4 * blockSize);
            benchmark::DoNotOptimize (regions.data());
            benchmark::ClobberMemory();
        }

        perSampleCounter (state);
    }

    /** Prepares the crossover for the layout and waits (up to 10 s) for its design. */
    bool adoptLinearPhaseDesign (LinearPhaseCrossover& crossover, const std::vector<float>& edges)
    {
        crossover.prepare (rate);

        CrossoverLayout layout;
        layout.edgeCount = (int) edges.size();
        std::copy (edges.begin(), edges.end(), layout.edges.begin());
        crossover.restart (crossover.getLatency(), layout);

        std::array<LinearPhaseCrossover::Complex, 11> audio, detector;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);

        while (! crossover.hasAdoptedDesign() && std::chrono::steady_clock::now() < deadline)
        {
            for (int i = 0; i < crossover.getPartitionSize(); ++i)
                crossover.split (0.0f, 0.0f, 0.0f, 0.0f, edges.data(), (int) edges.size(), audio.data(), detector.data());

            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        return crossover.hasAdoptedDesign();
    }

    void linearPhaseSplit (benchmark::State& state)
    {
        const auto edges = layoutEdges ((int) state.range (0));
        const auto x = testSignal();
        LinearPhaseCrossover crossover;
        std::array<LinearPhaseCrossover::Complex, 11> audio, detector;

        if (! adoptLinearPhaseDesign (crossover, edges))
        {
            state.SkipWithError ("no design arrived");
            return;
        }

        for (auto _ : state)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto v = x[(size_t) i];
                crossover.split (v, -v, 0.5f * v, v, edges.data(), (int) edges.size(), audio.data(), detector.data());
            }

            benchmark::DoNotOptimize (audio[0]);
        }

        perSampleCounter (state);
    }

    /** splitBlock over the host block: four floats in per sample, the regions out. */
    void linearPhaseSplitBlock (benchmark::State& state)
    {
        const auto edges = layoutEdges ((int) state.range (0));
        const auto x = testSignal();
        LinearPhaseCrossover crossover;

        if (! adoptLinearPhaseDesign (crossover, edges))
        {
            state.SkipWithError ("no design arrived");
            return;
        }

        std::vector<float> input ((size_t) (4 * blockSize)), regions ((size_t) (11 * 4 * blockSize));

        for (int i = 0; i < blockSize; ++i)
        {
            const auto v = x[(size_t) i];
            input[(size_t) (4 * i)] = v;
            input[(size_t) (4 * i + 1)] = -v;
            input[(size_t) (4 * i + 2)] = 0.5f * v;
            input[(size_t) (4 * i + 3)] = v;
        }

        for (auto _ : state)
        {
            crossover.splitBlock (input.data(), blockSize, edges.data(), (int) edges.size(), regions.data(), 4 * blockSize);
            benchmark::DoNotOptimize (regions.data());
            benchmark::ClobberMemory();
        }

        perSampleCounter (state);
    }
}

BENCHMARK (minimumPhaseSplit)->Arg (1)->Arg (2)->Arg (4)->Unit (benchmark::kMicrosecond);
BENCHMARK (minimumPhaseSplitBlock)->Arg (1)->Arg (2)->Arg (4)->Unit (benchmark::kMicrosecond);
BENCHMARK (linearPhaseSplit)->Arg (1)->Arg (2)->Arg (4)->Unit (benchmark::kMicrosecond);
BENCHMARK (linearPhaseSplitBlock)->Arg (1)->Arg (2)->Arg (4)->Unit (benchmark::kMicrosecond);
// For reference: one inverse block transform (order 8 = 256 points at 48 kHz, order 9 at
// 96 kHz); velmor_bench_FftBench compares it with the framework's FFT.
namespace
{
    void blockFft (benchmark::State& state)
    {
        ComplexFft fft ((int) state.range (0));
        std::vector<std::complex<float>> in ((size_t) fft.getSize(), std::complex<float> (0.1f, 0.2f)), out (in.size());

        for (auto _ : state)
        {
            fft.inverse (in.data(), out.data());
            benchmark::DoNotOptimize (out[0]);
        }
    }
}
BENCHMARK (blockFft)->Arg (8)->Arg (9);
