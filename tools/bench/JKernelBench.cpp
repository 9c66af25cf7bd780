// Nanoseconds per sample of the J-family block kernels against the scalar route, per kernel
// style (Classic, Vintage, Punch, Fat) at 2x, 4x and 8x of 44.1 kHz, through
// ChannelSaturator::process on blocks of 1024 samples of the engine tuning's signal A
// (three partials with a slow tremolo), drive knob 0.92, 18 dB, 50 % program-dependent drive:
//   Scalar - the per-sample route (no engine codes)
//   J1     - J1 evaluator, curve without lanes
//   J4     - J4 evaluator, curve in four lanes (Fat: no lanes)
//   J4b    - J4b evaluator, curve in eight lanes (skipped without AVX2)
// These are the engine tuning's "J" candidates. runChannels: a band's two channels on J4b,
// two process calls against one processChannels call. "per_sample" is the figure to read (seconds
// per sample, "12.3n" = 12.3 ns); "max_diff" is the largest difference of the variant's
// output from the scalar route over the 16 measured blocks, run once before timing. runShaper:
// the quintic clipper's per-sample step against its J4b block evaluator at three levels.

#include "dsp/oversampling/CpuFeatures.h"
#include "dsp/saturation/ChannelSaturator.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
    constexpr int blockSize = 1024;
    constexpr int blocks = 16;
    constexpr int kernelStyles[] = { 0, 3, 2, 4 };   // CompressorStyle of Classic, Vintage, Punch, Fat

    ChannelSaturator makeSaturator (int style, double rate)
    {
        ChannelSaturator s;
        s.polynomialShaper = true;
        s.setStyle (style);
        s.setSaturationDynamic (0, 50.0f);
        s.prepare ((float) rate);
        s.setParameters (0.92f, 18.0f, -1.0f, -1.0f);
        return s;
    }

    /** Engine codes of variant v (0 scalar, 1 J1, 2 J4, 3 J4b) for the saturator's style. */
    void applyVariant (ChannelSaturator& s, int v)
    {
        const int k = s.getKernelStyle();
        const uint32_t laneCode = v == 2 ? 1u : v == 3 ? 2u : 0u;
        s.iLaneCode = k == SaturatorKernelStyle::fat ? 0u : laneCode << (2 * k);
        s.jVariantCode = (uint32_t) v << (2 * k);
    }

    void runKernel (benchmark::State& state)
    {
        const int style = (int) state.range (0);
        const int factor = (int) state.range (1);
        const int variant = (int) state.range (2);
        const double rate = 44100.0 * factor;

        if (variant == 3 && ! getCpuFeatures().hasAvx2)
        {
            state.SkipWithError ("J4b needs AVX2");
            return;
        }

        std::vector<float> source ((size_t) (blocks * blockSize)), buffer (blockSize);
        for (size_t i = 0; i < source.size(); ++i)
        {
            const double t = (double) i / rate, twoPi = 6.283185307179586;
            source[i] = (float) ((0.28 * std::sin (twoPi * 173.0 * t) + 0.12 * std::sin (twoPi * 3511.0 * t)
                                  + 0.04 * std::cos (twoPi * 11987.0 * t)) * (0.7 + 0.3 * std::sin (twoPi * 13.0 * t)));
        }

        auto s = makeSaturator (style, rate);
        applyVariant (s, variant);

        const int expected = variant == 0 ? SaturatorPath::scalarOversampled : SaturatorPath::jKernel1 + variant - 1;
        if (s.getPathId (blockSize) != expected)
        {
            state.SkipWithError ("the saturator does not take the variant's route");
            return;
        }

        // Agreement with the scalar route over the measured signal.
        {
            auto reference = makeSaturator (style, rate);
            auto probe = s;
            auto a = source, b = source;
            for (int k = 0; k < blocks; ++k)
            {
                reference.process (a.data() + k * blockSize, blockSize);
                probe.process (b.data() + k * blockSize, blockSize);
            }
            float worst = 0.0f;
            for (size_t i = 0; i < a.size(); ++i)
                worst = std::max (worst, std::abs (a[i] - b[i]));
            state.counters["max_diff"] = worst;
        }

        size_t block = 0;
        for (auto _ : state)
        {
            std::memcpy (buffer.data(), source.data() + block * blockSize, blockSize * sizeof (float));
            block = (block + 1) % blocks;
            s.process (buffer.data(), blockSize);
            benchmark::DoNotOptimize (buffer.data());
            benchmark::ClobberMemory();
        }

        state.counters["per_sample"] = benchmark::Counter (blockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
        static const char* styleNames[] = { "Classic", "Warm", "Punch", "Vintage", "Fat" };
        static const char* variantNames[] = { "Scalar", "J1", "J4", "J4b" };
        state.SetLabel (std::string (styleNames[style]) + " " + std::to_string (factor) + "x " + variantNames[variant]);
    }

    void stylesRatesVariants (benchmark::internal::Benchmark* b)
    {
        b->ArgNames ({ "style", "factor", "variant" });
        for (const int style : kernelStyles)
            for (const int factor : { 2, 4, 8 })
                for (const int variant : { 0, 1, 2, 3 })
                    b->Args ({ style, factor, variant });
    }
}

namespace
{
    /** A band's two channels on J4b (channel two: the signal scaled by 0.8 and delayed by 37
        samples), two process calls (together 0) against one processChannels call (1);
        per_sample is per channel sample. */
    void runChannels (benchmark::State& state)
    {
        const int style = (int) state.range (0);
        const int factor = (int) state.range (1);
        const bool together = state.range (2) != 0;
        const double rate = 44100.0 * factor;

        if (! getCpuFeatures().hasAvx2)
        {
            state.SkipWithError ("J4b needs AVX2");
            return;
        }

        std::vector<float> source ((size_t) (blocks * blockSize)), second (source.size());
        for (size_t i = 0; i < source.size(); ++i)
        {
            const double t = (double) i / rate, twoPi = 6.283185307179586;
            source[i] = (float) ((0.28 * std::sin (twoPi * 173.0 * t) + 0.12 * std::sin (twoPi * 3511.0 * t)
                                  + 0.04 * std::cos (twoPi * 11987.0 * t)) * (0.7 + 0.3 * std::sin (twoPi * 13.0 * t)));
        }
        for (size_t i = 0; i < source.size(); ++i)
            second[i] = 0.8f * source[(i + 37) % source.size()];

        auto left = makeSaturator (style, rate);
        applyVariant (left, 3);
        auto right = left;

        if (together && ! left.runsChannelsTogether (right, blockSize))
        {
            state.SkipWithError ("the channels do not run together");
            return;
        }

        std::vector<float> a (blockSize), b (blockSize);
        size_t block = 0;
        for (auto _ : state)
        {
            std::memcpy (a.data(), source.data() + block * blockSize, blockSize * sizeof (float));
            std::memcpy (b.data(), second.data() + block * blockSize, blockSize * sizeof (float));
            block = (block + 1) % blocks;

            if (together)
            {
                left.processChannels (right, a.data(), b.data(), blockSize);
            }
            else
            {
                left.process (a.data(), blockSize);
                right.process (b.data(), blockSize);
            }

            benchmark::DoNotOptimize (a.data());
            benchmark::DoNotOptimize (b.data());
            benchmark::ClobberMemory();
        }

        state.counters["per_sample"] = benchmark::Counter (2 * blockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
        static const char* styleNames[] = { "Classic", "Warm", "Punch", "Vintage", "Fat" };
        state.SetLabel (std::string (styleNames[style]) + " " + std::to_string (factor) + "x J4b, " + (together ? "processChannels" : "two process calls"));
    }

    void stylesRatesTogether (benchmark::internal::Benchmark* b)
    {
        b->ArgNames ({ "style", "factor", "together" });
        for (const int style : kernelStyles)
            for (const int factor : { 2, 4 })
                for (const int together : { 0, 1 })
                    b->Args ({ style, factor, together });
    }
}

namespace
{
    /** The quintic clipper alone on a band-like signal at 96 kHz (a 90 Hz and a 9 kHz partial,
        peak level 0.02, 0.3 or 1.5): the per-sample step (evaluator 0) against J4b (1), whose
        general steps dominate at low levels. per_sample is per sample. */
    void runShaper (benchmark::State& state)
    {
        const double level = (double) state.range (0) / 100.0;
        const bool block = state.range (1) != 0;

        if (block && ! getCpuFeatures().hasAvx2)
        {
            state.SkipWithError ("J4b needs AVX2");
            return;
        }

        std::vector<float> source ((size_t) (blocks * blockSize));
        for (size_t i = 0; i < source.size(); ++i)
        {
            const double t = (double) i / 96000.0, twoPi = 6.283185307179586;
            source[i] = (float) (level / 1.2 * (std::sin (twoPi * 90.0 * t) + 0.2 * std::sin (twoPi * 9000.0 * t)));
        }

        constexpr int step = QuinticClipAdaa2::blockSize;
        QuinticClipAdaa2 shaper;
        std::vector<float> out (blockSize);
        size_t at = 0;

        for (auto _ : state)
        {
            const float* in = source.data() + at * blockSize;
            at = (at + 1) % blocks;

            if (block)
                for (int off = 0; off < blockSize; off += step)
                    shaper.processBlockJ4b (in + off, out.data() + off);
            else
                for (int i = 0; i < blockSize; ++i)
                    out[(size_t) i] = shaper.process (in[i]);

            benchmark::DoNotOptimize (out.data());
            benchmark::ClobberMemory();
        }

        state.counters["per_sample"] = benchmark::Counter (blockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
        state.SetLabel ("level " + std::to_string (level).substr (0, 4) + (block ? " J4b" : " per sample"));
    }

    void levelsEvaluators (benchmark::internal::Benchmark* b)
    {
        b->ArgNames ({ "level_percent", "block" });
        for (const int level : { 2, 30, 150 })
            for (const int block : { 0, 1 })
                b->Args ({ level, block });
    }
}

BENCHMARK (runKernel)->Apply (stylesRatesVariants);
BENCHMARK (runChannels)->Apply (stylesRatesTogether);
BENCHMARK (runShaper)->Apply (levelsEvaluators);
