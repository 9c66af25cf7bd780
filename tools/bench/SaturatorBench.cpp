// Nanoseconds per sample of each ChannelSaturator route, per style, on blocks of 1024
// samples of a three-partial test signal with a slow tremolo (drive knob 0.92, 18 dB):
//   ScalarHostRate   - per-sample paths at 44.1 kHz (first-order ADAA, cubic clipper)
//   ScalarOversampled - per-sample paths at 176.4 kHz (second-order ADAA, quintic clipper)
//   ScalarTanh       - per-sample paths at 176.4 kHz with the tanh shaper (what the table replaces)
//   TableOversampled - the table path at 176.4 kHz
//   TableHostRate    - the table path's first-order form at 44.1 kHz
// and, per kernel style and rate (1x, 2x, 4x, 8x of 44.1 kHz), the scalar route against
// the I kernels, polynomial shaper on, 50 % program-dependent drive:
//   Engine/Scalar    - the per-sample paths (all engine codes off)
//   Engine/ILanes0   - the host-rate block kernel without lanes (1x only)
//   Engine/ILanes4   - the I kernel with the four-lane curve stage
//   Engine/ILanes8   - the I kernel with the eight-lane curve stage (needs AVX2)
// The "per_sample" counter (seconds per sample, e.g. "45.2n") is the figure to read.

#include "dsp/oversampling/CpuFeatures.h"
#include "dsp/saturation/ChannelSaturator.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
    enum class Route { scalarHostRate, scalarOversampled, scalarTanh, tableOversampled, tableHostRate };

    constexpr int blockSize = 1024;

    std::vector<float> testSignal (double rate)
    {
        std::vector<float> source (16 * blockSize);
        for (size_t i = 0; i < source.size(); ++i)
        {
            const double t = (double) i / rate, twoPi = 6.283185307179586;
            source[i] = (float) ((0.28 * std::sin (twoPi * 173.0 * t) + 0.12 * std::sin (twoPi * 3511.0 * t)
                                  + 0.04 * std::cos (twoPi * 11987.0 * t)) * (0.7 + 0.3 * std::sin (twoPi * 13.0 * t)));
        }
        return source;
    }

    const char* styleLabel (int style)
    {
        return style == 0 ? "Clean" : style == 1 ? "Warm" : style == 2 ? "Punch" : style == 3 ? "Vintage" : "Fat";
    }

    /** Processes blocks of the test signal until the benchmark has its time. */
    void timeBlocks (benchmark::State& state, ChannelSaturator& s, const std::vector<float>& source, int style)
    {
        std::vector<float> buffer (blockSize);
        size_t block = 0;
        for (auto _ : state)
        {
            std::memcpy (buffer.data(), source.data() + block * blockSize, blockSize * sizeof (float));
            block = (block + 1) % 16;
            s.process (buffer.data(), blockSize);
            benchmark::DoNotOptimize (buffer.data());
            benchmark::ClobberMemory();
        }

        // Seconds per sample (printed with an SI prefix: "45.2n" is 45.2 ns per sample).
        state.counters["per_sample"] = benchmark::Counter (blockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
        state.SetLabel (styleLabel (style));
    }

    void runSaturator (benchmark::State& state, Route route)
    {
        const int style = (int) state.range (0);
        const bool hostRate = route == Route::scalarHostRate || route == Route::tableHostRate;
        const bool table = route == Route::tableOversampled || route == Route::tableHostRate;
        const double rate = hostRate ? 44100.0 : 176400.0;

        ChannelSaturator s;
        s.oneXPath = hostRate;
        s.polynomialShaper = route == Route::scalarHostRate || route == Route::scalarOversampled;
        s.tablePath = table;
        s.tablePathOneX = route == Route::tableHostRate;
        s.oneXBlockMask = 0;   // the scalar samples, not the host-rate block kernel
        s.setStyle (style);
        s.setSaturationDynamic (0, 50.0f);
        s.prepare ((float) rate);
        s.setParameters (0.92f, 18.0f, -1.0f, -1.0f);

        const int expected = table ? (hostRate ? SaturatorPath::tableHostRate : SaturatorPath::tableOversampled)
                                   : (hostRate ? SaturatorPath::scalarHostRate : SaturatorPath::scalarOversampled);
        if (s.getPathId (blockSize) != expected)
        {
            state.SkipWithError ("this style does not take the route");
            return;
        }

        timeBlocks (state, s, testSignal (rate), style);
    }

    //==============================================================================
    enum class Engine { scalar, lanes0, lanes4, lanes8 };

    /** Arguments: compressor style, oversampling factor. */
    void runEngine (benchmark::State& state, Engine engine)
    {
        const int style = (int) state.range (0);
        const int factor = (int) state.range (1);
        const double rate = 44100.0 * factor;

        ChannelSaturator s;
        s.oneXPath = factor == 1;
        s.polynomialShaper = true;
        s.oneXBlockAllowed = true;
        s.setStyle (style);
        s.setSaturationDynamic (0, 50.0f);
        s.prepare ((float) rate);
        s.setParameters (0.92f, 18.0f, -1.0f, -1.0f);

        const int k = s.getKernelStyle();
        const uint32_t laneField = engine == Engine::lanes8 ? 2u : engine == Engine::lanes4 ? 1u : 0u;
        s.iLaneCode = k >= 0 && k <= 2 ? laneField << (2 * k) : 0u;
        s.jVariantCode = 0;
        s.oneXBlockMask = engine == Engine::lanes0 && k >= 0 ? 1u << k : 0u;

        const int expected = engine == Engine::scalar ? (factor == 1 ? SaturatorPath::scalarHostRate : SaturatorPath::scalarOversampled)
                           : engine == Engine::lanes0 ? SaturatorPath::hostRateBlock
                           : engine == Engine::lanes4 ? SaturatorPath::iKernel4 : SaturatorPath::iKernel8;

        if (s.getPathId (blockSize) != expected)
        {
            state.SkipWithError ("this style and rate have no such kernel");
            return;
        }

        if (engine == Engine::lanes8 && ! getCpuFeatures().hasAvx2)
        {
            state.SkipWithError ("no AVX2: eight lanes would run the scalar curve route");
            return;
        }

        timeBlocks (state, s, testSignal (rate), style);
    }

    void kernelStylesAndRates (benchmark::internal::Benchmark* b)
    {
        for (const int style : { 0, 2, 3, 4 })
            for (const int factor : { 1, 2, 4, 8 })
                b->Args ({ style, factor });
    }

    void allStyles (benchmark::internal::Benchmark* b)
    {
        for (const int style : { 0, 1, 2, 3, 4 })
            b->Arg (style);
    }

    void tableStyles (benchmark::internal::Benchmark* b)
    {
        for (const int style : { 0, 2, 3, 4 })   // Warm never takes the table path
            b->Arg (style);
    }
}

BENCHMARK_CAPTURE (runSaturator, ScalarHostRate, Route::scalarHostRate)->Apply (allStyles);
BENCHMARK_CAPTURE (runSaturator, ScalarOversampled, Route::scalarOversampled)->Apply (allStyles);
BENCHMARK_CAPTURE (runSaturator, ScalarTanh, Route::scalarTanh)->Apply (allStyles);
BENCHMARK_CAPTURE (runSaturator, TableOversampled, Route::tableOversampled)->Apply (tableStyles);
BENCHMARK_CAPTURE (runSaturator, TableHostRate, Route::tableHostRate)->Apply (tableStyles);

BENCHMARK_CAPTURE (runEngine, Scalar, Engine::scalar)->Apply (kernelStylesAndRates);
BENCHMARK_CAPTURE (runEngine, ILanes0, Engine::lanes0)->Apply (kernelStylesAndRates);
BENCHMARK_CAPTURE (runEngine, ILanes4, Engine::lanes4)->Apply (kernelStylesAndRates);
BENCHMARK_CAPTURE (runEngine, ILanes8, Engine::lanes8)->Apply (kernelStylesAndRates);
