#pragma once

#include "HostOptions.h"

#include <juce_graphics/juce_graphics.h>

/** Gives the editor options an X display: without $DISPLAY the host runs itself again
    under xvfb-run (Debian package xvfb) with a private virtual screen that the largest
    asked-for editor fits on, 2400x1800 at the least, 24-bit colour, and starts the
    window manager openbox on it (Debian package openbox), so the editor's window is
    framed and focused as on a desktop. */
class XvfbLauncher
{
public:
    /** Returns when $DISPLAY names a display that accepts a connection, throws HostError
        when it names one that does not; without $DISPLAY replaces the process with
        "xvfb-run -a -s '-screen 0 WxHx24' <this executable> <arguments>" and returns only
        when that fails (throws HostError); in the relaunched host, starts openbox and
        waits until it runs. Call before JUCE starts. */
    static void ensureDisplay (const HostOptions& options, int argc, char* argv[]);

    /** The virtual screen size for the options: room for the window's offset and the
        largest asked-for size (a width alone counted as a height of 0.75 of it). */
    static juce::Point<int> screenSizeFor (const HostOptions& options);
};
