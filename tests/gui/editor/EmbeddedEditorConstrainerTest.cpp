#include "gui/editor/EditorSizeRules.h"
#include "gui/editor/EmbeddedEditorConstrainer.h"

#include <gtest/gtest.h>

namespace
{
    /** A constrainer with the editor's limits for one panel state and a clock the test sets. */
    struct ConstrainerFixture
    {
        double now = 100.0;
        EmbeddedEditorConstrainer constrainer { [this] { return now; } };

        explicit ConstrainerFixture (bool open)
        {
            constrainer.setSizeLimits (EditorSizeRules::minimumWidth, EditorSizeRules::minimumHeight (open),
                                       EditorSizeRules::maximumWidth, EditorSizeRules::maximumHeight (open));
            constrainer.setHeightRatio (open ? EditorSizeRules::openRatio : EditorSizeRules::closedRatio);
        }

        juce::Rectangle<int> check (juce::Rectangle<int> proposal, juce::Rectangle<int> previous = { 0, 0, 940, 698 })
        {
            constrainer.checkBounds (proposal, previous, previous, false, false, false, false);
            return proposal;
        }
    };

    struct PanelState : ::testing::TestWithParam<bool> {};
}

// The height a size check accepts, the height the editor asks for and the height it
// stores are one number at every width: a size never flips between two heights, also at
// the widths (1500, 2500, ...) where 0.743 x W lies exactly halfway between two pixels.
TEST_P (PanelState, EveryWidthKeepsItsOneHeight)
{
    const auto open = GetParam();
    ConstrainerFixture f (open);

    for (int width = EditorSizeRules::minimumWidth; width <= EditorSizeRules::maximumWidth; ++width)
    {
        const auto height = EditorSizeRules::heightForWidth (width, open);
        ASSERT_EQ (EditorSizeRules::heightForRatio (width, open ? EditorSizeRules::openRatio : EditorSizeRules::closedRatio),
                   height) << width;

        const juce::Rectangle<int> exact (0, 0, width, height);
        ASSERT_EQ (f.check (exact), exact) << width;

        // A proposal one pixel off is corrected to a size that passes as it stands.
        for (const auto offset : { -1, 1 })
        {
            const auto corrected = f.check ({ 0, 0, width, height + offset }, exact);
            ASSERT_EQ (corrected.getHeight(), EditorSizeRules::heightForWidth (corrected.getWidth(), open)) << width;
            ASSERT_EQ (f.check (corrected, exact), corrected) << width;
        }
    }
}

TEST_P (PanelState, ProposalsOutsideTheLimitsEndAtALimit)
{
    const auto open = GetParam();
    ConstrainerFixture f (open);

    const auto small = f.check ({ 0, 0, 200, 50 });
    EXPECT_EQ (small, juce::Rectangle<int> (0, 0, 500, EditorSizeRules::minimumHeight (open)));

    const auto large = f.check ({ 0, 0, 9000, 9000 });
    EXPECT_EQ (large, juce::Rectangle<int> (0, 0, 6400, EditorSizeRules::maximumHeight (open)));
}

INSTANTIATE_TEST_SUITE_P (OpenAndFolded, PanelState, ::testing::Bool(),
                          [] (const ::testing::TestParamInfo<bool>& p) { return p.param ? "Open" : "Folded"; });

TEST (EmbeddedEditorConstrainer, HeightsAtTheHalfwayWidthsRoundUp)
{
    // 1500 x 0.743 = 1114.5: a float product rounds down, the division by the aspect
    // ratio rounds up; the one rule gives 1115 everywhere.
    EXPECT_EQ (EditorSizeRules::heightForWidth (1500, true), 1115);
    EXPECT_EQ (EditorSizeRules::heightForWidth (500, true), 372);
    EXPECT_EQ (EditorSizeRules::heightForWidth (3500, true), 2601);
    EXPECT_EQ (EditorSizeRules::heightForWidth (6400, false), 2765);
}

TEST (EmbeddedEditorConstrainer, HostProposalsPassOrAreCorrected)
{
    ConstrainerFixture f (true);

    EXPECT_EQ (f.check ({ 0, 0, 1000, 743 }), juce::Rectangle<int> (0, 0, 1000, 743));

    const auto corrected = f.check ({ 0, 0, 1000, 760 });
    EXPECT_NE (corrected, juce::Rectangle<int> (0, 0, 1000, 760));
    EXPECT_EQ (corrected.getHeight(), EditorSizeRules::heightForWidth (corrected.getWidth(), true));
}

TEST (EmbeddedEditorConstrainer, APendingSizeOverrulesTheHostUntilItsDeadline)
{
    ConstrainerFixture f (false);
    f.constrainer.holdPendingSize (940, 406, 2, 0.4, 0.045);

    EXPECT_EQ (f.constrainer.nextRetryTime, 100.045);
    EXPECT_EQ (f.check ({ 30, 40, 1000, 743 }), juce::Rectangle<int> (0, 0, 940, 406));

    f.now = 100.399;
    EXPECT_EQ (f.check ({ 30, 40, 1000, 743 }), juce::Rectangle<int> (0, 0, 940, 406));

    f.now = 100.4;
    EXPECT_FALSE (f.constrainer.isHoldingPendingSize());
    EXPECT_EQ (f.check ({ 0, 0, 1000, 432 }), juce::Rectangle<int> (0, 0, 1000, 432));

    f.constrainer.holdPendingSize (940, 406, 2, 0.4, 0.045);
    f.constrainer.clearPendingSize();
    EXPECT_EQ (f.check ({ 0, 0, 1000, 432 }), juce::Rectangle<int> (0, 0, 1000, 432));
}

TEST (EmbeddedEditorConstrainer, TheEditorSitsAtTheTopLeftOfItsContainer)
{
    ConstrainerFixture f (true);
    juce::Component container, editor, alone;
    container.addChildComponent (editor);

    f.constrainer.applyBoundsToComponent (editor, { 12, 34, 940, 698 });
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 940, 698));

    f.constrainer.applyBoundsToComponent (alone, { 12, 34, 940, 698 });
    EXPECT_EQ (alone.getBounds(), juce::Rectangle<int> (12, 34, 940, 698));
}

namespace
{
    struct LeadCase
    {
        const char* name;
        bool open;
        juce::Rectangle<int> previous, proposal;
        bool stretchingTop, stretchingLeft, stretchingBottom, stretchingRight;
        juce::Rectangle<int> expected;
    };

    std::ostream& operator<< (std::ostream& os, const LeadCase& c) { return os << c.name; }

    struct LeadingDimension : ::testing::TestWithParam<LeadCase> {};
}

namespace juce
{
    inline void PrintTo (const Rectangle<int>& r, std::ostream* os) { *os << r.toString(); }
}

// A width that leads stays as the host proposed it (within the limits) and the height
// comes from it; a leading height gives the width that belongs to it. A host that drags
// the right edge inwards gets the narrower editor, not the old width back.
TEST_P (LeadingDimension, KeepsTheLeadingSideAndDerivesTheOther)
{
    const auto& c = GetParam();
    ConstrainerFixture f (c.open);
    auto bounds = c.proposal;
    f.constrainer.checkBounds (bounds, c.previous, c.previous, c.stretchingTop, c.stretchingLeft, c.stretchingBottom,
                               c.stretchingRight);

    EXPECT_EQ (bounds, c.expected);
    EXPECT_EQ (bounds.getHeight(), EditorSizeRules::heightForWidth (bounds.getWidth(), c.open));
    EXPECT_EQ (f.check (bounds, bounds), bounds) << "a corrected size passes as it stands";
}

INSTANTIATE_TEST_SUITE_P (EmbeddedEditorConstrainer, LeadingDimension, ::testing::Values (
    LeadCase { "OnePixelWiderAtTheMinimum", true, { 0, 0, 500, 372 }, { 0, 0, 501, 372 }, false, false, false, false, { 0, 0, 501, 372 } },
    LeadCase { "OnePixelWiderFromATallerEditor", true, { 0, 0, 511, 380 }, { 0, 0, 501, 372 }, false, false, false, false, { 0, 0, 501, 372 } },
    LeadCase { "NarrowerByTheRightEdge", true, { 0, 0, 940, 698 }, { 0, 0, 900, 698 }, false, false, false, false, { 0, 0, 900, 669 } },
    LeadCase { "WiderByTheRightEdge", true, { 0, 0, 940, 698 }, { 0, 0, 1000, 698 }, false, false, false, false, { 0, 0, 1000, 743 } },
    LeadCase { "StretchingRightLeadsWhateverTheHeight", true, { 0, 0, 940, 698 }, { 0, 0, 1000, 650 }, false, false, false, true, { 0, 0, 1000, 743 } },
    LeadCase { "StretchingBottomLeadsWithTheHeight", true, { 0, 0, 940, 698 }, { 0, 0, 940, 760 }, false, false, true, false, { -41, 0, 1023, 760 } },
    LeadCase { "TallerWithoutASideLetsTheHeightLead", true, { 0, 0, 940, 698 }, { 0, 0, 945, 760 }, false, false, false, false, { 0, 0, 1023, 760 } },
    LeadCase { "FoldedTakesTheNewWidth", false, { 0, 0, 940, 406 }, { 0, 0, 501, 372 }, false, false, false, false, { 0, 0, 501, 216 } },
    LeadCase { "ALeadingWidthBelowTheLimitEndsAtIt", true, { 0, 0, 940, 698 }, { 0, 0, 450, 698 }, false, false, false, false, { 0, 0, 500, 372 } },
    LeadCase { "TopLeftCornerKeepsTheBottomEdge", true, { 0, 0, 940, 698 }, { -60, -2, 1000, 700 }, true, true, false, false, { -60, -45, 1000, 743 } }),
    [] (const ::testing::TestParamInfo<LeadCase>& p) { return std::string (p.param.name); });

// A host that sets a size without asking is asked for the allowed size of its width: off
// the aspect either way and beyond each limit; the sizes already allowed stay.
TEST (EmbeddedEditorConstrainer, TheAllowedSizeForAHostsSize)
{
    struct Case
    {
        bool open;
        juce::Point<int> given;
        juce::Rectangle<int> expected;
    };

    const Case cases[] { { true, { 1400, 1066 }, { 1400, 1040 } }, { true, { 940, 800 }, { 940, 698 } },
                         { true, { 940, 300 }, { 940, 698 } },     { true, { 300, 100 }, { 500, 372 } },
                         { true, { 9000, 9000 }, { 6400, 4755 } }, { true, { 1500, 1115 }, { 1500, 1115 } },
                         { false, { 940, 698 }, { 940, 406 } },    { false, { 1400, 1066 }, { 1400, 605 } },
                         { false, { 1, 1 }, { 500, 216 } },        { false, { 1000, 432 }, { 1000, 432 } } };

    for (const auto& c : cases)
    {
        ConstrainerFixture f (c.open);
        const auto allowed = f.constrainer.allowedSizeFor (c.given.x, c.given.y);
        EXPECT_EQ (allowed, c.expected) << c.given.toString() << (c.open ? " open" : " folded");
        EXPECT_TRUE (f.constrainer.allows (allowed.getWidth(), allowed.getHeight()));
        EXPECT_EQ (f.constrainer.allows (c.given.x, c.given.y), allowed == juce::Rectangle<int> (c.given.x, c.given.y));
    }
}
