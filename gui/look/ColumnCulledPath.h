#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** Fills a path through a narrow clip as the framework's fillPath does, byte for byte, with
    the parts of the path far to the left or right of the clip folded away.

    The framework scans a path by walking every one of its edges, wherever they are, into
    an edge table over the clip's bounds; an edge beside the bounds is clamped to their
    side, where it adds only its winding for the rows it crosses. The rows' share of a run of
    connected edges wholly beside the clip is therefore the run's own rise within each row,
    which depends on nothing but the heights of its two ends: here each such run is replaced
    by one vertical edge just outside the clip, between the same two heights (computed by
    the same transform), and every other element of the path is kept as it stands. A long
    curve's outline repainted through a strip of a few columns is then a few dozen edges
    instead of thousands, and the pixels are the same.

    It folds only where the context is the software renderer, its transform neither rotates
    nor shears, and the clip is narrower than the path; otherwise it is g.fillPath (path). */
class ColumnCulledPath
{
public:
    /** Draws what g.fillPath (path) draws, in the context's current fill, for a path that
        changes only when revision does: the folded paths are kept for the clips' columns and
        transforms met since, up to a few dozen. */
    void fill (juce::Graphics& g, const juce::Path& path, juce::uint32 revision);

    /** path with its runs of elements beyond device columns [left, right) under toDevice
        folded into vertical edges just outside them; false (and culled left untouched) when
        toDevice rotates or shears, or nothing lies beyond the columns. */
    static bool cull (const juce::Path& path, const juce::AffineTransform& toDevice, int left, int right, juce::Path& culled);

private:
    struct Kept
    {
        int left, right;
        juce::AffineTransform transform;
        bool folded;
        juce::Path path;
    };

    const juce::Path* fold (juce::Graphics& g, const juce::Path& path);

    juce::Path culled;
    std::vector<Kept> kept;
    juce::uint32 keptRevision = 0;
    bool keptValid = false;
};
