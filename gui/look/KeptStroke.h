#pragma once

#include "ColumnCulledPath.h"

#include <juce_graphics/juce_graphics.h>

/** A path's stroked outline, kept while the path, the stroke and the device scale stay the
    same, so a curve that does not move is not stroked again on every paint.

    Graphics::strokePath builds the outline with PathStrokeType::createStrokedPath (at the
    context's device scale as extra accuracy) and fills it; fill() fills the kept outline
    the same way, so the pixels are the same. A changed path, stroke or scale builds the
    outline again (that allocates); an unchanged one costs a comparison of the paths. */
class KeptStroke
{
public:
    /** Draws what g.strokePath (path, stroke) draws, in the context's current colour or fill;
        through a clip of a few columns, the outline's parts beside them are folded away. */
    void fill (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& stroke)
    {
        const auto& kept = getOutline (path, stroke, g.getInternalContext().getPhysicalPixelScaleFactor());
        culled.fill (g, kept, builds);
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
    ColumnCulledPath culled;
    juce::PathStrokeType keptStroke { 1.0f };
    float keptScale = 0.0f;
    bool valid = false;
    juce::uint32 builds = 0;
};
