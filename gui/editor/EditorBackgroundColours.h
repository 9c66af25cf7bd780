#pragma once

#include <juce_graphics/juce_graphics.h>

/** The colours of the editor's own painting, derived from its background and text
    colours (channels scaled or lightened in single precision and truncated). */
struct EditorBackgroundColours
{
    static EditorBackgroundColours from (juce::Colour background, juce::Colour text);

    juce::Colour top;            ///< compressor panel, top of the gradient
    juce::Colour deep;           ///< compressor panel at the split
    juce::Colour lowerTop, lowerBottom;   ///< lower panel gradient
    juce::Colour grainAbove, grainBelow;  ///< grain base colours
    juce::Colour splitShadow, splitHighlight;
    juce::Colour inactiveTab, tabSeparator, foldChevron;
    juce::Colour barDark, barMid, barLight, barHairline;   ///< the top bar's edge over the children
};
