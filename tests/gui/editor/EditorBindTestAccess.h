/*
 * Passes tests through to an editor they hold, keeping no state of its own. Most functions read
 * one member at the moment of the call, so a value has to be fetched again after frames have run;
 * a returned reference is usable only while the editor lives. A few act on the editor instead: one
 * runs its control sync, two change which overlay panels it points to.
 */
#pragma once

#include "EditorTestAccess.h"

/** The editor's band binding, control sync, graphics and overlay state for tests.
    Message thread. */
struct EditorBindTestAccess
{
    using Editor = NewProjectAudioProcessorEditor;

    static BandControlBinding& binding (Editor& e, int controlIndex) { return e.getBandBinding (controlIndex); }
    static int selectedBand (const Editor& e) { return e.selectedBand; }
    static unsigned int selectedBandMask (const Editor& e) { return e.selectedBandMask; }
    static bool bindingRequested (const Editor& e) { return e.bindingRequested; }
    static bool bindingCallPosted (const Editor& e) { return e.bindingCallPosted; }

    /** The frame's control sync as if the editor were showing. */
    static void sync (Editor& e, int elapsedMs, double frameTime) { e.runControlSync (elapsedMs, frameTime); }

    static const VelmorContrastEffect& contrastEffect (const Editor& e) { return e.contrastEffect; }
    static int foldedLayerTableBuilds (const Editor& e) { return e.overLayerMapping.getTableBuilds(); }

    /** Stand-ins for the options and about panels, added to the editor as hidden children. */
    static void setOverlayPanels (Editor& e, juce::Component& options, juce::Component& about)
    {
        /* addChildComponent() leaves the visible flag alone. A juce::Component starts out
           invisible, so the panels are hidden only if the caller has not shown them before. */
        for (auto* panel : { &options, &about })
            e.addChildComponent (*panel);

        e.optionsPanelComponent = &options;
        e.aboutPanelComponent = &about;
    }

    /* Resets the two pointers only; the panels stay children of the editor until they are removed
       or destroyed. */
    static void clearOverlayPanels (Editor& e)
    {
        e.optionsPanelComponent = nullptr;
        e.aboutPanelComponent = nullptr;
    }

    static bool optionsWanted (const Editor& e) { return e.optionsWanted; }
    static bool aboutWanted (const Editor& e) { return e.aboutWanted; }
    static int overlayShown (const Editor& e) { return e.overlayShown; }
    /* EditorFixture::settle() polls this, giving up silently after 120 frames. */
    static bool overlayFading (const Editor& e) { return e.overlayFading; }
    static bool sidechainPanelOpen (const Editor& e) { return e.sidechainPanelOpen; }
    static int multibandTab (const Editor& e) { return e.multibandTab; }
    static double foldDuration (const Editor& e) { return e.animationDuration; }
    static bool powerFading (const Editor& e) { return e.powerFading; }

    static const PresetNoticeContent& notice (const Editor& e) { return e.noticeContent; }
    static bool noticeShown (const Editor& e) { return e.presetNotice.isVisible(); }
};
