/*
 * Paints a toggle button in layers, back to front: shadow, gear fill, rim, then the hover ring and
 * the press tint. One gear path, rebuilt from the current size on each paint, serves all the
 * layers. Stroke widths scale with the shorter side.
 */
#include "OptionsButton.h"

#include "GearPath.h"
#include "VelmorColourMath.h"

OptionsButton::OptionsButton (const juce::String& buttonName)
    : juce::Button (buttonName)
{
    setClickingTogglesState (true);
    setOpaque (false);
}

void OptionsButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto m = juce::jmin (w, h);

    if (m <= 0.0f)
        return;

    const auto gear = makeGearPath ({ 0.0f, 0.0f, w, h });

    // Both casts drop the fraction: at m = 50 the radius 3.5 becomes 3 and the offset 1.25 becomes
    // 1 pixel.
    juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 89), (int) (0.07f * m), { 0, (int) (0.025f * m) })
        .drawForPath (g, gear);

    g.setColour (iconColour);
    g.fillPath (gear);

    g.setColour (VelmorColourMath::scaledRgb (iconColour, 0.8f));
    g.strokePath (gear, juce::PathStrokeType (0.01f * m, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    if (shouldDrawButtonAsHighlighted && ! getToggleState())
    {
        g.setColour (accentColour.withAlpha ((juce::uint8) 64));
        g.strokePath (gear, juce::PathStrokeType (0.03f * m, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    if (shouldDrawButtonAsDown)
    {
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 31));
        g.fillPath (gear);
    }
}
