// Nanoseconds per sample of the saturator route that the self-tuning chooses, against the
// scalar route, per kernel style at 2x, 4x and 8x of 48 kHz, as the processor runs it:
// polynomial shaper on, automatic engine mode, 50 % program-dependent drive, drive knob
// 0.92 at 18 dB, blocks of 512 host samples (512 x factor at the saturator's rate), on the
// engine benchmark's first test signal.
//   Scalar/<factor>x - every engine code 0: the per-sample paths
//   Chosen/<factor>x - the codes the processor derives from benchmarkSaturatorEngines
// The label names the style, the route taken (SaturatorPath id: 1 scalar, 3/4 I kernel with
// 4/8 lanes, 9/10/11 J kernel with J1/J4/J4b) and the engine word; "per_sample" is the
// figure to read.
// The first Chosen run of a factor pays for the tuning of that rate (before timing).

#include "dsp/saturation/ChannelSaturator.h"
#include "dsp/saturation/SaturatorEngineCodes.h"
#include "dsp/saturation/kernels/SaturatorEngineTuning.h"

#include <benchmark/benchmark.h>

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

    void runRoute (benchmark::State& state, bool chosen)
    {
        const auto kernelStyle = (int) state.range (0);
        const auto q = (int) state.range (1);
        const auto factor = 1 << q;
        const auto rate = hostRate * factor;
        const auto block = hostBlock * factor;

        SaturatorTuning tuning;
        if (chosen)
            tuning.engineWords[q] = benchmarkSaturatorEngines ((float) rate, false);

        const SaturatorEngineSettings settings { 0, true };
        ChannelSaturator s;
        configureSaturatorEngine (s, settings, tuning, q);
        s.setStyle (compressorStyles[kernelStyle]);
        s.prepare ((float) rate);
        SaturatorEngineCodes::from (settings, tuning, q).applyTo (s);
        s.setParameters (0.92f, 18.0f, -1.0f, -1.0f);
        s.setSaturationDynamic (0, 50.0f);

        std::vector<float> source ((size_t) (blockCount * block)), buffer ((size_t) block);
        for (size_t i = 0; i < source.size(); ++i)
        {
            const double t = (double) i / rate, twoPi = 6.283185307179586;
            source[i] = (float) ((0.28 * std::sin (twoPi * 173.0 * t) + 0.12 * std::sin (twoPi * 3511.0 * t)
                                  + 0.04 * std::cos (twoPi * 11987.0 * t)) * (0.7 + 0.3 * std::sin (twoPi * 13.0 * t)));
        }

        const auto path = s.getPathId (block);
        size_t index = 0;

        for (auto _ : state)
        {
            std::memcpy (buffer.data(), source.data() + index * (size_t) block, (size_t) block * sizeof (float));
            index = (index + 1) % blockCount;
            s.process (buffer.data(), block);
            benchmark::DoNotOptimize (buffer.data());
            benchmark::ClobberMemory();
        }

        state.counters["per_sample"] = benchmark::Counter (block, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
        char word[16];
        std::snprintf (word, sizeof (word), "0x%04x", (unsigned) tuning.engineWords[q]);
        state.SetLabel (std::string (styleNames[kernelStyle]) + ", path " + std::to_string (path) + ", word " + word);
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
