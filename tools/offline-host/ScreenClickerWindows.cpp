/*
 * Plays each step as single mouse and keyboard inputs put into the Windows input queue, and runs
 * the host's message loop between them so that the plug-in handles one before the next arrives.
 * Every pointer step starts with release(), which ends what an earlier press() left down, then
 * moves the pointer, waits, and holds the modifiers around its button or wheel inputs. The hold is
 * the only state kept between calls, and the key steps neither read nor change it. A refused input
 * surfaces as a HostError, which the destructor alone swallows.
 */
#if defined (_WIN32)

#include "ScreenClicker.h"

#include "HostError.h"
#include "HostOptions.h"
#include "HostedEditor.h"

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#include <windows.h>

namespace
{
    /** How long the message loop runs after the pointer arrives and after a press. */
    constexpr int stepTimeMs = 60;

    /** How long it runs between the moves of a drag, notches, clicks and keys. */
    constexpr int shortStepMs = 20;

    /** A drag moves about this far (pixels) between two moves. */
    constexpr int dragStepPixels = 4;

    // SendInput returns how many inputs it queued, so anything but 1 means that the system refused
    // this one.
    void send (INPUT input)
    {
        if (::SendInput (1, &input, sizeof (INPUT)) != 1)
            throw HostError ("the mouse or keyboard input could not be sent");
    }

    // The zeroed INPUT leaves dx and dy at 0, so button and wheel inputs act where the pointer
    // already is. data matters for the wheel only.
    void sendMouse (DWORD flags, DWORD data = 0)
    {
        INPUT input {};
        input.type = INPUT_MOUSE;
        input.mi.dwFlags = flags;
        input.mi.mouseData = data;
        send (input);
    }

    // Takes either a virtual key or a UTF-16 unit, with the other one 0. A non-zero unit selects
    // KEYEVENTF_UNICODE, which delivers the character itself, whatever the keyboard layout.
    void sendKey (WORD virtualKey, WORD unicode, bool down)
    {
        INPUT input {};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = virtualKey;
        input.ki.wScan = unicode;
        input.ki.dwFlags = (unicode != 0 ? KEYEVENTF_UNICODE : 0u) | (down ? 0u : (DWORD) KEYEVENTF_KEYUP);
        send (input);
    }

    // SetCursorPos puts the pointer on the exact pixel. The relative move by nothing that follows
    // also sends a mouse move through the input queue, in order with the buttons.
    void moveTo (juce::Point<int> point)
    {
        if (! ::SetCursorPos (point.x, point.y))
            throw HostError ("the mouse pointer could not be moved");

        sendMouse (MOUSEEVENTF_MOVE);
    }

    // Any number other than 2 and 3 counts as the left button.
    DWORD buttonFlag (int button, bool down)
    {
        if (button == 2) return down ? MOUSEEVENTF_MIDDLEDOWN : MOUSEEVENTF_MIDDLEUP;
        if (button == 3) return down ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_RIGHTUP;
        return down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
    }

    // Sends one key input per flag set, in the order shift, control, alt for pressing and
    // releasing alike. The message loop runs once after them all, and with no flags the call costs
    // no time.
    void modifierKeys (int flags, bool down)
    {
        using Step = HostOptions::EditorStep;
        const std::pair<int, WORD> keys[] = { { Step::shift, VK_SHIFT }, { Step::control, VK_CONTROL }, { Step::alt, VK_MENU } };

        for (const auto& [flag, virtualKey] : keys)
            if ((flags & flag) != 0)
                sendKey (virtualKey, 0, down);

        if (flags != 0)
            HostedEditor::runMessageLoop (shortStepMs);
    }

    /** The virtual key of an X key name the steps use. */
    WORD virtualKeyOf (const juce::String& name)
    {
        // Names are compared exactly, case included, so "return" is not found here.
        const std::pair<const char*, WORD> keys[] = {
            { "Return", VK_RETURN }, { "Escape", VK_ESCAPE }, { "Tab", VK_TAB }, { "BackSpace", VK_BACK },
            { "Delete", VK_DELETE }, { "Left", VK_LEFT }, { "Right", VK_RIGHT }, { "Up", VK_UP },
            { "Down", VK_DOWN }, { "Home", VK_HOME }, { "End", VK_END }, { "space", VK_SPACE },
            { "Page_Up", VK_PRIOR }, { "Page_Down", VK_NEXT }
        };

        for (const auto& [keyName, virtualKey] : keys)
            if (name == keyName)
                return virtualKey;

        // For the letters A to Z and the digits, the virtual key code equals the upper-case
        // character: "a" and "A" both give 0x41. Shift is not implied by a capital; it has to come
        // with the modifiers.
        if (name.length() == 1 && juce::CharacterFunctions::isLetterOrDigit (name[0]))
            return (WORD) juce::CharacterFunctions::toUpperCase (name[0]);

        throw HostError (("no key named \"" + name + "\"").toStdString());
    }
}

// What press() leaves down until release(). heldButton alone tells whether there is a hold;
// heldModifiers counts only while it is not 0.
struct ScreenClicker::Device
{
    int heldButton = 0;         ///< held by press(); 0: none
    int heldModifiers = 0;
};

ScreenClicker::ScreenClicker() : device (std::make_unique<Device>()) {}

ScreenClicker::~ScreenClicker()
{
    // The system would keep a held button down after the host went.
    try
    {
        // Does the work of release() directly, without the pause after the button. A HostError
        // must not leave a destructor, since that would end the process.
        if (device->heldButton != 0)
        {
            sendMouse (buttonFlag (device->heldButton, false));
            modifierKeys (device->heldModifiers, false);
        }
    }
    catch (const HostError&) {}
}

// The pointer and the keys go through the system's input queue, so they reach whatever
// window lies there or has the focus, as a user's do.
void ScreenClicker::click (juce::Point<int> point, int button, int modifiers, int count)
{
    release();
    moveTo (point);
    HostedEditor::runMessageLoop (stepTimeMs);
    modifierKeys (modifiers, true);

    // With count 2 the presses are 40 ms apart (20 down, 20 up), short enough to pass for a
    // double-click at the usual system setting. The last press is held for 60 ms.
    for (int n = 0; n < count; ++n)
    {
        sendMouse (buttonFlag (button, true));
        HostedEditor::runMessageLoop (n + 1 < count ? shortStepMs : stepTimeMs);
        sendMouse (buttonFlag (button, false));
        HostedEditor::runMessageLoop (shortStepMs);
    }

    modifierKeys (modifiers, false);
}

void ScreenClicker::hover (juce::Point<int> point)
{
    release();
    moveTo (point);
    HostedEditor::runMessageLoop (stepTimeMs);
}

void ScreenClicker::drag (juce::Point<int> from, juce::Point<int> to, int button, int modifiers)
{
    release();
    moveTo (from);
    HostedEditor::runMessageLoop (stepTimeMs);
    modifierKeys (modifiers, true);
    sendMouse (buttonFlag (button, true));
    HostedEditor::runMessageLoop (stepTimeMs);

    // 100 pixels make 25 moves of 4. The limits keep at least 4 moves for a short drag, and at
    // most 200 for a long one: 1000 pixels go in steps of 5.
    const auto steps = juce::jlimit (4, 200, juce::roundToInt (from.getDistanceFrom (to) / dragStepPixels));

    for (int n = 1; n <= steps; ++n)
    {
        // Each position is computed from the start, so rounding errors do not add up, and the last
        // move (n == steps) lands exactly on to.
        moveTo (from + ((to - from).toDouble() * ((double) n / steps)).roundToInt());
        HostedEditor::runMessageLoop (shortStepMs);
    }

    HostedEditor::runMessageLoop (stepTimeMs);
    sendMouse (buttonFlag (button, false));
    HostedEditor::runMessageLoop (shortStepMs);
    modifierKeys (modifiers, false);
}

void ScreenClicker::wheel (juce::Point<int> point, int notches, int modifiers)
{
    release();
    moveTo (point);
    HostedEditor::runMessageLoop (stepTimeMs);
    modifierKeys (modifiers, true);

    // One input per notch: -3 sends three of -WHEEL_DELTA. The cast to DWORD keeps the bits of the
    // negative value, which the receiver reads as signed again. With 0 notches only the pointer
    // moves.
    for (int n = 0; n < std::abs (notches); ++n)
    {
        sendMouse (MOUSEEVENTF_WHEEL, (DWORD) (notches > 0 ? WHEEL_DELTA : -WHEEL_DELTA));
        HostedEditor::runMessageLoop (shortStepMs);
    }

    modifierKeys (modifiers, false);
}

void ScreenClicker::press (juce::Point<int> point, int button, int modifiers)
{
    release();
    moveTo (point);
    HostedEditor::runMessageLoop (stepTimeMs);
    modifierKeys (modifiers, true);
    sendMouse (buttonFlag (button, true));
    // Noted before the message loop runs, so that release() and the destructor know of the hold
    // even if the loop throws.
    device->heldButton = button;
    device->heldModifiers = modifiers;
    HostedEditor::runMessageLoop (stepTimeMs);
}

void ScreenClicker::release()
{
    if (device->heldButton == 0)
        return;

    // The button goes up before the modifiers, so the window still sees them held when the release
    // arrives. The hold is cleared last: if the button input fails, it stays on record and the
    // destructor tries again.
    sendMouse (buttonFlag (device->heldButton, false));
    HostedEditor::runMessageLoop (shortStepMs);
    modifierKeys (device->heldModifiers, false);
    device->heldButton = device->heldModifiers = 0;
}

void ScreenClicker::typeText (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        // Characters beyond 16 bits go as their two surrogates.
        const auto character = (juce::uint32) *p;
        // U+1F600 less 0x10000 is 0xf600, which gives 0xd83d and 0xde00. Below 0x10000 the second
        // unit is meaningless, and the loop does not send it.
        const WORD units[] = { (WORD) (character < 0x10000 ? character : 0xd800 + ((character - 0x10000) >> 10)),
                               (WORD) (0xdc00 + ((character - 0x10000) & 0x3ff)) };

        for (int n = 0; n < (character < 0x10000 ? 1 : 2); ++n)
        {
            sendKey (0, units[n], true);
            sendKey (0, units[n], false);
        }

        HostedEditor::runMessageLoop (shortStepMs);
    }
}

void ScreenClicker::pressKey (const juce::String& name, int modifiers)
{
    // Looked up before any key goes down, so an unknown name throws without leaving modifiers
    // pressed.
    const auto virtualKey = virtualKeyOf (name);
    modifierKeys (modifiers, true);
    sendKey (virtualKey, 0, true);
    HostedEditor::runMessageLoop (shortStepMs);
    sendKey (virtualKey, 0, false);
    HostedEditor::runMessageLoop (shortStepMs);
    modifierKeys (modifiers, false);
}

void ScreenClicker::sync() {}

#endif
