#if defined (_WIN32)

#include "ScreenClicker.h"

#include "HostError.h"
#include "HostedEditor.h"

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#include <windows.h>

namespace
{
    /** How long the message loop runs after the pointer arrives and after the press. */
    constexpr int stepTimeMs = 60;

    void send (DWORD flags)
    {
        INPUT input {};
        input.type = INPUT_MOUSE;
        input.mi.dwFlags = flags;

        if (::SendInput (1, &input, sizeof (INPUT)) != 1)
            throw HostError ("the mouse input could not be sent to click");
    }
}

// The pointer is moved and the button pressed and released through the system's input
// queue, so the click reaches whatever window lies there, as a user's does.
void ScreenClicker::click (juce::Point<int> point)
{
    if (! ::SetCursorPos (point.x, point.y))
        throw HostError ("the mouse pointer could not be moved to click");

    send (MOUSEEVENTF_MOVE);
    HostedEditor::runMessageLoop (stepTimeMs);

    send (MOUSEEVENTF_LEFTDOWN);
    HostedEditor::runMessageLoop (stepTimeMs);

    send (MOUSEEVENTF_LEFTUP);
}

#endif
