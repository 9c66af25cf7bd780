#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The editor's tooltip window: a child of the component whose tips it shows (the
    editor, or the preset browser, whose call-out is a window of its own), drawn by the
    look it is given or inherits (the editor's). It shows the tip of the control under the
    resting pointer whether or not the host's window is the active one: an editor embedded
    in a host window may never see its own process marked active (on Linux the framework
    marks it so only once one of its own windows took the keyboard focus), and its tooltips
    would then never show. No tip while a mouse button is down or a modal component blocks
    the control. Message thread only. */
class EditorTooltipWindow : public juce::TooltipWindow
{
public:
    /** How long the pointer rests on a control before its tip shows. */
    static constexpr int defaultDelayMs = 700;

    explicit EditorTooltipWindow (juce::Component& parent, int delayMs = defaultDelayMs);

    juce::String getTipFor (juce::Component& component) override;
};
