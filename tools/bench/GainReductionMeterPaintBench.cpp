// Cost of painting the gain-reduction meter of a 940-wide editor (112 x 252, a 224 x 504
// device image at display scale 2) with the software renderer, as the editor repaints it on
// every frame while the reduction moves:
// - cached: the inset panel and its grain come from the meter's caches (every frame after
//   the first at an unchanged size);
// - resized: the meter's height changes every frame, so the panel image is rebuilt (the
//   grain tile is keyed by colour and scale only and stays);
// - uncached: a new meter for every paint (its first frame): grain tile and panel image
//   are both built.

#include "gui/look/GainReductionMeter.h"
#include "gui/look/VelmorTypefaces.h"

#include <benchmark/benchmark.h>

namespace
{
    void initialiseJuce()
    {
        // Kept to the end of the process: destroyed among the other statics at exit, it
        // would delete JUCE's singletons after their own statics are gone.
        static const auto* juceInitialiser = new juce::ScopedJuceInitialiser_GUI();
        juce::ignoreUnused (juceInitialiser);
    }

    const juce::Colour background (0xff1e1f22);
    const juce::Colour accent (0xffd4a73b);

    struct MeterScene
    {
        MeterScene()
        {
            editor.setSize (940, 698);
            addMeter();
        }

        void addMeter()
        {
            meter = std::make_unique<GainReductionMeter> (state, background, accent);
            meter->setLabelTypeface (VelmorTypefaces::getSharedRegular());
            editor.addAndMakeVisible (*meter);
            meter->setBounds (390, 118, 112, 252);
        }

        void paint()
        {
            juce::Graphics g (image);
            g.fillAll (background);
            g.addTransform (juce::AffineTransform::scale (2.0f));
            meter->paintEntireComponent (g, false);
        }

        void nudge()
        {
            reduction = reduction > 20.0f ? 0.5f : reduction + 0.7f;
            meter->leftReductionDb = reduction;
            meter->rightReductionDb = 0.8f * reduction;
        }

        juce::AudioProcessorGraph processor;
        juce::AudioProcessorValueTreeState state { processor, nullptr, "Parameters", {} };
        juce::Component editor;
        std::unique_ptr<GainReductionMeter> meter;
        juce::Image image { juce::Image::ARGB, 224, 506, true, juce::SoftwareImageType() };
        float reduction = 0.5f;
    };

    void meterPaintCached (benchmark::State& state)
    {
        initialiseJuce();
        MeterScene scene;
        scene.paint();

        for (auto _ : state)
        {
            scene.nudge();
            scene.paint();
        }
    }

    void meterPaintResized (benchmark::State& state)
    {
        initialiseJuce();
        MeterScene scene;
        scene.paint();
        int step = 0;

        for (auto _ : state)
        {
            scene.meter->setSize (112, 252 + (++step & 1));
            scene.nudge();
            scene.paint();
        }
    }

    void meterPaintUncached (benchmark::State& state)
    {
        initialiseJuce();
        MeterScene scene;

        for (auto _ : state)
        {
            state.PauseTiming();
            scene.meter.reset();
            scene.addMeter();
            state.ResumeTiming();

            scene.nudge();
            scene.paint();
        }
    }
}

BENCHMARK (meterPaintCached)->Unit (benchmark::kMicrosecond);
BENCHMARK (meterPaintResized)->Unit (benchmark::kMicrosecond);
BENCHMARK (meterPaintUncached)->Unit (benchmark::kMicrosecond);
