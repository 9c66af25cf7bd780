#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The component that help explains at a point: the front-most visible component there,
    found by position alone (not from the framework's record of the component under the
    mouse, which lags behind a pointer that jumps).

    Components that take clicks count as the framework's hit test counts them; a component
    that ignores clicks for itself (a caption) counts only when isExplained says so, and
    one that ignores clicks for itself and its children hides them all. Returns null when nothing counts at the
    point. Message thread.
*/
juce::Component* findHelpComponentAt (juce::Component& root, juce::Point<float> local,
                                      const std::function<bool (const juce::Component&)>& isExplained);
