#include "gui/panels/PopupRowLayout.h"

#include <gtest/gtest.h>

namespace
{
    struct LayoutCase
    {
        const char* name;
        bool framed;
        juce::Rectangle<int> anchor;
        float scale;
        int rows;
        juce::Rectangle<int> firstRow;
        int rowHeight;
    };

    std::ostream& operator<< (std::ostream& os, const LayoutCase& c) { return os << c.name; }

    struct RowLayout : ::testing::TestWithParam<LayoutCase> {};
}

TEST_P (RowLayout, RowsOpenUnderTheAnchorInsideThePopup)
{
    const auto c = GetParam();
    constexpr int width = 940, height = 600;
    const auto layout = c.framed ? PopupRowLayout::framed (c.anchor, c.scale, c.rows, width, height)
                                 : PopupRowLayout::unframed (c.anchor, c.scale, c.rows, width, height);

    ASSERT_EQ ((int) layout.rows.size(), c.rows);
    EXPECT_EQ (layout.rows.front(), c.firstRow);

    for (int i = 1; i < c.rows; ++i)
        EXPECT_EQ (layout.rows[(size_t) i], c.firstRow.translated (0, i * c.rowHeight));

    EXPECT_TRUE (juce::Rectangle<int> (0, 0, width, height).contains (layout.block));
}

INSTANTIATE_TEST_SUITE_P (
    Anchors, RowLayout,
    ::testing::Values (
        // Framed, scale 1: pad 4, rows 32; the block starts 4 above the anchor's bottom.
        LayoutCase { "framed-below", true, { 100, 50, 200, 30 }, 1.0f, 4, { 104, 80, 192, 32 }, 32 },
        // Scale 0.5: rows raised to the 20 px minimum, pad 2.
        LayoutCase { "framed-small-scale", true, { 100, 50, 200, 30 }, 0.5f, 4, { 102, 80, 196, 20 }, 20 },
        // Near the bottom: above the anchor (block bottom at anchor top + pad).
        LayoutCase { "framed-above", true, { 100, 540, 200, 30 }, 1.0f, 4, { 104, 540 - 136 + 4 + 4, 192, 32 }, 32 },
        // Wider than the popup: shrunk to the popup less twice the pad, from x = pad.
        LayoutCase { "framed-wide", true, { -20, 50, 2000, 30 }, 1.0f, 3, { 8, 80, 924, 32 }, 32 },
        // Self-painted: inset round(1.5 s) into the anchor, no frame.
        LayoutCase { "unframed-below", false, { 100, 50, 200, 30 }, 1.0f, 5, { 102, 78, 196, 32 }, 32 },
        LayoutCase { "unframed-above", false, { 100, 500, 200, 30 }, 2.0f, 5, { 103, 500 - 320 + 3, 194, 64 }, 64 }));
