#pragma once

#include <juce_graphics/juce_graphics.h>

/** What drawDitheredShade built its image for; owned by the caller. */
struct ShadeCache
{
    juce::Image image;              ///< 64 pixels wide, one row per device pixel of the shade
    float scale = -1.0f, shadeHeight = -1.0f, strength = -1.0f;
    int builds = 0;                 ///< how often the image was built (cache checks)
};

/** The shade's picture at a device scale (at least 1): 64 pixels wide, tiled across, one
    row per device pixel from the shade's top; black, with the alpha of each pixel. Built
    into the cache when it holds another one. */
const juce::Image& ditheredShadeImage (ShadeCache& cache, float scale, float shadeHeight, float strength);

/** Fills the area with a black shade that starts at about strength x 255 alpha at its top
    and fades to nothing shadeHeight below it, in dithered steps of 8, at the given opacity.
    Nothing is drawn unless the area, shadeHeight and opacity are all positive. */
void drawDitheredShade (ShadeCache& cache, juce::Graphics& g, juce::Rectangle<float> area,
                        float shadeHeight, float strength, float opacity);
