/*
 * Checks how a help entry is looked up for a component. The lookup starts at the component given,
 * climbs through its parents until one has an entry, and gives null once it reaches the stop
 * component. Each test starts from a fresh window whose knob and label share one help text.
 */
#include "gui/editor/HelpRegistry.h"

#include <gtest/gtest.h>

namespace
{
    /** A window with a knob (that has a child, as a text box would), its label and a
        control without help. */
    struct HelpRegistryWalk : ::testing::Test
    {
        HelpRegistryWalk()
        {
            window.addAndMakeVisible (knob);
            window.addAndMakeVisible (label);
            window.addAndMakeVisible (plain);
            knob.addAndMakeVisible (knobTextBox);
            registry.add (&knob, &label, "Threshold", "Lower thresholds compress more.");
        }

        // The registry is declared last and so destroyed first, while the components its entries
        // refer to still exist.
        juce::Component window, knob, knobTextBox, label, plain;
        HelpRegistry registry;
    };
}

TEST_F (HelpRegistryWalk, TheLabelAndTheKnobsChildrenShowTheKnobsEntry)
{
    for (auto* c : { &knob, &knobTextBox, &label })
    {
        const auto* entry = registry.find (c, &window);
        ASSERT_NE (entry, nullptr);
        EXPECT_EQ (entry->title, "Threshold");
        EXPECT_EQ (entry->text, "Lower thresholds compress more.");
    }

    EXPECT_EQ (registry.find (&knobTextBox, &window)->component, &knob);
    EXPECT_EQ (registry.find (&label, &window)->component, &label);
}

TEST_F (HelpRegistryWalk, NothingForAControlWithoutHelpOrTheWindowItself)
{
    // The stop itself is excluded: with the window as the stop its entry stays hidden, while a
    // null stop lets the climb from plain reach it.
    registry.add (&window, nullptr, "Window", "not reached below the stop");

    EXPECT_EQ (registry.find (&plain, &window), nullptr);
    EXPECT_EQ (registry.find (&window, &window), nullptr);
    EXPECT_EQ (registry.find (nullptr, &window), nullptr);
    ASSERT_NE (registry.find (&plain, nullptr), nullptr);
    EXPECT_EQ (registry.find (&plain, nullptr)->title, "Window");
}

TEST_F (HelpRegistryWalk, MissingControlsAddNothingAndTheFirstEntryWins)
{
    registry.add (nullptr, &plain, "Meter", "a control that does not exist");
    // The two entries are the fixture's knob and label; a null control drops its label too, so
    // plain stays without help.
    EXPECT_EQ (registry.getEntries().size(), 2u);
    EXPECT_EQ (registry.find (&plain, &window), nullptr);

    registry.add (&knob, nullptr, HelpTopics::editorTopic (HelpTopics::EditorTopic::ratio));
    EXPECT_EQ (registry.find (&knob, &window)->title, "Threshold");

    registry.clear();
    EXPECT_EQ (registry.find (&knob, &window), nullptr);
}
