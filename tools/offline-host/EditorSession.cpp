#include "EditorSession.h"

#include "DirectPlugView.h"
#include "EditorFrameCounter.h"
#include "HostError.h"
#include "HostedEditor.h"
#include "PngFile.h"
#include "ProcessCpuClock.h"
#include "ScreenClicker.h"
#include "ScreenDamage.h"
#include "ScreenGrabber.h"

#include <chrono>
#include <cstdlib>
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

    /** VELMOR_TIME_SCALE (a whole number, at least 1): the waits below grow with it, for
        slow builds and busy machines. */
    int timeScale()
    {
        static const int scale = []
        {
            const auto* text = std::getenv ("VELMOR_TIME_SCALE");
            return juce::jmax (1, text != nullptr ? std::atoi (text) : 1);
        }();

        return scale;
    }

    /** How long an opened editor's window gets to be framed, focused and painted before
        the first resize or step. */
    constexpr int readyDeadlineMs = 20000;

    /** How long the host's message loop gets to come round after a step. */
    constexpr int roundTripDeadlineMs = 10000;

    /** A step's answer (a popup opening, a menu taking clicks, the repaint) has reached the
        screen once the screen shows no drawing for this long after the step's events were
        handled... */
    constexpr int drawingQuietMs = 100;

    /** ... or, on a screen that never stops drawing (meters while audio plays), after this. */
    constexpr int drawingDeadlineMs = 2000;

    using Clock = std::chrono::steady_clock;

    Clock::time_point scaledFromNow (int ms)
    {
        return Clock::now() + std::chrono::milliseconds ((juce::int64) ms * timeScale());
    }

    /** Runs the message loop until the editor's window can take a first step. */
    template <typename EditorView>
    void waitUntilReady (EditorView& editor)
    {
        const auto deadline = scaledFromNow (readyDeadlineMs);

        for (;;)
        {
            const auto missing = editor.describeWhatIsNotReady();

            if (missing.isEmpty())
                return;

            if (Clock::now() > deadline)
                throw HostError ("the editor's window was not ready for a user within "
                                 + std::to_string (readyDeadlineMs * timeScale() / 1000) + " s: " + missing.toStdString());

            HostedEditor::runMessageLoop (5);
        }
    }

    /** Runs the message loop until what the step sent has been handled (the server has
        taken the events, the plug-in has read them and what it posted in answer has run)
        and its drawing has come to rest. */
    void waitForAnswer (ScreenClicker& screen, ScreenDamage& damage)
    {
        screen.sync();

        for (int pass = 0; pass < 2; ++pass)
            HostedEditor::runMessageLoopRoundTrip (roundTripDeadlineMs * timeScale());

        const auto quiet = std::chrono::milliseconds ((juce::int64) drawingQuietMs * timeScale());
        const auto deadline = scaledFromNow (drawingDeadlineMs);
        auto lastDrawing = Clock::now();

        for (;;)
        {
            damage.read ([&] (juce::Rectangle<int>, unsigned long) { lastDrawing = Clock::now(); });
            const auto now = Clock::now();

            if (now - lastDrawing >= quiet || now > deadline)
                return;

            HostedEditor::runMessageLoop (5);
        }
    }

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
        waitUntilReady (editor);

    for (const auto& request : options.editorSizes)
    {
        const auto current = editor.getBounds();
        const auto height = request.height > 0 ? request.height
                                                : juce::jmax (1, juce::roundToInt ((double) request.width * current.getHeight() / current.getWidth()));
        applySize (editor, request.width, height);
    }

    // Kept until after the picture: a held --editor-press is let go at the end.
    std::optional<ScreenClicker> screen;

    if (! options.editorSteps.isEmpty())
        runSteps (editor, screen.emplace());

    // While audio plays, the editor's own cost: its frames on the screen and the process's
    // CPU time over the --editor-time interval.
    std::optional<EditorFrameCounter> frameCounter;

    if (options.play)
        frameCounter.emplace (editor.getScreenArea());

    const auto playerCpuSeconds = [this] { return player != nullptr ? player->getCpuSeconds() : 0.0; };
    const auto cpuStart = processCpuSeconds();
    const auto messageCpuStart = threadCpuSeconds();
    const auto audioCpuStart = playerCpuSeconds();
    const auto wallStart = std::chrono::steady_clock::now();

    HostedEditor::runMessageLoop (options.editorTimeMs);

    const auto wallSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - wallStart).count();
    const auto cpuSeconds = processCpuSeconds() - cpuStart;
    const auto messageCpuSeconds = threadCpuSeconds() - messageCpuStart;
    const auto audioCpuSeconds = playerCpuSeconds() - audioCpuStart;

    if (frameCounter.has_value())
    {
        const auto frames = frameCounter->stop();
        printLine ("editor frames", juce::String (frames) + " in " + juce::String (wallSeconds, 2) + " s ("
                                        + juce::String (wallSeconds > 0.0 ? frames / wallSeconds : 0.0, 1) + " per second)");
        printLine ("editor cpu", juce::String (shareOfOneCore (cpuSeconds, wallSeconds), 1) + " % of one core ("
                                     + juce::String (cpuSeconds, 3) + " s of CPU in " + juce::String (wallSeconds, 2) + " s)");

        // The same time by thread: the message thread (the editor's frames and paints, the
        // window system's events, the host's message loop), the playing thread (the
        // plug-in's processing, and the host's handing of blocks) and the rest (the
        // plug-in's and the host's timer threads, the frame counter).
        const auto share = [wallSeconds] (double seconds) { return juce::String (shareOfOneCore (seconds, wallSeconds), 1) + " %"; };
        printLine ("editor cpu by thread", "message " + share (messageCpuSeconds) + ", audio " + share (audioCpuSeconds) + ", other "
                                               + share (juce::jmax (0.0, cpuSeconds - messageCpuSeconds - audioCpuSeconds)));
    }

    printLine ("editor size", describeSize (editor.getBounds()));

    if (options.screenshotPath.isNotEmpty())
    {
        const auto file = resolveCommandLinePath (options.screenshotPath);
        const auto picture = ScreenGrabber::grab (editor.getScreenArea());
        writePngFile (picture, file, "the screenshot");
        printLine ("screenshot", file.getFullPathName() + " (" + describeSize (picture.getBounds()) + ")");
    }

    if (screen.has_value())
        screen->release();
}

template <typename EditorView>
void EditorSession::runSteps (EditorView& editor, ScreenClicker& screen)
{
    using Kind = HostOptions::EditorStep::Kind;
    ScreenDamage damage;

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
            case Kind::press:       screen.press (onScreen (step.point), step.button, step.modifiers); break;
            case Kind::wheel:       screen.wheel (onScreen (step.point), step.amount, step.modifiers); break;
            case Kind::typeText:    screen.typeText (step.text); break;
            case Kind::pressKey:    screen.pressKey (step.text, step.modifiers); break;
            case Kind::wait:        break;
        }

        if (step.kind == Kind::wait)
            HostedEditor::runMessageLoop (step.amount);
        else
            waitForAnswer (screen, damage);

        printLine (step.describe().upToFirstOccurrenceOf (": ", false, false), step.describe().fromFirstOccurrenceOf (": ", false, false));
    }
}
