#include "gui/editor/HelpPopupPlacement.h"

#include <gtest/gtest.h>

namespace
{
    struct PlacementCase
    {
        const char* name;
        int W, H, storedWidth;
        juce::Point<int> mouse;
        float bodyHeight;
        juce::Rectangle<int> expected;
    };

    std::ostream& operator<< (std::ostream& os, const PlacementCase& c) { return os << c.name; }

    struct HelpPopupPlacementCases : ::testing::TestWithParam<PlacementCase> {};
}

// W = 1184 gives margins mx 10, my 6, offsets 15 and 18; the default stored width 450
// gives a 450 px popup at s = 1 with a 36 + 50 px frame around the body.
TEST_P (HelpPopupPlacementCases, SitsBelowRightOfTheMouseAndStaysInside)
{
    const auto& c = GetParam();
    const auto pw = HelpPopupPlacement::popupWidth (c.W, c.storedWidth);
    const auto s = HelpPopupPlacement::scaleForWidth (pw);
    const auto ph = HelpPopupPlacement::popupHeight (c.W, c.H, s, c.bodyHeight);

    EXPECT_EQ (HelpPopupPlacement::place (c.W, c.H, c.mouse, pw, ph), c.expected);
}

INSTANTIATE_TEST_SUITE_P (
    Editors, HelpPopupPlacementCases,
    ::testing::Values (
        PlacementCase { "belowRightOfTheMouse", 1184, 880, 450, { 100, 100 }, 114.0f, { 115, 118, 450, 200 } },
        PlacementCase { "pushedBackFromTheRightAndBottom", 1184, 880, 450, { 1000, 800 }, 114.0f, { 724, 674, 450, 200 } },
        PlacementCase { "mouseLeftOfTheMarginGoesToTheMargin", 1184, 880, 450, { -30, -40 }, 114.0f, { 10, 6, 450, 200 } },
        PlacementCase { "storedWidthScalesWithTheEditor", 2368, 1759, 300, { 0, 0 }, 0.0f, { 30, 36, 600, 115 } },
        // 500 wide: mx 4, my 3; 1200 units would be 507 px, clamped to 500 - 8.
        PlacementCase { "narrowEditorClampsTheWidth", 500, 216, 1200, { 0, 0 }, 10.0f, { 4, 8, 492, 104 } },
        // A tall text is cut at the editor height minus the margins (216 - 6).
        PlacementCase { "tallTextIsCutAtTheEditorHeight", 500, 216, 450, { 200, 100 }, 5000.0f, { 206, 3, 190, 210 } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (HelpPopupPlacement, MarginsAndBodyWidthFollowTheEditorWidth)
{
    EXPECT_EQ (HelpPopupPlacement::keepMargin (1184), 22);
    EXPECT_EQ (HelpPopupPlacement::keepMargin (100), 4);
    EXPECT_EQ (HelpPopupPlacement::marginX (50), 1);
    EXPECT_EQ (HelpPopupPlacement::bodyWidth (450, 1.0f), 410);
    EXPECT_EQ (HelpPopupPlacement::bodyWidth (10, 1.0f), 1);
    EXPECT_FLOAT_EQ (HelpPopupPlacement::scaleForWidth (9), 0.1f);
}
