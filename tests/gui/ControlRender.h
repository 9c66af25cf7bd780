#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Helpers for the headless control tests: paint a component or a drawing into a
    software image at a display scale, save it as a PNG in the build folder, and read
    pixels back in logical coordinates. */
namespace ControlRender
{
    /** Paints the component (and its children) into a cleared software ARGB image of
        its size times scale, through a Graphics scaled by scale. */
    juce::Image renderComponent (juce::Component& component, float scale);

    /** Runs draw on a Graphics scaled by scale over a cleared software image of
        (width, height) logical pixels. */
    juce::Image renderDrawing (int width, int height, float scale, const std::function<void (juce::Graphics&)>& draw);

    /** Writes the image as <name>.png into the renders folder of the build tree and
        returns the file. The picture is composited over the editor's background colour
        and small pictures are enlarged (nearest neighbour) to about 256 pixels, so a
        person can look at them. */
    juce::File savePng (const juce::Image& image, const juce::String& name,
                        juce::Colour background = juce::Colour (0xff1e1f22));

    /** The pixel under the logical point (x, y) of an image rendered at scale,
        unpremultiplied. */
    juce::Colour pixelAt (const juce::Image& image, float scale, float x, float y);

    /** Bounds in logical units (physical / scale) of the pixels that match. */
    juce::Rectangle<float> matchingBounds (const juce::Image& image, float scale,
                                           const std::function<bool (juce::Colour)>& matches);

    /** How many pixels of the (physical) area match. */
    int countMatching (const juce::Image& image, juce::Rectangle<int> physicalArea,
                       const std::function<bool (juce::Colour)>& matches);

    /** True when every channel lies within tolerance of the target (alpha included). */
    bool isNear (juce::Colour colour, juce::Colour target, int tolerance);

    /** A mouse event on component at its local position. */
    juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position,
                                 int numberOfClicks = 1,
                                 juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier);
}
