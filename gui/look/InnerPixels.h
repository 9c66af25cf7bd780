#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>

/** The largest rectangle of whole pixels inside area (empty when there is none): pixels
    that a shape filled over area covers completely. */
inline juce::Rectangle<int> innerPixels (juce::Rectangle<float> area) noexcept
{
    const auto left = (int) std::ceil (area.getX()), top = (int) std::ceil (area.getY());
    const auto right = (int) std::floor (area.getRight()), bottom = (int) std::floor (area.getBottom());
    return right > left && bottom > top ? juce::Rectangle<int> (left, top, right - left, bottom - top) : juce::Rectangle<int>();
}
