#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <memory>

/** The drawing on the X screen as the server reports it: a connection of its own watches
    the root window's damage (the DAMAGE extension, libXdamage loaded at run time), which
    takes in the drawing of every window on the screen, whichever client draws.

    The editor is a foreign window in another module: this is how the host sees it paint.
    On Windows nothing is reported. One thread at a time. */
class ScreenDamage
{
public:
    /** Starts watching. Throws HostError when the X display or its DAMAGE extension is
        not there. */
    ScreenDamage();
    ~ScreenDamage();

    /** Calls drawn with each rectangle (physical pixels of the screen) of the region drawn
        since the last call, all with the server's time (milliseconds) of the first drawing
        in it. Nothing drawn: no call, and nothing is sent to the server. Otherwise one
        round trip; never waits for more drawing. */
    void read (const std::function<void (juce::Rectangle<int> area, unsigned long serverTimeMs)>& drawn);

    /** Waits at most timeoutMs for more drawing to be reported (or the connection to
        have something else to read). */
    void waitForMore (int timeoutMs);

    ScreenDamage (const ScreenDamage&) = delete;
    ScreenDamage& operator= (const ScreenDamage&) = delete;

private:
    struct Connection;
    std::unique_ptr<Connection> connection;
};
