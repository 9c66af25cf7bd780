#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A window stand-in for checking partial repaints: it holds one child on an opaque
    backdrop, records every area the child invalidates, and keeps a picture that it
    updates as a window does, by painting only the recorded areas. A whole paint of the
    same state, into a fresh picture, is what the kept picture must equal. */
class RepaintWindow : public juce::Component
{
public:
    RepaintWindow (int width, int height, juce::Colour backdropToUse, float scaleToUse)
        : backdrop (backdropToUse), scale (scaleToUse)
    {
        setOpaque (true);
        setSize (width, height);
        setVisible (true);
        setCachedComponentImage (new Recorder (*this));
    }

    ~RepaintWindow() override { setCachedComponentImage (nullptr); }

    /** The kept picture painted whole, nothing invalidated. */
    void start()
    {
        picture = paintWhole();
        invalidated.clear();
    }

    /** Paints what was invalidated since the last call into the kept picture. */
    void paintInvalidated()
    {
        if (! invalidated.isEmpty())
        {
            juce::Graphics g (picture);
            g.addTransform (juce::AffineTransform::scale (scale));
            g.reduceClipRegion (invalidated);
            paintEntireComponent (g, false);
        }

        lastInvalidated = invalidated;
        invalidated.clear();
    }

    /** Everything painted afresh. */
    juce::Image paintWhole()
    {
        juce::Image image (juce::Image::RGB, juce::roundToInt ((float) getWidth() * scale),
                           juce::roundToInt ((float) getHeight() * scale), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        paintEntireComponent (g, false);
        return image;
    }

    void paint (juce::Graphics& g) override { g.fillAll (backdrop); }

    const juce::Image& getPicture() const noexcept { return picture; }

    /** The areas the last paintInvalidated painted. */
    const juce::RectangleList<int>& getLastInvalidated() const noexcept { return lastInvalidated; }

private:
    struct Recorder : juce::CachedComponentImage
    {
        explicit Recorder (RepaintWindow& w) : window (w) {}

        void paint (juce::Graphics& g) override { window.paintEntireComponent (g, false); }
        bool invalidateAll() override { window.invalidated.add (window.getLocalBounds()); return true; }
        bool invalidate (const juce::Rectangle<int>& area) override { window.invalidated.add (area); return true; }
        void releaseResources() override {}

        RepaintWindow& window;
    };

    juce::Colour backdrop;
    float scale;
    juce::Image picture;
    juce::RectangleList<int> invalidated, lastInvalidated;
};
