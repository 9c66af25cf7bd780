#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>

/** The spectrum analyzer's geometry, shared by its spectrum, its EQ curve and its points.

    The plot area runs from 0.01 to 0.99 of the component's width and from 0.08 to 0.92 of
    its height; the drawing area is the plot area without the strip of the frequency labels
    at its bottom (0.025 x the plot's width). Frequencies from 20 Hz to 20 kHz lie on a
    logarithmic axis over the plot's width.
*/
namespace SpectrumGeometry
{
    /** log10 (20): where the frequency axis starts. */
    constexpr double log10Of20Hz = 1.30103;

    inline juce::Rectangle<float> plotArea (float width, float height)
    {
        return { 0.01f * width, 0.08f * height, juce::jmax (0.98f * width, 0.0f), juce::jmax (0.84f * height, 0.0f) };
    }

    /** The part of a plot rectangle that carries the spectrum and the curve. */
    inline juce::Rectangle<float> drawingArea (juce::Rectangle<float> plot)
    {
        return plot.withHeight (juce::jmax (plot.getHeight() - 0.025f * plot.getWidth(), 0.0f));
    }

    /** x of frequency f (Hz, clamped to 20 .. 20000) on the axis of plot. */
    inline float frequencyToX (double f, juce::Rectangle<float> plot)
    {
        const auto t = (std::log10 (juce::jlimit (20.0, 20000.0, f)) - log10Of20Hz) / 3.0;
        return plot.getX() + plot.getWidth() * (float) t;
    }

    /** The frequency (Hz, 20 .. 20000) at x on the axis of plot. */
    inline float xToFrequency (float x, juce::Rectangle<float> plot)
    {
        const auto t = plot.getWidth() > 0.0f ? juce::jlimit (0.0f, 1.0f, (x - plot.getX()) / plot.getWidth()) : 0.0f;
        return (float) std::pow (10.0, log10Of20Hz + 3.0 * (double) t);
    }
}
