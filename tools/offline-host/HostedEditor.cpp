#include "HostedEditor.h"

#include "EmbeddingWindow.h"
#include "HostError.h"
#include "HostMessageLoop.h"
#include "XErrorRecorder.h"

namespace
{
    /** How long the view gets to attach to its window before it is resized or painted. */
    constexpr int attachTimeMs = 150;

    /** How long the plug-in gets to answer a resize (it may confirm a size later through
        IPlugFrame::resizeView). */
    constexpr int resizeAnswerMs = 100;

    /** How long the plug-in gets to finish what closing its view started. */
    constexpr int closeTimeMs = 30;

    /** How long the plug-in gets to see a focus change before the next step. */
    constexpr int focusTimeMs = 10;

   #if defined (_WIN32)
    constexpr bool embedsInHostWindow = false;
   #else
    constexpr bool embedsInHostWindow = true;
   #endif
}

HostedEditor::HostedEditor (juce::AudioPluginInstance& instance, juce::Point<int> topLeft)
{
    if (! instance.hasEditor())
        throw HostError ("the plug-in has no editor");

    editor.reset (instance.createEditorIfNeeded());

    if (editor == nullptr)
        throw HostError ("the plug-in did not create its editor view");

    if (embedsInHostWindow)
    {
        // JUCE has loaded the X library by now.
        XErrorRecorder::install();
        const auto& displays = juce::Desktop::getInstance().getDisplays();
        window = std::make_unique<EmbeddingWindow> (displays.logicalToPhysical (topLeft),
                                                    displays.logicalToPhysical (editor->getLocalBounds()));
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0, reinterpret_cast<void*> (window->getSocket()));
    }
    else
    {
        editor->setTopLeftPosition (topLeft);
        editor->addToDesktop (0);
    }

    if (editor->getPeer() == nullptr)
        throw HostError ("no window could be opened on the display");

    editor->setVisible (true);
    runMessageLoopAndFollow (attachTimeMs);
    XErrorRecorder::checkStillInstalled ("while the editor opened");
}

HostedEditor::~HostedEditor()
{
    // The host-side component removes the view (IPlugView::removed) before its own window
    // goes, as a DAW removes a view before it destroys the window it lent.
    editor.reset();
    window.reset();
    runMessageLoop (closeTimeMs);
}

void HostedEditor::closeWindowFirst()
{
    if (window != nullptr)
    {
        window->moveFocusThroughView();
        window->destroy();
    }

    editor.reset();
    runMessageLoop (closeTimeMs);
    window.reset();
}

juce::Rectangle<int> HostedEditor::getBounds() const
{
    return editor->getLocalBounds();
}

juce::Rectangle<int> HostedEditor::getScreenArea() const
{
    const auto physical = juce::Desktop::getInstance().getDisplays().logicalToPhysical (editor->getScreenBounds());

    if (window == nullptr)
        return physical;

    return physical.withPosition (window->getScreenPosition());
}

juce::Rectangle<int> HostedEditor::resize (int width, int height)
{
    editor->setSize (width, height);
    runMessageLoopAndFollow (resizeAnswerMs);
    return getBounds();
}

void HostedEditor::moveFocusThroughView()
{
    if (window == nullptr)
        return;

    window->moveFocusThroughView();
    runMessageLoopAndFollow (focusTimeMs);
}

void HostedEditor::runMessageLoopAndFollow (int ms)
{
    runMessageLoop (ms);

    if (window == nullptr)
        return;

    // The host's window takes the size the editor has now (it follows the plug-in's own
    // resize requests the way a DAW's window does).
    const auto size = juce::Desktop::getInstance().getDisplays().logicalToPhysical (editor->getLocalBounds());
    window->setSize (size.getWidth(), size.getHeight());
    window->drainEvents();
}

juce::String HostedEditor::describeWhatIsNotReady()
{
    return window != nullptr ? window->describeWhatIsNotReady() : juce::String();
}

void HostedEditor::runMessageLoop (int ms)
{
    HostMessageLoop::runFor (ms);
}

void HostedEditor::runMessageLoopRoundTrip (int timeoutMs)
{
    auto delivered = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([delivered] { *delivered = true; });
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (! *delivered)
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            throw HostError ("the host's message loop did not come round within " + std::to_string (timeoutMs) + " ms");

        runMessageLoop (1);
    }
}
