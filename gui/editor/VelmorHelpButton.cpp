/*
 * Draws a question mark as the face of a toggle button. The glyph is built once in its own units
 * from a stroked curve and a dot; makeGlyph then scales a copy and centres it on the gear's bounds
 * for the given size. paintButton uses that one path for the shadow, the fill and the press shade,
 * so they line up.
 */
#include "VelmorHelpButton.h"

#include "gui/look/GearPath.h"

namespace
{
    /** The question mark in font units (y grows downwards from the baseline). */
    juce::Path makeUnitGlyph()
    {
        juce::Path hook;
        hook.startNewSubPath (89.0f, -511.0f);
        hook.cubicTo (89.0f, -684.0f, 408.0f, -692.0f, 408.0f, -515.0f);
        hook.cubicTo (408.0f, -405.0f, 230.0f, -403.0f, 230.0f, -260.0f);
        hook.lineTo (230.0f, -236.0f);

        juce::Path glyph;
        // The hook is only a centre line; the stroke gives it a width of 98 units and rounded
        // ends.
        juce::PathStrokeType (98.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
            .createStrokedPath (glyph, hook);
        glyph.addEllipse (175.0f, -126.0f, 106.0f, 106.0f);
        return glyph;
    }
}

VelmorHelpButton::VelmorHelpButton()
    : juce::Button ("Help")
{
    setClickingTogglesState (true);
    setOpaque (false);
}

juce::Path VelmorHelpButton::makeGlyph (juce::Rectangle<float> bounds)
{
    const auto d = juce::jmin (bounds.getWidth(), bounds.getHeight());

    if (d <= 0.0f)
        return {};

    static const juce::Path unitGlyph = makeUnitGlyph();

    const auto area = makeGearPath (bounds).getBounds().expanded (0.009f * d);
    const auto glyphBounds = unitGlyph.getBounds();

    if (glyphBounds.getHeight() <= 0.0f)
        return {};

    // The mark takes 88 % of the area's height: 44 in an area 50 high.
    const auto k = 0.88f * area.getHeight() / glyphBounds.getHeight();
    auto glyph = unitGlyph;
    // Moving the glyph's centre to the origin first lets the scaling leave that centre in place.
    glyph.applyTransform (juce::AffineTransform::translation (-glyphBounds.getCentreX(), -glyphBounds.getCentreY())
                              .scaled (k)
                              .translated (area.getCentreX(), area.getCentreY()));
    return glyph;
}

void VelmorHelpButton::paintButton (juce::Graphics& g, bool, bool shouldDrawButtonAsDown)
{
    const auto d = (float) juce::jmin (getWidth(), getHeight());

    if (d <= 0.0f)
        return;

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    const auto glyph = makeGlyph (getLocalBounds().toFloat());

    // At d = 40 the blur radius is 2 and the offset 1; on small buttons the radius stays at least
    // 1.
    juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 89), juce::jmax (juce::roundToInt (0.045f * d), 1),
                      { 0, juce::roundToInt (0.02f * d) })
        .drawForPath (g, glyph);

    g.setColour (getToggleState() ? accentColour : textColour);
    g.fillPath (glyph);

    if (shouldDrawButtonAsDown)
    {
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 31));
        g.fillPath (glyph);
    }
}
