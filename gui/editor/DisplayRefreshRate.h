#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The refresh rate of the display that shows a component, from the framework's display
    list: the rate rounded to whole Hz when it lies within 20..1000, else 0 (none known,
    also for a component that is not on screen). Message thread. */
int queryDisplayRefreshRate (const juce::Component& component);

/** A reported rate in Hz as the editor accepts it: round (hz) within 20..1000, else 0. */
int acceptedRefreshRate (double hz) noexcept;
