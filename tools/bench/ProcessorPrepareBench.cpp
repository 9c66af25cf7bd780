// Wall time of NewProjectAudioProcessor::prepareToPlay (stereo, blocks of 512, one thread):
//   NewRate            - a rate this process has not prepared at before (48000 Hz + k for the
//                        k-th iteration): new oversampler designs and the whole saturator
//                        self-tuning at 1x, 2x, 4x and 8x
//   CachedRate/NewInstance  - a second processor at 48000 Hz: the tuning comes from the
//                        process-wide caches, the oversamplers are built anew
//   CachedRate/SameInstance - the same processor prepared again at 48000 Hz
//   Tuning/<benchmark>/<factor>x - one tuning benchmark alone at 48000 Hz x factor (+ k Hz
//                        for the k-th iteration, so every call measures); the label shows the
//                        last word it returned
// Counters: "tunings" is the number of tuning measurements per prepare (0 when cached).
// The process-wide tables are built before the first timed prepare.

#include "dsp/saturation/kernels/SaturatorEngineTuning.h"
#include "processor/NewProjectAudioProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdio>
#include <memory>

namespace
{
    constexpr double cachedRate = 48000.0;
    constexpr int blockSize = 512;

    void initialiseOnce()
    {
        // Kept to the end of the process (see ProcessorBench.cpp).
        static const auto* juceInitialiser = new juce::ScopedJuceInitialiser_GUI();
        static const bool warmed = []
        {
            NewProjectAudioProcessor processor;
            processor.prepareToPlay (cachedRate, blockSize);
            return true;
        }();
        juce::ignoreUnused (juceInitialiser, warmed);
    }

    void countTunings (benchmark::State& state, int64_t before)
    {
        state.counters["tunings"] = benchmark::Counter ((double) (getSaturatorTuningCounts().total() - before),
                                                        benchmark::Counter::kAvgIterations);
    }

    void prepareAtNewRate (benchmark::State& state)
    {
        initialiseOnce();
        NewProjectAudioProcessor processor;
        static int nextRate = 48001;
        const auto before = getSaturatorTuningCounts().total();

        for (auto _ : state)
            processor.prepareToPlay ((double) nextRate++, blockSize);

        countTunings (state, before);
    }

    void prepareNewInstanceAtCachedRate (benchmark::State& state)
    {
        initialiseOnce();
        const auto before = getSaturatorTuningCounts().total();

        for (auto _ : state)
        {
            state.PauseTiming();
            auto processor = std::make_unique<NewProjectAudioProcessor>();
            state.ResumeTiming();

            processor->prepareToPlay (cachedRate, blockSize);

            state.PauseTiming();
            processor.reset();
            state.ResumeTiming();
        }

        countTunings (state, before);
    }

    void prepareSameInstanceAtCachedRate (benchmark::State& state)
    {
        initialiseOnce();
        NewProjectAudioProcessor processor;
        processor.prepareToPlay (cachedRate, blockSize);
        const auto before = getSaturatorTuningCounts().total();

        for (auto _ : state)
            processor.prepareToPlay (cachedRate, blockSize);

        countTunings (state, before);
    }

    enum class Tuning { lanes, engines, tablePath, pairs };

    void tuneAtNewRate (benchmark::State& state, Tuning tuning)
    {
        initialiseOnce();
        const auto factor = (int) state.range (0);
        static int offset = 1000;

        uint64_t result = 0;

        for (auto _ : state)
        {
            const auto rate = (float) (cachedRate * factor + offset++);

            switch (tuning)
            {
                case Tuning::lanes:     result = (uint64_t) tuneSaturatorLanes (rate, factor == 1); break;
                case Tuning::engines:   result = (uint64_t) benchmarkSaturatorEngines (rate, factor == 1); break;
                case Tuning::tablePath: result = validateTablePath (rate, false, 0) ? 1 : 0; break;
                case Tuning::pairs:     result = tunePairMask (rate); break;
            }
        }

        char label[32];
        std::snprintf (label, sizeof (label), "last result 0x%llx", (unsigned long long) result);
        state.SetLabel (label);
    }
}

BENCHMARK (prepareAtNewRate)->Name ("Prepare/NewRate")->Unit (benchmark::kMillisecond)->Iterations (5)->UseRealTime();
BENCHMARK (prepareNewInstanceAtCachedRate)->Name ("Prepare/CachedRate/NewInstance")->Unit (benchmark::kMillisecond)->Iterations (10)->UseRealTime();
BENCHMARK (prepareSameInstanceAtCachedRate)->Name ("Prepare/CachedRate/SameInstance")->Unit (benchmark::kMillisecond)->UseRealTime();

BENCHMARK_CAPTURE (tuneAtNewRate, Lanes, Tuning::lanes)->Name ("Tuning/Lanes")->Arg (1)->Arg (8)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK_CAPTURE (tuneAtNewRate, Engines, Tuning::engines)->Name ("Tuning/Engines")->Arg (1)->Arg (2)->Arg (4)->Arg (8)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK_CAPTURE (tuneAtNewRate, TablePath, Tuning::tablePath)->Name ("Tuning/TablePath")->Arg (8)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK_CAPTURE (tuneAtNewRate, Pairs, Tuning::pairs)->Name ("Tuning/Pairs")->Arg (8)->Unit (benchmark::kMillisecond)->Iterations (3);
