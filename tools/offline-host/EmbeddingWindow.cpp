/*
 * Puts a plug-in's view into a host window on the X screen, over a display connection of its own.
 * The constructor builds a top-level with a socket for the view and a sibling to park the focus
 * on, and returns once the top-level is mapped. Callers then poll describeWhatIsNotReady, which
 * compares the window's position with that of the call before, so at least two calls belong
 * together. Destroying the windows and closing the display are separate steps, tied by a flag that
 * resizing, focus moves and readiness check first. On Windows the constructor throws and the rest
 * are stubs.
 */
#include "EmbeddingWindow.h"

#include "HostError.h"
#include "XErrorRecorder.h"

// Windows hosts embed a view into an HWND through JUCE (HostedEditor.cpp).
#if ! defined (_WIN32)

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <thread>

namespace
{
    /** How long the window manager gets to show the top-level. */
    constexpr auto mapDeadline = std::chrono::seconds (10);

    /** The XEmbed messages a socket sends to the window embedded in it. */
    constexpr long xembedFocusIn = 4;
    constexpr long xembedFocusOut = 5;
}

// Plain ids with no cleanup of their own: EmbeddingWindow's destructor closes the display.
struct EmbeddingWindow::Connection
{
    Display* display = nullptr;
    Window topLevel = 0;
    Window socket = 0;
    Window hostChild = 0;
    // The window ids keep their values after destruction, so this flag, not a zero id, tells
    // whether they may still be used.
    bool destroyed = false;
    bool managed = false;                  ///< a window manager runs on the display
    // No position seen yet: the first readiness check normally finds a difference and reports
    // movement.
    juce::Point<int> lastScreenPosition { -1, -1 };

    // IsViewable means that the window and all its ancestors are mapped, so a mapped view inside a
    // hidden top-level does not count. A window of 0 is answered without asking the server.
    bool isViewable (Window window) const
    {
        XWindowAttributes attributes {};
        return window != 0 && XGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable;
    }

    bool hasProperty (Window window, const char* name) const
    {
        // With True the atom is only looked up, not created: a name nobody has interned cannot be
        // a property of any window.
        const auto atom = XInternAtom (display, name, True);

        if (atom == None)
            return false;

        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        // Only the type matters, so a few units of the value are enough. A missing property still
        // returns Success, but with type None, hence both tests at the end.
        const auto status = XGetWindowProperty (display, window, atom, 0, 4, False, AnyPropertyType,
                                                &type, &format, &count, &remaining, &data);

        if (data != nullptr)
            XFree (data);

        return status == Success && type != None;
    }

    /** The parent of window, or 0. */
    Window parentOf (Window window) const
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int numChildren = 0;

        if (XQueryTree (display, window, &root, &parent, &children, &numChildren) == 0)
            return 0;

        // Xlib allocates the list of children even though only the parent is wanted here; the
        // caller must free it.
        if (children != nullptr)
            XFree (children);

        return parent;
    }

    /** Whether the socket shows more than one colour: the view's window is black (its
        background) until the plug-in paints it. */
    bool showsPainting() const
    {
        XWindowAttributes attributes {};

        if (XGetWindowAttributes (display, socket, &attributes) == 0 || attributes.map_state != IsViewable)
            return false;

        // The picture of a window includes its visible child windows, so reading the socket shows
        // what the view has drawn. The request can fail, for example when part of the window is
        // off the screen, and then gives null.
        auto* image = XGetImage (display, socket, 0, 0, (unsigned int) attributes.width, (unsigned int) attributes.height,
                                 AllPlanes, ZPixmap);

        if (image == nullptr)
            return false;

        const auto first = XGetPixel (image, 0, 0);
        auto varied = false;

        // Samples every third pixel both ways and stops at the first difference: 940x406 takes at
        // most 314 x 136 = 42704 reads instead of 381640.
        for (int y = 0; y < attributes.height && ! varied; y += 3)
            for (int x = 0; x < attributes.width && ! varied; x += 3)
                varied = XGetPixel (image, x, y) != first;

        XDestroyImage (image);
        return varied;
    }

    /** Whether the input focus is on the top-level or a window inside it. */
    bool holdsFocus() const
    {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus (display, &focus, &revert);
        // Walks from the focused window up through its parents, because the focus is often on a
        // window deep inside the view. A failed parentOf gives 0, which also ends the loop.
        const auto root = DefaultRootWindow (display);

        // PointerRoot and None are no windows of ours.
        for (auto window = focus; window > PointerRoot && window != root; window = parentOf (window))
            if (window == topLevel)
                return true;

        return false;
    }

    /** The view's window: the innermost first child under the socket, or 0. */
    Window findViewWindow() const
    {
        // Starts at the socket but never returns it: an empty socket gives 0, and a socket holding
        // A, which holds B, gives B. If a query fails on the way down, the last window reached is
        // returned, so callers must allow for one that has just gone.
        Window window = socket, deepest = 0;

        for (;;)
        {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned int numChildren = 0;

            if (XQueryTree (display, window, &root, &parent, &children, &numChildren) == 0)
                return deepest;

            const auto first = numChildren > 0 ? children[0] : 0;

            if (children != nullptr)
                XFree (children);

            if (first == 0)
                return deepest;

            deepest = window = first;
        }
    }

    // With an empty event mask the server delivers the event to the client that created target,
    // whatever events that client selected. The data longs not set here stay zero.
    void sendClientMessage (Window target, Atom type, long data0, long data1, long data2)
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = target;
        event.xclient.message_type = type;
        event.xclient.format = 32;
        event.xclient.data.l[0] = data0;
        event.xclient.data.l[1] = data1;
        event.xclient.data.l[2] = data2;
        XSendEvent (display, target, False, NoEventMask, &event);
    }
};

EmbeddingWindow::EmbeddingWindow (juce::Point<int> position, juce::Rectangle<int> size)
    : connection (std::make_unique<Connection>())
{
    auto& c = *connection;
    c.display = XOpenDisplay (nullptr);

    if (c.display == nullptr)
        throw HostError ("the host cannot open its own connection to the X display");

    const auto screen = DefaultScreen (c.display);
    // X refuses windows of zero width or height, so an empty size becomes 1 pixel.
    const auto width = (unsigned int) juce::jmax (1, size.getWidth());
    const auto height = (unsigned int) juce::jmax (1, size.getHeight());

    c.topLevel = XCreateSimpleWindow (c.display, RootWindow (c.display, screen), position.x, position.y,
                                      width, height, 0, 0, BlackPixel (c.display, screen));
    // The host's child goes first, so it sits below the socket: focus can go to it (it is
    // shown), and it covers nothing of the view.
    c.hostChild = XCreateSimpleWindow (c.display, c.topLevel, 0, 0, 1, 1, 0, 0, BlackPixel (c.display, screen));
    c.socket = XCreateSimpleWindow (c.display, c.topLevel, 0, 0, width, height, 0, 0, BlackPixel (c.display, screen));

    // The position is the user's (the window manager keeps it), the top-level takes focus
    // when asked, as a DAW's plug-in window does.
    XSizeHints sizeHints {};
    sizeHints.flags = USPosition | PPosition;
    sizeHints.x = position.x;
    sizeHints.y = position.y;
    XSetWMNormalHints (c.display, c.topLevel, &sizeHints);

    XWMHints wmHints {};
    wmHints.flags = InputHint;
    wmHints.input = True;
    XSetWMHints (c.display, c.topLevel, &wmHints);
    XStoreName (c.display, c.topLevel, "velmor-host editor");

    // Must come before the mapping: without this selection no MapNotify arrives and the wait below
    // runs into its deadline.
    XSelectInput (c.display, c.topLevel, StructureNotifyMask);
    XMapWindow (c.display, c.hostChild);
    XMapWindow (c.display, c.socket);
    XMapWindow (c.display, c.topLevel);
    XFlush (c.display);

    const auto deadline = std::chrono::steady_clock::now() + mapDeadline;

    for (;;)
    {
        XEvent event;

        // Does not block, so the deadline is still checked, and leaves other events in the queue.
        if (XCheckTypedWindowEvent (c.display, c.topLevel, MapNotify, &event))
            break;

        if (std::chrono::steady_clock::now() > deadline)
            throw HostError ("the host's editor window was not shown within 10 s (window manager?)");

        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    XSync (c.display, False);
    // Read once: readiness asks for a frame and the focus only where a window manager was running
    // at this point.
    c.managed = c.hasProperty (DefaultRootWindow (c.display), "_NET_SUPPORTING_WM_CHECK");
}

EmbeddingWindow::~EmbeddingWindow()
{
    // Does nothing when the caller has already destroyed the window; the display is closed here in
    // either case.
    destroy();
    XSync (connection->display, False);
    XCloseDisplay (connection->display);
}

unsigned long EmbeddingWindow::getSocket() const
{
    return connection->socket;
}

void EmbeddingWindow::setSize (int width, int height)
{
    auto& c = *connection;

    if (c.destroyed)
        return;

    XResizeWindow (c.display, c.topLevel, (unsigned int) juce::jmax (1, width), (unsigned int) juce::jmax (1, height));
    // The socket is resized separately because X does not resize children with their parent. The
    // view's own window is not touched here.
    XResizeWindow (c.display, c.socket, (unsigned int) juce::jmax (1, width), (unsigned int) juce::jmax (1, height));
    XSync (c.display, False);
}

juce::Point<int> EmbeddingWindow::getScreenPosition() const
{
    auto& c = *connection;
    int x = 0, y = 0;
    Window child = 0;

    // Translating the socket's origin includes the window manager's frame: a frame at 20,20 with a
    // 4 pixel border and a 24 pixel title puts the socket at 24,44. After destroy the result is
    // 0,0.
    if (! c.destroyed)
        XTranslateCoordinates (c.display, c.socket, DefaultRootWindow (c.display), 0, 0, &x, &y, &child);

    return { x, y };
}

void EmbeddingWindow::moveFocusThroughView()
{
    auto& c = *connection;

    if (c.destroyed)
        return;

    // The view's windows are the plug-in's and can change at any time: the host's own
    // requests on them may fail, as they may in any host.
    const XErrorRecorder::ExpectingErrorsOf expected { c.display };

    // Focus can only go to a window that is shown (XSetInputFocus fails otherwise).
    auto view = c.findViewWindow();

    if (! c.isViewable (view))
        view = 0;

    const auto xembed = XInternAtom (c.display, "_XEMBED", False);
    const auto protocols = XInternAtom (c.display, "WM_PROTOCOLS", False);
    const auto takeFocus = XInternAtom (c.display, "WM_TAKE_FOCUS", False);

    // Parks the focus on the host's child first, so that giving it to the view is a real change
    // and not a repeat.
    XSetInputFocus (c.display, c.hostChild, RevertToParent, CurrentTime);

    if (view != 0)
    {
        // XEmbed messages carry the time first and the message code second, whereas WM_PROTOCOLS
        // carries the protocol first and the time second.
        c.sendClientMessage (view, xembed, CurrentTime, xembedFocusIn, 0);
        c.sendClientMessage (view, protocols, (long) takeFocus, CurrentTime, 0);
        XSetInputFocus (c.display, view, RevertToParent, CurrentTime);
        c.sendClientMessage (view, xembed, CurrentTime, xembedFocusOut, 0);
    }

    XSetInputFocus (c.display, c.hostChild, RevertToParent, CurrentTime);

    if (view != 0)
        c.sendClientMessage (view, xembed, CurrentTime, xembedFocusOut, 0);

    // Sends the requests without waiting for the plug-in to handle them, so its focus events can
    // still be queued when the caller closes the window.
    XFlush (c.display);
}

void EmbeddingWindow::destroy()
{
    auto& c = *connection;

    if (c.destroyed)
        return;

    // Destroying the top-level also destroys everything inside it: the socket, the host's child
    // and a view's window still embedded there.
    c.destroyed = true;
    XDestroyWindow (c.display, c.topLevel);
    XFlush (c.display);
}

juce::String EmbeddingWindow::describeWhatIsNotReady()
{
    auto& c = *connection;

    if (c.destroyed)
        return "the window is destroyed";

    // The view's windows are the plug-in's and can go at any time.
    const XErrorRecorder::ExpectingErrorsOf expected { c.display };
    // Collects every unmet condition instead of stopping at the first, so a caller that gives up
    // can report them all.
    juce::StringArray missing;

    if (! c.isViewable (c.topLevel))
        missing.add ("the window is not shown");

    // A framing window manager moves the top-level into a window of its own; while the root is
    // still the parent, that has not happened.
    if (c.managed && c.parentOf (c.topLevel) == DefaultRootWindow (c.display))
        missing.add ("the window manager has not framed the window");

    if (c.managed && ! c.hasProperty (c.topLevel, "_NET_FRAME_EXTENTS"))
        missing.add ("the window has no frame extents");

    // An empty socket gives window 0 and counts as not shown. The picture is fetched only once the
    // view is visible.
    if (! c.isViewable (c.findViewWindow()))
        missing.add ("the view's window is not shown");
    else if (! c.showsPainting())
        missing.add ("the view has not painted");

    if (c.managed && ! c.holdsFocus())
        missing.add ("the window does not hold the input focus");

    const auto position = getScreenPosition();

    if (position != c.lastScreenPosition)
        missing.add ("the window was moving");

    // Stored even when other conditions fail, so the next call compares with this one: -1,-1 then
    // 24,44 reports movement, 24,44 twice does not.
    c.lastScreenPosition = position;
    return missing.joinIntoString ("; ");
}

void EmbeddingWindow::drainEvents()
{
    auto& c = *connection;

    // Discards what the top-level's event selection brings in, which would otherwise pile up. Only
    // this connection's queue is emptied; events on other connections stay.
    while (XPending (c.display) > 0)
    {
        XEvent event;
        XNextEvent (c.display, &event);
    }
}

#else

// Empty but complete, so that the destructor below can delete a Connection.
struct EmbeddingWindow::Connection {};

EmbeddingWindow::EmbeddingWindow (juce::Point<int>, juce::Rectangle<int>)
{
    // Since construction always fails here, the methods below only satisfy the linker.
    throw HostError ("no X11 windows on Windows");
}

EmbeddingWindow::~EmbeddingWindow() = default;
unsigned long EmbeddingWindow::getSocket() const { return 0; }
void EmbeddingWindow::setSize (int, int) {}
juce::Point<int> EmbeddingWindow::getScreenPosition() const { return {}; }
void EmbeddingWindow::moveFocusThroughView() {}
void EmbeddingWindow::destroy() {}
juce::String EmbeddingWindow::describeWhatIsNotReady() { return {}; }
void EmbeddingWindow::drainEvents() {}

#endif
