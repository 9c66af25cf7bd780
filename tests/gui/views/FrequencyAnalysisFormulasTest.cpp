#include "AnalyzerFixture.h"

#include "dsp/oversampling/ComplexFft.h"

#include <algorithm>
#include <cstdint>

namespace
{
    constexpr int n = SpectrumAnalysis::fftSize;
    constexpr int bins = SpectrumAnalysis::numBins;
    constexpr float floorDb = SpectrumAnalysis::floorDb;

    /** The spectrum, its smoothing, the display and the repaint decision written out one bin
        at a time through the C library's sqrt, log10 and pow: the analyzer's results must
        stay within a thousandth of a decibel of these, and its decisions the same. The
        tilt and smoothing tables are the analysis's own. */
    struct LibraryFormulas
    {
        void analyze (const SpectrumAnalysis& a)
        {
            std::vector<float> left ((size_t) n), right ((size_t) n);

            for (int t = 0; t < n; ++t)
            {
                left[(size_t) t] = a.ringLeft[(size_t) ((a.writeIndex + t) % n)];
                right[(size_t) t] = a.ringRight[(size_t) ((a.writeIndex + t) % n)];
            }

            window.multiplyWithWindowingTable (left.data(), (size_t) n);
            window.multiplyWithWindowingTable (right.data(), (size_t) n);
            std::vector<ComplexFft::Complex> packed ((size_t) n), spectrum ((size_t) n);

            for (size_t t = 0; t < (size_t) n; ++t)
                packed[t] = { left[t], right[t] };

            fft.forward (packed.data(), spectrum.data());

            for (int i = 0; i < bins; ++i)
            {
                const auto powers = 0.5f * (std::norm (spectrum[(size_t) i]) + std::norm (spectrum[(size_t) ((n - i) & (n - 1))]));
                const auto m = std::sqrt (powers * 0.5f) / (float) bins;
                auto level = m > 0.0f ? std::max (20.0f * std::log10 (m), -160.0f) : -160.0f;
                level += a.tiltDb[(size_t) i];
                levels[(size_t) i] = level;
                rawDb[(size_t) i] = level >= -107.0f ? std::min (level + 7.0f, 0.0f) : floorDb;
            }

            std::vector<double> sums ((size_t) bins + 1, 0.0);

            for (int k = 0; k < bins; ++k)
                sums[(size_t) k + 1] = sums[(size_t) k] + (double) (rawDb[(size_t) k] > floorDb ? std::pow (10.0f, rawDb[(size_t) k] / 20.0f) : 0.0f);

            for (int i = 0; i < bins; ++i)
            {
                const auto [low, high] = a.smoothingTable[(size_t) i];
                const auto mean = (float) ((sums[(size_t) high + 1] - sums[(size_t) low]) / std::max (high - low + 1, 1));
                targetDb[(size_t) i] = mean > 0.0f ? std::max (20.0f * std::log10 (mean), floorDb) : floorDb;
            }
        }

        void clear()
        {
            std::fill (rawDb.begin(), rawDb.end(), floorDb);
            std::fill (targetDb.begin(), targetDb.end(), floorDb);
        }

        void advance (double dt)
        {
            const auto a = (float) (1.0 - std::pow (0.84, 60.0 * dt));

            for (int i = 0; i < bins; ++i)
            {
                auto& shown = displayDb[(size_t) i];
                shown += (targetDb[(size_t) i] - shown) * a;

                if (targetDb[(size_t) i] <= floorDb && shown <= -99.92f)
                    shown = floorDb;
            }
        }

        bool decide (const std::vector<std::pair<int, float>>& points, float threshold)
        {
            const auto moved = std::any_of (points.begin(), points.end(), [&] (const auto& point)
            {
                const auto shown = displayDb[(size_t) point.first], painted = paintedDb[(size_t) point.first];
                return std::abs (shown - painted) >= threshold || (shown == floorDb && painted != floorDb);
            });

            if (moved)
                paintedDb = displayDb;

            return moved;
        }

        juce::dsp::WindowingFunction<float> window { (size_t) n, juce::dsp::WindowingFunction<float>::hann, true };
        ComplexFft fft { SpectrumAnalysis::fftOrder };
        std::vector<float> rawDb = std::vector<float> ((size_t) bins, floorDb);
        std::vector<float> targetDb = rawDb, displayDb = rawDb, paintedDb = rawDb;
        std::vector<float> levels = rawDb;     ///< the tilted levels before the floor and the 7 dB
    };

    float largestDifference (const std::vector<float>& a, const std::vector<float>& b)
    {
        auto largest = 0.0f;

        for (size_t i = 0; i < a.size(); ++i)
            largest = std::max (largest, std::abs (a[i] - b[i]));

        return largest;
    }

    /** Noise in -1 .. 1 from a sample's index (a fixed hash, the same on every machine). */
    float noiseAt (int i)
    {
        auto x = (std::uint32_t) i * 2654435761u;
        x ^= x >> 15;
        x *= 2246822519u;
        x ^= x >> 13;
        return (float) (x & 0xffffff) / (float) 0x800000 - 1.0f;
    }

    struct Segment
    {
        const char* name;
        double seconds;
        std::function<float (int)> signal;     ///< of the sample index; none: nothing arrives
    };

    using SpectrumAnalysisFormulasTest = AnalyzerFixture;

    // A sine gliding from 40 Hz to 16 kHz over quiet noise, then noise fading from -40 dB to
    // below the floor (every bin crosses -107 dB on the way), then nothing at all (the
    // spectrum is cleared and the display sinks and snaps to the floor): frame by frame at
    // 60 Hz, the analysis's levels stay within 1e-3 dB of the formulas through the C
    // library, the same bins are on the floor, and every repaint decision is the same.
    TEST_F (SpectrumAnalysisFormulasTest, FollowsTheLibraryFormulasFrameByFrame)
    {
        const std::vector<Segment> segments {
            { "glide", 2.0, [] (int i)
              {
                  const auto seconds = i / rate;
                  const auto phase = juce::MathConstants<double>::twoPi * 40.0 * 2.0 * (std::pow (400.0, seconds / 2.0) - 1.0) / std::log (400.0);
                  return 0.5f * (float) std::sin (phase) + 1.0e-3f * noiseAt (i);
              } },
            { "fade", 2.5, [start = (int) (2.0 * rate)] (int i) { return 0.01f * (float) std::pow (1.0e-5, (i - start) / (2.0 * rate)) * noiseAt (i); } },
            { "nothing", 1.5, nullptr }
        };

        frame();     // arms the processor's feed
        LibraryFormulas formulas;
        auto lastFrame = t, lastData = 0.0;
        const auto threshold = 15.000001f / juce::jmax (0.9f * analyzer->getDrawingArea().getHeight(), 1.0f);
        int analyses = 0, repaints = 0, floorBinsSeen = 0;

        for (const auto& segment : segments)
        {
            float rawDifference = 0.0f, targetDifference = 0.0f, displayDifference = 0.0f;

            for (int f = 0; f < (int) std::lround (segment.seconds * 60.0); ++f)
            {
                if (segment.signal != nullptr)
                    push (800, segment.signal);

                // Any analysis overwrites the mark.
                const auto kept = analysis().rawDb[0];
                analysis().rawDb[0] = 1.0f;
                const auto repainted = frame();
                const auto analysed = analysis().rawDb[0] != 1.0f;

                if (! analysed)
                    analysis().rawDb[0] = kept;

                // The frame's steps as pullSamples takes them, on the formulas.
                if (segment.signal != nullptr)
                    lastData = t;

                if (analysed)
                {
                    formulas.analyze (analysis());
                    ++analyses;
                }

                if (lastData > 0.0 && t - lastData > 0.15)
                {
                    formulas.clear();
                    lastData = 0.0;
                }

                const auto dt = std::clamp (t - lastFrame, 0.001, 0.1);
                lastFrame = t;
                formulas.advance (dt);

                ASSERT_EQ (repainted, formulas.decide (Access::binPoints (*analyzer), threshold)) << segment.name << " frame " << f;
                repaints += repainted ? 1 : 0;

                for (int i = 0; i < bins; ++i)
                {
                    ASSERT_EQ (analysis().rawDb[(size_t) i] == floorDb, formulas.rawDb[(size_t) i] == floorDb)
                        << segment.name << " frame " << f << " bin " << i << ": " << analysis().rawDb[(size_t) i] << " against " << formulas.rawDb[(size_t) i];
                    floorBinsSeen += analysis().rawDb[(size_t) i] == floorDb ? 1 : 0;
                }

                rawDifference = std::max (rawDifference, largestDifference (analysis().rawDb, formulas.rawDb));
                targetDifference = std::max (targetDifference, largestDifference (analysis().targetDb, formulas.targetDb));
                displayDifference = std::max (displayDifference, largestDifference (analysis().displayDb, formulas.displayDb));
            }

            EXPECT_LE (rawDifference, 1.0e-3f) << segment.name;
            EXPECT_LE (targetDifference, 1.0e-3f) << segment.name;
            EXPECT_LE (displayDifference, 1.0e-3f) << segment.name;
        }

        // The fixture shows what it is meant to: an analysis every second or third frame, frames that repaint
        // and frames that do not, and bins on and off the floor.
        EXPECT_GE (analyses, 80);
        EXPECT_GT (repaints, 60);
        EXPECT_LT (repaints, 6 * 60);
        EXPECT_GT (floorBinsSeen, 0);
        EXPECT_TRUE (std::all_of (analysis().displayDb.begin(), analysis().displayDb.end(), [] (float v) { return v == floorDb; }));
    }

    /** Both rings holding a sine on bin k of the given amplitude. */
    void fillWithSine (SpectrumAnalysis& a, int k, double amplitude)
    {
        std::vector<float> samples ((size_t) n);

        for (int i = 0; i < n; ++i)
            samples[(size_t) i] = (float) (amplitude * std::sin (juce::MathConstants<double>::twoPi * k * i / n));

        a.append (samples.data(), samples.data(), n);
    }

    // A bin within a few roundings of -107 dB lies on the floor exactly when the formulas
    // put it there (the floor takes its amplitude out of the smoothing, so it must not
    // depend on roundings): sines on a bin, their amplitudes stepped by 2e-7 across the
    // level that is -107 dB after the tilt.
    TEST (SpectrumAnalysisFormulas, PutsTheSameBinsOnTheFloorAtTheEdge)
    {
        constexpr int k = 700;
        constexpr double probe = 1.0e-3;
        constexpr float rate = 48000.0f;
        LibraryFormulas formulas;

        SpectrumAnalysis first;
        fillWithSine (first, k, probe);
        first.analyze (rate);
        formulas.analyze (first);
        const auto edge = probe * std::pow (10.0, (-107.0 - formulas.levels[(size_t) k]) / 20.0);
        int below = 0, above = 0;

        for (int j = -100; j <= 100; ++j)
        {
            SpectrumAnalysis a;
            fillWithSine (a, k, edge * (1.0 + 2.0e-7 * j));
            a.analyze (rate);
            formulas.analyze (a);
            const auto onFloor = formulas.rawDb[(size_t) k] == floorDb;
            ASSERT_EQ (a.rawDb[(size_t) k] == floorDb, onFloor) << "step " << j << ": " << formulas.levels[(size_t) k] << " dB";
            ++(onFloor ? below : above);
        }

        EXPECT_GT (below, 10);
        EXPECT_GT (above, 10);
    }
}
