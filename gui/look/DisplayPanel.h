#pragma once

#include "GrainTexture.h"

#include <vector>

/** What drawDisplayPanel built its image for; owned by the caller. */
struct PanelCache
{
    juce::Image image;
    juce::Rectangle<float> area;
    juce::uint32 top = 0, bottom = 0;
    float scale = -1.0f;
    float cornerRadius = 0.0f, edgeShade = 0.0f, rimHighlight = 0.0f, depth = 0.0f,
          topShadeSpan = 0.0f, bottomShade = 0.0f;
    const GrainTexture* grain = nullptr;
    int builds = 0;     ///< how often the image was built (cache checks)

    /** At a whole-number scale: the opaque middle of image as an RGB copy, and where it
        lies in image (device pixels, on multiples of the scale); invalid otherwise. */
    juce::Image opaqueMiddle;
    juce::Rectangle<int> middleArea;

    /** opaqueMiddle cut into bands of rows: views of its pixels, each with its place in
        logical pixels from the origin of image. */
    struct Band
    {
        juce::Image pixels;
        juce::Rectangle<int> area;
    };

    std::vector<Band> middleBands;
};

/** Draws the inset background of a display (meter, analyzer, multiband view): an opaque
    rounded panel with a vertical gradient, darker side walls and top lip whose width grows
    with depth (0..1), a faint darkening along the bottom, a thin highlight along the bottom
    rim, the grain tile's dither and optional grain. The image is built at the context's
    pixel scale (at least 1) and reused while the area, colours, scale, shape values and
    grain stay the same. At a whole-number scale the opaque middle is copied from an RGB
    copy of it and only the rim is blended: the same pixels, without blending the middle. */
void drawDisplayPanel (PanelCache& cache, juce::Graphics& g, juce::Rectangle<float> area,
                       juce::Colour top, juce::Colour bottom, float cornerRadius, GrainTexture* grain,
                       float edgeShade, float rimHighlight, float depth, float topShadeSpan, float bottomShade);
