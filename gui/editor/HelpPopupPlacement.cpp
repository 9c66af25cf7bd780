/*
 * Pure arithmetic that sizes the popup from the editor and then positions it. popupWidth comes
 * first, scaleForWidth turns its result into the scale that bodyWidth and popupHeight use, and
 * place() takes the finished size. Widths and heights are kept at 1 or more, so a tiny editor
 * gives no negative size.
 */
#include "HelpPopupPlacement.h"

int HelpPopupPlacement::marginX (int W) noexcept
{
    return juce::jmax (juce::roundToInt ((float) W * 5.0f / 592.0f), 1);
}

int HelpPopupPlacement::marginY (int W) noexcept
{
    return juce::jmax (juce::roundToInt ((float) W * 3.0f / 592.0f), 1);
}

int HelpPopupPlacement::keepMargin (int W) noexcept
{
    return juce::jmax (juce::roundToInt ((float) W * 11.0f / 592.0f), 4);
}

int HelpPopupPlacement::popupWidth (int W, int storedWidth) noexcept
{
    // A stored width of 450 in a 592-wide editor gives 225, and so a scale of 0.5.
    const auto wanted = juce::roundToInt ((float) storedWidth * (float) W / 1184.0f);
    return juce::jmax (juce::jmin (wanted, W - 2 * marginX (W)), 1);
}

float HelpPopupPlacement::scaleForWidth (int width) noexcept
{
    return juce::jmax ((float) width / 450.0f, 0.1f);
}

int HelpPopupPlacement::bodyWidth (int pw, float s) noexcept
{
    return juce::jmax (pw - juce::roundToInt (40.0f * s), 1);
}

int HelpPopupPlacement::popupHeight (int W, int H, float s, float bodyHeight) noexcept
{
    const auto wanted = juce::roundToInt ((float) juce::roundToInt (36.0f * s) + 50.0f * s + bodyHeight);
    return juce::jmax (juce::jmin (wanted, H - 2 * marginY (W)), 1);
}

juce::Rectangle<int> HelpPopupPlacement::place (int W, int H, juce::Point<int> mouse, int pw, int ph) noexcept
{
    const auto mx = marginX (W);
    const auto my = marginY (W);

    const auto sx = mouse.x + juce::roundToInt ((float) W * 7.5f / 592.0f);
    const auto sy = mouse.y + juce::roundToInt ((float) W * 9.0f / 592.0f);

    // The upper limit does not drop below the margin: a popup too wide for the editor sits at the
    // left margin rather than at a negative x.
    const auto x = sx >= mx ? juce::jmin (juce::jmax (W - pw - mx, mx), sx) : mx;
    const auto y = sy >= my ? juce::jmin (juce::jmax (H - ph - my, my), sy) : my;

    return { x, y, pw, ph };
}
