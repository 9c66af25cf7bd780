// Cost of the sidechain-EQ work that runs on the audio thread at 48 kHz:
// - one Harmonic Peak redesign of one filter (the per-block update redesigns four: left,
//   right and the two audition copies), for rows of 8, 32 and 64 peaks;
// - the magnitude of a redesigned band on the compensation grid (512 points once a
//   Harmonic Peak band is on, 64 otherwise), for slots of 1, 15 and 64 sections, with the
//   dispatched (AVX2 where available) and the scalar variant;
// - one detector sample through a band, steady and while its coefficients ramp;
// - a block of 512 detector samples through the fixed pre-filter and the three bands on by
//   default (a 20 Hz high pass, a 1 kHz peak and a 10 kHz high shelf at 0 dB), one
//   filter after the other or as the skewed one-pass StereoSectionChain, dispatched
//   (AVX2 where available) and on the baseline.

#include "dsp/dynamics/BiquadCascade.h"
#include "dsp/dynamics/SidechainEqFilter.h"
#include "dsp/dynamics/StereoSectionChain.h"
#include "dsp/oversampling/CpuFeatures.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
    constexpr double sampleRate = 48000.0;

    std::unique_ptr<SidechainEqFilter> makeFilter()
    {
        auto filter = std::make_unique<SidechainEqFilter>();
        filter->prepare (sampleRate);
        filter->setRampLength (240);
        return filter;
    }

    std::vector<double> grid (int size)
    {
        std::vector<double> frequencies ((size_t) size);
        for (int i = 0; i < size; ++i)
            frequencies[(size_t) i] = 20.0 * std::exp ((i + 0.5) * std::log (20000.0 / 20.0) / size);
        return frequencies;
    }

    /** One redesign per iteration: the fundamental moves, so every peak is recomputed and
        ramps in place (the automation case). */
    void harmonicRedesign (benchmark::State& state)
    {
        const auto peaks = (int) state.range (0);
        auto filter = makeFilter();
        filter->setHarmonicPeak (100.0, 2.0, 9.0, peaks, 1.0, 0, 0.0);
        auto frequency = 100.0;

        for (auto _ : state)
        {
            frequency = frequency == 100.0 ? 100.5 : 100.0;
            filter->setHarmonicPeak (frequency, 2.0, 9.0, peaks, 1.0, 0, 0.0);
            benchmark::DoNotOptimize (filter->slots[0].sections[0].target[0]);
        }

        if (filter->slots[filter->currentSlot].sectionCount != peaks)
            state.SkipWithError ("unexpected peak count");
    }

    /** The compensation's magnitude of one redesigned band on its grid (four points per
        step with AVX2, or the scalar reference). */
    void gridMagnitude (benchmark::State& state, bool scalar)
    {
        std::unique_ptr<ScopedCpuFeaturesOverride> baseline;
        if (scalar)
            baseline = std::make_unique<ScopedCpuFeaturesOverride> (CpuFeatures {});

        const auto sections = (int) state.range (0);
        const auto points = (int) state.range (1);
        auto filter = makeFilter();

        if (sections == 64)
            filter->setHarmonicPeak (100.0, 2.0, 9.0, 64, 1.0, 0, 0.0);
        else
        {
            filter->order = sections == 1 ? 2.0 : 15.0;
            filter->setDesign (BiquadType::Peak, 1000.0, 1.0, 6.0, false);
        }

        const auto frequencies = grid (points);
        std::vector<double> magnitudes ((size_t) points);
        const auto& slot = filter->newestSlot();

        for (auto _ : state)
        {
            slot.targetMagnitudes (frequencies.data(), points, magnitudes.data());
            benchmark::DoNotOptimize (magnitudes.data());
        }

        if (slot.sectionCount != sections)
            state.SkipWithError ("unexpected section count");
    }

    /** One stereo detector sample through a band of `sections` sections. */
    void bandSample (benchmark::State& state)
    {
        const auto ramping = state.range (0) != 0;
        auto left = makeFilter(), right = makeFilter();

        for (auto* f : { left.get(), right.get() })
        {
            f->order = 5.5;
            f->setDesign (BiquadType::LowPass, 2000.0, 0.7, 0.0, false);
        }

        double l = 0.1, r = -0.1;
        int counter = 0;

        for (auto _ : state)
        {
            if (ramping && ++counter == 200)
            {
                counter = 0;
                const auto f = left->designs[left->currentSlot].frequency == 2000.0 ? 2100.0 : 2000.0;
                left->setDesign (BiquadType::LowPass, f, 0.7, 0.0, false);
                right->setDesign (BiquadType::LowPass, f, 0.7, 0.0, false);
            }

            SidechainEqFilter::processStereo (*left, *right, l, r);
            l = l * 0.5 + 0.1;
            r = r * 0.5 - 0.1;
            benchmark::DoNotOptimize (l);
        }
    }
}

namespace
{
    /** The detector chain of a processor at its defaults, in both channels. */
    struct DefaultDetectorChain
    {
        BiquadCascade highPass[2], peak[2];
        std::unique_ptr<SidechainEqFilter> bands[2][3];
        std::vector<double> left, right, inputLeft, inputRight;

        DefaultDetectorChain()
        {
            for (int c = 0; c < 2; ++c)
            {
                highPass[c].prepare (sampleRate, 2);
                highPass[c].design (BiquadType::HighPass, 140.0, 0.8, 0.0);
                peak[c].prepare (sampleRate, 2);
                peak[c].design (BiquadType::Peak, 39.7, 0.131, 15.86);

                const int types[3] { BiquadType::HighPass, BiquadType::Peak, BiquadType::HighShelf };
                const double frequencies[3] { 20.0, 1000.0, 10000.0 };

                for (int b = 0; b < 3; ++b)
                {
                    bands[c][b] = makeFilter();
                    bands[c][b]->order = 2.0;
                    bands[c][b]->setDesign (types[b], frequencies[b], 0.8, 0.0, false);
                }
            }

            for (int i = 0; i < 512; ++i)
            {
                inputLeft.push_back (0.3 * std::sin (0.01 * i));
                inputRight.push_back (0.3 * std::cos (0.013 * i));
            }

            left = inputLeft;
            right = inputRight;
        }

        void refill()
        {
            std::copy (inputLeft.begin(), inputLeft.end(), left.begin());
            std::copy (inputRight.begin(), inputRight.end(), right.begin());
        }
    };

    void detectorChainPasses (benchmark::State& state)
    {
        DefaultDetectorChain d;
        const auto n = (int) d.left.size();

        for (auto _ : state)
        {
            d.refill();
            d.highPass[0].processStereoBlock (d.highPass[1], d.left.data(), d.right.data(), n);
            d.peak[0].processStereoBlock (d.peak[1], d.left.data(), d.right.data(), n);

            for (int i = 0; i < n; ++i)
            {
                d.left[(size_t) i] *= 1.1;
                d.right[(size_t) i] *= 1.1;
            }

            for (int b = 0; b < 3; ++b)
                SidechainEqFilter::processStereoBlock (*d.bands[0][b], *d.bands[1][b], d.left.data(), d.right.data(), n);

            for (int i = 0; i < n; ++i)
            {
                d.left[(size_t) i] *= 0.9;
                d.right[(size_t) i] *= 0.9;
            }

            benchmark::DoNotOptimize (d.left.data());
        }

        state.SetItemsProcessed (state.iterations() * n);
    }

    void detectorChainOnePass (benchmark::State& state, bool baseline)
    {
        std::unique_ptr<ScopedCpuFeaturesOverride> cpu;
        if (baseline)
            cpu = std::make_unique<ScopedCpuFeaturesOverride> (CpuFeatures {});

        DefaultDetectorChain d;
        const auto n = (int) d.left.size();
        StereoSectionChain chain;
        chain.add (d.highPass[0].getSection (0), d.highPass[1].getSection (0));
        chain.add (d.peak[0].getSection (0), d.peak[1].getSection (0));
        chain.scaleLastOutput (1.1);

        for (int b = 0; b < 3; ++b)
            chain.add (d.bands[0][b]->slots[0].sections[0], d.bands[1][b]->slots[0].sections[0]);

        for (auto _ : state)
        {
            d.refill();

            if (! chain.process (d.left.data(), d.right.data(), n, 0.9))
                state.SkipWithError ("a guard acted");

            benchmark::DoNotOptimize (d.left.data());
        }

        state.SetItemsProcessed (state.iterations() * n);
    }
}

BENCHMARK (harmonicRedesign)->Arg (8)->Arg (32)->Arg (64)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (gridMagnitude, Dispatched, false)->Args ({ 1, 64 })->Args ({ 15, 64 })->Args ({ 15, 512 })->Args ({ 64, 512 })->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (gridMagnitude, Scalar, true)->Args ({ 15, 512 })->Args ({ 64, 512 })->Unit (benchmark::kMicrosecond);
BENCHMARK (bandSample)->Arg (0)->Arg (1);
BENCHMARK (detectorChainPasses);
BENCHMARK_CAPTURE (detectorChainOnePass, Dispatched, false);
BENCHMARK_CAPTURE (detectorChainOnePass, Baseline, true);
