/*
 * Traces the toothed outline as one closed run of straight lines from polar points, then adds a
 * circle to the same path as the hole.
 */
#include "GearPath.h"

juce::Path makeGearPath (juce::Rectangle<float> area)
{
    const auto centre = area.getCentre();
    const auto c = juce::jmin (area.getWidth(), area.getHeight());
    const auto rootRadius = 0.275f * c;
    const auto tipRadius = 0.351f * c;
    const auto toothStep = juce::MathConstants<float>::pi / 4.0f;

    const auto pointAt = [centre] (float angle, float radius)
    {
        return juce::Point<float> (centre.x + radius * std::cos (angle), centre.y + radius * std::sin (angle));
    };

    juce::Path gear;

    for (int i = 0; i < 8; ++i)
    {
        const auto a = (float) i * toothStep;

        if (i == 0)
            gear.startNewSubPath (pointAt (a, rootRadius));

        // Each 45 degree step (0.785 rad) splits into about a third rising, a third along the tip
        // and a third falling, so neighbouring teeth meet in a single root point.
        gear.lineTo (pointAt (a + 0.2591814f, tipRadius));
        gear.lineTo (pointAt (a + 0.5183628f, tipRadius));
        gear.lineTo (pointAt ((float) (i + 1) * toothStep, rootRadius));
    }

    gear.closeSubPath();

    const auto holeRadius = 0.215f * c;
    gear.addEllipse (centre.x - holeRadius, centre.y - holeRadius, 2.0f * holeRadius, 2.0f * holeRadius);
    gear.setUsingNonZeroWinding (false);
    return gear;
}
