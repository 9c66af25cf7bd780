// Nanoseconds per stereo sample of the per-band output-stage units, blocks of 512 at 48 kHz:
// the AutoGain intake (wet-only and general, AutoGain on), with AVX2 and on the SSE2
// baseline (the AVX2 form is skipped on processors without it), and the analog variation
// at the band chain's default amounts (randomness 25 %) and at full amounts.

#include "dsp/dynamics/AnalogVariation.h"
#include "dsp/dynamics/AutoGainAnalyzer.h"
#include "dsp/oversampling/CpuFeatures.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
    constexpr int blockSize = 512;

    std::vector<float> noiseBlock (uint32_t seed, float level)
    {
        std::vector<float> block (blockSize);
        for (auto& x : block)
            x = level * AnalogVariation::randomStep (seed);
        return block;
    }

    void setNsPerSample (benchmark::State& state)
    {
        state.SetItemsProcessed (state.iterations() * blockSize);
        state.counters["ns_per_stereo_sample"] = benchmark::Counter ((double) (state.iterations() * blockSize),
                                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    /** range(0): 1 wet-only, 0 general; range(1): 1 AVX2 where present, 0 the SSE2 baseline. */
    void autoGainIntake (benchmark::State& state)
    {
        const auto wetOnly = state.range (0) != 0;
        std::unique_ptr<ScopedCpuFeaturesOverride> baseline;

        if (state.range (1) == 0)
            baseline = std::make_unique<ScopedCpuFeaturesOverride> (CpuFeatures {});
        else if (! getCpuFeatures().hasAvx2)
        {
            state.SkipWithError ("no AVX2");
            return;
        }

        auto analyzer = std::make_unique<AutoGainAnalyzer>();
        analyzer->prepare (48000.0);
        analyzer->setActive (true);
        const auto inL = noiseBlock (1, 0.3f), inR = noiseBlock (2, 0.3f), wetL = noiseBlock (3, 0.2f), wetR = noiseBlock (4, 0.2f);
        const auto dryL = noiseBlock (5, 0.1f), dryR = noiseBlock (6, 0.1f);

        for (auto _ : state)
        {
            for (int start = 0; start < blockSize; start += 256)
            {
                if (wetOnly)
                    analyzer->accumulateWetOnlyBlock (inL.data() + start, inR.data() + start, wetL.data() + start, wetR.data() + start, 256);
                else
                    analyzer->accumulateBlock (inL.data() + start, inR.data() + start, dryL.data() + start, dryR.data() + start,
                                               wetL.data() + start, wetR.data() + start, 256);

                analyzer->updateBlock();
            }

            benchmark::DoNotOptimize (analyzer->gainDb);
        }

        setNsPerSample (state);
    }

    /** range(0): 0 the band chain's default amounts, 1 full amounts. */
    void analogVariation (benchmark::State& state)
    {
        auto unit = std::make_unique<AnalogVariation>();
        unit->prepare (48000.0);
        const auto full = state.range (0) != 0;
        unit->modulationTarget = full ? 0.9f : 2.44e-4f;
        unit->toneTarget = full ? 1.0f : 0.0f;
        unit->crosstalkTarget = full ? 3.0e-4f : 1.875e-5f;
        const auto sourceL = noiseBlock (7, 0.3f), sourceR = noiseBlock (8, 0.3f);
        auto left = sourceL, right = sourceR;

        for (auto _ : state)
        {
            left = sourceL;
            right = sourceR;
            unit->process (left.data(), right.data(), blockSize, true);
            benchmark::DoNotOptimize (left[0]);
        }

        setNsPerSample (state);
    }
}

BENCHMARK (autoGainIntake)->Args ({ 1, 1 })->Args ({ 1, 0 })->Args ({ 0, 1 })->Args ({ 0, 0 });
BENCHMARK (analogVariation)->Arg (0)->Arg (1);
