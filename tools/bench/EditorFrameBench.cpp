// Cost of an idle 940-wide editor (lower panel open, default graphics settings), as its
// display callback runs it:
// - one frame: the paced frame body (brightness, monitor and registry checks, pacing,
//   AutoGain ring, power and pulse, control sync) with nothing changing;
// - one full repaint: the whole editor painted into a 940 x 698 software image at display
//   scale 1, as after a resize or a window move (and once every 30 s for the brightness
//   drift), cached gradient and grain included; also at 1880 wide (1880 x 1397);
// - the editor's own layers of that repaint, without its children, drawn from the cached
//   background picture (as every paint after the first) and painted directly (as the
//   first paint, or one after a change of size, scale or palette).
// The idle share of one core at a display rate R is R x frame + full repaint / 30 s; the
// benchmark reports it for 60 and 144 Hz as the counters cpu60 and cpu144 (percent).

#include "gui/editor/NewProjectAudioProcessorEditor.h"
#include "processor/NewProjectAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <map>

/** The editor's frame steps, as the display callback runs them while the editor shows. */
struct EditorTestAccess
{
    static void runFrame (NewProjectAudioProcessorEditor& e, double frameTime, double now) { e.runFrame (frameTime, now); }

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

    struct IdleEditor
    {
        explicit IdleEditor (int width)
        {
            processor.editorWidth = width;
            processor.sidechainPanelOpen = true;
            editor = std::make_unique<NewProjectAudioProcessorEditor> (processor);
        }

        NewProjectAudioProcessor processor;
        std::unique_ptr<NewProjectAudioProcessorEditor> editor;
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

        for (auto _ : state)
        {
            t += 1.0 / 60.0;
            EditorTestAccess::runFrame (*scene.editor, t, t);
            ++frames;
        }

        measuredFrameSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count() / (double) frames;
        setShareCounters (state);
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

BENCHMARK (BM_EditorFullRepaint)->ArgName ("width")->Arg (940)->Arg (1880)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EditorOwnLayers)->ArgName ("width")->Arg (940)->Arg (1880)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EditorOwnLayersUncached)->ArgName ("width")->Arg (940)->Arg (1880)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EditorIdleFrame)->Unit (benchmark::kMicrosecond);
