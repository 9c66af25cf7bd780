#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>

/** A DAW's window for a plug-in view on X11, made the way GTK hosts make theirs: through
    the host's own connection to the X server (not the plug-in's, not JUCE's), a top-level
    window that the window manager frames, holding

      - the socket: the child window the view is embedded in (its X id goes to the view as
        its parent, and the view's window is created or reparented inside it), and
      - a second child of the host's own that the keyboard focus can move to.

    Focus moves between the host's windows and the view's window as a user's clicks and
    the window manager move it (XSetInputFocus, XEmbed focus messages, WM_TAKE_FOCUS), and
    the top-level can be destroyed with everything in it while the view's events are still
    queued, as a host that closes its window before the view has seen the last of them.

    Linux only; main (message) thread. */
class EmbeddingWindow
{
public:
    /** Opens the host's connection and a top-level window of size at position (physical
        pixels), maps it and waits until it is shown. Throws HostError. */
    EmbeddingWindow (juce::Point<int> position, juce::Rectangle<int> size);

    /** Destroys the window unless destroy() already did, and closes the connection. */
    ~EmbeddingWindow();

    /** The X id of the socket window, the view's parent. */
    unsigned long getSocket() const;

    /** Makes the top-level and the socket this size (physical pixels). */
    void setSize (int width, int height);

    /** Where the socket's top-left corner is on the screen (physical pixels). */
    juce::Point<int> getScreenPosition() const;

    /** Moves the keyboard focus out of the host's window into the view's and back, as
        clicks into a plug-in window and back into the host's do: the host's child gets
        the focus, the view's window gets XEmbed focus in/out messages, WM_TAKE_FOCUS and
        the focus itself, and the focus ends on the host's child. Requests are sent, not
        waited for. */
    void moveFocusThroughView();

    /** Destroys the top-level and with it the view's window inside, without waiting for
        the view to see it. */
    void destroy();

    /** What keeps the window from taking a user's first step, or an empty text when
        nothing does: with a window manager on the display, the top-level framed by it
        (reparented, its frame extents set) and holding the input focus (it or a window
        inside it); the top-level and the view's window shown, the view painted (the
        socket shows more than one colour); the socket where it was at the previous call. */
    juce::String describeWhatIsNotReady();

    /** Reads the host connection's pending events (none of them needs an answer). */
    void drainEvents();

    EmbeddingWindow (const EmbeddingWindow&) = delete;
    EmbeddingWindow& operator= (const EmbeddingWindow&) = delete;

private:
    struct Connection;
    std::unique_ptr<Connection> connection;
};
