#pragma once

#include <juce_graphics/juce_graphics.h>

/** The eight-tooth gear of the options and help buttons, centred in area and sized by
    the smaller side c: root radius 0.275 c, tip radius 0.351 c and a round hole of
    radius 0.215 c (even-odd winding). */
juce::Path makeGearPath (juce::Rectangle<float> area);
