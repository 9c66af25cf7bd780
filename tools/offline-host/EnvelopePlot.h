#pragma once

#include "LevelComparison.h"

#include <juce_graphics/juce_graphics.h>

/** A picture of what the plug-in did to the level: the input's and the latency-aligned
    output's RMS envelopes (10 ms windows, dBFS) over time in the upper panel, the gain
    change (output minus input, dB) below, silent windows left blank. Drawn with JUCE's
    software renderer; no display needed. Main thread. */
class EnvelopePlot
{
public:
    static constexpr int width = 1400;
    static constexpr int height = 760;

    /** The picture for a comparison; title names the render. */
    static juce::Image draw (const LevelComparison& levels, const juce::String& title);

    /** Draws and writes it as a PNG file (creating its folder). Throws HostError when the
        file cannot be written. */
    static void writePng (const LevelComparison& levels, const juce::String& title, const juce::File& file);
};
