// Cost of copying a display panel's kept picture (the image is built once, before timing)
// with the software renderer into an RGB picture, as the analyzer repaints it under the
// strips around a moving spectrum line: eight rectangles, one per eighth of the width,
// each a seventh of the height tall at a height that follows a slow wave (about a
// seventh of the panel's pixels in all). The panel is the analyzer's at an editor width
// of 940 (900 x 270 logical pixels) or 1880 (1800 x 540), at display scales 1 and 2;
// "whole" repaints it under no clip.

#include "gui/look/DisplayPanel.h"
#include "gui/look/GrainRecord.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
    void BM_DisplayPanelCopy (benchmark::State& state)
    {
        const auto width = (int) state.range (0), scale = (int) state.range (1);
        const auto strips = state.range (2) != 0;
        const auto height = width * 3 / 10;
        const juce::Rectangle<float> area (10.0f, 6.5f, (float) width, (float) height);

        juce::Image target (juce::Image::RGB, (width + 20) * scale, (height + 14) * scale, true, juce::SoftwareImageType());
        GrainTexture grain = makeGrainTexture (64, 77, 2.0f, false, 1.0f);
        PanelCache cache;

        juce::RectangleList<int> clip;

        for (int i = 0; i < 8; ++i)
        {
            const auto y = (double) height * (0.4 + 0.35 * std::sin (0.9 * i));
            clip.add ({ 10 + i * width / 8, 6 + (int) y, width / 8, height / 7 });
        }

        const auto paint = [&]
        {
            juce::Graphics g (target);
            g.addTransform (juce::AffineTransform::scale ((float) scale));

            if (strips)
                g.reduceClipRegion (clip);

            drawDisplayPanel (cache, g, area, juce::Colour (0xff17181b), juce::Colour (0xff222327), 3.6f, &grain,
                              0.85f, 0.1f, 1.0f, 1.3f, 0.6f);
        };

        paint();

        for (auto _ : state)
        {
            paint();
            benchmark::ClobberMemory();
        }

        const auto pixels = strips ? (double) (8 * (width / 8) * (height / 7)) : (double) width * height;
        state.counters["px"] = pixels * scale * scale;
        state.SetItemsProcessed ((int64_t) (state.iterations() * pixels * scale * scale));
    }
}

BENCHMARK (BM_DisplayPanelCopy)->ArgNames ({ "width", "scale", "strips" })
    ->Args ({ 900, 1, 1 })->Args ({ 1800, 1, 1 })->Args ({ 900, 2, 1 })->Args ({ 900, 1, 0 })
    ->Unit (benchmark::kMicrosecond);
