#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The open editors of the process, so that several of them can share the display: each
    editor's frame loop recounts the visible ones now and then and caps its frame rate
    when others are open. Message thread only. */
struct EditorRegistry
{
    std::vector<juce::Component*> editors;   ///< live editors in order of construction
    int visibleCount = 0;                    ///< visible and showing at the last recount
    double lastRecountTime = -1.0;           ///< steady-clock seconds; -1 forces a recount
    double moveThrottleUntil = 0.0;          ///< every editor runs at 30 frames per second until then

    void add (juce::Component* editor);

    /** Removes every entry equal to editor; the throttle ends with the last editor. */
    void remove (juce::Component* editor);

    /** Counts the editors that are visible and showing. */
    int countVisible() const;
};

/** The registry of the process, created on first use, destroyed at module unload. */
EditorRegistry& editorRegistry();
