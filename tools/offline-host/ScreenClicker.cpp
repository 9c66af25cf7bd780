#include "ScreenClicker.h"

#include "HostError.h"
#include "HostedEditor.h"

#include <dlfcn.h>

namespace
{
    /** How long the message loop runs after the pointer arrives and after the press. */
    constexpr int stepTimeMs = 60;

    /** The few Xlib and XTEST calls the click needs, looked up at run time: the host
        links no X library itself (JUCE loads libX11 the same way). */
    class XTestCalls
    {
    public:
        XTestCalls()
        {
            x11 = ::dlopen ("libX11.so.6", RTLD_LAZY);
            xtst = ::dlopen ("libXtst.so.6", RTLD_LAZY);

            if (x11 == nullptr || xtst == nullptr)
                throw HostError ("clicking needs libX11 and libXtst (Debian packages libx11-6 and libxtst6)");

            openDisplay = lookUp<OpenDisplay> (x11, "XOpenDisplay");
            closeDisplay = lookUp<CloseDisplay> (x11, "XCloseDisplay");
            flush = lookUp<Flush> (x11, "XFlush");
            queryExtension = lookUp<QueryExtension> (xtst, "XTestQueryExtension");
            fakeMotion = lookUp<FakeMotion> (xtst, "XTestFakeMotionEvent");
            fakeButton = lookUp<FakeButton> (xtst, "XTestFakeButtonEvent");
        }

        ~XTestCalls()
        {
            if (xtst != nullptr)
                ::dlclose (xtst);

            if (x11 != nullptr)
                ::dlclose (x11);
        }

        XTestCalls (const XTestCalls&) = delete;
        XTestCalls& operator= (const XTestCalls&) = delete;

        using OpenDisplay = void* (*) (const char*);
        using CloseDisplay = int (*) (void*);
        using Flush = int (*) (void*);
        using QueryExtension = int (*) (void*, int*, int*, int*, int*);
        using FakeMotion = int (*) (void*, int, int, int, unsigned long);
        using FakeButton = int (*) (void*, unsigned int, int, unsigned long);

        OpenDisplay openDisplay = nullptr;
        CloseDisplay closeDisplay = nullptr;
        Flush flush = nullptr;
        QueryExtension queryExtension = nullptr;
        FakeMotion fakeMotion = nullptr;
        FakeButton fakeButton = nullptr;

    private:
        template <typename Function>
        static Function lookUp (void* library, const char* name)
        {
            if (auto* symbol = ::dlsym (library, name))
                return reinterpret_cast<Function> (symbol);

            throw HostError (std::string ("the X library has no ") + name);
        }

        void* x11 = nullptr;
        void* xtst = nullptr;
    };
}

void ScreenClicker::click (juce::Point<int> point)
{
    const XTestCalls x;

    // A connection of its own ($DISPLAY, as the editor's): the events come from the server.
    auto* display = x.openDisplay (nullptr);

    if (display == nullptr)
        throw HostError ("cannot open the X display to click");

    int eventBase = 0, errorBase = 0, major = 0, minor = 0;

    if (x.queryExtension (display, &eventBase, &errorBase, &major, &minor) == 0)
    {
        x.closeDisplay (display);
        throw HostError ("the X display has no XTEST extension to click with");
    }

    constexpr unsigned int leftButton = 1;
    constexpr int currentScreen = -1;

    x.fakeMotion (display, currentScreen, point.x, point.y, 0);
    x.flush (display);
    HostedEditor::runMessageLoop (stepTimeMs);

    x.fakeButton (display, leftButton, 1, 0);
    x.flush (display);
    HostedEditor::runMessageLoop (stepTimeMs);

    x.fakeButton (display, leftButton, 0, 0);
    x.flush (display);
    x.closeDisplay (display);
}
