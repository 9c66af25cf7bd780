// Cost of the oversampler per host-rate sample frame at 48 kHz stereo: processUp followed by
// processDown of two channels in host blocks of 512 samples (prepared for 1024, as the
// processor prepares), for each quality, and the matched path of the four other channels.
// "per_frame" is the CPU time per host-rate sample frame (both channels; the matched path's
// frame is its four channels); a 48 kHz frame period is 20.8 us.

#include "dsp/oversampling/OversamplingQuality.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
    constexpr int hostBlock = 512;
    constexpr int preparedBlock = 1024;

    void fillProgramme (juce::AudioBuffer<float>& buffer)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, (float) (0.5 * std::sin (0.013 * (double) (i + 1) * (double) (c + 1))));
    }

    void reportPerFrame (benchmark::State& state)
    {
        state.SetItemsProcessed ((int64_t) state.iterations() * hostBlock);
        // Seconds per frame, printed with an SI prefix ("59.3ns"). A 48 kHz frame lasts 20.8 us.
        state.counters["per_frame"] = benchmark::Counter ((double) hostBlock,
                                                          benchmark::Counter::kIsIterationInvariantRate
                                                              | benchmark::Counter::kInvert);
    }

    void upAndDown (benchmark::State& state)
    {
        const auto quality = (int) state.range (0);
        auto oversampler = createOversampler (quality);

        if (oversampler == nullptr || ! oversampler->prepare (preparedBlock))
        {
            state.SkipWithError ("prepare failed");
            return;
        }

        state.SetLabel (oversamplingQuality (quality).name);
        juce::AudioBuffer<float> buffer (6, hostBlock);
        fillProgramme (buffer);
        const juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), 6, 0, hostBlock);

        for (auto _ : state)
        {
            auto high = oversampler->processUp (block, 2);
            benchmark::DoNotOptimize (high.getChannelPointer (0));
            oversampler->processDown (block, 2);
            benchmark::ClobberMemory();
        }

        reportPerFrame (state);
    }

    void matchedPath (benchmark::State& state)
    {
        const auto quality = (int) state.range (0);
        const auto mode = (int32_t) state.range (1);
        auto oversampler = createOversampler (quality);

        if (oversampler == nullptr || ! oversampler->prepare (preparedBlock))
        {
            state.SkipWithError ("prepare failed");
            return;
        }

        const auto chosen = oversampler->getMatchedMode() == mode;

        if (! oversampler->selectMatchedMode (mode))
        {
            state.SkipWithError ("mode not verified");
            return;
        }

        state.SetLabel ((juce::String (oversamplingQuality (quality).name) + " mode " + juce::String (mode)
                        + (chosen ? " (chosen at prepare)" : "")).toStdString());
        juce::AudioBuffer<float> buffer (6, hostBlock);
        fillProgramme (buffer);
        const juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), 6, 0, hostBlock);

        for (auto _ : state)
        {
            oversampler->processMatchedChannels (block, 6);
            benchmark::ClobberMemory();
        }

        reportPerFrame (state);
    }

    void chosenModes (benchmark::internal::Benchmark* b)
    {
        for (int quality = 1; quality < 4; ++quality)
            for (const int mode : { 0, 1, 2, (int) LinearPhaseOversampling::matchedModeTransformed })
                b->Args ({ quality, mode });
    }
}

BENCHMARK (upAndDown)->DenseRange (0, 3)->ArgName ("quality");
BENCHMARK (matchedPath)->Apply (chosenModes)->ArgNames ({ "quality", "mode" });
