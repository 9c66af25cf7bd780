#pragma once

#include "GrainTexture.h"

/** What drawRoundedSurface built its image for; owned by the caller, one per surface. */
struct SurfaceCache
{
    juce::Image image;
    float width = -1.0f, height = -1.0f, cornerRadius = -1.0f, grainInset = -1.0f;
    juce::uint32 top = 0, bottom = 0;
    const GrainTexture* grain = nullptr;
    bool sheen = false;
    int builds = 0;     ///< how often the image was built (cache checks)
};

/** Draws the body of a button, switch or knob: an anti-aliased rounded rectangle with a
    vertical gradient from top to bottom, dithered with the grain tile, optionally with a
    sheen that darkens its lower part and with grain inside an inset. The image is built at
    the context's pixel scale (clamped to 1..3) and reused while size, colours, radius,
    grain and sheen stay the same. A negative corner radius gives square corners. */
void drawRoundedSurface (SurfaceCache& cache, juce::Graphics& g, juce::Rectangle<float> area,
                         juce::Colour top, juce::Colour bottom, float cornerRadius,
                         GrainTexture* grain, float grainInset, bool sheen);
