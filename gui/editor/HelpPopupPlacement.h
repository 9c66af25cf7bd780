#pragma once

#include <juce_graphics/juce_graphics.h>

/** Where the help popup goes in an editor of W x H pixels: below and to the right of the
    mouse, pushed back inside the editor with small margins. Sizes scale with the editor
    width; the stored popup width is in units of a 1184-wide editor.
*/
struct HelpPopupPlacement
{
    /** The popup width for a stored width: round (stored x W / 1184), at most W minus the
        side margins, at least 1. */
    static int popupWidth (int W, int storedWidth) noexcept;

    /** The popup's drawing scale for its width: max (width / 450, 0.1). */
    static float scaleForWidth (int width) noexcept;

    /** The width the explanation is laid out for in a popup of width pw and scale s. */
    static int bodyWidth (int pw, float s) noexcept;

    /** The popup height for a laid-out explanation: title row, insets and body, at most H
        minus the top and bottom margins, at least 1. */
    static int popupHeight (int W, int H, float s, float bodyHeight) noexcept;

    /** The popup's bounds for the mouse at mouse (editor coordinates). */
    static juce::Rectangle<int> place (int W, int H, juce::Point<int> mouse, int pw, int ph) noexcept;

    /** How far around the shown popup the mouse may stray and keep it: max (round (W x
        11 / 592), 4). */
    static int keepMargin (int W) noexcept;

    static int marginX (int W) noexcept;
    static int marginY (int W) noexcept;
};
