// Nanoseconds per sample of a stereo pair of CompressorChannels at 48 kHz, per style, as
// the band chain drives them: per block the parameter writes, per sample the unlinked
// stereo envelope (one four-lane pass where the processor allows) and each channel's
// style step with a 4 ms lookahead window, the soft limit and the harmonics.
//
// "Detected" uses this processor's features (AVX2, FMA); "Scalar" forces the baseline
// path. The reported ns_per_sample is the time of one stereo sample (both channels).

#include "dsp/dynamics/CompressorChannel.h"
#include "dsp/oversampling/CpuFeatures.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int programmeLength = 1 << 15;
    const char* const styleNames[] = { "Clean", "Warm", "Punch", "Vintage", "Fat" };

    struct Programme
    {
        std::vector<float> left, right;

        Programme()
            : left (programmeLength), right (programmeLength)
        {
            // Alternating loud and quiet passages of a tone with noise, different per side.
            std::mt19937 random (17);
            std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

            for (int i = 0; i < programmeLength; ++i)
            {
                const auto level = ((i / 6000) % 2) == 0 ? 0.7f : 0.08f;
                left[(size_t) i] = level * (0.8f * (float) std::sin (0.031 * i) + 0.2f * noise (random));
                right[(size_t) i] = level * (0.8f * (float) std::sin (0.027 * i + 1.0) + 0.2f * noise (random));
            }
        }
    };

    class ChannelPair
    {
    public:
        ChannelPair (int styleToUse, double saturation)
            : style (styleToUse), channels (2)
        {
            for (auto& c : channels)
            {
                c.prepare (rate, 2);
                c.requestedStyle = style;
                c.setStyle (style);
                c.harmonics.harmonicAmountTarget = harmonicAmountCurve (shapeSaturationAmount (saturation));
                c.detectorGainDb = 1.25;
                c.detectorGain = 1.1547819846894583;
            }
        }

        /** The chain's per-block writes with typical settings (threshold -20 dB, ratio 4,
            knee 6 dB, attack 5 ms, release 80 ms, limit 18 dB, lookahead 4 ms). */
        void writeBlockParameters() noexcept
        {
            for (auto& c : channels)
            {
                c.slope = 0.75;
                c.setThreshold (-20.0, 6.0);
                c.setReductionLimit (-18.0, 6.0);
                c.attackMs = 5.0;
                c.releaseMs = 80.0;
                c.fatDetector.setTimes (c.attackMs, c.releaseMs);
                c.warmDetector.setTimes (c.attackMs, c.releaseMs);
                c.punchDetector.setTimes (c.attackMs, c.releaseMs);
                c.vintageDetector.setTimes (c.attackMs, c.releaseMs);
                c.harmonics.requestedDesignVariant = 1;
                c.harmonics.setQuality (2);
                c.envelope.selectDesign (2);
                c.setLookaheadWindows (192, 192);
            }
        }

        void processBlock (const float* left, const float* right, float* outLeft, float* outRight, int n) noexcept
        {
            auto& a = channels[0];
            auto& b = channels[1];

            for (int i = 0; i < n; ++i)
            {
                const auto vl = left[i] * a.detectorGain, vr = right[i] * b.detectorGain;
                const auto env = a.envelope.processStereoEnvelope (b.envelope, vl, vr);
                outLeft[i] = (float) a.styleStep (style, left[i], vl, 0.0, env.first);
                outRight[i] = (float) b.styleStep (style, right[i], vr, 0.0, env.second);
            }
        }

    private:
        int style;
        std::vector<CompressorChannel> channels;
    };

    void compressorChannelPair (benchmark::State& state, int style, bool forceScalar, double saturation)
    {
        static const Programme programme;
        std::unique_ptr<ChannelPair> pair;
        {
            std::unique_ptr<ScopedCpuFeaturesOverride> baseline;
            if (forceScalar)
                baseline = std::make_unique<ScopedCpuFeaturesOverride> (CpuFeatures {});
            pair = std::make_unique<ChannelPair> (style, saturation);
        }

        std::vector<float> outLeft (blockSize), outRight (blockSize);
        int position = 0;

        auto runBlock = [&]
        {
            pair->writeBlockParameters();
            pair->processBlock (programme.left.data() + position, programme.right.data() + position,
                                outLeft.data(), outRight.data(), blockSize);
            position = (position + blockSize) % programmeLength;
        };

        // One second first: past the design-variant switch and the style hold.
        for (int i = 0; i < (int) rate / blockSize; ++i)
            runBlock();

        for (auto _ : state)
        {
            runBlock();
            benchmark::DoNotOptimize (outLeft.data());
            benchmark::DoNotOptimize (outRight.data());
            benchmark::ClobberMemory();
        }

        state.counters["ns_per_sample"] = benchmark::Counter (blockSize, benchmark::Counter::kIsIterationInvariantRate
                                                                             | benchmark::Counter::kInvert);
    }

    /** The stereo envelope alone (one four-lane pass, or two two-lane passes when the
        scalar path is forced), per stereo sample. */
    void stereoEnvelope (benchmark::State& state, bool forceScalar)
    {
        static const Programme programme;
        QuadratureAllpass a, b;
        {
            std::unique_ptr<ScopedCpuFeaturesOverride> baseline;
            if (forceScalar)
                baseline = std::make_unique<ScopedCpuFeaturesOverride> (CpuFeatures {});
            for (auto* q : { &a, &b })
            {
                q->design (rate);
                q->reset();
            }
        }

        int i = 0;
        auto sum = 0.0;

        for (auto _ : state)
        {
            const auto e = a.processStereoEnvelope (b, programme.left[(size_t) i], programme.right[(size_t) i]);
            sum += e.first + e.second;
            i = (i + 1) & (programmeLength - 1);
        }

        benchmark::DoNotOptimize (sum);
    }

    /** The envelope block forms over blocks of 512 samples: one instance (the linked
        channels' shared envelope) or two (processStereoEnvelopeBlock), per sample. */
    void envelopeBlocks (benchmark::State& state, bool stereo)
    {
        static const Programme programme;
        QuadratureAllpass a, b;

        for (auto* q : { &a, &b })
        {
            q->design (rate);
            q->reset();
        }

        // The programme at double precision, as the kernel's detector signals.
        std::vector<double> left (programme.left.begin(), programme.left.end());
        std::vector<double> right (programme.right.begin(), programme.right.end());
        std::vector<double> outA ((size_t) blockSize), outB ((size_t) blockSize);
        int position = 0;

        for (auto _ : state)
        {
            if (stereo)
                a.processStereoEnvelopeBlock (b, left.data() + position, right.data() + position, outA.data(), outB.data(),
                                              blockSize);
            else
                a.processEnvelopeBlock (left.data() + position, outA.data(), blockSize);

            position = (position + blockSize) % programmeLength;
            benchmark::DoNotOptimize (outA.data());
            benchmark::DoNotOptimize (outB.data());
            benchmark::ClobberMemory();
        }

        state.counters["ns_per_sample"] = benchmark::Counter (blockSize, benchmark::Counter::kIsIterationInvariantRate
                                                                             | benchmark::Counter::kInvert);
    }

    /** The lookahead maximum, hard limit and gain lookup of one channel over a block of
        reductions, per sample: reductionGain sample by sample, or reductionGainBlock.
        Window in samples (192: the default 4 ms), hard limit at -18 dB. */
    void lookaheadGains (benchmark::State& state, int window, bool block)
    {
        static const Programme programme;
        auto c = std::make_unique<CompressorChannel>();
        c->prepare (rate, 2);
        c->setReductionLimit (-18.0, 6.0);
        c->setLookaheadWindows (window, window);

        // Gain reductions in dB that follow the programme's level, as a smoothed reduction does.
        std::vector<double> reduction ((size_t) programmeLength);
        auto s = 0.0;

        for (int i = 0; i < programmeLength; ++i)
        {
            const auto level = std::abs (programme.left[(size_t) i]);
            s = 0.99 * s + 0.01 * (level > 0.1f ? -20.0 * level : 0.0);
            reduction[(size_t) i] = std::abs (s) <= 1.0e-8 ? 0.0 : s;
        }

        std::vector<double> gain (blockSize), applied (blockSize);
        std::vector<uint8_t> flags (blockSize);
        int position = 0;

        for (auto _ : state)
        {
            const auto* r = reduction.data() + position;

            if (block)
            {
                c->reductionGainBlock (r, flags.data(), flags.data(), gain.data(), applied.data(), nullptr, blockSize);
            }
            else
            {
                for (int i = 0; i < blockSize; ++i)
                {
                    c->gainReductionDb = r[i];
                    c->limited = flags[(size_t) i] != 0;
                    gain[(size_t) i] = c->reductionGain();
                    applied[(size_t) i] = c->appliedGainReductionDb;
                    flags[(size_t) i] = c->limited ? 1 : 0;
                }
            }

            benchmark::DoNotOptimize (gain.data());
            benchmark::ClobberMemory();
            position = (position + blockSize) % programmeLength;
        }

        state.counters["ns_per_sample"] = benchmark::Counter (blockSize, benchmark::Counter::kIsIterationInvariantRate
                                                                             | benchmark::Counter::kInvert);
    }

    const bool registered = []
    {
        for (const int window : { 0, 192, 1200 })
            for (const bool block : { false, true })
                benchmark::RegisterBenchmark ((std::string ("LookaheadGains/") + std::to_string (window)
                                               + (block ? "/Block" : "/PerSample")).c_str(),
                                              lookaheadGains, window, block);

        for (int style = 0; style < 5; ++style)
        {
            for (const bool scalar : { false, true })
                benchmark::RegisterBenchmark ((std::string ("CompressorChannelPair/") + styleNames[style]
                                               + (scalar ? "/Scalar" : "/Detected")).c_str(),
                                              compressorChannelPair, style, scalar, 0.5);

            benchmark::RegisterBenchmark ((std::string ("CompressorChannelPair/") + styleNames[style] + "/NoHarmonics").c_str(),
                                          compressorChannelPair, style, false, 0.0);
        }

        benchmark::RegisterBenchmark ("QuadratureAllpass/StereoEnvelope/Detected", stereoEnvelope, false);
        benchmark::RegisterBenchmark ("QuadratureAllpass/StereoEnvelope/Scalar", stereoEnvelope, true);
        benchmark::RegisterBenchmark ("QuadratureAllpass/EnvelopeBlock/Mono", envelopeBlocks, false);
        benchmark::RegisterBenchmark ("QuadratureAllpass/EnvelopeBlock/Stereo", envelopeBlocks, true);
        return true;
    }();
}
