#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Whether a component shows on the screen, without asking the window system when the
    caller already knows that one of its ancestors shows: then the component shows when it
    and its parents up to that ancestor are visible. Component::isShowing asks the X server
    whether the window is minimised, a round trip each time; a frame loop that has checked
    its own window once passes itself as the shown ancestor. With no ancestor (or one that
    is not an ancestor), this is Component::isShowing. */
inline bool isShowingWithin (const juce::Component& component, const juce::Component* shownAncestor)
{
    if (shownAncestor != nullptr)
        for (auto* c = &component; c != nullptr; c = c->getParentComponent())
        {
            if (! c->isVisible())
                return false;

            if (c == shownAncestor)
                return true;
        }

    return component.isShowing();
}
