#pragma once

#include "gui/editor/LocalTimeOfDay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Helpers for headless GUI tests: software rendering into images, PNG output for looking
    at the results, pixel queries and synthetic mouse events. */
namespace GuiTest
{
    /** An ARGB software image of (width x scale) by (height x scale) pixels, filled with
        background, painted in logical units through a Graphics scaled by scale. */
    juce::Image render (int width, int height, float scale, const std::function<void (juce::Graphics&)>& paint,
                        juce::Colour background = juce::Colours::transparentBlack);

    /** A component painted (with its children) into an image at scale. */
    juce::Image renderComponent (juce::Component& component, float scale,
                                 juce::Colour background = juce::Colours::transparentBlack);

    /** The local time of day that every editor of a test program reads unless a test
        says otherwise (the test main sets it as the editors' default). */
    inline constexpr LocalTimeOfDay pinnedTimeOfDay { 0, 0, 0.0 };

    /** Editors created while this lives read the given local time of day source (the
        previous default comes back after it). Message thread. */
    class ScopedTimeOfDaySource
    {
    public:
        explicit ScopedTimeOfDaySource (LocalTimeOfDaySource source)
            : previous (getDefaultLocalTimeOfDaySource())
        {
            setDefaultLocalTimeOfDaySource (std::move (source));
        }

        ~ScopedTimeOfDaySource() { setDefaultLocalTimeOfDaySource (std::move (previous)); }

        ScopedTimeOfDaySource (const ScopedTimeOfDaySource&) = delete;
        ScopedTimeOfDaySource& operator= (const ScopedTimeOfDaySource&) = delete;

    private:
        LocalTimeOfDaySource previous;
    };

    /** A picture with detail in every pixel (so a shifted or resampled copy shows): random
        colours from seed, opaque for RGB, with random alpha for ARGB. */
    juce::Image noiseImage (juce::Image::PixelFormat format, int width, int height, int seed);

    /** Writes the image as <name>.png into the build's test-renders folder; returns the file. */
    juce::File writePng (const juce::Image& image, const juce::String& name);

    /** The bounding box of the pixels for which test holds (empty when none). */
    juce::Rectangle<int> boundsWhere (const juce::Image& image, const std::function<bool (juce::Colour)>& test);

    /** How many pixels pass test. */
    int countWhere (const juce::Image& image, const std::function<bool (juce::Colour)>& test);

    /** The largest difference of any channel (alpha included) between two colours. */
    int channelDistance (juce::Colour a, juce::Colour b);

    /** The largest per-channel difference between two images of the same size. */
    int maxDifference (const juce::Image& a, const juce::Image& b);

    /** Every byte of two images, alpha included: the same size, format and pixels. */
    bool sameBytes (const juce::Image& a, const juce::Image& b);

    /** A mouse event on component at position (component coordinates). */
    juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position,
                                 juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier,
                                 juce::Point<float> downPosition = {}, int clicks = 1, bool dragged = false);

    /** Delivers every message posted so far (however long that takes on a loaded machine, up
        to a scaled limit that fails the test), then runs the message loop for milliseconds
        more, for timers. */
    void pumpMessages (int milliseconds = 30);
}
