// Cost of an idle 940-wide editor (lower panel open, default graphics settings), as its
// display callback runs it:
// - one frame: the paced frame body (brightness, monitor and registry checks, pacing,
//   AutoGain ring, power and pulse, control sync) with nothing changing, as it runs in a
//   shown window, and the repaint of whatever it invalidated (the counter px: logical
//   pixels a frame repaints);
// - one full repaint: the whole editor painted into a 940 x 698 software image at display
//   scale 1, as after a resize or a window move (and once every 30 s for the brightness
//   drift), cached gradient and grain included; also at 1880 wide (1880 x 1397);
// - the editor's own layers of that repaint, without its children, drawn from the cached
//   background picture (as every paint after the first) and painted directly (as the
//   first paint, or one after a change of size, scale or palette).
// The idle share of one core at a display rate R is R x frame + full repaint / 30 s; the
// benchmark reports it for 60 and 144 Hz as the counters cpu60 and cpu144 (percent).
//
// BM_EditorPlayingFrame: one frame of an open editor while a prepared processor plays
// (1/60 s of audio per frame, processed outside the timing) either a drum-like loop or,
// with demo = 1, the drums and bass that velmor-host --play plays, whose comb of bass
// harmonics and hi-hats makes a far busier spectrum line to redraw: the frame
// body as it runs in a shown window (meters, rings, pulse, and the spectrum's refresh when
// the lower panel shows it), and the repaint of what the frame invalidated, as the
// window's repaint renders it (through the editor's contrast picture, clipped to the
// invalidated areas). At 940 and 1880 wide, folded and unfolded
// (the "Sidechain" tab); the counter cpu60 is the share of one core at 60 frames per
// second (percent), the audio not included, and px the logical pixels a frame repaints.

#include "../offline-host/DemoSignal.h"
#include "gui/editor/ContrastCachedImage.h"
#include "gui/editor/NewProjectAudioProcessorEditor.h"
#include "processor/NewProjectAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <map>

/** The editor's frame steps, as the display callback runs them while the editor shows. */
struct EditorTestAccess
{
    /** A frame as the display callback runs it once it has found the window showing: the
        meters, the pulse and the spectrum then take the editor as their shown ancestor.
        (Without a window, Component::isShowing is false and they would skip their work.) */
    static void runShownFrame (NewProjectAudioProcessorEditor& e, double frameTime, double now)
    {
        const juce::ScopedValueSetter<bool> shown (e.frameShowing, true);
        e.runFrame (frameTime, now);
    }

    static void paintUncached (NewProjectAudioProcessorEditor& e, juce::Graphics& g)
    {
        const juce::Graphics::ScopedSaveState state (g);
        e.excludeOpaqueChildren (g);
        e.paintBackgroundLayers (g, g.getInternalContext().getPhysicalPixelScaleFactor());
        e.paintTopBar (g, juce::roundToInt (0.048f * (float) e.getWidth()));
    }
};

namespace
{
    void initialiseJuce()
    {
        static const auto* juceInitialiser = new juce::ScopedJuceInitialiser_GUI();
        juce::ignoreUnused (juceInitialiser);
    }

    /** Paints into target what was invalidated since the last paint, as the window's repaint
        renders it (through the editor's contrast picture, clipped to the invalidated areas);
        returns the logical pixels repainted. */
    double paintInvalidated (NewProjectAudioProcessorEditor& editor, juce::Image& target)
    {
        juce::Graphics g (target);

        if (auto* cache = dynamic_cast<ContrastCachedImage*> (editor.getCachedComponentImage()))
        {
            const auto stale = cache->getStaleArea();
            double pixels = 0.0;

            for (const auto& r : stale)
                pixels += (double) r.getWidth() * r.getHeight();

            g.reduceClipRegion (stale);

            if (! g.isClipEmpty())
                cache->paint (g);

            return pixels;
        }

        editor.paintEntireComponent (g, false);
        return (double) editor.getWidth() * editor.getHeight();
    }

    struct IdleEditor
    {
        explicit IdleEditor (int width)
        {
            processor.editorWidth = width;
            processor.sidechainPanelOpen = true;
            editor = std::make_unique<NewProjectAudioProcessorEditor> (processor);
            editor->setVisible (true);
            target = juce::Image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true, juce::SoftwareImageType());
            paintInvalidated (*editor, target);
        }

        NewProjectAudioProcessor processor;
        std::unique_ptr<NewProjectAudioProcessorEditor> editor;
        juce::Image target;   ///< what the idle frames repaint into
    };

    IdleEditor& idleEditor (int width = 940)
    {
        initialiseJuce();
        static std::map<int, IdleEditor*> scenes;
        auto*& scene = scenes[width];

        if (scene == nullptr)
            scene = new IdleEditor (width);

        return *scene;
    }

    double measuredFrameSeconds = 0.0;
    double measuredPaintSeconds = 0.0;

    void setShareCounters (benchmark::State& state)
    {
        if (measuredFrameSeconds <= 0.0 || measuredPaintSeconds <= 0.0)
            return;

        const auto share = [] (double rate) { return 100.0 * (rate * measuredFrameSeconds + measuredPaintSeconds / 30.0); };
        state.counters["cpu60"] = share (60.0);
        state.counters["cpu144"] = share (144.0);
    }

    void BM_EditorIdleFrame (benchmark::State& state)
    {
        auto& scene = idleEditor();
        double t = 1000.0;

        const auto start = std::chrono::steady_clock::now();
        std::int64_t frames = 0;
        double pixels = 0.0;

        for (auto _ : state)
        {
            t += 1.0 / 60.0;
            EditorTestAccess::runShownFrame (*scene.editor, t, t);
            pixels += paintInvalidated (*scene.editor, scene.target);
            ++frames;
        }

        measuredFrameSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count() / (double) frames;
        setShareCounters (state);
        state.counters["px"] = pixels / (double) frames;
    }

    void BM_EditorFullRepaint (benchmark::State& state)
    {
        auto& scene = idleEditor ((int) state.range (0));
        juce::Image image (juce::Image::ARGB, scene.editor->getWidth(), scene.editor->getHeight(), true,
                           juce::SoftwareImageType());

        const auto start = std::chrono::steady_clock::now();
        std::int64_t paints = 0;

        for (auto _ : state)
        {
            juce::Graphics g (image);
            scene.editor->paintEntireComponent (g, false);
            ++paints;
        }

        if (state.range (0) == 940)
        {
            measuredPaintSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count() / (double) paints;
            setShareCounters (state);
        }
    }

    /** The editor's own layers alone (background, grain, separators, headings, top bar and
        the layers over the children), without the children. */
    void BM_EditorOwnLayers (benchmark::State& state)
    {
        auto& scene = idleEditor ((int) state.range (0));
        juce::Image image (juce::Image::ARGB, scene.editor->getWidth(), scene.editor->getHeight(), true,
                           juce::SoftwareImageType());

        for (auto _ : state)
        {
            juce::Graphics g (image);
            scene.editor->paint (g);
            scene.editor->paintOverChildren (g);
        }
    }

    /** The same layers painted directly, without the cached background picture. */
    void BM_EditorOwnLayersUncached (benchmark::State& state)
    {
        auto& scene = idleEditor ((int) state.range (0));
        juce::Image image (juce::Image::ARGB, scene.editor->getWidth(), scene.editor->getHeight(), true,
                           juce::SoftwareImageType());

        for (auto _ : state)
        {
            juce::Graphics g (image);
            EditorTestAccess::paintUncached (*scene.editor, g);
            scene.editor->paintOverChildren (g);
        }
    }
}

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    /** A prepared processor playing 24 dB over its threshold, with its editor open: a
        drum-like loop (a decaying low thump twice a second over quiet noise) or, with
        playDemo, velmor-host's demo, looped. */
    struct PlayingEditor
    {
        PlayingEditor (int width, bool unfolded, bool playDemo)
        {
            if (playDemo)
                demo = DemoSignal::generate (sampleRate).samples;

            processor.editorWidth = width;
            processor.sidechainPanelOpen = unfolded;
            processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
            processor.prepareToPlay (sampleRate, blockSize);

            // 24 dB of threshold: the meter and the AutoGain ring move.
            if (auto* threshold = processor.parameters.getParameter ("threshold"))
                threshold->setValueNotifyingHost (threshold->convertTo0to1 (24.0f));

            editor = std::make_unique<NewProjectAudioProcessorEditor> (processor);
            editor->setVisible (true);
            target = juce::Image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true, juce::SoftwareImageType());
            paintInvalidated();
        }

        ~PlayingEditor()
        {
            editor.reset();
            processor.releaseResources();
        }

        /** 1/60 s of audio through the processor, block by block. */
        void play()
        {
            auto left = (int) std::lround (sampleRate / 60.0);

            while (left > 0)
            {
                const auto n = juce::jmin (left, blockSize);
                buffer.setSize (2, n, false, false, true);

                for (int i = 0; i < n; ++i, ++position)
                {
                    if (demo.getNumSamples() > 0)
                    {
                        const auto at = (int) (position % demo.getNumSamples());

                        for (int c = 0; c < 2; ++c)
                            buffer.setSample (c, i, demo.getSample (c % demo.getNumChannels(), at));

                        continue;
                    }

                    const auto t = (double) (position % 24000) / sampleRate;
                    const auto thump = 0.7 * std::exp (-t * 18.0) * std::sin (2.0 * juce::MathConstants<double>::pi * 60.0 * t);
                    const auto noise = 0.05 * (random.nextDouble() * 2.0 - 1.0);

                    for (int c = 0; c < 2; ++c)
                        buffer.setSample (c, i, (float) (thump + noise));
                }

                juce::MidiBuffer midi;
                processor.processBlock (buffer, midi);
                left -= n;
            }
        }

        /** The repaint of what was invalidated since the last one, as the window does it. */
        void paintInvalidated() { stalePixels += ::paintInvalidated (*editor, target); }

        NewProjectAudioProcessor processor;
        std::unique_ptr<NewProjectAudioProcessorEditor> editor;
        juce::AudioBuffer<float> demo;
        juce::AudioBuffer<float> buffer { 2, blockSize };
        juce::Image target;
        juce::Random random { 29 };
        juce::int64 position = 0;
        double stalePixels = 0.0;   ///< logical pixels repainted, summed over the paints
    };

    void BM_EditorPlayingFrame (benchmark::State& state)
    {
        initialiseJuce();
        PlayingEditor scene ((int) state.range (0), state.range (1) != 0, state.range (2) != 0);
        scene.stalePixels = 0.0;
        double t = 1000.0;
        double seconds = 0.0;

        for (auto _ : state)
        {
            scene.play();
            t += 1.0 / 60.0;

            const auto start = std::chrono::steady_clock::now();
            EditorTestAccess::runShownFrame (*scene.editor, t, t);

            scene.paintInvalidated();
            const auto elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            state.SetIterationTime (elapsed);
            seconds += elapsed;
        }

        if (state.iterations() > 0)
        {
            state.counters["cpu60"] = 100.0 * 60.0 * seconds / (double) state.iterations();
            state.counters["px"] = scene.stalePixels / (double) state.iterations();
        }
    }
}

BENCHMARK (BM_EditorPlayingFrame)
    ->ArgNames ({ "width", "unfolded", "demo" })
    ->ArgsProduct ({ { 940, 1880 }, { 0, 1 }, { 0, 1 } })
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EditorFullRepaint)->ArgName ("width")->Arg (940)->Arg (1880)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EditorOwnLayers)->ArgName ("width")->Arg (940)->Arg (1880)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EditorOwnLayersUncached)->ArgName ("width")->Arg (940)->Arg (1880)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EditorIdleFrame)->Unit (benchmark::kMicrosecond);
