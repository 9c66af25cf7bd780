// The reduction stage of five stereo bands (ten compressor channels at rest in one style)
// over blocks of 512 samples: each band's pair as its own call of runReductionLanes
// ("PerBand", two lanes at a time, as one band chain runs them), or all ten channels in
// one call ("AllBands", four lanes at a time with AVX2). "Sse2" forces the two-lane form.
// ns_per_stereo_sample is the time of one sample of all five bands.

#include "dsp/dynamics/StyleReductionLanes.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace
{
    // Times runReductionLanes on ten channels whose input is computed before the timed loop. Bands
    // owns the channels and sample buffers and offers them as ReductionLane entries, plain
    // pointers into that storage. reductionLanes builds one Bands per call and walks its lanes in
    // steps of lanesPerCall, so one function serves the pairwise and the ten-at-once cases. A
    // static initialiser registers the cases, as their names are put together at run time.
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int channelCount = 10;
    const char* const styleNames[] = { "Clean", "Warm", "Punch", "Vintage", "Fat" };

    // The lanes point into this object's own vectors, so they are filled last: growing a buffer or
    // the channel list afterwards could leave them dangling, and a copy's lanes would still point
    // into the original.
    struct Bands
    {
        std::vector<CompressorChannel> channels;
        std::vector<std::vector<double>> envelope, detector, blend, reduction;
        std::vector<std::vector<uint8_t>> limited;
        std::vector<ReductionLane> lanes;

        explicit Bands (int style)
            : channels (channelCount), envelope (channelCount), detector (channelCount), blend (channelCount),
              reduction (channelCount), limited (channelCount)
        {
            // The fixed seed repeats the same noise in every Bands, so the cases of a style start
            // from equal input.
            std::mt19937 random (5);
            std::uniform_real_distribution<double> noise (-1.0, 1.0);

            for (int k = 0; k < channelCount; ++k)
            {
                auto& c = channels[(size_t) k];
                c.prepare (rate, 2);
                c.requestedStyle = style;
                c.setStyle (style);
                c.slope = 0.75;
                c.setThreshold (-20.0 - 0.1 * k, 6.0);
                c.setReductionLimit (-18.0, 6.0);
                c.attackMs = 5.0;
                c.releaseMs = 80.0;
                c.warmDetector.setTimes (c.attackMs, c.releaseMs);
                c.punchDetector.setTimes (c.attackMs, c.releaseMs);
                c.vintageDetector.setTimes (c.attackMs, c.releaseMs);
                c.fatDetector.setTimes (c.attackMs, c.releaseMs);
                c.cleanDetector.setTimes (25.0f, 26.4f);

                for (int i = 0; i < blockSize; ++i)
                {
                    // The level flips every 128 samples, opposed between neighbours: channel 0
                    // runs 0.7, 0.05, 0.7, 0.05 while channel 1 starts at 0.05.
                    const auto level = ((i / 128 + k) % 2) == 0 ? 0.7 : 0.05;
                    const auto v = level * (0.8 * std::sin (0.03 * (1 + k) * i) + 0.2 * noise (random));
                    detector[(size_t) k].push_back (v);
                    // The added term keeps the envelope above zero where v crosses it: at least
                    // 0.07 when loud, 0.005 when quiet.
                    envelope[(size_t) k].push_back (std::abs (v) + 0.1 * level);
                    blend[(size_t) k].push_back (0.0);
                }

                reduction[(size_t) k].assign ((size_t) blockSize, 0.0);
                limited[(size_t) k].assign ((size_t) blockSize, 0);
            }

            for (int k = 0; k < channelCount; ++k)
                lanes.push_back ({ &channels[(size_t) k], envelope[(size_t) k].data(), detector[(size_t) k].data(),
                                   blend[(size_t) k].data(), reduction[(size_t) k].data(), limited[(size_t) k].data() });
        }
    };

    void reductionLanes (benchmark::State& state, int style, ReductionLanesForm form, int lanesPerCall)
    {
        Bands bands (style);

        for (auto _ : state)
        {
            // A step of 2 gives five calls, a step of 10 one; lanesPerCall must divide
            // channelCount, or the last call would run past the lanes.
            for (int k = 0; k < channelCount; k += lanesPerCall)
                runReductionLanes (form, style, bands.lanes.data() + k, lanesPerCall, blockSize);

            benchmark::ClobberMemory();
        }

        // The value is in seconds, run time over iterations times 512: 5.12 us per iteration shows
        // as 10n.
        state.counters["ns_per_stereo_sample"] = benchmark::Counter (blockSize, benchmark::Counter::kIsIterationInvariantRate
                                                                                    | benchmark::Counter::kInvert);
    }

    const bool registered = []
    {
        // The bound must not exceed the length of styleNames, which style indexes.
        for (int style = 0; style < 5; ++style)
        {
            const auto name = std::string ("ReductionLanes/FiveBands/") + styleNames[style];
            benchmark::RegisterBenchmark ((name + "/PerBand").c_str(), reductionLanes, style, ReductionLanesForm::avx2, 2);
            benchmark::RegisterBenchmark ((name + "/AllBands").c_str(), reductionLanes, style, ReductionLanesForm::avx2,
                                          channelCount);
            benchmark::RegisterBenchmark ((name + "/AllBands/Sse2").c_str(), reductionLanes, style, ReductionLanesForm::sse2,
                                          channelCount);
        }

        return true;
    }();
}
