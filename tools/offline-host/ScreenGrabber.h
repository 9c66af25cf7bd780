#pragma once

#include <juce_graphics/juce_graphics.h>

/** Takes a picture of an area of the X screen, as it shows: windows of other processes
    and foreign (embedded) windows included, which a component snapshot never sees.

    ImageMagick's import (Debian package imagemagick) reads the root window of $DISPLAY
    into a private temporary file; the picture is loaded back, checked and returned. No
    path from the command line ever reaches import. Message thread.
*/
class ScreenGrabber
{
public:
    /** The pixels of area (physical pixels of the screen). Throws HostError when import
        is missing or fails, or when the area does not lie on the screen as a whole. */
    static juce::Image grab (juce::Rectangle<int> area);
};
