#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The width that a control's layout units refer to: its parent's width, or, for a
    control without a parent, the width of the user area of the monitor that shows it
    (0 when there is none, as in a headless process). */
inline int referenceWidth (const juce::Component& component)
{
    if (auto* parent = component.getParentComponent())
        return parent->getWidth();

    if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (component.getScreenBounds()))
        return display->userArea.getWidth();

    return 0;
}
