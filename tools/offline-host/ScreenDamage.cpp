#include "ScreenDamage.h"

#include "HostError.h"

#if ! defined (_WIN32)

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <dlfcn.h>
#include <optional>

/** The few Xlib, DAMAGE and XFixes calls needed, looked up at run time (the host links no
    X library for them), and the connection they run on.

    At the drawnRegion level the damage object reports at its cheapest: one event when the
    root window's damage turns from empty to not empty, whatever is drawn after it. Reading
    empties the damage again (the drawn region is kept in an XFixes region and fetched in one
    round trip), which arms the next event. A frame of many rectangles thus costs an event
    and a round trip.

    At the eachRectangle level the server sends an event for every rectangle drawn and keeps
    no damage to empty: reading only takes the events that have come, however long ago. */
struct ScreenDamage::Connection
{
    explicit Connection (Level levelIn) : level (levelIn)
    {
        x11 = ::dlopen ("libX11.so.6", RTLD_LAZY);
        xdamage = ::dlopen ("libXdamage.so.1", RTLD_LAZY);
        xfixes = ::dlopen ("libXfixes.so.3", RTLD_LAZY);

        if (x11 == nullptr || xdamage == nullptr || xfixes == nullptr)
        {
            close();
            throw HostError ("watching the editor's drawing needs libX11, libXdamage and libXfixes (Debian packages libx11-6, libxdamage1 and libxfixes3)");
        }

        try
        {
            openDisplay = lookUp<decltype (openDisplay)> (x11, "XOpenDisplay");
            closeDisplay = lookUp<decltype (closeDisplay)> (x11, "XCloseDisplay");
            defaultRootWindow = lookUp<decltype (defaultRootWindow)> (x11, "XDefaultRootWindow");
            pending = lookUp<decltype (pending)> (x11, "XPending");
            eventsQueued = lookUp<decltype (eventsQueued)> (x11, "XEventsQueued");
            freeData = lookUp<decltype (freeData)> (x11, "XFree");
            nextEvent = lookUp<decltype (nextEvent)> (x11, "XNextEvent");
            sync = lookUp<decltype (sync)> (x11, "XSync");
            queryExtension = lookUp<decltype (queryExtension)> (xdamage, "XDamageQueryExtension");
            create = lookUp<decltype (create)> (xdamage, "XDamageCreate");
            destroy = lookUp<decltype (destroy)> (xdamage, "XDamageDestroy");
            subtract = lookUp<decltype (subtract)> (xdamage, "XDamageSubtract");
            fixesQueryExtension = lookUp<decltype (fixesQueryExtension)> (xfixes, "XFixesQueryExtension");
            createRegion = lookUp<decltype (createRegion)> (xfixes, "XFixesCreateRegion");
            destroyRegion = lookUp<decltype (destroyRegion)> (xfixes, "XFixesDestroyRegion");
            fetchRegion = lookUp<decltype (fetchRegion)> (xfixes, "XFixesFetchRegion");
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

        int errorBase = 0, fixesEventBase = 0, fixesErrorBase = 0;

        if (queryExtension (display, &eventBase, &errorBase) == 0 || fixesQueryExtension (display, &fixesEventBase, &fixesErrorBase) == 0)
        {
            close();
            throw HostError ("the X display has no DAMAGE or XFixes extension to watch the editor's drawing with");
        }

        const auto raw = level == Level::eachRectangle;
        damage = create (display, defaultRootWindow (display), raw ? XDamageReportRawRectangles : XDamageReportNonEmpty);

        // The server reports the whole root window as damaged when the damage object is
        // made; that is no drawing, so it is dropped here. The round trip makes sure the
        // server has made the object before the constructor returns: drawing by another
        // client after that is reported, not dropped with it.
        if (raw)
        {
            // Every event that came before the round trip's answer (the whole screen's, and
            // any drawing while the object was made): events that come later are kept.
            sync (display, False);

            while (eventsQueued (display, QueuedAlready) > 0)
            {
                XEvent event {};
                nextEvent (display, &event);
            }
        }
        else
        {
            // The damage is emptied; its event stays queued and fetches nothing. Its events
            // are not dropped: the one that drawing after the emptying sends may be among
            // them, and without it the damage would never be read and emptied again.
            drawnRegion = createRegion (display, nullptr, 0);
            subtract (display, damage, None, None);
            sync (display, False);
        }
    }

    ~Connection() { close(); }

    void close()
    {
        if (display != nullptr)
        {
            if (drawnRegion != 0)
                destroyRegion (display, drawnRegion);

            if (damage != 0)
                destroy (display, damage);

            closeDisplay (display);
            display = nullptr;
        }

        for (auto* library : { xfixes, xdamage, x11 })
            if (library != nullptr)
                ::dlclose (library);

        xfixes = xdamage = x11 = nullptr;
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
    int (*pending) (Display*) = nullptr;
    int (*eventsQueued) (Display*, int) = nullptr;
    int (*freeData) (void*) = nullptr;
    int (*nextEvent) (Display*, XEvent*) = nullptr;
    int (*sync) (Display*, Bool) = nullptr;
    Bool (*queryExtension) (Display*, int*, int*) = nullptr;
    Damage (*create) (Display*, Drawable, int) = nullptr;
    void (*destroy) (Display*, Damage) = nullptr;
    void (*subtract) (Display*, Damage, XserverRegion, XserverRegion) = nullptr;
    Bool (*fixesQueryExtension) (Display*, int*, int*) = nullptr;
    XserverRegion (*createRegion) (Display*, XRectangle*, int) = nullptr;
    void (*destroyRegion) (Display*, XserverRegion) = nullptr;
    XRectangle* (*fetchRegion) (Display*, XserverRegion, int*) = nullptr;

    const Level level;
    void* x11 = nullptr;
    void* xdamage = nullptr;
    void* xfixes = nullptr;
    Display* display = nullptr;
    Damage damage = 0;
    XserverRegion drawnRegion = 0;
    int eventBase = 0;
};

ScreenDamage::ScreenDamage (Level level) : connection (std::make_unique<Connection> (level)) {}

ScreenDamage::~ScreenDamage() = default;

void ScreenDamage::read (const std::function<void (juce::Rectangle<int>, unsigned long)>& drawn)
{
    auto& x = *connection;

    if (x.level == Level::eachRectangle)
    {
        // What the server has sent so far: XPending reads the connection without waiting.
        while (x.pending (x.display) > 0)
        {
            XEvent event {};
            x.nextEvent (x.display, &event);

            if (event.type == x.eventBase + XDamageNotify)
            {
                const auto& notify = *reinterpret_cast<const XDamageNotifyEvent*> (&event);
                drawn ({ notify.area.x, notify.area.y, notify.area.width, notify.area.height }, (unsigned long) notify.timestamp);
            }
        }

        return;
    }

    std::optional<unsigned long> firstDrawingMs;

    while (x.pending (x.display) > 0)
    {
        XEvent event {};
        x.nextEvent (x.display, &event);

        if (event.type == x.eventBase + XDamageNotify && ! firstDrawingMs.has_value())
            firstDrawingMs = (unsigned long) reinterpret_cast<const XDamageNotifyEvent*> (&event)->timestamp;
    }

    if (! firstDrawingMs.has_value())
        return;

    // Everything drawn since the last read, up to now: the event came with the first of it.
    x.subtract (x.display, x.damage, None, x.drawnRegion);
    int count = 0;
    auto* rectangles = x.fetchRegion (x.display, x.drawnRegion, &count);

    if (rectangles == nullptr)
        return;

    for (int i = 0; i < count; ++i)
        drawn ({ rectangles[i].x, rectangles[i].y, rectangles[i].width, rectangles[i].height }, *firstDrawingMs);

    x.freeData (rectangles);
}

void ScreenDamage::catchUp()
{
    auto& x = *connection;
    x.sync (x.display, False);
}

#else

struct ScreenDamage::Connection
{
};

ScreenDamage::ScreenDamage (Level) {}
ScreenDamage::~ScreenDamage() = default;
void ScreenDamage::read (const std::function<void (juce::Rectangle<int>, unsigned long)>&) {}
void ScreenDamage::catchUp() {}

#endif
