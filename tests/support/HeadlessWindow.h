#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace GuiTest
{
    /** A window on the desktop without a display: it holds a component as a real window
        would, but its peer draws nothing and always counts as focused. Keyboard focus,
        key presses and mouse clicks then go through the framework's own dispatch (focus
        traversal, the focused component, key listeners and parents, modal blocking,
        hit-testing, mouse listeners), so a test presses a key where the user's key would
        land instead of calling a handler. Message thread. */
    class HeadlessWindow
    {
    public:
        /** Puts content into the window at (0, 0), at its current size. */
        explicit HeadlessWindow (juce::Component& content);
        ~HeadlessWindow();

        /** A key press as the window receives it: to the focused component (or the modal
            one), then up its parents until one takes it. Returns whether one did. */
        bool pressKey (const juce::KeyPress& key);

        /** Presses and releases the left mouse button at a point of the content, where a
            user's click lands (whatever covers the point takes it). */
        void click (juce::Point<int> position);

        /** Moves the mouse pointer to a point of the content (no button held). */
        void moveMouse (juce::Point<int> position);

        /** The window loses the keyboard focus to another window (a menu, say), or gets it
            back, as the window system tells it. */
        void loseFocus();
        void regainFocus();

        /** The component with the keyboard focus (null for none). */
        static juce::Component* focused() { return juce::Component::getCurrentlyFocusedComponent(); }

    private:
        class Holder;
        std::unique_ptr<Holder> holder;
        juce::int64 eventTime = 1000;
    };
}
