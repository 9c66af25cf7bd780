#pragma once

#include <juce_graphics/juce_graphics.h>

/** Fills a path with the context's linear gradient as `g.fillPath (path)` does, with the
    same pixels, but cheaply where a gradient that only changes down the rows meets long
    runs of fully covered pixels (the area under a spectrum's line).

    The framework blends such a run pixel by pixel with the row's colour. Here a run of an
    RGB image is blended sixteen bytes at a time, with the framework's own arithmetic
    (PixelRGB::blend of a premultiplied colour: each channel becomes its colour's channel
    plus the old value times 256 - alpha, shifted down by 8, saturated), so every byte
    comes out the same. The edge table, the clip, the colour table, the colour of each row
    and every partly covered pixel are the framework's own: the fill is the framework's
    with one step done faster. The colour table is kept while the gradient and the
    transform stay the same, where the framework builds it afresh for every fill.

    The fast fill runs where the context is the software renderer drawing into a packed RGB
    image through a clip of rectangles with a linear gradient as its fill; anywhere else
    fill goes the framework's way. Message thread (one object per painting component). */
class GradientPathFill
{
public:
    /** Fills path with the context's current fill; true when this took the fast way. */
    bool fill (juce::Graphics& g, const juce::Path& path);

private:
    juce::HeapBlock<juce::PixelARGB> colours;
    int numColours = 0;
    juce::ColourGradient coloursGradient;
    juce::AffineTransform coloursTransform;
};

/** dest's width RGB pixels (blue, green, red bytes, packed) blended with colour (premultiplied)
    exactly as PixelRGB::blend (colour) blends each of them. */
void blendRgbRun (juce::uint8* dest, int width, juce::PixelARGB colour) noexcept;
