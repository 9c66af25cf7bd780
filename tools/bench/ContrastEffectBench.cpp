// Cost of the editor's contrast filter at an editor width of 1880 (1880 x 1397 with the
// lower panel open), at display scales 1 and 2, with the software renderer:
// - map: the table lookup over the rendered editor image alone (RGB, as the opaque editor
//   renders; ARGB for comparison);
// - apply: what the framework runs per repaint on top of the editor's own painting: the
//   mapping plus drawing the image into the window's image.

#include "gui/editor/VelmorContrastEffect.h"

#include <benchmark/benchmark.h>

namespace
{
    constexpr int editorWidth = 1880;
    constexpr int editorHeight = 1397;   // round (0.743 x 1880)

    juce::Image editorSizedImage (juce::Image::PixelFormat format, int scale)
    {
        juce::Image image (format, editorWidth * scale, editorHeight * scale, false, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff212225), 0.0f, 0.0f, juce::Colour (0xff101112), 0.0f,
                                                 (float) image.getHeight(), false));
        g.fillAll();
        g.setColour (juce::Colour (0xffd4a73b));
        g.fillEllipse (image.getBounds().reduced (image.getWidth() / 4).toFloat());
        return image;
    }

    void mapPixels (benchmark::State& state, juce::Image::PixelFormat format)
    {
        const auto scale = (int) state.range (0);
        auto image = editorSizedImage (format, scale);
        VelmorContrastEffect effect;
        effect.setContrast (1.2f);

        for (auto _ : state)
        {
            effect.mapPixels (image);
            benchmark::ClobberMemory();
        }

        state.SetItemsProcessed (state.iterations() * image.getWidth() * image.getHeight());
        state.counters["megapixels"] = image.getWidth() * image.getHeight() / 1.0e6;
    }

    void BM_ContrastMapRgb (benchmark::State& state) { mapPixels (state, juce::Image::RGB); }
    void BM_ContrastMapArgb (benchmark::State& state) { mapPixels (state, juce::Image::ARGB); }

    void BM_ContrastApply (benchmark::State& state)
    {
        const auto scale = (int) state.range (0);
        auto rendered = editorSizedImage (juce::Image::RGB, scale);
        juce::Image window (juce::Image::RGB, rendered.getWidth(), rendered.getHeight(), false, juce::SoftwareImageType());
        VelmorContrastEffect effect;
        effect.setContrast (1.2f);

        for (auto _ : state)
        {
            juce::Graphics g (window);
            effect.applyEffect (rendered, g, (float) scale, 1.0f);
            benchmark::ClobberMemory();
        }

        state.SetItemsProcessed (state.iterations() * rendered.getWidth() * rendered.getHeight());
    }
}

BENCHMARK (BM_ContrastMapRgb)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ContrastMapArgb)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ContrastApply)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
