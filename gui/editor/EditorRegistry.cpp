/*
 * Holds plain pointers to the open editors without owning them, so an editor has to be removed
 * before it is destroyed. countVisible counts afresh at each call and leaves the stored
 * visibleCount alone.
 */
#include "EditorRegistry.h"

#include <algorithm>

void EditorRegistry::add (juce::Component* editor)
{
    editors.push_back (editor);
    lastRecountTime = -1.0;
}

void EditorRegistry::remove (juce::Component* editor)
{
    editors.erase (std::remove (editors.begin(), editors.end(), editor), editors.end());
    lastRecountTime = -1.0;

    if (editors.empty())
        moveThrottleUntil = 0.0;
}

int EditorRegistry::countVisible() const
{
    return (int) std::count_if (editors.begin(), editors.end(),
                                [] (const juce::Component* c) { return c->isVisible() && c->isShowing(); });
}

EditorRegistry& editorRegistry()
{
    static EditorRegistry registry;
    return registry;
}
