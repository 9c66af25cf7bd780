#pragma once

#include <juce_graphics/juce_graphics.h>

/** Writes image as a PNG file: creates the folder, writes beside the file and renames
    the result over it, so a failed write leaves no half-written picture. Throws HostError
    naming what (e.g. "the plot") when the file cannot be written. */
void writePngFile (const juce::Image& image, const juce::File& file, const juce::String& what);
