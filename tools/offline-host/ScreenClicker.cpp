/*
 * Plays pointer and keyboard steps as XTEST events, which the X server delivers to the editor like
 * real input. The public methods compose gestures from the small operations of Device, which owns
 * the connection and reaches Xlib through function pointers loaded at run time. Events are queued
 * first; settle() then sends them and runs the message loop, because the editor lives in this same
 * process and can answer only while that loop runs. A button held by press() is remembered in
 * Device until release(), the next pointer gesture or destruction lets it go.
 */
#if ! defined (_WIN32)

#include "ScreenClicker.h"

#include "HostError.h"
#include "HostOptions.h"
#include "HostedEditor.h"

#include <dlfcn.h>

namespace
{
    /** How long the message loop runs after the pointer arrives and after a press. */
    constexpr int stepTimeMs = 60;

    /** How long it runs between the moves of a drag, the notches of the wheel, the two
        clicks of a double-click and the presses and releases of keys. */
    constexpr int shortStepMs = 20;

    /** A drag moves about this far (physical pixels) between two motion events. */
    constexpr int dragStepPixels = 4;

    using KeySym = unsigned long;
    constexpr KeySym noSymbol = 0;

    /** The few Xlib and XTEST calls the steps need, looked up at run time: the host
        links no X library itself (JUCE loads libX11 the same way). */
    class XTestCalls
    {
    public:
        XTestCalls()
        {
            x11 = ::dlopen ("libX11.so.6", RTLD_LAZY);
            xtst = ::dlopen ("libXtst.so.6", RTLD_LAZY);

            if (x11 == nullptr || xtst == nullptr)
            {
                // The destructor does not run for a constructor that throws, so a library that did
                // open is closed here.
                close();
                throw HostError ("clicking needs libX11 and libXtst (Debian packages libx11-6 and libxtst6)");
            }

            openDisplay = lookUp<OpenDisplay> (x11, "XOpenDisplay");
            closeDisplay = lookUp<CloseDisplay> (x11, "XCloseDisplay");
            flush = lookUp<Flush> (x11, "XFlush");
            sync = lookUp<Sync> (x11, "XSync");
            stringToKeysym = lookUp<StringToKeysym> (x11, "XStringToKeysym");
            keysymToKeycode = lookUp<KeysymToKeycode> (x11, "XKeysymToKeycode");
            displayKeycodes = lookUp<DisplayKeycodes> (x11, "XDisplayKeycodes");
            getKeyboardMapping = lookUp<GetKeyboardMapping> (x11, "XGetKeyboardMapping");
            changeKeyboardMapping = lookUp<ChangeKeyboardMapping> (x11, "XChangeKeyboardMapping");
            free = lookUp<Free> (x11, "XFree");
            queryExtension = lookUp<QueryExtension> (xtst, "XTestQueryExtension");
            fakeMotion = lookUp<FakeMotion> (xtst, "XTestFakeMotionEvent");
            fakeButton = lookUp<FakeButton> (xtst, "XTestFakeButtonEvent");
            fakeKey = lookUp<FakeKey> (xtst, "XTestFakeKeyEvent");
        }

        ~XTestCalls() { close(); }

        // A copy would close the same library handles a second time.
        XTestCalls (const XTestCalls&) = delete;
        XTestCalls& operator= (const XTestCalls&) = delete;

        using OpenDisplay = void* (*) (const char*);
        using CloseDisplay = int (*) (void*);
        using Flush = int (*) (void*);
        using Sync = int (*) (void*, int);
        using StringToKeysym = KeySym (*) (const char*);
        using KeysymToKeycode = unsigned char (*) (void*, KeySym);
        using DisplayKeycodes = int (*) (void*, int*, int*);
        using GetKeyboardMapping = KeySym* (*) (void*, unsigned char, int, int*);
        using ChangeKeyboardMapping = int (*) (void*, int, int, KeySym*, int);
        using Free = int (*) (void*);
        using QueryExtension = int (*) (void*, int*, int*, int*, int*);
        using FakeMotion = int (*) (void*, int, int, int, unsigned long);
        using FakeButton = int (*) (void*, unsigned int, int, unsigned long);
        using FakeKey = int (*) (void*, unsigned int, int, unsigned long);

        // The constructor either fills in all of these or throws, so callers use them without a
        // null check.
        OpenDisplay openDisplay = nullptr;
        CloseDisplay closeDisplay = nullptr;
        Flush flush = nullptr;
        Sync sync = nullptr;
        StringToKeysym stringToKeysym = nullptr;
        KeysymToKeycode keysymToKeycode = nullptr;
        DisplayKeycodes displayKeycodes = nullptr;
        GetKeyboardMapping getKeyboardMapping = nullptr;
        ChangeKeyboardMapping changeKeyboardMapping = nullptr;
        Free free = nullptr;
        QueryExtension queryExtension = nullptr;
        FakeMotion fakeMotion = nullptr;
        FakeButton fakeButton = nullptr;
        FakeKey fakeKey = nullptr;

    private:
        template <typename Function>
        static Function lookUp (void* library, const char* name)
        {
            if (auto* symbol = ::dlsym (library, name))
                return reinterpret_cast<Function> (symbol);

            throw HostError (std::string ("the X library has no ") + name);
        }

        void close()
        {
            if (xtst != nullptr)
                ::dlclose (xtst);

            if (x11 != nullptr)
                ::dlclose (x11);

            xtst = x11 = nullptr;
        }

        void* x11 = nullptr;
        void* xtst = nullptr;
    };

    /** The X keysym of a character: Latin-1 characters are their own, the rest are
        Unicode keysyms (0x01000000 + code point). */
    KeySym keysymOfCharacter (juce::juce_wchar character)
    {
        // Line breaks and tabs are typed as keys, so they are picked out before the character
        // ranges.
        if (character == '\n' || character == '\r') return 0xff0d;   // Return
        if (character == '\t')                      return 0xff09;   // Tab
        if ((character >= 0x20 && character <= 0x7e) || (character >= 0xa0 && character <= 0xff))
            return (KeySym) character;

        // The euro sign, U+20AC, becomes 0x010020ac.
        return 0x01000000 | (KeySym) character;
    }
}

// The layer beneath the gestures: its methods queue raw events, and the caller decides with
// settle() when the editor gets to see them.
struct ScreenClicker::Device
{
    Device()
    {
        // A connection of its own ($DISPLAY, as the editor's): the events come from the server.
        display = x.openDisplay (nullptr);

        if (display == nullptr)
            throw HostError ("cannot open the X display to click");

        int eventBase = 0, errorBase = 0, major = 0, minor = 0;

        if (x.queryExtension (display, &eventBase, &errorBase, &major, &minor) == 0)
        {
            // ~Device does not run when this constructor throws, so the connection is closed by
            // hand; the member x still unloads the libraries.
            x.closeDisplay (display);
            throw HostError ("the X display has no XTEST extension to click with");
        }
    }

    ~Device()
    {
        // The server would keep a held button down after the connection went.
        if (heldButton != 0)
        {
            // The message loop is not run during destruction. XCloseDisplay sends what is still
            // queued, so these releases reach the server.
            button (heldButton, false);
            modifierKeysOnly (heldModifiers, false);
        }

        x.closeDisplay (display);
    }

    /** Sends what is queued and lets the editor answer for ms. */
    void settle (int ms)
    {
        // Xlib buffers requests on the client side; without the flush the loop could run before
        // the server had seen the events. The flush happens for an ms of 0 too, which the gestures
        // use to send their last releases.
        x.flush (display);
        HostedEditor::runMessageLoop (ms);
    }

    void moveTo (juce::Point<int> point)
    {
        // For XTEST, -1 means the screen the pointer is on, and the coordinates are absolute
        // positions on that screen.
        constexpr int currentScreen = -1;
        x.fakeMotion (display, currentScreen, point.x, point.y, 0);
    }

    void button (int number, bool down) { x.fakeButton (display, (unsigned int) number, down ? 1 : 0, 0); }

    void key (unsigned char keycode, bool down) { x.fakeKey (display, keycode, down ? 1 : 0, 0); }

    /** Presses (down) or releases the modifier keys of flags, without letting the
        editor answer. */
    void modifierKeysOnly (int flags, bool down)
    {
        using Step = HostOptions::EditorStep;
        // These are the keysyms of the left-hand Shift, Control and Alt keys.
        const std::pair<int, KeySym> keys[] = { { Step::shift, 0xffe1 }, { Step::control, 0xffe3 }, { Step::alt, 0xffe9 } };

        for (const auto& [flag, keysym] : keys)
            if ((flags & flag) != 0)
                key (x.keysymToKeycode (display, keysym), down);
    }

    /** Presses (down) or releases the modifier keys of flags. */
    void modifierKeys (int flags, bool down)
    {
        modifierKeysOnly (flags, down);

        // Without flags nothing was queued, so a plain gesture does not spend time waiting here.
        if (flags != 0)
            settle (shortStepMs);
    }

    /** The keysym that keycode gives at level (0 plain, 1 with Shift). */
    KeySym keysymAt (unsigned char keycode, int level)
    {
        int perKeycode = 0;
        auto* syms = x.getKeyboardMapping (display, keycode, 1, &perKeycode);

        if (syms == nullptr)
            return noSymbol;

        // A keycode may have fewer levels than asked for, and the symbol must be read before the
        // list is freed.
        const auto sym = level < perKeycode ? syms[level] : noSymbol;
        x.free (syms);
        return sym;
    }

    /** A keycode with no symbols on it, for a character the keyboard has no key for. */
    unsigned char findSpareKeycode()
    {
        int minimum = 0, maximum = 0;
        x.displayKeycodes (display, &minimum, &maximum);

        // Runs downwards, so the result is the highest keycode whose symbols are all empty.
        for (int code = maximum; code >= minimum; --code)
        {
            int perKeycode = 0;
            auto* syms = x.getKeyboardMapping (display, (unsigned char) code, 1, &perKeycode);
            bool empty = true;

            for (int n = 0; syms != nullptr && n < perKeycode; ++n)
                empty = empty && syms[n] == noSymbol;

            if (syms != nullptr)
                x.free (syms);

            if (empty)
                return (unsigned char) code;
        }

        throw HostError ("the X keyboard has no spare key to type a character with");
    }

    void mapKeycode (unsigned char keycode, KeySym keysym)
    {
        // Both levels get the same keysym, so the key gives it with or without Shift held. Passing
        // noSymbol empties the key again, which makes it available to the next findSpareKeycode().
        KeySym syms[] = { keysym, keysym };
        x.changeKeyboardMapping (display, keycode, 2, syms, 1);
        // Waits until the server has handled the new mapping, and keeps pending events (0: do not
        // discard).
        x.sync (display, 0);
        // The editor's JUCE refreshes its keyboard map when the server's notice arrives.
        settle (shortStepMs);
    }

    // Types one keysym by the simplest means the keyboard offers. On a US layout "a" is found at
    // level 0 and pressed plainly, and "A" is found at level 1 of the same key and pressed with
    // Shift. A character without a key, or one found only at a higher level, is put on a spare key
    // for the duration of the stroke.
    void typeKeysym (KeySym keysym, int modifiers)
    {
        auto keycode = x.keysymToKeycode (display, keysym);
        auto shifted = false;
        auto borrowed = false;

        if (keycode != 0 && keysymAt (keycode, 0) != keysym)
            shifted = keysymAt (keycode, 1) == keysym;

        // XKeysymToKeycode also finds symbols beyond the Shift level, so a keycode alone does not
        // prove that the key can be typed with what is pressed here.
        if (keycode == 0 || (! shifted && keysymAt (keycode, 0) != keysym))
        {
            keycode = findSpareKeycode();
            mapKeycode (keycode, keysym);
            borrowed = true;
        }

        // A Shift the symbol needs is merged with the requested modifiers, so it is pressed once
        // even when both ask for it.
        const auto held = modifiers | (shifted ? HostOptions::EditorStep::shift : 0);
        modifierKeys (held, true);
        key (keycode, true);
        settle (shortStepMs);
        key (keycode, false);
        settle (shortStepMs);
        modifierKeys (held, false);

        // Comes after the key's release has settled, so the editor can still translate both events
        // with the borrowed mapping.
        if (borrowed)
            mapKeycode (keycode, noSymbol);
    }

    // Unloads the libraries when it is destroyed, which happens after the body of ~Device has
    // closed the display through them.
    XTestCalls x;
    void* display = nullptr;
    int heldButton = 0;         ///< held by press(); 0: none
    int heldModifiers = 0;
};

ScreenClicker::ScreenClicker() : device (std::make_unique<Device>()) {}

ScreenClicker::~ScreenClicker() = default;

void ScreenClicker::click (juce::Point<int> point, int button, int modifiers, int count)
{
    // A button still held by press() would turn the following move into a drag.
    release();
    device->moveTo (point);
    device->settle (stepTimeMs);
    device->modifierKeys (modifiers, true);

    for (int n = 0; n < count; ++n)
    {
        device->button (button, true);
        // For a count of 2 the first click is held for 20 ms and followed by a 20 ms pause, which
        // keeps the presses close enough together for a double-click; the last one is held for 60
        // ms.
        device->settle (n + 1 < count ? shortStepMs : stepTimeMs);
        device->button (button, false);

        if (n + 1 < count)
            device->settle (shortStepMs);
    }

    device->settle (shortStepMs);
    device->modifierKeys (modifiers, false);
    device->settle (0);
}

void ScreenClicker::hover (juce::Point<int> point)
{
    release();
    device->moveTo (point);
    device->settle (stepTimeMs);
}

void ScreenClicker::drag (juce::Point<int> from, juce::Point<int> to, int button, int modifiers)
{
    release();
    device->moveTo (from);
    device->settle (stepTimeMs);
    device->modifierKeys (modifiers, true);
    device->button (button, true);
    device->settle (stepTimeMs);

    const auto distance = from.getDistanceFrom (to);
    // 100 pixels give 25 moves. A drag of 8 pixels would give 2 and is raised to 4, and one of
    // 2000 pixels is capped at 200 moves of 10 pixels, which limits the requested waiting to 200 x
    // 20 ms = 4 s.
    const auto steps = juce::jlimit (4, 200, juce::roundToInt (distance / dragStepPixels));

    for (int n = 1; n <= steps; ++n)
    {
        // Each position is computed from the start point, so rounding errors do not add up and the
        // last move, with a factor of 1, lands exactly on the end point.
        device->moveTo (from + ((to - from).toDouble() * ((double) n / steps)).roundToInt());
        device->settle (shortStepMs);
    }

    device->settle (stepTimeMs);
    device->button (button, false);
    device->settle (shortStepMs);
    device->modifierKeys (modifiers, false);
    device->settle (0);
}

void ScreenClicker::wheel (juce::Point<int> point, int notches, int modifiers)
{
    release();
    // X reports the wheel as buttons 4 (up) and 5 (down).
    const auto wheelButton = notches > 0 ? 4 : 5;

    device->moveTo (point);
    device->settle (stepTimeMs);
    device->modifierKeys (modifiers, true);

    // A notch is one press and release: -3 sends button 5 three times, and 0 only moves the
    // pointer.
    for (int n = 0; n < std::abs (notches); ++n)
    {
        device->button (wheelButton, true);
        device->button (wheelButton, false);
        device->settle (shortStepMs);
    }

    device->modifierKeys (modifiers, false);
    device->settle (0);
}

void ScreenClicker::press (juce::Point<int> point, int button, int modifiers)
{
    release();
    device->moveTo (point);
    device->settle (stepTimeMs);
    device->modifierKeys (modifiers, true);
    device->button (button, true);
    // Recorded so that release() or ~Device can later let go of exactly this button and these
    // modifiers.
    device->heldButton = button;
    device->heldModifiers = modifiers;
    device->settle (stepTimeMs);
}

void ScreenClicker::release()
{
    // Does nothing when no button is held, so the gestures can call it unconditionally.
    if (device->heldButton == 0)
        return;

    // The button goes up before the modifiers, so the editor sees the end of the gesture with the
    // modifiers still down.
    device->button (device->heldButton, false);
    device->settle (shortStepMs);
    device->modifierKeys (device->heldModifiers, false);
    device->heldButton = device->heldModifiers = 0;
    device->settle (0);
}

void ScreenClicker::typeText (const juce::String& text)
{
    // Steps through whole characters rather than UTF-8 bytes, so an accented letter is one
    // keystroke; an empty text types nothing.
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        device->typeKeysym (keysymOfCharacter (*p), 0);
}

void ScreenClicker::pressKey (const juce::String& name, int modifiers)
{
    // Takes X's own key names, such as "Return" or "F5", whose case matters.
    const auto keysym = device->x.stringToKeysym (name.toRawUTF8());

    if (keysym == noSymbol)
        throw HostError (("X knows no key named \"" + name + "\"").toStdString());

    device->typeKeysym (keysym, modifiers);
}

void ScreenClicker::sync()
{
    // Waits for the server to process what was sent, but unlike settle() does not run the editor's
    // message loop.
    device->x.sync (device->display, 0);
}

#endif
