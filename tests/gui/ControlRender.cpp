/*
 * Renders controls and drawing code into software images without a window, then lets a test
 * examine the pixels or save them for viewing. Callers give sizes and positions in logical units
 * together with a scale; the same scale must be passed to the pixel queries as to the render,
 * because the image does not carry it. Only the counting function takes its area in physical
 * pixels. Synthetic mouse events let a test call a component's handlers directly.
 */
#include "ControlRender.h"

namespace ControlRender
{
    juce::Image renderDrawing (int width, int height, float scale, const std::function<void (juce::Graphics&)>& draw)
    {
        // A size of 100 x 20 at scale 1.5 gives 150 x 30 pixels. The minimum of 1 keeps the image
        // valid for an unsized component, and the image starts cleared, so untouched pixels stay
        // transparent.
        juce::Image image (juce::Image::ARGB,
                           juce::jmax (1, juce::roundToInt ((float) width * scale)),
                           juce::jmax (1, juce::roundToInt ((float) height * scale)),
                           true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        draw (g);
        return image;
    }

    juce::Image renderComponent (juce::Component& component, float scale)
    {
        // Children are painted too, and passing true ignores the component's own alpha level.
        return renderDrawing (component.getWidth(), component.getHeight(), scale,
                              [&component] (juce::Graphics& g) { component.paintEntireComponent (g, true); });
    }

    juce::File savePng (const juce::Image& image, const juce::String& name, juce::Colour background)
    {
        // Small images are enlarged by a whole factor: a longest side of 100 gives 256 / 100 = 2,
        // and anything above 256 gives 0, which is raised to 1.
        const auto zoom = juce::jmax (1, 256 / juce::jmax (image.getWidth(), image.getHeight()));
        juce::Image picture (juce::Image::RGB, image.getWidth() * zoom, image.getHeight() * zoom, false,
                             juce::SoftwareImageType());
        {
            juce::Graphics g (picture);
            g.fillAll (background);
            // Low quality avoids blending between neighbours, so each source pixel stays a sharp
            // square when enlarged.
            g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
            g.drawImageTransformed (image, juce::AffineTransform::scale ((float) zoom));
        }

        const juce::File folder (VELMOR_RENDER_DIR);
        folder.createDirectory();
        auto file = folder.getChildFile (name + ".png");
        // A file output stream appends to an existing file, so the previous picture has to go
        // first.
        file.deleteFile();

        juce::FileOutputStream stream (file);
        juce::PNGImageFormat png;

        if (stream.openedOk())
            png.writeImageToStream (picture, stream);

        // The file is returned even if the stream could not be opened, so a caller that depends on
        // it has to check that it exists.
        return file;
    }

    juce::Colour pixelAt (const juce::Image& image, float scale, float x, float y)
    {
        // Rounding down picks the pixel that contains the point: x = 10.5 at scale 2 reads column
        // 21.
        return image.getPixelAt ((int) std::floor (x * scale), (int) std::floor (y * scale));
    }

    juce::Rectangle<float> matchingBounds (const juce::Image& image, float scale,
                                           const std::function<bool (juce::Colour)>& matches)
    {
        // The bounds start inverted so that the first match sets all four; right stays at -1 when
        // nothing matches.
        int left = image.getWidth(), top = image.getHeight(), right = -1, bottom = -1;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (matches (image.getPixelAt (x, y)))
                {
                    left = juce::jmin (left, x);
                    top = juce::jmin (top, y);
                    // Right and bottom are exclusive, so a single match in column 4 gives 4 to 5,
                    // a width of 1.
                    right = juce::jmax (right, x + 1);
                    bottom = juce::jmax (bottom, y + 1);
                }

        if (right < 0)
            return {};

        return juce::Rectangle<int> (left, top, right - left, bottom - top).toFloat() / scale;
    }

    int countMatching (const juce::Image& image, juce::Rectangle<int> physicalArea,
                       const std::function<bool (juce::Colour)>& matches)
    {
        // Clipping first means an area partly or wholly outside the image counts only what lies
        // inside, possibly zero.
        const auto area = physicalArea.getIntersection (image.getBounds());
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (matches (image.getPixelAt (x, y)))
                    ++count;

        return count;
    }

    bool isNear (juce::Colour colour, juce::Colour target, int tolerance)
    {
        // The tolerance is inclusive and applies to each channel separately, alpha included.
        return std::abs ((int) colour.getRed() - (int) target.getRed()) <= tolerance
            && std::abs ((int) colour.getGreen() - (int) target.getGreen()) <= tolerance
            && std::abs ((int) colour.getBlue() - (int) target.getBlue()) <= tolerance
            && std::abs ((int) colour.getAlpha() - (int) target.getAlpha()) <= tolerance;
    }

    juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position,
                                 int numberOfClicks, juce::ModifierKeys modifiers)
    {
        const auto now = juce::Time::getCurrentTime();
        // The press and the current position and time are identical and the dragged flag is false,
        // so handlers see a click without movement. The position is relative to the component, and
        // the event is only built here, not delivered.
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &component, &component, now, position, now,
                                 numberOfClicks, false);
    }
}
