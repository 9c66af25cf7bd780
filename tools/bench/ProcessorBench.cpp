// Real-time factor of the whole processor: stereo at 48 kHz, blocks of 512, one thread,
// with the default parameters at each quality, on a programme of drums-like bursts and
// a tone. real_time_factor = seconds of audio processed per second of processing.
//
// The "FiveBands/..." variants split at four edges with the linear-phase or the
// minimum-phase crossover; every band runs the default settings.
//
// The "Good/Without..." variants switch one stage off at a time, so the difference to
// "Good" is what that stage costs: the saturators with their oversampling (saturation 0),
// AutoGain, the analog variation (randomness 0; it also lets the linked channels share
// one detector), the three sidechain-EQ bands that are on by default, the lookahead
// (ahead 0 ms).
//
// tools/bench/stage-profile runs the one-band and five-band cases under perf and splits
// their time by stage.

#include "processor/NewProjectAudioProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int programmeLength = 1 << 16;
    const char* const qualityNames[] { "Eco", "Good", "Better", "Ultra" };

    juce::AudioBuffer<float> makeProgramme()
    {
        juce::AudioBuffer<float> programme (2, programmeLength);
        std::mt19937 random (5);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

        for (int i = 0; i < programmeLength; ++i)
        {
            const auto beat = (float) std::exp (-(double) (i % 12000) / 1800.0);
            const auto tone = 0.3f * (float) std::sin (0.0131 * i);
            programme.setSample (0, i, 0.6f * beat * noise (random) + tone);
            programme.setSample (1, i, 0.6f * beat * noise (random) + 0.9f * tone);
        }

        return programme;
    }

    void setPlain (NewProjectAudioProcessor& processor, const char* id, float value)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    using Settings = std::vector<std::pair<const char*, float>>;

    void processorDefaults (benchmark::State& state, int quality, const Settings& settings)
    {
        // Kept to the end of the process: destroyed among the other statics at exit, it
        // would delete JUCE's singletons after their own statics are gone.
        static const auto* juceInitialiser = new juce::ScopedJuceInitialiser_GUI();
        juce::ignoreUnused (juceInitialiser);
        static const auto programme = makeProgramme();

        NewProjectAudioProcessor processor;
        setPlain (processor, "oversampling", (float) quality);

        for (const auto& [id, value] : settings)
            setPlain (processor, id, value);

        processor.prepareToPlay (rate, blockSize);

        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        int position = 0;

        auto runBlock = [&]
        {
            for (int channel = 0; channel < 2; ++channel)
                block.copyFrom (channel, 0, programme, channel, position, blockSize);

            processor.processBlock (block, midi);
            position = (position + blockSize) % programmeLength;
        };

        // Past the first block's preparations, the AutoGain start and (linear phase) the
        // crossover's first design with its fade-in.
        for (int i = 0; i < (int) rate / blockSize || processor.isCrossoverStartPending(); ++i)
        {
            runBlock();

            if (! processor.linearPhaseCrossover.hasAdoptedDesign())
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        for (auto _ : state)
        {
            runBlock();
            benchmark::DoNotOptimize (block.getReadPointer (0));
            benchmark::ClobberMemory();
        }

        state.counters["ns_per_stereo_sample"] = benchmark::Counter (blockSize, benchmark::Counter::kIsIterationInvariantRate
                                                                                     | benchmark::Counter::kInvert);
        state.counters["real_time_factor"] = benchmark::Counter (blockSize / rate, benchmark::Counter::kIsIterationInvariantRate);
    }

    const bool registered = []
    {
        for (int quality = 0; quality < 4; ++quality)
            benchmark::RegisterBenchmark ((std::string ("Processor/Defaults/") + qualityNames[quality]).c_str(),
                                          processorDefaults, quality, Settings {});

        const std::pair<const char*, Settings> variants[] {
            { "WithoutSaturation", { { "saturation", 0.0f } } },
            { "WithoutAutoGain", { { "auto", 0.0f } } },
            { "WithoutRandomness", { { "analogRandomness", 0.0f } } },
            { "WithoutSidechainEqBands", { { "scEq1_en", 2.0f }, { "scEq2_en", 2.0f }, { "scEq3_en", 2.0f } } },
            { "WithoutLookahead", { { "ahead", 0.0f } } },
        };

        for (const auto& [name, settings] : variants)
            benchmark::RegisterBenchmark ((std::string ("Processor/Defaults/Good/") + name).c_str(), processorDefaults, 1, settings);

        // Five bands at 100 Hz, 500 Hz, 2 kHz and 8 kHz, each with the default settings.
        const Settings fiveBands { { "mbCount", 5.0f }, { "compBandHigh", 100.0f }, { "mbRange2Low", 100.0f },
                                   { "mbRange2High", 500.0f }, { "mbRange3Low", 500.0f }, { "mbRange3High", 2000.0f },
                                   { "mbRange4Low", 2000.0f }, { "mbRange4High", 8000.0f }, { "mbRange5Low", 8000.0f } };

        const struct { const char* name; int quality; float phase; } multiband[] {
            { "LinearPhase/Good", 1, 0.0f }, { "LinearPhase/Ultra", 3, 0.0f }, { "MinimumPhase/Good", 1, 1.0f },
        };

        for (const auto& variant : multiband)
        {
            auto settings = fiveBands;
            settings.push_back ({ "filterPhase", variant.phase });
            benchmark::RegisterBenchmark ((std::string ("Processor/FiveBands/") + variant.name).c_str(), processorDefaults,
                                          variant.quality, settings);
        }

        // What the five saturators and their oversampling cost, and what the five chains cost
        // beyond the split: no saturation in any band; every band neutral (ratio 1, no
        // saturation, no AutoGain).
        auto withoutSaturation = fiveBands;
        auto neutral = fiveBands;
        const char* const saturationIds[] { "saturation", "mb2_saturation", "mb3_saturation", "mb4_saturation", "mb5_saturation" };
        const char* const ratioIds[] { "ratio", "mb2_ratio", "mb3_ratio", "mb4_ratio", "mb5_ratio" };
        const char* const autoIds[] { "auto", "mb2_auto", "mb3_auto", "mb4_auto", "mb5_auto" };

        for (int b = 0; b < 5; ++b)
        {
            withoutSaturation.push_back ({ saturationIds[b], 0.0f });
            neutral.push_back ({ saturationIds[b], 0.0f });
            neutral.push_back ({ ratioIds[b], 1.0f });
            neutral.push_back ({ autoIds[b], 0.0f });
        }

        benchmark::RegisterBenchmark ("Processor/FiveBands/LinearPhase/Good/WithoutSaturation", processorDefaults, 1, withoutSaturation);
        benchmark::RegisterBenchmark ("Processor/FiveBands/LinearPhase/Good/Neutral", processorDefaults, 1, neutral);

        return true;
    }();
}
