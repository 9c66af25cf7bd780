/*
 * Draws into software images, measures their pixels and builds mouse events, so GUI tests can
 * check output without a display. Images from render or renderComponent can go to writePng for
 * viewing, to boundsWhere and countWhere for pixel queries, or to maxDifference and sameBytes for
 * comparison. The functions keep no state between calls. pumpMessages needs the JUCE message
 * manager and belongs on its thread.
 */
#include "GuiTestSupport.h"

#include "TestWaits.h"

#include <gtest/gtest.h>

#include <cstring>

namespace GuiTest
{
    juce::Image render (int width, int height, float scale, const std::function<void (juce::Graphics&)>& paint,
                        juce::Colour background)
    {
        // Each side is rounded to whole pixels: 3 units at scale 1.25 are 3.75, so the image is 4
        // pixels wide.
        juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) width * scale),
                           juce::roundToInt ((float) height * scale), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        // Filled before the transform is added, so the background also covers the part of the last
        // pixel that rounding adds beyond the scaled drawing area.
        g.fillAll (background);
        g.addTransform (juce::AffineTransform::scale (scale));
        paint (g);
        return image;
    }

    juce::Image renderComponent (juce::Component& component, float scale, juce::Colour background)
    {
        // The false keeps the component's own alpha in effect, so a half transparent component
        // blends with the background.
        return render (component.getWidth(), component.getHeight(), scale,
                       [&component] (juce::Graphics& g) { component.paintEntireComponent (g, false); }, background);
    }

    juce::File writePng (const juce::Image& image, const juce::String& name)
    {
        const juce::File folder (VELMOR_TEST_RENDER_DIR);
        folder.createDirectory();
        auto file = folder.getChildFile (name + ".png");
        // A juce::FileOutputStream appends to an existing file, so an old picture has to go first
        // or the new PNG would follow its bytes.
        file.deleteFile();

        juce::FileOutputStream stream (file);
        juce::PNGImageFormat png;
        if (stream.openedOk())
            png.writeImageToStream (image, stream);

        return file;
    }

    juce::Rectangle<int> boundsWhere (const juce::Image& image, const std::function<bool (juce::Colour)>& test)
    {
        // The box starts inside out, so the first matching pixel sets all four edges. If right is
        // still -1 after the scan, nothing matched.
        int left = image.getWidth(), top = image.getHeight(), right = -1, bottom = -1;
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (test (pixels.getPixelColour (x, y)))
                {
                    left = juce::jmin (left, x);
                    right = juce::jmax (right, x);
                    top = juce::jmin (top, y);
                    bottom = juce::jmax (bottom, y);
                }

        if (right < 0)
            return {};

        // Right and bottom are the last matching pixels themselves, hence the 1: matches from x =
        // 3 to x = 7 give a width of 5.
        return { left, top, right - left + 1, bottom - top + 1 };
    }

    int countWhere (const juce::Image& image, const std::function<bool (juce::Colour)>& test)
    {
        int count = 0;
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (test (pixels.getPixelColour (x, y)))
                    ++count;

        return count;
    }

    int channelDistance (juce::Colour a, juce::Colour b)
    {
        // The channels are not summed: differences of 0, 4, 0 and 9 give 9, and the result stays
        // within 0 to 255.
        return juce::jmax (std::abs ((int) a.getAlpha() - (int) b.getAlpha()), std::abs ((int) a.getRed() - (int) b.getRed()),
                           std::abs ((int) a.getGreen() - (int) b.getGreen()), std::abs ((int) a.getBlue() - (int) b.getBlue()));
    }

    juce::Image noiseImage (juce::Image::PixelFormat format, int width, int height, int seed)
    {
        juce::Image image (format, width, height, true, juce::SoftwareImageType());
        juce::Random random (seed);

        // RGB draws three random numbers per pixel and ARGB four, so one seed gives unrelated
        // pictures in the two formats.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.setPixelAt (x, y, juce::Colour ((juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256),
                                                      (juce::uint8) random.nextInt (256),
                                                      format == juce::Image::RGB ? (juce::uint8) 255 : (juce::uint8) random.nextInt (256)));

        return image;
    }

    int maxDifference (const juce::Image& a, const juce::Image& b)
    {
        // One more than the largest possible channel distance, so images of different size exceed
        // every tolerance up to 255.
        if (a.getBounds() != b.getBounds())
            return 256;

        int worst = 0;
        const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly), pb (b, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                worst = juce::jmax (worst, channelDistance (pa.getPixelColour (x, y), pb.getPixelColour (x, y)));

        return worst;
    }

    bool sameBytes (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds() || a.getFormat() != b.getFormat())
            return false;

        const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly), pb (b, juce::Image::BitmapData::readOnly);

        // Compares row by row and only the pixel bytes, because a row may end in padding: 5 pixels
        // of 3 bytes compare 15 bytes. The format check above lets one pixel stride serve both
        // images.
        for (int y = 0; y < a.getHeight(); ++y)
            if (std::memcmp (pa.getLinePointer (y), pb.getLinePointer (y), (size_t) (a.getWidth() * pa.pixelStride)) != 0)
                return false;

        return true;
    }

    juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position, juce::ModifierKeys modifiers,
                                 juce::Point<float> downPosition, int clicks, bool dragged)
    {
        const auto now = juce::Time::getCurrentTime();
        // The component is both the event's target and its originator, so position needs no
        // conversion. Press time and event time are the same, so the event looks like one without
        // any hold time. Nothing is dispatched here; the caller hands the event to a handler.
        return { juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                 juce::MouseInputSource::defaultTiltY, &component, &component, now, downPosition, now, clicks, dragged };
    }

    void pumpMessages (int milliseconds)
    {
        // An expectation, not an assertion: a failed drain is recorded and the message loop below
        // still runs.
        EXPECT_TRUE (testwait::drainMessages()) << "a posted message was not delivered";
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }
}
