/*
 * Draws an on/off symbol as vector paths sized from the shorter side and centred by their painted
 * bounds. The toggle state picks the colour, the ring's size and gap, and whether there is a stem.
 * The shifted paths feed the blurred shadow first and the symbol last, so the two line up and the
 * shadow stays underneath.
 */
#include "PowerButton.h"

PowerButton::PowerButton()
    : juce::Button ("Power")
{
    setClickingTogglesState (true);
    setOpaque (false);
}

void PowerButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto m = juce::jmin (w, h);

    if (m <= 0.0f)
        return;

    const auto on = getToggleState();
    const auto colour = on ? onColour : juce::Colour (0xff787878);
    const auto thickness = 0.1f * m;
    const juce::PathStrokeType stroke (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    const auto cx = w / 2.0f;
    const auto cy = h / 2.0f;

    // Ring with a 60 degree gap at 12 o'clock when on, a small full circle when off.
    juce::Path ring;
    const auto radius = (on ? 0.4f : 0.28f) * m;
    // Half the gap in radians, 30 degrees: measured clockwise from 12 o'clock, the arc runs from
    // 30 to 330 degrees.
    const auto gap = on ? 0.5235988f : 0.0f;
    ring.addCentredArc (cx, cy, radius, radius, 0.0f, gap, juce::MathConstants<float>::twoPi - gap, true);

    juce::Path stem;

    if (on)
        stem.addRectangle (cx - 0.055f * m, cy - 0.4f * m + 0.04f * m, 0.11f * m, 0.26f * m);

    // Centre the stroked symbol vertically.
    juce::Path strokedRing;
    stroke.createStrokedPath (strokedRing, ring);
    auto symbolBounds = strokedRing.getBounds();

    if (on)
        symbolBounds = symbolBounds.getUnion (stem.getBounds());

    // The gap makes the painted bounds sit low: when on at m = 100 they reach about 39.6 above cy
    // and 45 below, so the symbol moves up about 2.7.
    const auto shift = juce::AffineTransform::translation (0.0f, cy - symbolBounds.getCentreY());
    ring.applyTransform (shift);
    stem.applyTransform (shift);

    // Soft shadow: the symbol stroked a little lower into an image of the button's size, blurred.
    juce::Image shadow (juce::Image::ARGB, getWidth(), getHeight(), true);
    {
        // The inner scope ends this context before the blur reads the image.
        juce::Graphics shadowGraphics (shadow);
        juce::Path symbol (ring);
        symbol.addPath (stem);
        symbol.applyTransform (juce::AffineTransform::translation (0.0f, 0.022f * m));
        shadowGraphics.setColour (juce::Colours::black.withAlpha ((juce::uint8) 115));
        shadowGraphics.strokePath (symbol, stroke);
    }

    juce::ImageConvolutionKernel blur (5);
    blur.createGaussianBlur (0.04f * m);
    blur.applyToImage (shadow, shadow, shadow.getBounds());
    g.drawImageAt (shadow, 0, 0);

    g.setColour (colour);
    g.strokePath (ring, stroke);
    g.fillPath (stem);
}
