// Nanoseconds per sample of the saturator route that the self-tuning chooses, against the
// scalar route, per kernel style at 2x, 4x and 8x of 48 kHz, as the processor runs it:
// polynomial shaper on, automatic engine mode, 50 % program-dependent drive, drive knob
// 0.92 at 18 dB, blocks of 512 host samples (512 x factor at the saturator's rate), on the
// engine benchmark's first test signal.
//   Scalar/<factor>x - every engine code 0: the per-sample paths
//   Chosen/<factor>x - the codes the processor derives from benchmarkSaturatorEngines
//   Speedup/<factor>x - both, block by block in turn on the same input, so that a busy
//                machine slows both alike: "scalar" and "chosen" are seconds per sample,
//                "speedup" their ratio
// The label names the style, the route taken (SaturatorPath id: 1 scalar, 3/4 I kernel with
// 4/8 lanes, 9/10/11 J kernel with J1/J4/J4b) and the engine word; "per_sample" is the
// figure to read.
// The first Chosen run of a factor pays for the tuning of that rate (before timing).

#include "dsp/saturation/ChannelSaturator.h"
#include "dsp/saturation/SaturatorEngineCodes.h"
#include "dsp/saturation/kernels/SaturatorEngineTuning.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    constexpr double hostRate = 48000.0;
    constexpr int hostBlock = 512;
    constexpr int blockCount = 16;

    const char* const styleNames[] { "Classic", "Vintage", "Punch", "Fat" };
    constexpr int compressorStyles[] { 0, 3, 2, 4 };

    struct Route
    {
        ChannelSaturator saturator;
        int block = 0;
        int path = 0;
        uint32_t word = 0;
    };

    Route makeRoute (int kernelStyle, int q, bool chosen)
    {
        const auto rate = hostRate * (1 << q);
        SaturatorTuning tuning;
        if (chosen)
            tuning.engineWords[q] = benchmarkSaturatorEngines ((float) rate, false);

        const SaturatorEngineSettings settings { 0, true };
        Route route;
        auto& s = route.saturator;
        configureSaturatorEngine (s, settings, tuning, q);
        s.setStyle (compressorStyles[kernelStyle]);
        s.prepare ((float) rate);
        SaturatorEngineCodes::from (settings, tuning, q).applyTo (s);
        s.setParameters (0.92f, 18.0f, -1.0f, -1.0f);
        s.setSaturationDynamic (0, 50.0f);

        route.block = hostBlock * (1 << q);
        route.path = s.getPathId (route.block);
        route.word = (uint32_t) tuning.engineWords[q];
        return route;
    }

    std::vector<float> makeSource (int q)
    {
        const auto rate = hostRate * (1 << q);
        std::vector<float> source ((size_t) (blockCount * hostBlock * (1 << q)));

        for (size_t i = 0; i < source.size(); ++i)
        {
            const double t = (double) i / rate, twoPi = 6.283185307179586;
            source[i] = (float) ((0.28 * std::sin (twoPi * 173.0 * t) + 0.12 * std::sin (twoPi * 3511.0 * t)
                                  + 0.04 * std::cos (twoPi * 11987.0 * t)) * (0.7 + 0.3 * std::sin (twoPi * 13.0 * t)));
        }

        return source;
    }

    std::string describe (int kernelStyle, const Route& route)
    {
        char word[16];
        std::snprintf (word, sizeof (word), "0x%04x", (unsigned) route.word);
        return std::string (styleNames[kernelStyle]) + ", path " + std::to_string (route.path) + ", word " + word;
    }

    void processBlockOf (Route& route, const std::vector<float>& source, size_t index, std::vector<float>& buffer)
    {
        const auto n = (size_t) route.block;
        std::memcpy (buffer.data(), source.data() + index * n, n * sizeof (float));
        route.saturator.process (buffer.data(), route.block);
        benchmark::DoNotOptimize (buffer.data());
        benchmark::ClobberMemory();
    }

    void runRoute (benchmark::State& state, bool chosen)
    {
        const auto kernelStyle = (int) state.range (0);
        const auto q = (int) state.range (1);
        auto route = makeRoute (kernelStyle, q, chosen);
        const auto source = makeSource (q);
        std::vector<float> buffer ((size_t) route.block);
        size_t index = 0;

        for (auto _ : state)
        {
            processBlockOf (route, source, index, buffer);
            index = (index + 1) % blockCount;
        }

        state.counters["per_sample"] = benchmark::Counter (route.block, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
        state.SetLabel (describe (kernelStyle, route));
    }

    void runSpeedup (benchmark::State& state)
    {
        const auto kernelStyle = (int) state.range (0);
        const auto q = (int) state.range (1);
        auto scalar = makeRoute (kernelStyle, q, false);
        auto chosen = makeRoute (kernelStyle, q, true);
        const auto source = makeSource (q);
        std::vector<float> buffer ((size_t) scalar.block);
        double scalarSeconds = 0.0, chosenSeconds = 0.0;
        size_t index = 0;

        using Clock = std::chrono::steady_clock;

        for (auto _ : state)
        {
            const auto start = Clock::now();
            processBlockOf (scalar, source, index, buffer);
            const auto middle = Clock::now();
            processBlockOf (chosen, source, index, buffer);
            const auto end = Clock::now();
            scalarSeconds += std::chrono::duration<double> (middle - start).count();
            chosenSeconds += std::chrono::duration<double> (end - middle).count();
            index = (index + 1) % blockCount;
        }

        const auto samples = (double) state.iterations() * scalar.block;
        state.counters["scalar"] = scalarSeconds / samples;
        state.counters["chosen"] = chosenSeconds / samples;
        state.counters["speedup"] = chosenSeconds > 0.0 ? scalarSeconds / chosenSeconds : 0.0;
        state.SetLabel (describe (kernelStyle, chosen));
    }

    void stylesAndFactors (benchmark::internal::Benchmark* b)
    {
        b->ArgNames ({ "style", "q" });

        for (const int q : { 1, 2, 3 })
            for (int style = 0; style < 4; ++style)
                b->Args ({ style, q });
    }
}

BENCHMARK_CAPTURE (runRoute, Scalar, false)->Apply (stylesAndFactors);
BENCHMARK_CAPTURE (runRoute, Chosen, true)->Apply (stylesAndFactors);
BENCHMARK (runSpeedup)->Name ("Speedup")->Apply (stylesAndFactors);
