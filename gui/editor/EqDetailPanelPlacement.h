#pragma once

#include <juce_graphics/juce_graphics.h>

/** Where the sidechain-EQ detail panel ("EQ BAND n") opens beside a selected EQ point.

    The panel measures 180 x 64 units of W / 950 (180 x 94 for a Harmonic Peak band),
    shrunk uniformly so that it fits the editor below its header with a margin. It goes
    above the point when there is room, else below it, else beside it on the side with
    room; for a point in the lower half of the analyzer's plot it stays above the plot's
    middle line (shrunk to fit there when needed). Pure function; any thread.
*/
struct EqDetailPanelPlacement
{
    int editorWidth = 0, editorHeight = 0;
    juce::Rectangle<int> analyzerBounds;    ///< in editor coordinates
    juce::Point<float> anchor;              ///< the point's centre in analyzer coordinates
    bool harmonicPeak = false;              ///< the band's type is "Harmonic Peak"

    /** The panel's bounds in editor coordinates. */
    juce::Rectangle<int> compute() const;
};
