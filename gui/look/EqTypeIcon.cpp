/*
 * Builds small line icons as centre-line paths and draws them as filled stroke outlines.
 * makeEqTypeIconPath returns the bare lines, scaled by the size around the centre, with y growing
 * downwards. drawEqTypeIcon strokes them at a minimum width, darkens the colour and fills the
 * outline in one go, so lines that meet or overlap get the same alpha as the rest. An unknown type
 * gives an empty path.
 */
#include "EqTypeIcon.h"

#include <cmath>

namespace
{
    /** Quintic smootherstep 6p^5 - 15p^4 + 10p^3. */
    float smootherStep (float p)
    {
        return p * p * p * (p * (6.0f * p - 15.0f) + 10.0f);
    }

    /** A boost and a cut on the left that merge into the flat right side; both curves end
        at (cx + 0.42 s, cy). */
    void addLowShelf (juce::Path& path, float cx, float cy, float s)
    {
        for (const float direction : { -1.0f, 1.0f })
        {
            for (int i = 0; i <= 27; ++i)
            {
                const float u = (float) i / 27.0f;
                const float x = (cx - 0.62f * s) + 1.04f * s * u;
                // The power holds the curve back on the left and bends it late: halfway, 0.5^1.75
                // is about 0.30, so the gain is about 0.16 instead of 0.5 and the line still sits
                // about 0.30 s from the centre.
                const float gain = smootherStep (std::pow (u, 1.75f));
                const juce::Point<float> point (x, cy + direction * (0.36f * s - 0.36f * s * gain));

                if (i == 0)
                    path.startNewSubPath (point);
                else
                    path.lineTo (point);
            }
        }

        path.startNewSubPath (cx + 0.42f * s, cy);
        path.lineTo (cx + 0.58f * s, cy);
    }

    void addHarmonicPeaks (juce::Path& path, float cx, float cy, float s)
    {
        constexpr float heights[] = { 0.9f, 0.67f, 0.46f };
        const float y0 = cy + 0.36f * s;

        for (int k = 0; k < 3; ++k)
        {
            // The centres lie at -0.49 s, 0 and +0.49 s from cx; with feet 0.22 s to each side, a
            // gap of 0.05 s stays between neighbours. Each control point has the height of the
            // foot or top next to it, so the curves leave both ends flat.
            const float d = cx + (0.49f * (float) k - 0.49f) * s;
            const float y1 = y0 - heights[k] * s;

            path.startNewSubPath (d - 0.22f * s, y0);
            path.cubicTo (d - 0.088f * s, y0, d - 0.0836f * s, y1, d, y1);
            path.cubicTo (d + 0.0836f * s, y1, d + 0.088f * s, y0, d + 0.22f * s, y0);
        }
    }
}

juce::Path makeEqTypeIconPath (int type, float cx, float cy, float s)
{
    juce::Path path;

    switch (type)
    {
        case 0:
            path.startNewSubPath (cx - 0.58f * s, cy + 0.48f * s);
            path.cubicTo (cx - 0.32f * s, cy + 0.48f * s, cx - 0.12f * s, cy + 0.48f * s, cx - 0.02f * s, cy - 0.05f * s);
            path.cubicTo (cx + 0.1f * s, cy - 0.48f * s, cx + 0.28f * s, cy - 0.48f * s, cx + 0.58f * s, cy - 0.48f * s);
            break;

        case 4:
            path.startNewSubPath (cx - 0.58f * s, cy - 0.48f * s);
            path.cubicTo (cx - 0.28f * s, cy - 0.48f * s, cx - 0.1f * s, cy - 0.48f * s, cx + 0.02f * s, cy + 0.05f * s);
            path.cubicTo (cx + 0.12f * s, cy + 0.48f * s, cx + 0.32f * s, cy + 0.48f * s, cx + 0.58f * s, cy + 0.48f * s);
            break;

        case 2:
            path.startNewSubPath (cx - 0.58f * s, cy);
            path.cubicTo (cx - 0.32f * s, cy, cx - 0.18f * s, cy - 0.48f * s, cx, cy - 0.48f * s);
            path.cubicTo (cx + 0.18f * s, cy - 0.48f * s, cx + 0.32f * s, cy, cx + 0.58f * s, cy);
            break;

        case 1:
            addLowShelf (path, cx, cy, s);
            break;

        case 3:
            addLowShelf (path, cx, cy, s);
            // Mirrored about the vertical line through cx; the y scale of 1 leaves the heights as
            // they are.
            path.applyTransform (juce::AffineTransform::scale (-1.0f, 1.0f, cx, cy));
            break;

        case 5:
            addHarmonicPeaks (path, cx, cy, s);
            break;

        default:
            break;
    }

    return path;
}

void drawEqTypeIcon (juce::Graphics& g, int type, float cx, float cy, float size, float alpha, juce::Colour colour)
{
    if (type < 0 || type > 5 || g.isClipEmpty())
        return;

    // The stroke's outline is made at device accuracy and filled. "High Shelf" mirrors the
    // outline of "Low Shelf" rather than stroking a mirrored path, so the two icons are
    // exact mirror images (the stroker's joints and caps are not mirror-symmetric).
    const bool mirrored = (type == 3);
    // Below a size of 9 the minimum width takes over (0.15 * 9 = 1.35).
    const juce::PathStrokeType stroke (juce::jmax (0.15f * size, 1.35f), juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    juce::Path outline;
    stroke.createStrokedPath (outline, makeEqTypeIconPath (mirrored ? 1 : type, cx, cy, size), {},
                              g.getInternalContext().getPhysicalPixelScaleFactor());

    if (mirrored)
        outline.applyTransform (juce::AffineTransform::scale (-1.0f, 1.0f, cx, cy));

    // Clamped before the cast: an alpha of 1.2 would give 306, which wraps to 50 in a byte.
    const auto alphaByte = (juce::uint8) (alpha <= 0.0f ? 0 : (alpha >= 1.0f ? 255 : juce::roundToInt (alpha * 255.0f)));
    g.setColour (colour.darker (0.1f).withAlpha (alphaByte));
    g.fillPath (outline);
}
