#include "EditorFrameCounter.h"

#include "HostError.h"

#if ! defined (_WIN32)

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <dlfcn.h>
#include <poll.h>


/** The few Xlib and DAMAGE calls the counter needs, looked up at run time (the host links
    no X library itself), and the connection they run on. */
struct EditorFrameCounter::Connection
{
    Connection()
    {
        x11 = ::dlopen ("libX11.so.6", RTLD_LAZY);
        xdamage = ::dlopen ("libXdamage.so.1", RTLD_LAZY);

        if (x11 == nullptr || xdamage == nullptr)
        {
            close();
            throw HostError ("counting the editor's frames needs libX11 and libXdamage (Debian packages libx11-6 and libxdamage1)");
        }

        try
        {
            openDisplay = lookUp<decltype (openDisplay)> (x11, "XOpenDisplay");
            closeDisplay = lookUp<decltype (closeDisplay)> (x11, "XCloseDisplay");
            defaultRootWindow = lookUp<decltype (defaultRootWindow)> (x11, "XDefaultRootWindow");
            connectionNumber = lookUp<decltype (connectionNumber)> (x11, "XConnectionNumber");
            pending = lookUp<decltype (pending)> (x11, "XPending");
            nextEvent = lookUp<decltype (nextEvent)> (x11, "XNextEvent");
            flush = lookUp<decltype (flush)> (x11, "XFlush");
            queryExtension = lookUp<decltype (queryExtension)> (xdamage, "XDamageQueryExtension");
            create = lookUp<decltype (create)> (xdamage, "XDamageCreate");
            destroy = lookUp<decltype (destroy)> (xdamage, "XDamageDestroy");
        }
        catch (...)
        {
            close();
            throw;
        }

        display = openDisplay (nullptr);

        if (display == nullptr)
        {
            close();
            throw HostError ("cannot open the X display to count the editor's frames");
        }

        int errorBase = 0;

        if (queryExtension (display, &eventBase, &errorBase) == 0)
        {
            close();
            throw HostError ("the X display has no DAMAGE extension to count the editor's frames with");
        }

        // Damage of the root window takes in the drawing of every window on the screen.
        damage = create (display, defaultRootWindow (display), XDamageReportRawRectangles);
        flush (display);
    }

    ~Connection() { close(); }

    void close()
    {
        if (display != nullptr)
        {
            if (damage != 0)
                destroy (display, damage);

            closeDisplay (display);
            display = nullptr;
        }

        if (xdamage != nullptr)
            ::dlclose (xdamage);

        if (x11 != nullptr)
            ::dlclose (x11);

        xdamage = x11 = nullptr;
    }

    template <typename Function>
    static Function lookUp (void* library, const char* name)
    {
        if (auto* symbol = ::dlsym (library, name))
            return reinterpret_cast<Function> (symbol);

        throw HostError (std::string ("the X libraries have no ") + name);
    }

    Display* (*openDisplay) (const char*) = nullptr;
    int (*closeDisplay) (Display*) = nullptr;
    Window (*defaultRootWindow) (Display*) = nullptr;
    int (*connectionNumber) (Display*) = nullptr;
    int (*pending) (Display*) = nullptr;
    int (*nextEvent) (Display*, XEvent*) = nullptr;
    int (*flush) (Display*) = nullptr;
    Bool (*queryExtension) (Display*, int*, int*) = nullptr;
    Damage (*create) (Display*, Drawable, int) = nullptr;
    void (*destroy) (Display*, Damage) = nullptr;

    void* x11 = nullptr;
    void* xdamage = nullptr;
    Display* display = nullptr;
    Damage damage = 0;
    int eventBase = 0;
};

EditorFrameCounter::EditorFrameCounter (juce::Rectangle<int> areaIn)
    : area (areaIn), connection (std::make_unique<Connection>())
{
    thread = std::thread ([this] { run(); });
}

EditorFrameCounter::~EditorFrameCounter()
{
    stop();
}

int EditorFrameCounter::stop()
{
    stopping = true;

    if (thread.joinable())
        thread.join();

    return frames.load();
}

void EditorFrameCounter::run()
{
    auto& x = *connection;
    FrameBursts bursts;
    pollfd descriptor { x.connectionNumber (x.display), POLLIN, 0 };

    while (! stopping)
    {
        while (x.pending (x.display) > 0)
        {
            XEvent event {};
            x.nextEvent (x.display, &event);

            if (event.type != x.eventBase + XDamageNotify)
                continue;

            const auto& notify = *reinterpret_cast<const XDamageNotifyEvent*> (&event);
            const juce::Rectangle<int> drawn (notify.area.x, notify.area.y, notify.area.width, notify.area.height);

            if (! drawn.intersects (area))
                continue;

            // The server's time of the drawing, so events read in a batch still fall apart
            // into their frames.
            if (bursts.add ((double) notify.timestamp))
                ++frames;
        }

        // Long waits: this thread's own CPU time counts in the process's share.
        ::poll (&descriptor, 1, 100);
    }
}

#else

struct EditorFrameCounter::Connection
{
};

EditorFrameCounter::EditorFrameCounter (juce::Rectangle<int> areaIn) : area (areaIn) {}
EditorFrameCounter::~EditorFrameCounter() = default;
int EditorFrameCounter::stop() { return 0; }
void EditorFrameCounter::run() {}

#endif
