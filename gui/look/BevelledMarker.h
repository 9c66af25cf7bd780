#pragma once

#include "GrainTexture.h"

/** Draws the triangular marker of the gain-reduction limit: a soft offset shadow, a grey
    body with a vertical gradient and grain, a light or dark bevel on each edge depending on
    whether the edge faces up or down, and a thin dark outline. shape is the triangle
    tip-base1-base2 (usually with rounded corners); hover lightens the body and its upper
    bevels. Nothing is drawn when the shape has no extent. */
void drawBevelledMarker (juce::Graphics& g, const juce::Path& shape, juce::Point<float> tip,
                         juce::Point<float> base1, juce::Point<float> base2,
                         GrainTexture* grain, bool hover);
