// Cost of the editor's contrast filter at an editor width of 1880 (1880 x 1397 with the
// lower panel open), at display scales 1 and 2, with the software renderer:
// - shaded map: the editor's last layers and contrast as one mapping (ShadedContrastMapping)
//   over a strip of an editor 940 or 1880 wide at display scale 1 or 2, as a frame of the
//   moving spectrum re-renders it: 40 logical rows across the lower panel's shade (odd
//   width and origin), or over the whole editor;
// - map: the table lookup over the rendered editor image alone (RGB, as the opaque editor
//   renders; ARGB for comparison);
// - apply: what the framework runs per repaint on top of the editor's own painting: the
//   mapping plus drawing the image into the window's image;
// - editor repaint: a full repaint of the real editor (lower panel open) into a window
//   image, at contrast 1 (no filter) and at the default 0.96 and at 1.2 (the filter
//   installed: the framework renders the editor into an image of its own first, then
//   filters it). The difference between the two is the filter's whole cost per repaint;
// - meter repaint: the same, clipped to the gain-reduction meter, as the frame loop
//   repaints a moving meter. Painted directly (paintEntireComponent, as a snapshot or a
//   top-level window paints it) the framework renders the whole editor into its image
//   for every such repaint;
// - in window: the editor as a child of a window component, as every host shows it, so
//   the paint goes through the editor's filtered picture: the meter (or the whole
//   editor) is invalidated and the window paints that area, as a host's repaint does.

#include "gui/editor/NewProjectAudioProcessorEditor.h"
#include "gui/editor/ShadedContrastMapping.h"
#include "gui/look/DitheredShade.h"
#include "gui/editor/VelmorContrastEffect.h"
#include "processor/NewProjectAudioProcessor.h"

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

    void BM_ShadedContrastMap (benchmark::State& state)
    {
        const auto width = (int) state.range (0), scale = (int) state.range (1);
        const auto whole = state.range (2) != 0;
        const auto height = juce::roundToInt (0.743f * (float) width), split = juce::roundToInt (0.396f * (float) width);
        juce::Image image (juce::Image::RGB, width * scale, height * scale, false, juce::SoftwareImageType());
        {
            juce::Graphics g (image);
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xff212225), 0.0f, 0.0f, juce::Colour (0xff101112), 0.0f,
                                                     (float) image.getHeight(), false));
            g.fillAll();
        }

        VelmorContrastEffect effect;
        effect.setContrast (0.96f);
        ShadeCache shadeCache;
        const auto& tile = ditheredShadeImage (shadeCache, (float) scale, (float) (height - split), 0.045f);
        ShadedContrastMapping mapping;
        mapping.prepare (tile, juce::Rectangle<int> (0, split, width, height - split) * scale,
                         juce::Colours::white.withAlpha ((juce::uint8) 4), effect.getTable());

        const auto strip = whole ? image.getBounds()
                                 : juce::Rectangle<int> (13, split + width / 5, width - 41, 40) * scale;

        for (auto _ : state)
        {
            const juce::Image::BitmapData pixels (image, strip.getX(), strip.getY(), strip.getWidth(), strip.getHeight(),
                                                  juce::Image::BitmapData::readWrite);
            mapping.map (pixels, strip.getPosition());
            benchmark::ClobberMemory();
        }

        state.SetItemsProcessed (state.iterations() * strip.getWidth() * strip.getHeight());
        state.counters["px"] = strip.getWidth() * strip.getHeight();
    }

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

namespace
{
    /** The real editor, 1880 wide with the lower panel open, at a contrast. */
    struct ContrastScene
    {
        explicit ContrastScene (float contrast)
        {
            processor.sidechainPanelOpen = true;
            processor.editorWidth = editorWidth;
            editor = std::make_unique<NewProjectAudioProcessorEditor> (processor);
            auto settings = editor->getGraphicsSettings();
            settings.contrast = contrast;
            settings.editorWidth = editorWidth;
            editor->applyGraphicsSettings (settings);
        }

        juce::Component* meter() const
        {
            for (auto* child : editor->getChildren())
                if (dynamic_cast<GainReductionMeter*> (child) != nullptr)
                    return child;

            return nullptr;
        }

        NewProjectAudioProcessor processor;
        std::unique_ptr<NewProjectAudioProcessorEditor> editor;
    };

    void editorRepaint (benchmark::State& state, bool meterOnly)
    {
        initialiseJuce();
        const auto scale = (float) state.range (1);
        ContrastScene scene ((float) state.range (0) / 100.0f);
        auto& editor = *scene.editor;

        juce::Image window (juce::Image::RGB, juce::roundToInt ((float) editor.getWidth() * scale),
                            juce::roundToInt ((float) editor.getHeight() * scale), false, juce::SoftwareImageType());

        const auto meterArea = scene.meter() != nullptr ? scene.meter()->getBounds() : juce::Rectangle<int>();

        const auto repaint = [&]
        {
            juce::Graphics g (window);
            g.addTransform (juce::AffineTransform::scale (scale));

            if (meterOnly)
                g.reduceClipRegion (meterArea);

            editor.paintEntireComponent (g, false);
        };

        // The first paints fill the editor's and the controls' image caches.
        repaint();
        repaint();

        for (auto _ : state)
        {
            repaint();
            benchmark::ClobberMemory();
        }

        state.counters["filtered"] = editor.getComponentEffect() != nullptr ? 1.0 : 0.0;
        state.counters["height"] = editor.getHeight();
    }

    void BM_EditorRepaint (benchmark::State& state) { editorRepaint (state, false); }
    void BM_EditorMeterRepaint (benchmark::State& state) { editorRepaint (state, true); }

    void editorRepaintInWindow (benchmark::State& state, bool meterOnly)
    {
        initialiseJuce();
        const auto scale = (float) state.range (1);
        ContrastScene scene ((float) state.range (0) / 100.0f);
        auto& editor = *scene.editor;

        juce::Component window;
        window.setSize (editor.getWidth(), editor.getHeight());
        window.addAndMakeVisible (editor);

        juce::Image image (juce::Image::RGB, juce::roundToInt ((float) editor.getWidth() * scale),
                           juce::roundToInt ((float) editor.getHeight() * scale), false, juce::SoftwareImageType());

        auto* meter = scene.meter();

        const auto repaint = [&]
        {
            auto* changed = meterOnly && meter != nullptr ? meter : static_cast<juce::Component*> (&editor);
            changed->repaint();

            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));
            g.reduceClipRegion (window.getLocalArea (changed->getParentComponent(), changed->getBounds()));
            window.paintEntireComponent (g, false);
        };

        repaint();
        repaint();

        for (auto _ : state)
        {
            repaint();
            benchmark::ClobberMemory();
        }

        state.counters["filtered"] = editor.getCachedComponentImage() != nullptr ? 1.0 : 0.0;
        window.removeChildComponent (&editor);
    }

    void BM_EditorRepaintInWindow (benchmark::State& state) { editorRepaintInWindow (state, false); }
    void BM_EditorMeterRepaintInWindow (benchmark::State& state) { editorRepaintInWindow (state, true); }
}

BENCHMARK (BM_ShadedContrastMap)->ArgNames ({ "width", "scale", "whole" })
    ->Args ({ 940, 1, 0 })->Args ({ 1880, 1, 0 })->Args ({ 940, 2, 0 })->Args ({ 940, 1, 1 })
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ContrastMapRgb)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ContrastMapArgb)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ContrastApply)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EditorMeterRepaint)->ArgNames ({ "contrast%", "scale" })
    ->Args ({ 100, 1 })->Args ({ 96, 1 })->Args ({ 100, 2 })->Args ({ 96, 2 })
    ->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EditorRepaint)->ArgNames ({ "contrast%", "scale" })
    ->Args ({ 100, 1 })->Args ({ 96, 1 })->Args ({ 120, 1 })->Args ({ 100, 2 })->Args ({ 96, 2 })
    ->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EditorMeterRepaintInWindow)->ArgNames ({ "contrast%", "scale" })
    ->Args ({ 100, 1 })->Args ({ 96, 1 })->Args ({ 100, 2 })->Args ({ 96, 2 })
    ->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EditorRepaintInWindow)->ArgNames ({ "contrast%", "scale" })
    ->Args ({ 100, 1 })->Args ({ 96, 1 })->Args ({ 100, 2 })->Args ({ 96, 2 })
    ->Unit (benchmark::kMillisecond);
