#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class EmbeddingWindow;

/** The plug-in's editor view driven by the host directly, as DAWs with VST3 window code
    of their own drive it, not through JUCE's host-side window (which always asks the view
    with IPlugView::checkSizeConstraint before IPlugView::onSize):

      - the host creates an edit controller of its own from the bundle's factory, connects
        it with the instance's audio module and creates the view from it;
      - the view lives inside an EmbeddingWindow, with an IPlugFrame and the Linux IRunLoop
        of the host's (the plug-in's events run on the host's message loop);
      - setHostSize hands a size to IPlugView::onSize without asking first;
      - the plug-in's IPlugFrame::resizeView requests are answered later from the message
        loop with onSize of the size the host's window takes, never below the host's
        minimum size.

    JUCE's own editor of the instance must not be open at the same time. Linux only (the
    constructor throws elsewhere); main (message) thread. */
class DirectPlugView
{
public:
    /** Opens the view at topLeft (physical pixels) with the host's minimum window size
        (0 x 0: none) and runs the message loop until it has attached. Throws HostError. */
    DirectPlugView (juce::AudioPluginInstance& instance, juce::Point<int> topLeft, juce::Point<int> minimumSize);

    /** Removes the view, then destroys the host's window. */
    ~DirectPlugView();

    /** The size the host shows now: the view's last onSize (physical pixels). */
    juce::Rectangle<int> getBounds() const;

    /** The window's area on the screen (physical pixels). */
    juce::Rectangle<int> getScreenArea() const;

    /** The host sets this size (raised to its minimum) on its window and the view through
        onSize, without checkSizeConstraint; returns what the host shows once the plug-in
        has had time to answer. */
    juce::Rectangle<int> setHostSize (int width, int height);

    /** The sizes the plug-in asked for through resizeView since the last call, in order. */
    juce::Array<juce::Rectangle<int>> takeResizeRequests();

    /** What keeps the host's window from taking a user's first step (see
        EmbeddingWindow::describeWhatIsNotReady), or an empty text. */
    juce::String describeWhatIsNotReady();

    DirectPlugView (const DirectPlugView&) = delete;
    DirectPlugView& operator= (const DirectPlugView&) = delete;

    struct Frame;

private:
    std::unique_ptr<Frame> frame;
};
