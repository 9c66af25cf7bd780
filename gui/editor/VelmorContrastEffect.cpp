/*
 * Builds a 256-entry contrast table and runs image bytes through it in place. setContrast fills
 * the table and mapPixels reads it. applyEffect maps before it looks at the clip, so the image
 * passed in is changed even when nothing is drawn.
 */
#include "VelmorContrastEffect.h"

#include <cmath>

VelmorContrastEffect::VelmorContrastEffect()
{
    table.fill (0);
    // contrast starts at 0, below the lowest allowed 0.6, so this call passes the change test and
    // fills the table.
    setContrast (1.0f);
}

void VelmorContrastEffect::setContrast (float newContrast)
{
    const auto c = juce::jlimit (0.6f, 1.4f, newContrast);

    if (std::abs (c - contrast) < 1.0e-4f)
        return;

    contrast = c;

    // At contrast 1.4, 200 becomes 72 x 1.4 + 128 = 228.8, stored as 229, and 28 becomes -12,
    // stored as 0.
    for (int i = 0; i < 256; ++i)
        table[(size_t) i] = (juce::uint8) juce::jlimit (0, 255, juce::roundToInt ((float) (i - 128) * c + 128.0f));
}

void VelmorContrastEffect::mapPixels (juce::Image& image) const
{
    const auto format = image.getFormat();

    if (format != juce::Image::RGB && format != juce::Image::ARGB)
        return;

    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);

    for (int y = 0; y < data.height; ++y)
    {
        auto* row = data.getLinePointer (y);

        if (format == juce::Image::RGB)
        {
            // Every byte of an RGB row is a colour channel, and each maps the same way.
            const auto bytes = data.width * data.pixelStride;

            for (int i = 0; i < bytes; ++i)
                row[i] = table[row[i]];

            continue;
        }

        for (int x = 0; x < data.width; ++x)
        {
            auto* pixel = reinterpret_cast<juce::PixelARGB*> (row + x * data.pixelStride);
            const auto a = (int) pixel->getAlpha();

            // A clear pixel has no colour to map, and the division by a below needs a non-zero
            // alpha.
            if (a == 0)
                continue;

            if (a == 255)
            {
                pixel->setARGB (255, table[pixel->getRed()], table[pixel->getGreen()], table[pixel->getBlue()]);
                continue;
            }

            const auto map = [this, a] (juce::uint8 v)
            {
                // The colour without its alpha: 64 at alpha 128 gives 127. The minimum keeps the
                // index inside the table should v be greater than a.
                const auto straight = juce::jmin ((int) v * 255 / a, 255);
                return (juce::uint8) (((int) table[(size_t) straight] * a + 127) >> 8);
            };

            pixel->setARGB ((juce::uint8) a, map (pixel->getRed()), map (pixel->getGreen()), map (pixel->getBlue()));
        }
    }
}

void VelmorContrastEffect::applyEffect (juce::Image& image, juce::Graphics& g, float, float alpha)
{
    mapPixels (image);

    if (g.getClipBounds().isEmpty())
        return;

    g.setOpacity (alpha);
    g.drawImageAt (image, 0, 0);
}
