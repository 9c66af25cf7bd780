#include "EditorSession.h"

#include "HostError.h"
#include "HostedEditor.h"
#include "PngFile.h"
#include "ScreenClicker.h"
#include "ScreenGrabber.h"

#include <iostream>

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

    /** How long a click's answer gets (a popup opening, a menu taking clicks) before the
        next step. */
    constexpr int afterClickMs = 400;
}

void EditorSession::run()
{
    if (options.editorCycles > 0)
        runCycles();

    if (! options.editorSizes.isEmpty() || ! options.editorClicks.isEmpty() || options.screenshotPath.isNotEmpty())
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
    HostedEditor editor (instance, topLeft);
    printLine ("editor opened", describeSize (editor.getBounds()));

    if (! options.editorSizes.isEmpty() || ! options.editorClicks.isEmpty())
        HostedEditor::runMessageLoop (settleBeforeResizeMs);

    for (const auto& request : options.editorSizes)
    {
        const auto current = editor.getBounds();
        const auto height = request.height > 0 ? request.height
                                                : juce::jmax (1, juce::roundToInt ((double) request.width * current.getHeight() / current.getWidth()));
        const auto accepted = editor.resize (request.width, height);
        printLine ("editor resize", juce::String (request.width) + "x" + juce::String (height) + " -> " + describeSize (accepted));
    }

    for (const auto& point : options.editorClicks)
    {
        const auto area = editor.getScreenArea();
        const auto scale = (double) area.getWidth() / juce::jmax (1, editor.getBounds().getWidth());
        ScreenClicker::click (area.getPosition() + (point.toDouble() * scale).roundToInt());
        HostedEditor::runMessageLoop (afterClickMs);
        printLine ("editor click", juce::String (point.x) + "," + juce::String (point.y));
    }

    HostedEditor::runMessageLoop (options.editorTimeMs);
    printLine ("editor size", describeSize (editor.getBounds()));

    if (options.screenshotPath.isNotEmpty())
    {
        const auto file = resolveCommandLinePath (options.screenshotPath);
        const auto picture = ScreenGrabber::grab (editor.getScreenArea());
        writePngFile (picture, file, "the screenshot");
        printLine ("screenshot", file.getFullPathName() + " (" + describeSize (picture.getBounds()) + ")");
    }
}
