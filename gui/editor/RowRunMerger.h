#pragma once

#include <juce_graphics/juce_graphics.h>

#include <utility>
#include <vector>

/** Rewrites an area (a list of rectangles) as few rectangles whose rows are whole runs.

    The result covers the same pixels, no two of its rectangles overlap, and within every
    row each stretch of covered pixels is one rectangle's row: no row is cut where two of
    the area's rectangles touch. That matters for a picture painted through the area as a
    clip: the framework starts a resampled or gradient span afresh at each rectangle's
    left side, so a cut row can come out a level off the picture painted whole. Runs that
    continue row after row at the same left and right sides stay one rectangle.

    It does what RectangleList::consolidate does for rows, in about n log n steps for n
    rectangles where consolidate takes up to n cubed: a frame of the moving spectrum hands
    it dozens of strips. Message thread only; the buffers are kept between calls. */
class RowRunMerger
{
public:
    /** The area rewritten; valid until the next call. */
    const juce::RectangleList<int>& merge (const juce::RectangleList<int>& area);

private:
    using Run = std::pair<int, int>;    ///< left, right

    std::vector<int> rows;              ///< every top and bottom in the area, sorted, once each
    std::vector<Run> runs;              ///< the current band's runs, left to right
    std::vector<juce::Rectangle<int>> open, stillOpen;   ///< rectangles the previous band may continue
    juce::RectangleList<int> result;
};
