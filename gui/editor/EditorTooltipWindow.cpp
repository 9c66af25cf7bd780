/*
 * Gives a component's own tooltip, but an empty one while a mouse button is held or another modal
 * component blocks it.
 */
#include "EditorTooltipWindow.h"

EditorTooltipWindow::EditorTooltipWindow (juce::Component& editor, int delayMs)
    : juce::TooltipWindow (&editor, delayMs)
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
