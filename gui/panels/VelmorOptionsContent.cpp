/*
 * Paints the divider as two bands of equal height, a dark one and a light one to its right, from
 * whatever geometry the fields hold at that moment.
 */
#include "VelmorOptionsContent.h"

void VelmorOptionsContent::paint (juce::Graphics& g)
{
    // Written as negated comparisons so that a NaN position or height also draws nothing.
    if (! (dividerX > 0.0f) || ! (dividerTop < dividerBottom))
        return;

    const auto x = dividerX;
    const auto k = dividerUnit;
    const auto height = dividerBottom - dividerTop;

    const auto fillBand = [&] (juce::Rectangle<float> band, juce::Colour colour, float start, float end)
    {
        juce::ColourGradient gradient (colour.withAlpha (0.0f), 0.0f, dividerTop, colour.withAlpha (0.0f), 0.0f,
                                       dividerBottom, false);
        gradient.addColour (0.08, colour.withAlpha (start));
        gradient.addColour (0.88, colour.withAlpha (end));
        g.setGradientFill (gradient);
        g.fillRect (band);
    };

    fillBand ({ x - 1.2f * k, dividerTop, 1.7f * k, height }, juce::Colours::black, 0.34f, 0.3f);
    fillBand ({ x + k, dividerTop, 0.8f * k, height }, juce::Colours::white, 0.13f, 0.11f);
}
