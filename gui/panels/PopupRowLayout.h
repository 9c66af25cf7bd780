#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** Where the rows of a choice popup go when it drops down from an anchor button.

    The popup covers its whole owner (width, height); the rows open below the anchor, or
    above it when they would pass the bottom, and stay inside the popup. Row height is
    max(round(32 s), 20) for the layout scale s. */
namespace PopupRowLayout
{
    struct Result
    {
        juce::Rectangle<int> block;             ///< the area the rows (and their frame) take
        std::vector<juce::Rectangle<int>> rows;
    };

    inline int rowHeight (float scale)
    {
        return juce::jmax (juce::roundToInt (32.0f * scale), 20);
    }

    /** Top of a block of the given height that overlaps the anchor by overlap pixels: below
        the anchor, or above it when it would pass the bottom; kept inside the popup. */
    inline int blockTop (juce::Rectangle<int> anchor, int blockHeight, int overlap, int height)
    {
        auto y = anchor.getBottom() - overlap;

        if (y + blockHeight > height)
            y = anchor.getY() - blockHeight + overlap;

        return juce::jlimit (0, juce::jmax (height - blockHeight, 0), y);
    }

    /** Rows inside a frame of max(round(4 s), 2) pixels, as wide as the anchor (at most the
        popup less twice the frame). */
    inline Result framed (juce::Rectangle<int> anchor, float scale, int rowCount, int width, int height)
    {
        const auto rh = rowHeight (scale);
        const auto pad = juce::jmax (juce::roundToInt (4.0f * scale), 2);
        const auto total = rowCount * rh + 2 * pad;
        const auto blockWidth = juce::jmin (anchor.getWidth(), width - 2 * pad);
        const auto x = anchor.getX() < pad ? pad : juce::jmin (anchor.getX(), juce::jmax (pad, width - blockWidth - pad));
        const auto y = blockTop (anchor, total, pad, height);

        Result result { { x, y, blockWidth, total }, {} };

        for (int i = 0; i < rowCount; ++i)
            result.rows.push_back ({ x + pad, y + pad + i * rh, juce::jmax (blockWidth - 2 * pad, 1), rh });

        return result;
    }

    /** Rows without a frame, inset by round(1.5 s) into the anchor's width. */
    inline Result unframed (juce::Rectangle<int> anchor, float scale, int rowCount, int width, int height)
    {
        const auto rh = rowHeight (scale);
        const auto inset = juce::roundToInt (1.5f * scale);
        const auto blockWidth = juce::jmax (juce::jmin (anchor.getWidth() - 2 * inset, width), 1);
        const auto x = juce::jlimit (0, juce::jmax (width - blockWidth, 0), anchor.getX() + inset);
        const auto total = rowCount * rh;
        const auto y = blockTop (anchor, total, inset, height);

        Result result { { x, y, blockWidth, total }, {} };

        for (int i = 0; i < rowCount; ++i)
            result.rows.push_back ({ x, y + i * rh, blockWidth, rh });

        return result;
    }
}
