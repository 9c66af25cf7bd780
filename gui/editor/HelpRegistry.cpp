/*
 * Keeps help entries in registration order and looks them up by component pointer.
 */
#include "HelpRegistry.h"

void HelpRegistry::add (juce::Component* component, juce::Component* label, const juce::String& title, const juce::String& text)
{
    if (component == nullptr)
        return;

    entries.push_back ({ component, title, text });

    if (label != nullptr)
        entries.push_back ({ label, title, text });
}

void HelpRegistry::add (juce::Component* component, juce::Component* label, const HelpTopic& topic)
{
    add (component, label, juce::String (topic.title), juce::String (topic.text));
}

const HelpRegistry::Entry* HelpRegistry::find (const juce::Component* component, const juce::Component* stop) const
{
    // Parents form the outer loop, so the nearest component with an entry wins whatever the order
    // of registration. The result points into entries and holds only until the next add or clear.
    for (auto* c = component; c != nullptr && c != stop; c = c->getParentComponent())
        for (const auto& entry : entries)
            if (entry.component == c)
                return &entry;

    return nullptr;
}
