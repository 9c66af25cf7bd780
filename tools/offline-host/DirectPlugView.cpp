/*
 * Opens an edit controller and editor view of its own for a plug-in that JUCE already hosts,
 * inside an X11 window, and plays the host's part in sizing it. Frame's constructor goes from
 * factory to controller to attached view, and its destructor takes these down again. The plug-in's
 * size requests are noted by resizeView and answered later by handleAsyncUpdate, while setHostSize
 * sends a size and runs the message loop until requests stop. Timers, file descriptors and answers
 * all arrive through that loop. On Windows a stub stands in, whose constructor throws.
 */
#include "DirectPlugView.h"

#include "HostError.h"
#include "HostMessageLoop.h"

#if ! defined (_WIN32)

#include "EmbeddingWindow.h"
#include "Vst3Interfaces.h"
#include "XErrorRecorder.h"

#include <dlfcn.h>

#include <list>
#include <map>
#include <optional>
#include <utility>
#include <vector>

using namespace Steinberg;

namespace
{
    /** How long the view gets to attach to its window. */
    constexpr int attachTimeMs = 150;

    /** After a size, the message loop runs until neither the plug-in nor the host has
        had anything to answer for this long (the plug-in asks from its frame loop and
        re-applies its own sizes for a while), or until the deadline. */
    constexpr int quietTimeMs = 300;
    constexpr int answerDeadlineMs = 5000;

    /** How long the plug-in gets to finish what closing its view started. */
    constexpr int closeTimeMs = 30;

    void runMessageLoop (int ms)
    {
        HostMessageLoop::runFor (ms);
    }

    // Drops the position: the result starts at the origin, which is also how shown is kept.
    juce::Rectangle<int> sizeOf (const ViewRect& rect)
    {
        return { rect.getWidth(), rect.getHeight() };
    }

    /** The bundle's factory, through the module JUCE's hosting has loaded already. */
    struct BundleFactory
    {
        explicit BundleFactory (const juce::File& bundle)
        {
            // Searches subfolders because a VST3 bundle keeps its module in a folder named after
            // the architecture.
            const auto modules = bundle.getChildFile ("Contents").findChildFiles (juce::File::findFiles, true, "*.so");

            if (modules.isEmpty())
                throw HostError (("no VST3 module in " + bundle.getFullPathName()).toStdString());

            // For a module that is already loaded, dlopen returns the same one and raises its
            // count. The dlclose in the destructor gives back just that count.
            handle = dlopen (modules.getFirst().getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
            using GetFactory = IPluginFactory* (*)();
            auto* getFactory = handle != nullptr ? reinterpret_cast<GetFactory> (dlsym (handle, "GetPluginFactory")) : nullptr;
            factory = getFactory != nullptr ? getFactory() : nullptr;

            if (factory == nullptr)
                throw HostError (("the module of " + bundle.getFullPathName() + " has no VST3 factory").toStdString());
        }

        ~BundleFactory()
        {
            // Released before dlclose, since the factory's code lives in the module.
            if (factory != nullptr)
                factory->release();

            if (handle != nullptr)
                dlclose (handle);
        }

        void* handle = nullptr;
        IPluginFactory* factory = nullptr;
    };

    // A non-null result carries a reference that the caller has to release. A null object or an
    // interface it does not support gives nullptr.
    template <typename Interface>
    Interface* queryOf (FUnknown* object)
    {
        void* result = nullptr;

        if (object == nullptr || object->queryInterface (Interface::iid.toTUID(), &result) != kResultOk)
            return nullptr;

        return static_cast<Interface*> (result);
    }

    // Forwards a JUCE timer to a plug-in handler. Destroying the object stops the timer, so
    // erasing it from the list is enough to end the calls.
    struct TimerCaller : juce::Timer
    {
        TimerCaller (Linux::ITimerHandler* h, int ms) : handler (h) { startTimer (ms); }
        void timerCallback() override { handler->onTimer(); }
        Linux::ITimerHandler* handler;
    };
}

/** The host's side of the view: its frame, its run loop, its window. */
struct DirectPlugView::Frame : public IPlugFrame,
                               public Linux::IRunLoop,
                               private juce::AsyncUpdater
{
    Frame (juce::AudioPluginInstance& instance, juce::Point<int> topLeft, juce::Point<int> minimum)
        : factory (juce::File (instance.getPluginDescription().fileOrIdentifier)), minimumSize (minimum)
    {
        component = findVst3Component (instance);

        if (component == nullptr)
            throw HostError ("the plug-in has no VST3 component");

        TUID controllerId {};

        if (component->getControllerClassId (controllerId) != kResultOk)
            throw HostError ("the plug-in's component names no edit controller");

        void* created = nullptr;

        if (factory.factory->createInstance (controllerId, Vst::IEditController::iid.toTUID(), &created) != kResultOk
            || created == nullptr)
            throw HostError ("the plug-in's factory created no edit controller");

        controller = static_cast<Vst::IEditController*> (created);
        controller->initialize (nullptr);

        // The controller finds the audio module through its connection point; the module
        // stays connected to the controller JUCE's hosting made.
        componentConnection = queryOf<Vst::IConnectionPoint> (component);
        controllerConnection = queryOf<Vst::IConnectionPoint> (controller);

        if (componentConnection == nullptr || controllerConnection == nullptr)
            throw HostError ("the plug-in's component and controller have no connection points");

        controllerConnection->connect (componentConnection);

        view = controller->createView (Vst::ViewType::kEditor);

        if (view == nullptr)
            throw HostError ("the plug-in's controller created no editor view");

        ViewRect first;
        view->getSize (&first);
        shown = raisedToMinimum (sizeOf (first));

        XErrorRecorder::install();
        window = std::make_unique<EmbeddingWindow> (topLeft, shown);

        // Set before attached, because a view may ask its frame for the run loop while it
        // attaches.
        view->setFrame (this);

        // X11 window ids are integers, and VST3 passes them in the pointer argument itself.
        if (view->attached (reinterpret_cast<void*> (window->getSocket()), kPlatformTypeX11EmbedWindowID) != kResultOk)
            throw HostError ("the plug-in's view did not attach to the host's window");

        attached = true;
        runMessageLoop (attachTimeMs);
        window->drainEvents();
        XErrorRecorder::checkStillInstalled ("while the editor opened");
    }

    ~Frame() override
    {
        // Keeps a size request that is still waiting from reaching the view while it is taken
        // down.
        cancelPendingUpdate();

        if (view != nullptr)
        {
            if (attached)
                view->removed();

            // From here on the view holds no pointer to this frame, even if someone else still
            // keeps the view alive.
            view->setFrame (nullptr);
            view->release();
        }

        // Destroyed only after removed, because the plug-in's own window sits inside this one.
        window.reset();

        // Handlers the plug-in has not unregistered itself are dropped here. The callbacks capture
        // this and must not outlive the frame.
        for (const auto& entry : fdHandlers)
            juce::LinuxEventLoop::unregisterFdCallback (entry.first);

        timers.clear();

        if (controllerConnection != nullptr)
        {
            controllerConnection->disconnect (componentConnection);
            controllerConnection->release();
        }

        if (componentConnection != nullptr)
            componentConnection->release();

        if (controller != nullptr)
        {
            // The controller is terminated before its reference is released, as VST3 asks of a
            // host.
            controller->terminate();
            controller->release();
        }

        // The factory member is destroyed after this body, so the module is still held while the
        // loop delivers what is left.
        runMessageLoop (closeTimeMs);
    }

    juce::Rectangle<int> raisedToMinimum (juce::Rectangle<int> size) const
    {
        // Each side is raised by itself: 600 x 300 with a minimum of 800 x 200 becomes 800 x 300.
        return { juce::jmax (size.getWidth(), minimumSize.x), juce::jmax (size.getHeight(), minimumSize.y) };
    }

    /** The host's window takes size (not below its minimum) and the view hears of it. */
    void show (juce::Rectangle<int> size)
    {
        shown = raisedToMinimum (size);
        // The window is resized first, so the view hears of a size that its parent already has.
        window->setSize (shown.getWidth(), shown.getHeight());
        ViewRect rect (0, 0, shown.getWidth(), shown.getHeight());
        view->onSize (&rect);
        window->drainEvents();
    }

    // IPlugFrame: answered from the message loop, as a GTK host answers after its window
    // has been allocated its new size.
    tresult PLUGIN_API resizeView (IPlugView* requester, ViewRect* newSize) override
    {
        // Requests for any other view are refused. The kResultTrue below means that the request
        // was taken in; the new size comes later through show.
        if (requester != view || newSize == nullptr)
            return kInvalidArgument;

        requests.add (sizeOf (*newSize));
        ++requestCount;
        // Only the newest request is answered, though requests keeps them all. If 800 x 600 and
        // 900 x 650 arrive before the loop runs, the view is shown once, at 900 x 650, and
        // requestCount has risen by two.
        unanswered = sizeOf (*newSize);
        triggerAsyncUpdate();
        return kResultTrue;
    }

    void handleAsyncUpdate() override
    {
        // Emptied before show runs, because onSize may call resizeView again and that new request
        // must not be wiped afterwards.
        if (unanswered.has_value())
            show (*std::exchange (unanswered, std::nullopt));
    }

    // IRunLoop: the plug-in's file descriptors and timers run on the host's message loop.
    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        if (handler == nullptr)
            return kInvalidArgument;

        // Creates an empty list for a new descriptor. An empty list therefore means that the loop
        // does not watch it yet; later handlers share the one callback.
        auto& handlers = fdHandlers[fd];

        if (handlers.empty())
            juce::LinuxEventLoop::registerFdCallback (fd, [this] (int descriptor)
            {
                // Works on a copy because a handler may register or unregister during the call,
                // which would change the list being walked.
                const auto copy = fdHandlers[descriptor];

                for (auto* h : copy)
                    h->onFDIsSet (descriptor);
            });

        handlers.push_back (handler);
        return kResultTrue;
    }

    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
    {
        // One handler may serve several descriptors, so the whole map is searched. A descriptor
        // without handlers is taken off the loop, and erase already yields the next entry.
        for (auto it = fdHandlers.begin(); it != fdHandlers.end();)
        {
            auto& handlers = it->second;
            handlers.erase (std::remove (handlers.begin(), handlers.end(), handler), handlers.end());

            if (handlers.empty())
            {
                juce::LinuxEventLoop::unregisterFdCallback (it->first);
                it = fdHandlers.erase (it);
            }
            else
            {
                ++it;
            }
        }

        return kResultTrue;
    }

    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval ms) override
    {
        if (handler == nullptr || ms == 0)
            return kInvalidArgument;

        timers.emplace_back (handler, (int) ms);
        return kResultTrue;
    }

    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override
    {
        // Removes every timer of this handler, as each registration made its own caller.
        timers.remove_if ([handler] (const TimerCaller& t) { return t.handler == handler; });
        return kResultTrue;
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        // Both bases derive from FUnknown, so the cast has to name one; using the same one each
        // time gives the object a single identity. The run loop base has its own address, hence
        // the separate cast.
        if (FUnknownPrivate::iidEqual (iid, IPlugFrame::iid.toTUID()) || FUnknownPrivate::iidEqual (iid, FUnknown::iid.toTUID()))
            *object = static_cast<IPlugFrame*> (this);
        else if (FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid.toTUID()))
            *object = static_cast<Linux::IRunLoop*> (this);
        else
        {
            *object = nullptr;
            return kNoInterface;
        }

        return kResultOk;
    }

    // Owned by DirectPlugView, not by reference counts.
    uint32 PLUGIN_API addRef() override { return 1000; }
    uint32 PLUGIN_API release() override { return 1000; }

    // Declared first and so destroyed last, which keeps the module held while the other members
    // go.
    BundleFactory factory;
    const juce::Point<int> minimumSize;
    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IConnectionPoint* componentConnection = nullptr;
    Vst::IConnectionPoint* controllerConnection = nullptr;
    IPlugView* view = nullptr;
    bool attached = false;
    std::unique_ptr<EmbeddingWindow> window;
    juce::Rectangle<int> shown;
    juce::Array<juce::Rectangle<int>> requests;
    // Counts up for the frame's whole life and is not reset when requests are taken, so
    // setHostSize can detect new ones by comparison.
    int requestCount = 0;
    std::optional<juce::Rectangle<int>> unanswered;
    std::map<int, std::vector<Linux::IEventHandler*>> fdHandlers;
    // A list, because it builds timers in place and never moves them.
    std::list<TimerCaller> timers;
};

DirectPlugView::DirectPlugView (juce::AudioPluginInstance& instance, juce::Point<int> topLeft, juce::Point<int> minimumSize)
    : frame (std::make_unique<Frame> (instance, topLeft, minimumSize))
{
}

DirectPlugView::~DirectPlugView() = default;

juce::Rectangle<int> DirectPlugView::getBounds() const
{
    return frame->shown;
}

juce::Rectangle<int> DirectPlugView::getScreenArea() const
{
    return frame->shown.withPosition (frame->window->getScreenPosition());
}

// Returns the size shown at the end, which may differ from the one asked for: the minimum can
// raise it, and the plug-in can ask for another.
juce::Rectangle<int> DirectPlugView::setHostSize (int width, int height)
{
    frame->show ({ width, height });

    const auto start = juce::Time::getMillisecondCounterHiRes();
    auto quietSince = start;
    auto seen = frame->requestCount;

    while (juce::Time::getMillisecondCounterHiRes() - start < answerDeadlineMs)
    {
        runMessageLoop (20);
        const auto now = juce::Time::getMillisecondCounterHiRes();

        // A new or waiting request restarts the quiet period. One seen at 100 ms moves the end
        // from about 300 ms to about 400 ms, and the deadline stops a plug-in that keeps asking.
        if (frame->requestCount != seen || frame->unanswered.has_value())
        {
            seen = frame->requestCount;
            quietSince = now;
        }
        else if (now - quietSince >= quietTimeMs)
        {
            break;
        }
    }

    frame->window->drainEvents();
    return getBounds();
}

juce::String DirectPlugView::describeWhatIsNotReady()
{
    return frame->window->describeWhatIsNotReady();
}

juce::Array<juce::Rectangle<int>> DirectPlugView::takeResizeRequests()
{
    auto taken = frame->requests;
    // The list starts afresh, so a second call without new requests returns an empty array.
    frame->requests.clearQuick();
    return taken;
}

#else

// Completes the type, which the owning pointer needs in order to destroy it.
struct DirectPlugView::Frame {};

DirectPlugView::DirectPlugView (juce::AudioPluginInstance&, juce::Point<int>, juce::Point<int>)
{
    // No object comes into being after this throw, so the methods below exist only to satisfy the
    // linker.
    throw HostError ("a host-driven view (--editor-host-size, --editor-host-minimum) needs X11");
}

DirectPlugView::~DirectPlugView() = default;
juce::Rectangle<int> DirectPlugView::getBounds() const { return {}; }
juce::Rectangle<int> DirectPlugView::getScreenArea() const { return {}; }
juce::Rectangle<int> DirectPlugView::setHostSize (int, int) { return {}; }
juce::Array<juce::Rectangle<int>> DirectPlugView::takeResizeRequests() { return {}; }
juce::String DirectPlugView::describeWhatIsNotReady() { return {}; }

#endif
