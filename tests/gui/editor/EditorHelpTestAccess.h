#pragma once

#include "EditorTestAccess.h"

/** The editor's help mode as the tests drive it: the mouse the hover tracker reads, its
    ticks, and the help components. */
struct EditorHelpTestAccess
{
    using Editor = NewProjectAudioProcessorEditor;

    static VelmorHelpButton& button (Editor& e) { return e.helpButton; }
    static VelmorHelpPopup& popup (Editor& e) { return e.helpPopup; }
    static const HelpRegistry& registry (const Editor& e) { return e.helpRegistry; }
    static juce::Component* target (const Editor& e) { return e.helpTarget; }

    /** The tracker sees the mouse over the editor's window at position (editor
        coordinates; the editor in the tests sits at the screen's origin): the tracker
        finds what lies there itself. */
    static void setMouse (Editor& e, juce::Point<float> position)
    {
        auto* window = e.getTopLevelComponent();
        e.helpMouse = [window, position] { return Editor::HelpMouse { window, position }; };
    }

    /** The tracker sees the mouse over another window (null: over none). */
    static void setMouseOver (Editor& e, juce::Component* window, juce::Point<float> position)
    {
        e.helpMouse = [window, position] { return Editor::HelpMouse { window, position }; };
    }

    static void tick (Editor& e) { e.timerCallback(); }

    /** Makes panel the editor's options panel (shown over the editor). */
    static void setOptionsPanel (Editor& e, juce::Component* panel) { e.optionsPanelComponent = panel; }

    static OptionsPanel& optionsPanel (Editor& e) { return *e.optionsPanel; }
};
