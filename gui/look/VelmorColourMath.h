#pragma once

#include <juce_graphics/juce_graphics.h>

/** Per-channel colour tints used by the looks where the framework's darker() and
    brighter() do not fit: red, green and blue are scaled (or moved towards white) by a
    factor and truncated; alpha is kept. */
namespace VelmorColourMath
{
    /** Each of red, green and blue multiplied by factor (0..1), truncated. */
    inline juce::Colour scaledRgb (juce::Colour colour, float factor) noexcept
    {
        const auto scale = [factor] (juce::uint8 c)
        {
            return (juce::uint8) juce::jlimit (0.0f, 255.0f, (float) c * factor);
        };

        return juce::Colour (scale (colour.getRed()), scale (colour.getGreen()), scale (colour.getBlue()),
                             colour.getAlpha());
    }

    /** Each of red, green and blue becomes 255 - (255 - c) * factor, truncated: factor 1
        keeps the colour, 0 gives white. */
    inline juce::Colour lightenedRgb (juce::Colour colour, float factor) noexcept
    {
        const auto lighten = [factor] (juce::uint8 c)
        {
            return (juce::uint8) juce::jlimit (0.0f, 255.0f, 255.0f - (255.0f - (float) c) * factor);
        };

        return juce::Colour (lighten (colour.getRed()), lighten (colour.getGreen()), lighten (colour.getBlue()),
                             colour.getAlpha());
    }
}
