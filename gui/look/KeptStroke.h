#pragma once

#include "KeptCoverage.h"

#include <juce_graphics/juce_graphics.h>

#include <initializer_list>

/** A path's stroked outline, kept while the path, the stroke and the device scale stay the
    same, and its pixels while it also stays where it is, so a curve that does not move is
    neither stroked nor scanned again on every paint.

    Graphics::strokePath builds the outline with PathStrokeType::createStrokedPath (at the
    context's device scale as extra accuracy) and fills it; fill() fills the kept outline
    through KeptCoverage, so the pixels are those of the framework's stroke over the bounds
    it is given. A changed path, stroke or scale builds the outline again (that allocates);
    an unchanged one costs a comparison of the paths. */
class KeptStroke
{
public:
    /** Draws what g.strokePath (path, stroke) draws, in the context's current colour, with g's
        clip reduced to each of within (logical rectangles, as KeptCoverage::fill takes them),
        through any clip within those bounds. */
    void fill (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& stroke,
               std::initializer_list<juce::Rectangle<int>> within)
    {
        const auto& kept = getOutline (path, stroke, g.getInternalContext().getPhysicalPixelScaleFactor());
        coverage.fill (g, kept, builds, within);
    }

    /** The outline of path stroked with stroke at this device scale. */
    const juce::Path& getOutline (const juce::Path& path, const juce::PathStrokeType& stroke, float deviceScale)
    {
        if (! valid || deviceScale != keptScale || stroke != keptStroke || path != keptPath)
        {
            keptPath = path;
            keptStroke = stroke;
            keptScale = deviceScale;
            outline.clear();
            stroke.createStrokedPath (outline, path, {}, deviceScale);
            valid = true;
            ++builds;
        }

        return outline;
    }

private:
    juce::Path keptPath, outline;
    KeptCoverage coverage;
    juce::PathStrokeType keptStroke { 1.0f };
    float keptScale = 0.0f;
    bool valid = false;
    juce::uint32 builds = 0;
};
