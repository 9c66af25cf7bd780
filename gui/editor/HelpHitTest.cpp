#include "HelpHitTest.h"

namespace
{
    juce::Component* findWithin (juce::Component& component, juce::Point<float> local,
                                 const std::function<bool (const juce::Component&)>& isExplained, bool isWindow)
    {
        // The window is the caller's choice; inside it only what is visible counts.
        if ((! isWindow && ! component.isVisible()) || ! component.getLocalBounds().toFloat().contains (local))
            return nullptr;

        bool clicksOnSelf = false, clicksOnChildren = false;
        component.getInterceptsMouseClicks (clicksOnSelf, clicksOnChildren);

        // As in the framework's hit test, a component that takes clicks passes them on
        // to its children; one that ignores them does so only when it lets them through.
        if (clicksOnSelf || clicksOnChildren)
        {
            for (int i = component.getNumChildComponents(); --i >= 0;)
            {
                auto& child = *component.getChildComponent (i);

                if (auto* found = findWithin (child, child.getLocalPoint (&component, local), isExplained, false))
                    return found;
            }
        }

        if (clicksOnSelf)
            return component.hitTest (juce::roundToInt (local.x), juce::roundToInt (local.y)) ? &component : nullptr;

        return isExplained (component) ? &component : nullptr;
    }
}

juce::Component* findHelpComponentAt (juce::Component& root, juce::Point<float> local,
                                      const std::function<bool (const juce::Component&)>& isExplained)
{
    return findWithin (root, local, isExplained, true);
}
