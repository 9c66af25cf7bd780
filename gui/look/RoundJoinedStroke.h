#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** The outline of an open polyline stroked with curved joints and rounded ends, built as
    PathStrokeType (thickness, curved, rounded) builds it but with fewer points around the
    outer side of the joints.

    The framework rounds every joint that turns by more than 0.1 radians with an arc of
    points 0.1 radians apart, whatever the stroke's width. A thin line that turns at every
    point, as a live spectrum does, is then mostly those arcs: eight outline points for each
    point of the line, every one of them stroked, flattened and scanned again on every frame.
    Here an arc's points are as far apart as keeps each chord within chordError device
    pixels of the circle (never closer than 0.1 radians, at most 0.5 radians apart). The
    sides, the inner joints, the ends and the arcs' points are otherwise the framework's,
    computed the same way: where the stroke is wide enough for 0.1 radians, the outline is
    the framework's, point for point. A chord of 0.003
    pixels moves the outline by less than a level's worth of any pixel's area; the
    framework's scan of the two outlines still differs by one level at some pixels along
    the outer side of the joints and by two at a few of them (one in thirty).

    The outline is kept between calls so that building it does not allocate once its
    storage has grown. */
class RoundJoinedStroke
{
public:
    static constexpr float defaultChordError = 0.003f;

    /** Builds the outline of the line through points [0, numPoints), stroked thickness wide,
        for a context of deviceScale device pixels per unit. Fewer than two points (or a
        thickness of 0) give an empty outline, as the framework's stroke does. */
    const juce::Path& build (const juce::Point<float>* points, size_t numPoints, float thickness, float deviceScale,
                             float chordError = defaultChordError);

    const juce::Path& getOutline() const noexcept { return outline; }

private:
    struct Section
    {
        float x1, y1, x2, y2;       ///< the line's segment
        float lx1, ly1, lx2, ly2;   ///< its left-hand side
        float rx1, ry1, rx2, ry2;   ///< its right-hand side, backwards
    };

    void addJoint (float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, float midX, float midY);
    void addRoundEnd (float x1, float y1, float x2, float y2);

    std::vector<Section> sections;
    juce::Path outline;
    float width = 0.0f, arcStep = 0.1f;
};
