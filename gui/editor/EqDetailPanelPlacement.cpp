/*
 * Works out the panel rectangle in one pass from the struct's fields and changes none of them. The
 * size comes first, from the editor width and the space left below the header; then the point and
 * the middle of the analyzer's plot give the vertical reference lines. The limits for x and y are
 * taken after a possible second shrink, because they depend on the final w and h.
 */
#include "EqDetailPanelPlacement.h"

#include <cmath>

juce::Rectangle<int> EqDetailPanelPlacement::compute() const
{
    const auto W = editorWidth, H = editorHeight;
    const auto fw = (float) W;

    // Size: 180 x 64 (94) units of W / 950, shrunk to fit below the header.
    const auto m = juce::roundToInt (fw * 8.0f / 950.0f);
    const auto o = juce::jmax (m, 1);
    const auto header = juce::roundToInt (0.048f * fw);
    const auto unit = fw / 950.0f;
    const auto baseW = 180.0f, baseH = harmonicPeak ? 94.0f : 64.0f;
    // A short editor shrinks both sides alike: at 950 x 100 the margin is 8 and the header 46, so
    // 38 of 64 pixels are left and the panel becomes 107 x 38.
    const auto s = juce::jmin (1.0f, (float) juce::jmax (W - 2 * o, 1) / (baseW * unit),
                               (float) juce::jmax (H - 2 * o - header, 1) / (baseH * unit));
    auto w = juce::jmax (juce::roundToInt (s * baseW * unit), 1);
    auto h = juce::jmax (juce::roundToInt (s * baseH * unit), 1);

    // The point in editor coordinates and the analyzer's plot middle.
    const auto p = juce::Point<int> (juce::roundToInt (anchor.x), juce::roundToInt (anchor.y)) + analyzerBounds.getPosition();
    const auto gap = juce::roundToInt (0.02f * (float) analyzerBounds.getWidth()) + juce::jmax (m, 5);
    const auto top = header + o;
    const auto aW = (float) analyzerBounds.getWidth(), aH = (float) analyzerBounds.getHeight();
    const auto plotMiddle = (float) analyzerBounds.getY() + 0.08f * aH
                          + (juce::jmax (0.84f * aH, 0.0f) - 0.025f * juce::jmax (0.98f * aW, 0.0f)) / 2.0f;
    const auto lower = (float) p.y > plotMiddle + 0.5f;
    const auto z = (int) std::floor (plotMiddle) - juce::jmax (m, 5);

    if (lower && z - top > 0 && z - top < h)
    {
        // w must be scaled before h is overwritten, as the ratio needs the old height.
        w = juce::jmax (juce::roundToInt ((float) w * (float) (z - top) / (float) h), 1);
        h = z - top;
    }

    // Kept at o or more, so that jlimit gets a valid range even when the panel is as wide as the
    // editor.
    const auto rightLimit = juce::jmax (W - o - w, o);
    auto x = juce::jlimit (o, rightLimit, p.x - w / 2);
    const auto bottomLimit = juce::jmax (H - o - h, top);
    const auto above = p.y - gap - h;
    int y;

    if (! lower || z <= top)
    {
        if (above >= top)
        {
            y = juce::jmin (bottomLimit, above);
        }
        else if (p.y + gap <= bottomLimit)
        {
            y = juce::jmax (p.y + gap, top);
        }
        else
        {
            // Beside the point, on the side with room.
            if (p.x + gap <= rightLimit)
                x = juce::jmax (p.x + gap, o);
            else if (p.x - gap - w >= o)
                x = juce::jmin (p.x - gap - w, rightLimit);
            else
                x = p.x < W / 2 ? rightLimit : o;

            y = p.y - h / 2 >= top ? juce::jmin (bottomLimit, p.y - h / 2) : top;
        }
    }
    else
    {
        // The bottom edge goes to z at the lowest, or higher when that is needed to leave the gap
        // above the point.
        y = above >= top ? juce::jmin (juce::jmax (juce::jmin (z - h, bottomLimit), top), above) : top;
    }

    return { x, y, w, h };
}
