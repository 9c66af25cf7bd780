#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>

/** The pointer and the keyboard of the screen, worked as a user works them: on Linux the
    X server's XTEST extension (libXtst, loaded at run time) moves the pointer, presses and
    releases buttons and keys, so each event reaches whatever window lies there or has the
    keyboard focus: the plug-in's editor, or a popup that the editor opened over it.

    The host's message loop runs between the single events, so the plug-in sees the pointer
    arrive, each press, each move of a drag and each release as separate events. Buttons
    are X's numbers (1 left, 2 middle, 3 right); modifiers are HostOptions::EditorStep's
    flags, held down around the step. Points are physical pixels of the screen.
    Message thread.
*/
class ScreenClicker
{
public:
    /** Connects to the display ($DISPLAY). Throws HostError when the X display or its
        XTEST extension is not there. */
    ScreenClicker();
    ~ScreenClicker();

    /** count clicks (2: a double-click) at point. */
    void click (juce::Point<int> point, int button, int modifiers, int count);

    /** Moves the pointer to point, where it rests. */
    void hover (juce::Point<int> point);

    /** Presses at from, moves in small steps to to, releases there. */
    void drag (juce::Point<int> from, juce::Point<int> to, int button, int modifiers);

    /** Presses button at point, with the modifier keys, and keeps them down: the next
        pointer step (click, double-click, hover, drag, wheel, press) or release() lets
        them go first, where the pointer is; so does the ScreenClicker's end. Key steps
        leave them down. */
    void press (juce::Point<int> point, int button, int modifiers);

    /** Lets go of what press() holds down; a no-op when nothing is held. */
    void release();

    /** Turns the wheel at point by notches: up for notches > 0, down for notches < 0. */
    void wheel (juce::Point<int> point, int notches, int modifiers);

    /** Types text character by character where the keyboard focus is; characters that the
        keyboard has no key for are given a spare key for the moment. */
    void typeText (const juce::String& text);

    /** Presses and releases one key by its X name (Return, Escape, Tab, a ...). Throws
        HostError for a name that X does not know. */
    void pressKey (const juce::String& name, int modifiers);

    /** Returns once the X server has taken every event sent so far (XSync on the XTEST
        connection): the events are then queued for the windows they go to. A no-op on
        Windows, where SendInput has queued them already. */
    void sync();

    ScreenClicker (const ScreenClicker&) = delete;
    ScreenClicker& operator= (const ScreenClicker&) = delete;

private:
    struct Device;
    std::unique_ptr<Device> device;
};
