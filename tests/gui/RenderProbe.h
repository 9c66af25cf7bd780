#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>

/** Reading renders in logical units, and preparing small renders for a person to look at. */
namespace RenderProbe
{
    /** The pixel under a logical point of an image drawn at a display scale. */
    inline juce::Colour pixelAt (const juce::Image& image, float scale, float x, float y)
    {
        return image.getPixelAt ((int) std::floor (x * scale), (int) std::floor (y * scale));
    }

    /** The render over an opaque background, enlarged pixel by pixel (nearest neighbour) to
        about 256 pixels when it is smaller, so its pixels can be seen in a file viewer. */
    inline juce::Image forViewing (const juce::Image& image, juce::Colour background = juce::Colour (0xff1e1f22))
    {
        const auto zoom = juce::jmax (1, 256 / juce::jmax (image.getWidth(), image.getHeight(), 1));
        juce::Image picture (juce::Image::ARGB, image.getWidth() * zoom, image.getHeight() * zoom, false,
                             juce::SoftwareImageType());
        juce::Graphics g (picture);
        g.fillAll (background);
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        g.drawImageTransformed (image, juce::AffineTransform::scale ((float) zoom));
        return picture;
    }
}
