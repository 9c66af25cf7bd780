#pragma once

#include <juce_graphics/juce_graphics.h>

/** The line icon of a sidechain-EQ filter type: 0 "High Pass", 1 "Low Shelf", 2 "Peak",
    3 "High Shelf", 4 "Low Pass", 5 "Harmonic Peak". */
juce::Path makeEqTypeIconPath (int type, float cx, float cy, float size);

/** Strokes the icon of type centred on (cx, cy), about 1.2 size wide and 0.96 size high,
    in the colour darkened by 0.1 at the given alpha (the colour's own alpha is ignored),
    at least 1.35 pixels wide. Any other type draws nothing. */
void drawEqTypeIcon (juce::Graphics& g, int type, float cx, float cy, float size, float alpha, juce::Colour colour);
