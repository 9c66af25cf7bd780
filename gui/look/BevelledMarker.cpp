/*
 * Paints a small bevelled triangle back to front: stacked shadow fills, a gradient body, grain and
 * edge bevels clipped to the shape, then an outline over the result. The path supplies the
 * silhouette, while the three corner points only steer the bevels, so both must describe the same
 * triangle. Shadow, bevel and outline sizes all follow the shorter side of the path's bounds, held
 * within limits.
 */
#include "BevelledMarker.h"

#include <cmath>

namespace
{
    // Scales each channel's distance from white by k, so 1 keeps the colour and smaller values
    // brighten it. With k = 0.9259259 a channel of 94 becomes 255 - 161 * 0.9259259 = 105.9,
    // truncated to 105. Alpha is kept.
    juce::Colour lighten (juce::Colour c, float k)
    {
        const auto channel = [k] (juce::uint8 v) { return (juce::uint8) (255.0f - (255.0f - v) * k); };
        return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()), c.getAlpha());
    }

    juce::Colour darken (juce::Colour c, float k)
    {
        const auto channel = [k] (juce::uint8 v) { return (juce::uint8) ((float) v * k); };
        return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()), c.getAlpha());
    }

    // Perpendicular distance by cross product over edge length; abs makes the winding irrelevant.
    // Coincident p and q have no direction, so the distance to p stands in and the division by
    // zero is avoided.
    float distanceToLine (juce::Point<float> point, juce::Point<float> p, juce::Point<float> q)
    {
        const auto edge = q - p;
        const auto length = edge.getDistanceFromOrigin();

        if (length <= 0.0f)
            return point.getDistanceFrom (p);

        return std::abs (edge.x * (point.y - p.y) - edge.y * (point.x - p.x)) / length;
    }
}

void drawBevelledMarker (juce::Graphics& g, const juce::Path& shape, juce::Point<float> tip,
                         juce::Point<float> base1, juce::Point<float> base2,
                         GrainTexture* grain, bool hover)
{
    const auto bounds = shape.getBounds();

    if (bounds.getWidth() <= 0.0f || bounds.getHeight() <= 0.0f)
        return;

    const float size = juce::jmin (bounds.getWidth(), bounds.getHeight());
    auto body = juce::Colour (0xff5e6165);
    if (hover)
        body = lighten (body, 0.9259259f);

    // Shadow, farthest layer first.
    const float shadowUnit = juce::jlimit (0.45f, 1.1f, 0.082f * size);
    constexpr float shadowAlphas[] = { 0.28f, 0.20f, 0.13f, 0.075f, 0.038f, 0.017f };

    for (int i = 5; i >= 0; --i)
    {
        const float b = (float) (i + 1) * shadowUnit;
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) juce::roundToInt (255.0f * shadowAlphas[i])));
        g.fillPath (shape, juce::AffineTransform::translation (0.16f * b, b));
    }

    juce::ColourGradient bodyFill (lighten (body, 0.9661836f), bounds.getCentreX(), bounds.getY(),
                                   darken (body, 0.94786733f), bounds.getCentreX(), bounds.getBottom(), false);
    bodyFill.addColour (0.5, body);
    g.setGradientFill (bodyFill);
    g.fillPath (shape);

    {
        // The facets run to the sharp corners, so the clip trims them to the path's rounding. The
        // saved state ends with this block, leaving the outline free to straddle the edge.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (shape);

        if (! g.isClipEmpty())
        {
            if (grain != nullptr)
                drawGrainTexture (*grain, g, bounds, body, false, false, 0.0f, {});

            const juce::Point<float> corners[] = { tip, base1, base2 };
            const auto centroid = (tip + base1 + base2) / 3.0f;

            for (int e = 0; e < 3; ++e)
            {
                const auto p = corners[e], q = corners[(e + 1) % 3];
                // Bevel thickness as a fraction of the way to the centroid: at size 12, 0.54 px
                // over a distance of 4 gives 0.135. The cap of 0.3 keeps thin triangles from being
                // covered by bevel.
                const float depth = juce::jmin (juce::jlimit (0.45f, 0.75f, 0.045f * size)
                                                    / juce::jmax (distanceToLine (centroid, p, q), 0.001f),
                                                0.3f);
                const auto innerQ = q + (centroid - q) * depth;
                const auto innerP = p + (centroid - p) * depth;

                juce::Path facet;
                facet.startNewSubPath (p);
                facet.lineTo (q);
                facet.lineTo (innerQ);
                facet.lineTo (innerP);
                facet.closeSubPath();

                const auto edgeMid = (p + q) * 0.5f;
                // Y grows downwards, so an edge above the centroid gets positive light: at size
                // 10, 2 px above gives 2 / 3.5 = 0.57.
                const float light = juce::jlimit (-1.0f, 1.0f, (centroid.y - edgeMid.y) / juce::jmax (0.35f * size, 1.0f));
                const auto colour = light >= 0.0f ? juce::Colours::white.withAlpha ((hover ? 0.43f : 0.35f) * light)
                                                  : juce::Colours::black.withAlpha (-0.32f * light);
                const auto innerMid = (innerP + innerQ) * 0.5f;

                g.setGradientFill (juce::ColourGradient (colour, edgeMid, colour.withAlpha (0.0f), innerMid, false));
                g.fillPath (facet);
            }
        }
    }

    const float w = juce::jlimit (0.55f, 1.3f, 0.085f * size);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 102));
    g.strokePath (shape, juce::PathStrokeType (0.35f * w, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
