/*
 * Paints a scrollbar in two layers for either orientation: a rounded track, then a thumb cut to
 * fit inside it. Mouse state changes the thumb's colour and outline but not its geometry.
 */
#include "VelmorMenuScrollbarLookAndFeel.h"

void VelmorMenuScrollbarLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width,
                                                    int height, bool isScrollbarVertical, int thumbStartPosition,
                                                    int thumbSize, bool isMouseOver, bool isMouseDown)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    const auto thickness = (float) (isScrollbarVertical ? width : height);
    // A vertical bar 10 wide loses 1.8 on each side, leaving a track 6.4 wide.
    const auto across = juce::jmax (0.18f * thickness, 0.75f);
    const auto area = juce::Rectangle<int> (x, y, width, height).toFloat();
    const auto track = isScrollbarVertical ? area.reduced (across, 0.75f) : area.reduced (0.75f, across);

    if (track.isEmpty())
        return;

    const auto corner = juce::jmin (0.22f * thickness, 2.5f);
    g.setColour (trackColour.darker (0.48f));
    g.fillRoundedRectangle (track, corner);

    if (thumbSize <= 0)
        return;

    // The intersection gives the thumb the track's insets: in a bar starting at 0, a thumb from 0
    // to 40 is drawn from 0.75 to 40.
    const auto thumb = isScrollbarVertical
                           ? track.getIntersection ({ track.getX(), (float) thumbStartPosition, track.getWidth(), (float) thumbSize })
                           : track.getIntersection ({ (float) thumbStartPosition, track.getY(), (float) thumbSize, track.getHeight() });

    if (thumb.isEmpty())
        return;

    // Blends towards grey first, then towards the accent. Pressed is tested before hover, so it
    // wins when both are set; at rest the accent share is 0.
    const auto colour = trackColour.interpolatedWith (juce::Colour (0xffd3d3d3), isMouseDown ? 0.33f : (isMouseOver ? 0.26f : 0.19f))
                                   .interpolatedWith (accentColour, isMouseDown ? 0.22f : (isMouseOver ? 0.12f : 0.0f));

    // The gradient runs across the bar's thickness, lighter at the left or top edge.
    if (isScrollbarVertical)
        g.setGradientFill (juce::ColourGradient::horizontal (colour.brighter (0.1f), thumb.getX(), colour.darker (0.16f),
                                                             thumb.getRight()));
    else
        g.setGradientFill (juce::ColourGradient::vertical (colour.brighter (0.1f), thumb.getY(), colour.darker (0.16f),
                                                           thumb.getBottom()));

    g.fillRoundedRectangle (thumb, corner);
    g.setColour (juce::Colours::white.withAlpha (isMouseOver || isMouseDown ? 0.13f : 0.07f));
    g.drawRoundedRectangle (thumb, corner, 0.65f);
}
