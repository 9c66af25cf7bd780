#pragma once

#include <juce_graphics/juce_graphics.h>

/** Copies an opaque RGB picture into the ARGB or RGB image a software-rendering context
    draws into, straight, where the framework would blend it pixel by pixel.

    A window's repaint draws the editor's kept picture (RGB) into the window's image
    (ARGB). The framework's image fill turns each pixel with a full blend, whose result for
    an opaque source is the source's colour at full alpha; this writes that colour, the
    same bytes, over the clip's rectangles at a fraction of the cost. Into an RGB image (a
    kept picture drawn into the editor's own) the blend of an opaque pixel is the pixel,
    and the rows are copied as they are.

    It copies only when the context is the software renderer, its clip is a list of
    rectangles, its image is ARGB or RGB, the picture is RGB and placement followed by the
    context's transform moves the picture's pixels by whole device pixels; then it returns
    true. Otherwise it draws nothing and returns false, and the caller draws the framework's
    way. */
bool copyOpaqueImageInClip (juce::Graphics& g, const juce::Image& picture, const juce::AffineTransform& placement);
