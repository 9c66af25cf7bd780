/*
 * Looks the tip up by casting the component to TooltipClient, so one without that interface yields
 * an empty string, as a blocked one does.
 */
#include "EditorTooltipWindow.h"

EditorTooltipWindow::EditorTooltipWindow (juce::Component& parent, int delayMs)
    : juce::TooltipWindow (&parent, delayMs)
{
}

juce::String EditorTooltipWindow::getTipFor (juce::Component& component)
{
    if (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown() || component.isCurrentlyBlockedByAnotherModalComponent())
        return {};

    if (auto* client = dynamic_cast<juce::TooltipClient*> (&component))
        return client->getTooltip();

    return {};
}
