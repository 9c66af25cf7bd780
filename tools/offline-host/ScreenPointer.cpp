/*
 * Looks up Xlib and XTest functions at run time and calls them through function pointer types
 * declared here. Scoped library objects own the handles, so a failed load or lookup throws
 * HostError and unloads whatever was already loaded. A click is a motion, a press and a release,
 * each sent to the server at once and followed by a run of the message loop, so this process can
 * handle the resulting events before it goes on.
 */
#include "ScreenPointer.h"

#include "HostError.h"

#include <juce_events/juce_events.h>

#include <dlfcn.h>

namespace
{
    /** How long the button is held, and how long the window gets to answer each event. */
    constexpr int pressTimeMs = 60;

    /** A library loaded for as long as this lives. */
    struct Library
    {
        // Throwing here means the destructor does not run, so dlclose never gets a null handle.
        explicit Library (const char* name) : handle (::dlopen (name, RTLD_LAZY | RTLD_LOCAL))
        {
            if (handle == nullptr)
                throw HostError (juce::String ("the host cannot load " + juce::String (name)).toStdString());
        }

        ~Library() { ::dlclose (handle); }

        template <typename Function>
        Function get (const char* symbol) const
        {
            // Nothing checks this cast: Function has to match the C signature of the symbol.
            auto* f = reinterpret_cast<Function> (::dlsym (handle, symbol));

            if (f == nullptr)
                throw HostError (("the host finds no " + juce::String (symbol)).toStdString());

            return f;
        }

        // A copy would close the same handle twice.
        Library (const Library&) = delete;
        Library& operator= (const Library&) = delete;

        void* handle;
    };

    void runMessageLoop (int ms)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
    }
}

void ScreenPointer::click (juce::Point<int> position)
{
    // The function pointers below are valid only while these two objects live.
    const Library x11 ("libX11.so.6");
    const Library xtst ("libXtst.so.6");

    using OpenDisplay = void* (*) (const char*);
    using CloseDisplay = int (*) (void*);
    using Flush = int (*) (void*);
    using QueryExtension = int (*) (void*, int*, int*, int*, int*);
    using FakeMotion = int (*) (void*, int, int, int, unsigned long);
    using FakeButton = int (*) (void*, unsigned int, int, unsigned long);

    const auto openDisplay = x11.get<OpenDisplay> ("XOpenDisplay");
    const auto closeDisplay = x11.get<CloseDisplay> ("XCloseDisplay");
    const auto flush = x11.get<Flush> ("XFlush");
    const auto queryExtension = xtst.get<QueryExtension> ("XTestQueryExtension");
    const auto fakeMotion = xtst.get<FakeMotion> ("XTestFakeMotionEvent");
    const auto fakeButton = xtst.get<FakeButton> ("XTestFakeButtonEvent");

    // A null name makes Xlib use $DISPLAY.
    auto* display = openDisplay (nullptr);

    if (display == nullptr)
        throw HostError ("the host cannot open the X display to click");

    int eventBase = 0, errorBase = 0, major = 0, minor = 0;

    if (queryExtension (display, &eventBase, &errorBase, &major, &minor) == 0)
    {
        // The connection is a raw pointer with no owner, so it is closed by hand before the throw.
        closeDisplay (display);
        throw HostError ("the X server has no test extension (XTest) to click with");
    }

    // Screen -1: the screen the pointer is on; time 0: now.
    fakeMotion (display, -1, position.x, position.y, 0);
    // Xlib buffers requests; without the flush the event could still be waiting here while the
    // message loop runs.
    flush (display);
    runMessageLoop (pressTimeMs);
    fakeButton (display, 1, 1, 0);
    flush (display);
    runMessageLoop (pressTimeMs);
    fakeButton (display, 1, 0, 0);
    flush (display);
    closeDisplay (display);
    runMessageLoop (pressTimeMs);
}
