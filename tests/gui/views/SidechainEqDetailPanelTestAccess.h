#pragma once

#include "gui/views/SidechainEqDetailPanel.h"
#include "support/GuiTestSupport.h"

/** The detail panel's insides for tests: its controls, its sync and its press watcher.
    Message thread. */
struct SidechainEqDetailPanelTestAccess
{
    using Panel = SidechainEqDetailPanel;

    static juce::Label& title (Panel& p) { return p.titleLabel; }
    static VelmorCompactEqOrderLabel& slope (Panel& p) { return p.slopeLabel; }
    static VelmorCompactEqOrderLabel& spread (Panel& p) { return p.spreadLabel; }
    static juce::Label& spreadCaption (Panel& p) { return p.spreadCaption; }
    static VelmorOptionsActionButton& typeButton (Panel& p) { return p.typeButton; }
    static VelmorOptionsActionButton& parityButton (Panel& p) { return p.parityButton; }
    static Panel::EqTypeMenu& typeMenu (Panel& p) { return p.typeMenu; }
    static Panel::EqTypeMenu& parityMenu (Panel& p) { return p.parityMenu; }
    static VelmorOptionsActionButton& typeRow (Panel& p, int i) { return p.typeRows[(size_t) i]; }
    static VelmorOptionsActionButton& parityRow (Panel& p, int i) { return p.parityRows[(size_t) i]; }
    static PowerButton& enableSwitch (Panel& p) { return p.enableSwitch; }
    static VelmorMenuCloseButton& removeButton (Panel& p) { return p.removeButton; }

    static void sync (Panel& p) { p.timerCallback(); }
    static bool timerRunning (const Panel& p) { return p.isTimerRunning(); }
    static int timerInterval (const Panel& p) { return p.getTimerInterval(); }
    static int menuRowHeight (const Panel& p) { return p.menuRowHeight; }
    static bool slopeGestureOpen (const Panel& p) { return p.slopeGesture.open; }
    static bool spreadGestureOpen (const Panel& p) { return p.spreadGesture.open; }
    static const juce::Image& backdrop (const Panel& p) { return p.backdropImage; }

    /** A press on a control of the panel (or the panel itself), as the panel's mouse
        listener of its nested children sees it. */
    static void pressOn (Panel& p, juce::Component& pressed)
    {
        p.pressWatcher.mouseDown (GuiTest::mouseEvent (pressed, { 1.0f, 1.0f }));
    }
};
