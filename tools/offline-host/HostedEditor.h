#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The plug-in's editor, open in a top-level window on the X display, as a DAW shows it.

    The editor comes from JUCE's VST3 hosting (AudioPluginInstance::createEditorIfNeeded):
    a host-side component that holds the plug-in's IPlugView, attached to an X window of
    its own. It goes on the desktop bare (no title bar or border: under Xvfb there is no
    window manager), at a fixed position, and the host's message loop runs until the
    view has attached. The plug-in's X error handling is made harmless after creation:
    with two copies of JUCE in one process (the host's and the plug-in's), Xlib's default
    handler, which ends the process, can otherwise be left installed.

    Resizing goes the way a DAW's window frame does it: the host-side component takes the
    proposed size, asks the view (IPlugView::checkSizeConstraint), takes what the plug-in
    answers and hands it to IPlugView::onSize.

    Main (message) thread only.
*/
class HostedEditor
{
public:
    /** Opens the editor with its top-left corner at topLeft (logical pixels) and runs the
        message loop until it has attached and painted. Throws HostError when the plug-in
        has no editor or no window can be opened. */
    HostedEditor (juce::AudioPluginInstance& instance, juce::Point<int> topLeft);

    /** Closes the window and deletes the editor, then lets the plug-in's messages run. */
    ~HostedEditor();

    /** The size the host shows now, in logical pixels. */
    juce::Rectangle<int> getBounds() const;

    /** The window's area on the screen, in the display's physical pixels. */
    juce::Rectangle<int> getScreenArea() const;

    /** Proposes a size as a host's window frame does, lets the plug-in answer, and returns
        the size the host shows afterwards. */
    juce::Rectangle<int> resize (int width, int height);

    /** Runs the message loop (and with it the plug-in's painting and timers) for ms. */
    static void runMessageLoop (int ms);

    HostedEditor (const HostedEditor&) = delete;
    HostedEditor& operator= (const HostedEditor&) = delete;

private:
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};
