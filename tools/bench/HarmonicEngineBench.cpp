// Nanoseconds per stereo sample of the compressor gain applied with the harmonics: two
// engines (the channels) over blocks of 512 at 48 kHz, settled in a style at saturation
// 0.5 and quality 2 ("Good"), through render sample by sample (the per-sample kernels'
// form) and through HarmonicEngine::applyGainStereoBlock. Style 0 (Clean) only runs the
// transient ducks. harmonicsBands: the Clean ducks of 1 .. 5 stereo bands through one
// HarmonicEngine::applyGainLanes call, or one applyGainStereoBlock call per band.

#include "dsp/dynamics/CompressorChannel.h"
#include "dsp/dynamics/HarmonicEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    // A power of two that holds exactly 32 blocks of 512, so a read position advanced by whole
    // blocks lands on 16384 and wraps to 0 without a copy running past the end.
    constexpr int programmeLength = 1 << 14;

    // Builds one engine and runs it past its start-up, so the timed loops don't measure the first
    // samples after a change of settings. The caller owns the result; the benchmarks keep raw
    // pointers to it only while that owner lives.
    std::unique_ptr<HarmonicEngine> settledEngine (int style)
    {
        auto e = std::make_unique<HarmonicEngine>();
        e->prepare (rate);
        e->setQuality (2);
        e->harmonicAmountTarget = harmonicAmountCurve (shapeSaturationAmount (0.5));
        // One silent sample at unity gain goes through before setStyle, so the style reaches an
        // engine that has already run.
        e->render (0.0, 1.0);
        e->setStyle (style);

        // The cast binds before the division: 48000 / 2 = 24000 samples, half a second of a sine
        // at about 690 Hz, again at unity gain.
        for (int i = 0; i < (int) rate / 2; ++i)
            e->render (0.5 * std::sin (0.09 * i), 1.0);

        return e;
    }

    void harmonicsStereo (benchmark::State& state)
    {
        const auto style = (int) state.range (0);
        const auto blocks = state.range (1) != 0;
        HarmonicEngine* engines[2];
        auto left = settledEngine (style), right = settledEngine (style);
        engines[0] = left.get();
        engines[1] = right.get();

        std::vector<float> programme[2];
        // The fixed seed gives both forms the same programme, so their times can be compared. The
        // channels draw from one generator in turn, so their noise differs while the sine below is
        // common to both.
        std::mt19937 random (5);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

        for (int ch = 0; ch < 2; ++ch)
        {
            programme[ch].resize ((size_t) programmeLength);
            // Noise bursts restart every 12000 samples (0.25 s) and decay with a time constant of
            // 1800 samples (37.5 ms), over a steady sine of about 100 Hz. The peak stays within
            // 0.6 + 0.3 = 0.9.
            for (int i = 0; i < programmeLength; ++i)
                programme[ch][(size_t) i] = 0.6f * (float) std::exp (-(double) (i % 12000) / 1800.0) * noise (random)
                                          + 0.3f * (float) std::sin (0.0131 * i);
        }

        // One gain curve serves both channels and is reused for each block. It starts at 0.9, dips
        // to 0.3 near sample 314 and ends near 0.72, so the gain steps back up at each block
        // boundary.
        std::vector<double> gains ((size_t) blockSize);
        for (int i = 0; i < blockSize; ++i)
            gains[(size_t) i] = 0.6 + 0.3 * std::cos (0.01 * i);

        std::vector<float> work[2] { std::vector<float> ((size_t) blockSize), std::vector<float> ((size_t) blockSize) };
        int position = 0;

        for (auto _ : state)
        {
            // The gain is applied in place, so the block is copied afresh; otherwise gains of at
            // most 0.9 would pile up and fade the signal out. The copy is timed in both forms.
            for (int ch = 0; ch < 2; ++ch)
                std::copy (programme[ch].begin() + position, programme[ch].begin() + position + blockSize, work[ch].begin());

            if (blocks)
            {
                HarmonicEngine::applyGainStereoBlock (*engines[0], *engines[1], work[0].data(), work[1].data(), gains.data(),
                                                      gains.data(), blockSize);
            }
            else
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                    {
                        const auto x = (double) work[ch][(size_t) i];
                        // render returns only what is added to the signal, so the gained input is
                        // summed here, in double, and rounded to float once.
                        work[ch][(size_t) i] = (float) (gains[(size_t) i] * x + engines[ch]->render (x, gains[(size_t) i]));
                    }
            }

            benchmark::DoNotOptimize (work[0].data());
            benchmark::DoNotOptimize (work[1].data());
            benchmark::ClobberMemory();
            position = (position + blockSize) % programmeLength;
        }

        // The rate is inverted, so the stored value is seconds per sample: a block taking 5.12 us
        // gives 5.12e-6 / 512 = 1e-8, which is 10 ns.
        state.counters["ns_per_stereo_sample"] = benchmark::Counter (blockSize, benchmark::Counter::kIsIterationInvariantRate
                                                                                     | benchmark::Counter::kInvert);
    }

    void harmonicsBands (benchmark::State& state)
    {
        const auto bands = (int) state.range (0);
        const auto together = state.range (1) != 0;
        // Two lanes per band: band b uses lanes 2b and 2b + 1 as left and right.
        const auto count = 2 * bands;
        std::vector<std::unique_ptr<HarmonicEngine>> engines;
        std::vector<std::vector<float>> programme, work;
        std::mt19937 random (7);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

        for (int k = 0; k < count; ++k)
        {
            engines.push_back (settledEngine (0));
            std::vector<float> x ((size_t) programmeLength);
            // The offset of 977 samples per lane staggers the bursts, so the lanes don't all meet
            // an onset at the same sample. The sine rises in steps of about 100 Hz, reaching about
            // 1 kHz in lane 9.
            for (int i = 0; i < programmeLength; ++i)
                x[(size_t) i] = 0.6f * (float) std::exp (-(double) ((i + 977 * k) % 12000) / 1800.0) * noise (random)
                              + 0.3f * (float) std::sin (0.0131 * (k + 1) * i);
            programme.push_back (std::move (x));
            work.emplace_back ((size_t) blockSize);
        }

        std::vector<double> gains ((size_t) blockSize);
        for (int i = 0; i < blockSize; ++i)
            gains[(size_t) i] = 0.6 + 0.3 * std::cos (0.01 * i);

        std::vector<HarmonicEngine*> laneEngines;
        std::vector<float*> laneSamples;
        std::vector<const double*> laneGains;

        // These pointers are taken once, so the engines, work buffers and gains must not be
        // reallocated while the loop runs; the copies below overwrite the buffers in place.
        for (int k = 0; k < count; ++k)
        {
            laneEngines.push_back (engines[(size_t) k].get());
            laneSamples.push_back (work[(size_t) k].data());
            laneGains.push_back (gains.data());
        }

        int position = 0;

        for (auto _ : state)
        {
            for (int k = 0; k < count; ++k)
                std::copy (programme[(size_t) k].begin() + position, programme[(size_t) k].begin() + position + blockSize,
                           work[(size_t) k].begin());

            // Both branches process the same lanes with the same gains; only the grouping into
            // calls differs.
            if (together)
                HarmonicEngine::applyGainLanes (laneEngines.data(), laneSamples.data(), laneGains.data(), count, blockSize);
            else
                for (int b = 0; b < bands; ++b)
                    HarmonicEngine::applyGainStereoBlock (*laneEngines[(size_t) (2 * b)], *laneEngines[(size_t) (2 * b + 1)],
                                                          laneSamples[(size_t) (2 * b)], laneSamples[(size_t) (2 * b + 1)],
                                                          gains.data(), gains.data(), blockSize);

            benchmark::DoNotOptimize (laneSamples.data());
            benchmark::ClobberMemory();
            position = (position + blockSize) % programmeLength;
        }

        // Divided by the block length alone, so the figure covers all bands together; with 5
        // bands, a fifth of it is the cost per band.
        state.counters["ns_per_stereo_sample"] = benchmark::Counter (blockSize, benchmark::Counter::kIsIterationInvariantRate
                                                                                     | benchmark::Counter::kInvert);
    }
}

// Arguments: style (0 Clean .. 4 Fat), 0 = render per sample, 1 = applyGainStereoBlock.
BENCHMARK (harmonicsStereo)->ArgsProduct ({ { 0, 1, 2, 3, 4 }, { 0, 1 } })->Unit (benchmark::kMicrosecond);

// Arguments: stereo bands (1 .. 5), 0 = one applyGainStereoBlock per band, 1 = one applyGainLanes for all.
BENCHMARK (harmonicsBands)->ArgsProduct ({ { 1, 3, 5 }, { 0, 1 } })->Unit (benchmark::kMicrosecond);
