// Cost of painting one 122 x 122 knob at display scale 2 (a 244 x 244 device image) with the
// software renderer, as the editor repaints a knob whose value or AutoGain arc moved:
// - cached: the shadows, body, rim light and grain come from the knob's caches (every frame
//   after the first at an unchanged size);
// - cached with the value text shown (mouse over the knob);
// - uncached: every cache is dropped first, so each paint renders shadows, body, rim light
//   and grain again (the first frame, or a size or display-scale change).

#include "gui/look/CustomKnob.h"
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

    struct KnobScene
    {
        KnobScene()
        {
            knob.setSize (122, 122);
            knob.setRange (1.0, 25.0);
            knob.setValue (4.0, juce::dontSendNotification);
            knob.setValueTypeface (VelmorTypefaces::getSharedRegular());
            knob.setTextColour (juce::Colour (0xff74756e));
            knob.setHighlightColour (juce::Colour (0xffd4a73b));
            knob.setBackgroundColour (juce::Colour (0xff1e1f22));
        }

        void paint()
        {
            juce::Graphics g (image);
            g.fillAll (juce::Colour (0xff1e1f22));
            g.addTransform (juce::AffineTransform::scale (2.0f));
            knob.paintEntireComponent (g, false);
        }

        void nudge()
        {
            value = value > 20.0 ? 2.0 : value + 0.37;
            knob.setValue (value, juce::dontSendNotification);
        }

        void dropCaches()
        {
            auto& look = knob.getKnobLookAndFeel();
            look.cachedSoftShadows = {};
            look.cachedRim = {};
            look.bodySurface = {};
            releaseGrainTexture (look.knobGrain);
        }

        CustomKnob knob { "ratio" };
        juce::Image image { juce::Image::ARGB, 244, 244, true, juce::SoftwareImageType() };
        double value = 4.0;
    };

    void knobPaintCached (benchmark::State& state)
    {
        initialiseJuce();
        KnobScene scene;
        scene.paint();

        for (auto _ : state)
        {
            scene.nudge();
            scene.paint();
        }
    }

    void knobPaintCachedWithText (benchmark::State& state)
    {
        initialiseJuce();
        KnobScene scene;
        scene.knob.setValueDisplayMode (1);
        scene.paint();

        for (auto _ : state)
        {
            scene.nudge();
            scene.paint();
        }
    }

    void knobPaintUncached (benchmark::State& state)
    {
        initialiseJuce();
        KnobScene scene;

        for (auto _ : state)
        {
            scene.dropCaches();
            scene.nudge();
            scene.paint();
        }
    }
}

BENCHMARK (knobPaintCached)->Unit (benchmark::kMicrosecond);
BENCHMARK (knobPaintCachedWithText)->Unit (benchmark::kMicrosecond);
BENCHMARK (knobPaintUncached)->Unit (benchmark::kMicrosecond);
