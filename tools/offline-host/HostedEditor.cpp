#include "HostedEditor.h"

#include "HostError.h"

#include <dlfcn.h>

namespace
{
    /** How long the view gets to attach to its window before it is resized or painted. */
    constexpr int attachTimeMs = 150;

    /** How long the plug-in gets to answer a resize (it may confirm a size later through
        IPlugFrame::resizeView). */
    constexpr int resizeAnswerMs = 100;

    /** How long the plug-in gets to finish what closing its view started. */
    constexpr int closeTimeMs = 30;

    int ignoreXError (void*, void*)
    {
        return 0;
    }

    /** Xlib's error handler becomes one that ignores errors. Each JUCE copy installs its
        own handler when it opens its display connection and puts the previous one back
        when it closes it; in a process with two copies that can leave Xlib's default
        handler, which exits the process on any error (for instance on a property of a
        window that is already gone), in place. libX11 is already loaded by then. */
    void ignoreXErrors()
    {
        auto* library = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);

        if (library == nullptr)
            return;

        using Handler = int (*) (void*, void*);
        using SetHandler = Handler (*) (Handler);

        if (auto* setHandler = reinterpret_cast<SetHandler> (::dlsym (library, "XSetErrorHandler")))
            setHandler (ignoreXError);

        ::dlclose (library);
    }
}

HostedEditor::HostedEditor (juce::AudioPluginInstance& instance, juce::Point<int> topLeft)
{
    if (! instance.hasEditor())
        throw HostError ("the plug-in has no editor");

    editor.reset (instance.createEditorIfNeeded());

    if (editor == nullptr)
        throw HostError ("the plug-in did not create its editor view");

    ignoreXErrors();

    editor->setTopLeftPosition (topLeft);
    editor->addToDesktop (0);

    if (editor->getPeer() == nullptr)
        throw HostError ("no window could be opened on the X display");

    editor->setVisible (true);
    ignoreXErrors();
    runMessageLoop (attachTimeMs);
}

HostedEditor::~HostedEditor()
{
    if (editor == nullptr)
        return;

    editor->setVisible (false);
    editor->removeFromDesktop();
    editor.reset();
    runMessageLoop (closeTimeMs);
}

juce::Rectangle<int> HostedEditor::getBounds() const
{
    return editor->getLocalBounds();
}

juce::Rectangle<int> HostedEditor::getScreenArea() const
{
    return juce::Desktop::getInstance().getDisplays().logicalToPhysical (editor->getScreenBounds());
}

juce::Rectangle<int> HostedEditor::resize (int width, int height)
{
    editor->setSize (width, height);
    runMessageLoop (resizeAnswerMs);
    return getBounds();
}

void HostedEditor::runMessageLoop (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}
