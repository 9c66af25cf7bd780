#pragma once

#include "OpaqueImageCopy.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

/** Draws an image as `g.setOpacity (opacity); g.drawImageTransformed (image, placement)`
    does, with the same pixels, but cheaply for a small clip.

    The framework draws an image by building an edge table of the image's whole area and
    cutting every part of it outside the clip away, row by row: for a picture the size of
    the editor and a repaint of a meter, that costs more than copying the pixels. Where the
    draw is a plain copy, this fills the image's area with the image as a fill instead,
    which the framework intersects with the clip's own rectangles; the pixels are the same.
    An opaque RGB picture going into an ARGB or RGB target is copied straight (OpaqueImageCopy).
    A plain copy: full opacity, a context at a whole-number device scale (the same across
    and down, as a window's or a component image's), and a placement that maps the image's
    pixels one to one onto whole device pixels. Anything else (a resampled or translucent
    draw) goes the framework's way. */
inline void drawImageInClip (juce::Graphics& g, const juce::Image& image, const juce::AffineTransform& placement,
                             float opacity)
{
    if (! image.isValid())
        return;

    const auto deviceScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto whole = [] (float v) { return std::abs (v - std::round (v)) <= 1.0e-4f; };
    const auto oneToOne = [deviceScale] (float k) { return std::abs (k * deviceScale - 1.0f) <= 1.0e-5f; };

    if (opacity >= 1.0f && deviceScale >= 1.0f && whole (deviceScale) && placement.mat01 == 0.0f && placement.mat10 == 0.0f
        && oneToOne (placement.mat00) && oneToOne (placement.mat11) && whole (placement.mat02 * deviceScale)
        && whole (placement.mat12 * deviceScale))
    {
        if (copyOpaqueImageInClip (g, image, placement))
            return;

        const juce::Graphics::ScopedSaveState state (g);
        g.addTransform (placement);
        g.setFillType (juce::FillType (image, {}));
        g.setOpacity (1.0f);
        g.fillRect (image.getBounds());
        return;
    }

    const juce::Graphics::ScopedSaveState state (g);
    g.setOpacity (opacity);
    g.drawImageTransformed (image, placement);
}
