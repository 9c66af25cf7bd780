#pragma once

#include "HelpTopics.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** Help entries of components: a title and an explanation per component, found for the
    component under the mouse by walking up its parents. The registry holds no ownership;
    its owner keeps every registered component alive as long as the registry. Message
    thread only.
*/
class HelpRegistry
{
public:
    struct Entry
    {
        juce::Component* component = nullptr;
        juce::String title, text;
    };

    void clear() noexcept { entries.clear(); }

    /** Adds an entry for component and, when label is given, a second one with the same
        title and text for the label. A null component adds nothing. */
    void add (juce::Component* component, juce::Component* label, const juce::String& title, const juce::String& text);
    void add (juce::Component* component, juce::Component* label, const HelpTopic& topic);

    /** The entry of the first component on the way from component up its parents that has
        one, stopping before stop (null: up to the top level); the first entry registered
        for a component wins. Null when none has an entry. */
    const Entry* find (const juce::Component* component, const juce::Component* stop) const;

    const std::vector<Entry>& getEntries() const noexcept { return entries; }

private:
    std::vector<Entry> entries;
};
