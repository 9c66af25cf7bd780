/*
 * Static getters that take the panel by const reference, so a test can observe its state without
 * changing it. The two looks are returned by reference, uncopied: keep the panel alive while using
 * them.
 */
#pragma once

#include "gui/panels/OptionsPanel.h"

/** The options panel's own state for tests. Message thread. */
struct OptionsPanelTestAccess
{
    static int knownMonitorRate (const OptionsPanel& p) { return p.knownMonitorRate; }
    static float brightnessFactor (const OptionsPanel& p) { return p.brightnessFactor; }
    static int showValuesMode (const OptionsPanel& p) { return p.showValuesMode; }
    static bool syncing (const OptionsPanel& p) { return p.syncing; }
    static const VelmorOptionsLookAndFeel& optionsLook (const OptionsPanel& p) { return p.optionsLook; }
    static const VelmorMenuScrollbarLookAndFeel& scrollbarLook (const OptionsPanel& p) { return p.scrollbarLook; }
};
