#pragma once

#include <juce_graphics/juce_graphics.h>

/** Clicks on the X screen as a user's mouse does: the X server's test extension (XTest,
    Debian package libxtst6) moves the pointer and presses and releases the left button,
    so the window under the pointer, a foreign (embedded) plug-in window included, gets
    real input events. Main (message) thread.
*/
class ScreenPointer
{
public:
    /** Moves the pointer to position (physical pixels of the screen), presses the left
        button, lets the message loop run for a moment and releases it. Throws HostError
        when libX11 or libXtst cannot be loaded, the display cannot be opened or the
        server has no test extension. */
    static void click (juce::Point<int> position);
};
