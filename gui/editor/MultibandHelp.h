#pragma once

#include "HelpTopics.h"

#include <juce_graphics/juce_graphics.h>

/** The help topic of the multiband view's sub-area at p (view coordinates): null outside
    the plot and while the view has a drag in progress or a value being typed, else the
    first match of detector-range track, "+" button, remove, power and solo buttons, an
    edge's frequency value, an edge grip (linked or not), a gap or a band.

    View is the multiband view or a stand-in with the same hit tests. */
template <typename View>
const HelpTopic* findMultibandHelpTopic (const View& view, juce::Point<float> p)
{
    using Topic = HelpTopics::MultibandTopic;

    if (view.isInteracting() || ! view.getPlotBounds().contains (p))
        return nullptr;

    const auto topic = [&]
    {
        if (view.isOverDetectorRange (p))
            return Topic::detectorRange;

        if (view.addButtonAt (p))
            return Topic::addBand;

        if (view.removeButtonAt (p) >= 0)
            return Topic::removeBand;

        if (view.powerButtonAt (p) >= 0)
            return Topic::bandPower;

        if (view.soloButtonAt (p) >= 0)
            return Topic::soloBand;

        if (view.edgeValueAt (p) >= 0)
            return Topic::crossoverFrequency;

        if (const auto edge = view.edgeGripAt (p); edge >= 0)
            return view.linkedEdgeOf (edge) < 0 ? Topic::bandBoundary : Topic::linkedCrossover;

        return view.bandAtX (p.x) < 0 ? Topic::unprocessedRange : Topic::frequencyBand;
    }();

    return &HelpTopics::multibandTopic (topic);
}
