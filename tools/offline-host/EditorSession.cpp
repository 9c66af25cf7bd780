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

    /** How long a step's answer gets (a popup opening, a menu taking clicks) before the
        next step. */
    constexpr int afterStepMs = 400;
}

void EditorSession::run()
{
    if (options.editorCycles > 0)
        runCycles();

    if (! options.editorSizes.isEmpty() || ! options.editorSteps.isEmpty() || options.screenshotPath.isNotEmpty())
        runOpenEditor();
}

void EditorSession::runCycles()
{
    juce::StringArray sizes;

    for (int cycle = 0; cycle < options.editorCycles; ++cycle)
    {
        const HostedEditor editor (instance, topLeft);
        sizes.addIfNotAlreadyThere (describeSize (editor.getBounds()));
    }

    printLine ("editor cycles", juce::String (options.editorCycles) + " (opened at " + sizes.joinIntoString (", ")
                                    + (sizes.size() == 1 ? " every time)" : ")"));
}

void EditorSession::runOpenEditor()
{
    HostedEditor editor (instance, topLeft);
    printLine ("editor opened", describeSize (editor.getBounds()));

    if (! options.editorSizes.isEmpty() || ! options.editorSteps.isEmpty())
        HostedEditor::runMessageLoop (settleBeforeResizeMs);

    for (const auto& request : options.editorSizes)
    {
        const auto current = editor.getBounds();
        const auto height = request.height > 0 ? request.height
                                                : juce::jmax (1, juce::roundToInt ((double) request.width * current.getHeight() / current.getWidth()));
        const auto accepted = editor.resize (request.width, height);
        printLine ("editor resize", juce::String (request.width) + "x" + juce::String (height) + " -> " + describeSize (accepted));
    }

    if (! options.editorSteps.isEmpty())
        runSteps (editor);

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

void EditorSession::runSteps (HostedEditor& editor)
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
