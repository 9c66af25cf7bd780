#pragma once

#include <juce_graphics/juce_graphics.h>

/** Clicks the left mouse button at a point of the X screen, as a user does: the X
    server's XTEST extension (libXtst, loaded at run time) moves the pointer there and
    presses and releases the button, so the click reaches whatever window lies there:
    the plug-in's editor, or a popup that the editor opened over it.

    The host's message loop runs between the steps, so the plug-in sees the pointer
    arrive, the press and the release as separate events. Message thread.
*/
class ScreenClicker
{
public:
    /** A click at point (physical pixels of the screen). Throws HostError when the X
        display or its XTEST extension is not there. */
    static void click (juce::Point<int> point);
};
