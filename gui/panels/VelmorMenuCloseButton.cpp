/*
 * Paints a centred cross that scales with the button's smaller side, and keeps the mouse to the
 * left part of its width.
 */
#include "VelmorMenuCloseButton.h"

VelmorMenuCloseButton::VelmorMenuCloseButton()
    : juce::Button ("Close menu")
{
    setTooltip ("Close menu");
}

void VelmorMenuCloseButton::setColours (juce::Colour accent, juce::Colour cross)
{
    accentColour = accent;
    textColour = cross;
    repaint();
}

bool VelmorMenuCloseButton::hitTest (int x, int y)
{
    // At a width of 50 the strip is 11 wide, so x from 0 to 38 counts as a hit.
    return x >= 0 && x < getWidth() - juce::roundToInt (0.22f * (float) getWidth()) && y >= 0 && y < getHeight();
}

void VelmorMenuCloseButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    if (w <= 0.0f || h <= 0.0f)
        return;

    // For a 30 by 20 button s is 20, the arms reach 4 from the centre on each axis, and the stroke
    // is 1.3 wide; below 1.1 the stroke stops shrinking.
    const auto s = juce::jmin (w, h);
    const auto e = 0.2f * s;
    juce::Path cross;
    cross.startNewSubPath (w / 2.0f - e, h / 2.0f - e);
    cross.lineTo (w / 2.0f + e, h / 2.0f + e);
    cross.startNewSubPath (w / 2.0f + e, h / 2.0f - e);
    cross.lineTo (w / 2.0f - e, h / 2.0f + e);

    g.setColour (shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown ? accentColour.withAlpha (0.98f)
                                                                         : textColour.withAlpha (0.72f));
    g.strokePath (cross, juce::PathStrokeType (juce::jmax (0.065f * s, 1.1f), juce::PathStrokeType::curved,
                                               juce::PathStrokeType::rounded));
}
