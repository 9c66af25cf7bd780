#pragma once

#include <juce_graphics/juce_graphics.h>

#include <initializer_list>
#include <vector>

/** Fills a path that does not move in the context's colour, as g.fillPath fills it in a
    paint that takes in all of it, through whatever clip a repaint brings, without scanning
    the path again.

    The framework scans a path into an edge table over the clip's bounds on every fill, and
    hands the renderer's filler a run or a single pixel at a time, each with its level. A
    curve that stays where it is under a moving spectrum would be scanned again on every
    frame, for every strip. Here the framework's own scan is made once, over the bounds the
    clip has in a paint that takes in all of them (the device rectangles of `within`, one
    after the other, as Graphics::reduceClipRegion cuts them), and its calls to the filler
    are kept. A fill gives the kept calls that fall inside the clip's rectangles, cut to
    them, to the framework's own solid-colour filler. Through a clip that holds all of those
    bounds the pixels are g.fillPath's, byte for byte; through a smaller one they are those
    same pixels (where g.fillPath, scanning over the smaller bounds, can come out a level off
    them at the clip's sides).

    The calls are kept while the path's revision, the context's transform and the bounds
    stay the same. This way is taken where the context is the software renderer filling an
    RGB image with a colour through a clip of rectangles, and the transform does not rotate;
    anywhere else the fill is g.fillPath (path). Message thread (one object per path). */
class KeptCoverage
{
public:
    /** Fills path in g's current colour, as g.fillPath (path) does with g's clip reduced to
        each of within (logical rectangles, in this order) over a clip that holds them. path
        changes only when revision does. True when it took the kept way. */
    bool fill (juce::Graphics& g, const juce::Path& path, juce::uint32 revision,
               std::initializer_list<juce::Rectangle<int>> within);

    /** How often the path has been scanned (cache checks). */
    int getScans() const noexcept { return scans; }

private:
    /** One call to the filler: a run of width pixels at a level (a line), or one pixel. */
    struct Span
    {
        int x, width, level;
        bool full, line;
    };

    void scan (const juce::Path& path, const juce::AffineTransform& transform, juce::Rectangle<int> bounds);

    std::vector<Span> spans;
    std::vector<int> rowStarts;       ///< spans of row top + i: [rowStarts[i], rowStarts[i + 1])
    int top = 0;
    juce::Rectangle<int> keptBounds;
    juce::AffineTransform keptTransform;
    juce::uint32 keptRevision = 0;
    bool valid = false;
    int scans = 0;
};
