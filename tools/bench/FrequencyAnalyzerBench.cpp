// Cost of the spectrum analyzer on the message thread, at 48 kHz:
// - analysis: one analysis of the two 8192-sample rings (window, one complex transform of
//   both channels, the tilted levels and the fractional-octave smoothing), which runs at
//   most 30 times a second;
// - frame: one pullSamples frame as the frame loop runs it: reading the new samples from the
//   processor's FIFO (800 or 1600), analysing when due, the display smoothing and the repaint
//   decision, at 60 frames a second or with an analysis in every frame;
// - repaint: one full paint of the analyzer of a 940- and of an 1880-wide editor (771 x 313
//   and 1542 x 626) with the software renderer, spectrum and default EQ points shown; the
//   EQ curve either cached (a frame in which only the spectrum moved) or rebuilt (a band's
//   gain changed, so its response and the summed curve are computed again).

#include "gui/look/VelmorTypefaces.h"
#include "gui/views/FrequencyAnalyzer.h"
#include "processor/NewProjectAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
    void initialiseJuce()
    {
        // Kept to the end of the process: destroyed among the other statics at exit, it
        // would delete JUCE's singletons after their own statics are gone.
        static const auto* juceInitialiser = new juce::ScopedJuceInitialiser_GUI();
        juce::ignoreUnused (juceInitialiser);
    }

    constexpr double rate = 48000.0;

    /** A 1 kHz sine over white noise, as the detector signal. */
    juce::AudioBuffer<float> makeSignal (int n, int start)
    {
        juce::AudioBuffer<float> buffer (2, n);
        juce::Random random (start);

        for (int i = 0; i < n; ++i)
        {
            const auto x = 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * (start + i) / rate)
                         + 0.01f * (2.0f * random.nextFloat() - 1.0f);
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }

        return buffer;
    }

    void spectrumAnalysis (benchmark::State& state)
    {
        SpectrumAnalysis analysis;
        const auto signal = makeSignal (SpectrumAnalysis::fftSize, 0);
        analysis.append (signal.getReadPointer (0), signal.getReadPointer (1), SpectrumAnalysis::fftSize);

        for (auto _ : state)
        {
            analysis.analyze ((float) rate);
            benchmark::DoNotOptimize (analysis.targetDb.data());
        }
    }

    /** A processor, its FIFO fed by the test, and the analyzer of an editor of a given width. */
    struct AnalyzerScene
    {
        explicit AnalyzerScene (int editorWidth)
        {
            initialiseJuce();
            processor.setRateAndBufferSizeDetails (rate, 512);
            processor.resetAnalyzerFifo();
            const auto scale = (float) editorWidth / 940.0f;
            editor.setSize (editorWidth, juce::roundToInt (0.743f * (float) editorWidth));
            analyzer = std::make_unique<SpectrumAnalyzer> (processor);
            editor.addAndMakeVisible (*analyzer);
            analyzer->setBounds (juce::Rectangle<int> (148, 396, 771, 313) * scale);
            analyzer->setTypeface (VelmorTypefaces::createTypeface (VelmorTypefaces::Face::light));
            analyzer->setLabelFontHeight (0.0147f * (float) editorWidth);
            image = juce::Image (juce::Image::ARGB, analyzer->getWidth(), analyzer->getHeight(), true, juce::SoftwareImageType());

            frame (analysingStep);     // arms the feed
            for (int i = 0; i < 20; ++i)
                feedAndFrame (analysingStep);
        }

        /** A frame dt seconds after the last. */
        bool frame (double dt)
        {
            t += dt;
            return analyzer->pullSamples (t, analyzer->getPlotArea(), analyzer->getDrawingArea());
        }

        /** The samples of dt seconds from the signal (one second, repeated), then a frame. */
        bool feedAndFrame (double dt)
        {
            const auto n = (int) std::lround (dt * rate);
            const auto start = position % (signal.getNumSamples() - n);
            const juce::AudioBuffer<float> block (const_cast<float* const*> (signal.getArrayOfWritePointers()), 2, start, n);
            position = start + n;
            processor.pushAnalyzerSamples (block, n);
            return frame (dt);
        }

        /** A little more than 1/30 s: every frame analyses. */
        static constexpr double analysingStep = 0.034;

        void paint()
        {
            juce::Graphics g (image);
            analyzer->paintEntireComponent (g, false);
        }

        NewProjectAudioProcessor processor;
        juce::Component editor;
        std::unique_ptr<SpectrumAnalyzer> analyzer;
        juce::Image image;
        juce::AudioBuffer<float> signal = makeSignal ((int) rate, 0);
        double t = 100.0;
        int position = 0;
    };

    /** Frames of 1/60 s (an analysis every second or third frame, as the editor runs) or
        of 0.034 s (an analysis in every frame), each fed the samples of its time. */
    void analyzerFrame (benchmark::State& state)
    {
        AnalyzerScene scene (940);
        const auto dt = state.range (0) != 0 ? AnalyzerScene::analysingStep : 1.0 / 60.0;

        for (auto _ : state)
            benchmark::DoNotOptimize (scene.feedAndFrame (dt));

        state.SetLabel (state.range (0) != 0 ? "every frame analyses" : "60 frames a second");
    }

    void analyzerRepaint (benchmark::State& state)
    {
        AnalyzerScene scene ((int) state.range (0));
        const auto rebuildCurve = state.range (1) != 0;
        auto* gain = scene.processor.parameters.getParameter ("scEq2_gain");
        scene.paint();
        auto boost = false;

        for (auto _ : state)
        {
            if (rebuildCurve)
            {
                boost = ! boost;
                gain->setValueNotifyingHost (gain->convertTo0to1 (boost ? 6.0f : 0.0f));
            }

            scene.paint();
        }

        const auto label = juce::String (scene.analyzer->getWidth()) + " x " + juce::String (scene.analyzer->getHeight())
                         + (rebuildCurve ? ", curve rebuilt" : ", curve cached");
        state.SetLabel (label.toStdString());
    }
}

BENCHMARK (spectrumAnalysis)->Unit (benchmark::kMicrosecond);
BENCHMARK (analyzerFrame)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
BENCHMARK (analyzerRepaint)->Args ({ 940, 0 })->Args ({ 940, 1 })->Args ({ 1880, 0 })->Args ({ 1880, 1 })->Unit (benchmark::kMicrosecond);
