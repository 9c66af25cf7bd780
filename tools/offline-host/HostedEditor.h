#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class EmbeddingWindow;

/** The plug-in's editor, open in a window of the host's on the display, as a DAW shows it.

    The editor comes from JUCE's VST3 hosting (AudioPluginInstance::createEditorIfNeeded):
    a host-side component that holds the plug-in's IPlugView, attached to an X window of
    its own. On Linux that component goes into a window of the host's own X connection
    (EmbeddingWindow, framed by the window manager), as GTK hosts embed a view; on Windows
    it goes on the desktop bare. The host's message loop runs until the view has attached.
    The host's X error handler (XErrorRecorder) ends the run on any X error.

    Resizing goes the way a DAW's window frame does it: the host-side component takes the
    proposed size, asks the view (IPlugView::checkSizeConstraint), takes what the plug-in
    answers and hands it to IPlugView::onSize; the host's window follows the editor.

    Main (message) thread only.
*/
class HostedEditor
{
public:
    /** Opens the editor with its top-left corner at topLeft (logical pixels) and runs the
        message loop until it has attached and painted. Throws HostError when the plug-in
        has no editor or no window can be opened. */
    HostedEditor (juce::AudioPluginInstance& instance, juce::Point<int> topLeft);

    /** Closes the editor the way DAWs do: the view is removed and deleted first, then the
        host's window is destroyed, then the plug-in's messages run. */
    ~HostedEditor();

    /** The size the host shows now, in logical pixels. */
    juce::Rectangle<int> getBounds() const;

    /** The window's area on the screen, in the display's physical pixels. */
    juce::Rectangle<int> getScreenArea() const;

    /** Proposes a size as a host's window frame does, lets the plug-in answer, and returns
        the size the host shows afterwards. */
    juce::Rectangle<int> resize (int width, int height);

    /** Moves the keyboard focus from the host's window into the view's and back (X11; a
        no-op elsewhere), then lets the plug-in see some of it. */
    void moveFocusThroughView();

    /** Closes the editor the other way round, as a host that closes its window first: the
        focus moves through the view once more and the host's window (and with it the
        view's) is destroyed while the plug-in's events are still queued, then the view is
        removed and deleted. */
    void closeWindowFirst();

    /** What keeps the window from taking a user's first step (EmbeddingWindow), or an
        empty text when nothing does (always on Windows). */
    juce::String describeWhatIsNotReady();

    /** Runs the message loop (and with it the plug-in's painting and timers) for ms. */
    static void runMessageLoop (int ms);

    /** Runs the message loop until a message posted now has been delivered: whatever the
        plug-in's connections had to read when it was posted (the X events of a step the
        server has taken) has been read and handled by then, as the loop serves every
        ready source in one pass. Throws HostError when it takes longer than timeoutMs. */
    static void runMessageLoopRoundTrip (int timeoutMs);

    HostedEditor (const HostedEditor&) = delete;
    HostedEditor& operator= (const HostedEditor&) = delete;

private:
    void runMessageLoopAndFollow (int ms);

    std::unique_ptr<EmbeddingWindow> window;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};
