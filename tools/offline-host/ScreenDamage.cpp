#include "ScreenDamage.h"

#include "HostError.h"

#if ! defined (_WIN32)

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <dlfcn.h>
#include <poll.h>

/** The few Xlib and DAMAGE calls needed, looked up at run time (the host links no X
    library for them), and the connection they run on. */
struct ScreenDamage::Connection
{
    Connection()
    {
        x11 = ::dlopen ("libX11.so.6", RTLD_LAZY);
        xdamage = ::dlopen ("libXdamage.so.1", RTLD_LAZY);

        if (x11 == nullptr || xdamage == nullptr)
        {
            close();
            throw HostError ("watching the editor's drawing needs libX11 and libXdamage (Debian packages libx11-6 and libxdamage1)");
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
            throw HostError ("cannot open the X display to watch the editor's drawing");
        }

        int errorBase = 0;

        if (queryExtension (display, &eventBase, &errorBase) == 0)
        {
            close();
            throw HostError ("the X display has no DAMAGE extension to watch the editor's drawing with");
        }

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

ScreenDamage::ScreenDamage() : connection (std::make_unique<Connection>()) {}

ScreenDamage::~ScreenDamage() = default;

void ScreenDamage::read (const std::function<void (juce::Rectangle<int>, unsigned long)>& drawn)
{
    auto& x = *connection;

    while (x.pending (x.display) > 0)
    {
        XEvent event {};
        x.nextEvent (x.display, &event);

        if (event.type != x.eventBase + XDamageNotify)
            continue;

        const auto& notify = *reinterpret_cast<const XDamageNotifyEvent*> (&event);
        drawn ({ notify.area.x, notify.area.y, notify.area.width, notify.area.height }, (unsigned long) notify.timestamp);
    }
}

void ScreenDamage::waitForMore (int timeoutMs)
{
    pollfd descriptor { connection->connectionNumber (connection->display), POLLIN, 0 };
    ::poll (&descriptor, 1, timeoutMs);
}

#else

struct ScreenDamage::Connection
{
};

ScreenDamage::ScreenDamage() = default;
ScreenDamage::~ScreenDamage() = default;
void ScreenDamage::read (const std::function<void (juce::Rectangle<int>, unsigned long)>&) {}
void ScreenDamage::waitForMore (int) {}

#endif
