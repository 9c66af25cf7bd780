#include "gui/look/ShowingWithin.h"

#include <gtest/gtest.h>

// Below an ancestor known to show, a component shows when it and every parent up to that
// ancestor are visible; without one (or with a component that is not its ancestor) the
// answer is the framework's, which needs a window (none here: not showing).
TEST (ShowingWithin, FollowsTheVisibilityUpToTheShownAncestor)
{
    juce::Component top, middle, leaf, stranger;
    top.addAndMakeVisible (middle);
    middle.addAndMakeVisible (leaf);
    top.setVisible (true);
    stranger.setVisible (true);

    struct Case { const char* name; bool middleVisible, leafVisible; const juce::Component* ancestor; bool shows; };

    for (const auto& c : { Case { "all visible below the shown top", true, true, &top, true },
                           Case { "a hidden parent", false, true, &top, false },
                           Case { "hidden itself", true, false, &top, false },
                           Case { "the parent as the shown ancestor", true, true, &middle, true },
                           Case { "no shown ancestor: no window", true, true, nullptr, false },
                           Case { "not an ancestor: no window", true, true, &stranger, false } })
    {
        middle.setVisible (c.middleVisible);
        leaf.setVisible (c.leafVisible);
        EXPECT_EQ (isShowingWithin (leaf, c.ancestor), c.shows) << c.name;
    }
}
