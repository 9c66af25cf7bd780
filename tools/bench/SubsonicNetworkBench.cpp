// Microseconds per batch of the subsonic network: ten channels (five bands) of 512 samples
// at 48 kHz, one after the other, in SSE2 pairs and in AVX2 groups of four (skipped on
// processors without AVX2), and the one-off lane choice for a new key.

#include "dsp/dynamics/SubsonicNetwork.h"
#include "dsp/oversampling/CpuFeatures.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <vector>

namespace
{
    void subsonicBatch (benchmark::State& state)
    {
        const auto lanes = (int) state.range (0);
        const auto channels = (int) state.range (1);

        if (lanes == 4 && ! getDetectedCpuFeatures().hasAvx2)
        {
            state.SkipWithError ("no AVX2");
            return;
        }

        std::array<SubsonicNetwork, 5> networks;
        std::vector<std::vector<float>> buffers (10, std::vector<float> (512));
        std::array<SubsonicBatchEntry, 10> entries;

        for (size_t e = 0; e < 10; ++e)
        {
            networks[e / 2].design (48000.0);
            for (size_t i = 0; i < 512; ++i)
                buffers[e][i] = (float) std::sin (0.01 * (double) (i + 7 * e)) * 0.3f;
            entries[e] = { &networks[e / 2], (int32_t) (e % 2), buffers[e].data() };
        }

        for (auto _ : state)
        {
            processSubsonicBatch (entries.data(), channels, 512, lanes);
            benchmark::DoNotOptimize (buffers[0][0]);
        }

        state.SetItemsProcessed (state.iterations() * channels * 512);
    }

    /** A new key every iteration: the cost a prepare pays once per rate, block size and
        channel count. */
    void laneChoice (benchmark::State& state)
    {
        auto rate = 30000.0;

        for (auto _ : state)
        {
            rate += 1.0;
            benchmark::DoNotOptimize (chooseSubsonicLanes (rate, 512, (int) state.range (0)));
        }
    }
}

BENCHMARK (subsonicBatch)->Args ({ 0, 10 })->Args ({ 2, 10 })->Args ({ 4, 10 })->Args ({ 0, 2 })->Args ({ 2, 2 })->Unit (benchmark::kMicrosecond);
BENCHMARK (laneChoice)->Arg (2)->Arg (10)->Unit (benchmark::kMillisecond)->Iterations (5);
