/*
 * Asks Windows for the current mode of the monitor nearest to the component's window; each failed
 * step gives 0.
 */
#if defined (_WIN32)

#include "DisplayRefreshRate.h"

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#include <windows.h>

int queryDisplayRefreshRate (const juce::Component& component)
{
    auto* peer = component.getPeer();

    if (peer == nullptr)
        peer = component.getTopLevelComponent()->getPeer();

    if (peer == nullptr)
        return 0;

    auto* window = static_cast<HWND> (peer->getNativeHandle());

    if (window == nullptr)
        return 0;

    // The monitor nearest to the window, its device name, and that device's current mode.
    auto* monitor = ::MonitorFromWindow (window, MONITOR_DEFAULTTONEAREST);
    MONITORINFOEXW monitorInfo {};
    // Windows reads this size to tell the extended structure, which carries the device name, from
    // the plain one.
    monitorInfo.cbSize = sizeof (MONITORINFOEXW);

    if (monitor == nullptr || ! ::GetMonitorInfoW (monitor, &monitorInfo))
        return 0;

    DEVMODEW mode {};
    mode.dmSize = sizeof (DEVMODEW);

    if (! ::EnumDisplaySettingsW (monitorInfo.szDevice, ENUM_CURRENT_SETTINGS, &mode))
        return 0;

    // Windows reports 0 or 1 for a hardware default rate; both fall below 20 and give 0.
    return acceptedRefreshRate ((double) mode.dmDisplayFrequency);
}

#endif
