#include "EditorSession.h"

#include "DirectPlugView.h"
#include "EditorFrameCounter.h"
#include "HostError.h"
#include "HostedEditor.h"
#include "PngFile.h"
#include "ProcessCpuClock.h"
#include "ScreenClicker.h"
#include "ScreenGrabber.h"

#include <chrono>
#include <iostream>
#include <optional>

namespace
{
    juce::String describeSize (juce::Rectangle<int> bounds)
    {
        return juce::String (bounds.getWidth()) + "x" + juce::String (bounds.getHeight());
    }

    void printLine (const juce::String& key, const juce::String& value)
    {
        std::cout << (key + ": " + value + "\n").toRawUTF8() << std::flush;
    }

    const juce::Point<int> topLeft { EditorSession::windowPosition, EditorSession::windowPosition };

    /** How long an opened editor is left alone before the first resize: long enough for
        whatever size the editor itself applies when it opens to have settled, as no user
        drags a window frame sooner. */
    constexpr int settleBeforeResizeMs = 400;

    /** How long a step's answer gets (a popup opening, a menu taking clicks) before the
        next step. */
    constexpr int afterStepMs = 400;

    /** A size proposed through JUCE's host window: asked for, then set. */
    void applySize (HostedEditor& editor, int width, int height)
    {
        const auto accepted = editor.resize (width, height);
        printLine ("editor resize", juce::String (width) + "x" + juce::String (height) + " -> " + describeSize (accepted));
    }

    /** A size the host sets on the view without asking, and what the plug-in asked for. */
    void applySize (DirectPlugView& view, int width, int height)
    {
        view.takeResizeRequests();
        const auto shown = view.setHostSize (width, height);
        juce::StringArray asked;

        for (const auto& request : view.takeResizeRequests())
            asked.add (describeSize (request));

        printLine ("editor host size", juce::String (width) + "x" + juce::String (height) + " -> " + describeSize (shown)
                                           + " (asked for: " + (asked.isEmpty() ? juce::String ("nothing") : asked.joinIntoString (", ")) + ")");
    }
}

void EditorSession::run()
{
    if (options.editorCycles > 0)
        runCycles();

    if (! options.editorSizes.isEmpty() || ! options.editorSteps.isEmpty() || options.screenshotPath.isNotEmpty()
        || options.drivesViewDirectly())
        runOpenEditor();
}

void EditorSession::runCycles()
{
    juce::StringArray sizes;

    // As a user of a DAW does it: focus moves into the view and out again, and the next
    // focus change is still queued when the window closes. Every other cycle the host's
    // window goes first, with the view still in it.
    for (int cycle = 0; cycle < options.editorCycles; ++cycle)
    {
        HostedEditor editor (instance, topLeft);
        sizes.addIfNotAlreadyThere (describeSize (editor.getBounds()));
        editor.moveFocusThroughView();
        editor.moveFocusThroughView();

        if (cycle % 2 == 1)
            editor.closeWindowFirst();
    }

    printLine ("editor cycles", juce::String (options.editorCycles) + " (opened at " + sizes.joinIntoString (", ")
                                    + (sizes.size() == 1 ? " every time)" : ")"));
}

void EditorSession::runOpenEditor()
{
    if (options.drivesViewDirectly())
    {
        DirectPlugView view (instance, topLeft, options.hostMinimumSize);
        runOpenedEditor (view);
    }
    else
    {
        HostedEditor editor (instance, topLeft);
        runOpenedEditor (editor);
    }
}

template <typename EditorView>
void EditorSession::runOpenedEditor (EditorView& editor)
{
    printLine ("editor opened", describeSize (editor.getBounds()));

    if (! options.editorSizes.isEmpty() || ! options.editorSteps.isEmpty())
        HostedEditor::runMessageLoop (settleBeforeResizeMs);

    for (const auto& request : options.editorSizes)
    {
        const auto current = editor.getBounds();
        const auto height = request.height > 0 ? request.height
                                                : juce::jmax (1, juce::roundToInt ((double) request.width * current.getHeight() / current.getWidth()));
        applySize (editor, request.width, height);
    }

    if (! options.editorSteps.isEmpty())
        runSteps (editor);

    // While audio plays, the editor's own cost: its frames on the screen and the process's
    // CPU time over the --editor-time interval.
    std::optional<EditorFrameCounter> frameCounter;

    if (options.play)
        frameCounter.emplace (editor.getScreenArea());

    const auto cpuStart = processCpuSeconds();
    const auto wallStart = std::chrono::steady_clock::now();

    HostedEditor::runMessageLoop (options.editorTimeMs);

    const auto wallSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - wallStart).count();
    const auto cpuSeconds = processCpuSeconds() - cpuStart;

    if (frameCounter.has_value())
    {
        const auto frames = frameCounter->stop();
        printLine ("editor frames", juce::String (frames) + " in " + juce::String (wallSeconds, 2) + " s ("
                                        + juce::String (wallSeconds > 0.0 ? frames / wallSeconds : 0.0, 1) + " per second)");
        printLine ("editor cpu", juce::String (shareOfOneCore (cpuSeconds, wallSeconds), 1) + " % of one core ("
                                     + juce::String (cpuSeconds, 3) + " s of CPU in " + juce::String (wallSeconds, 2) + " s)");
    }

    printLine ("editor size", describeSize (editor.getBounds()));

    if (options.screenshotPath.isNotEmpty())
    {
        const auto file = resolveCommandLinePath (options.screenshotPath);
        const auto picture = ScreenGrabber::grab (editor.getScreenArea());
        writePngFile (picture, file, "the screenshot");
        printLine ("screenshot", file.getFullPathName() + " (" + describeSize (picture.getBounds()) + ")");
    }
}

template <typename EditorView>
void EditorSession::runSteps (EditorView& editor)
{
    using Kind = HostOptions::EditorStep::Kind;
    ScreenClicker screen;

    for (const auto& step : options.editorSteps)
    {
        // The editor's logical pixels on the screen, as the window shows them now.
        const auto area = editor.getScreenArea();
        const auto scale = (double) area.getWidth() / juce::jmax (1, editor.getBounds().getWidth());
        const auto onScreen = [&] (juce::Point<int> p) { return area.getPosition() + (p.toDouble() * scale).roundToInt(); };

        switch (step.kind)
        {
            case Kind::click:       screen.click (onScreen (step.point), step.button, step.modifiers, 1); break;
            case Kind::doubleClick: screen.click (onScreen (step.point), step.button, step.modifiers, 2); break;
            case Kind::hover:       screen.hover (onScreen (step.point)); break;
            case Kind::drag:        screen.drag (onScreen (step.point), onScreen (step.target), step.button, step.modifiers); break;
            case Kind::wheel:       screen.wheel (onScreen (step.point), step.amount, step.modifiers); break;
            case Kind::typeText:    screen.typeText (step.text); break;
            case Kind::pressKey:    screen.pressKey (step.text, step.modifiers); break;
            case Kind::wait:        break;
        }

        HostedEditor::runMessageLoop (step.kind == Kind::wait ? step.amount : afterStepMs);
        printLine (step.describe().upToFirstOccurrenceOf (": ", false, false), step.describe().fromFirstOccurrenceOf (": ", false, false));
    }
}
