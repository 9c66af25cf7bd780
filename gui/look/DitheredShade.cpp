/*
 * Builds a black, dithered fade as a narrow strip and fills an area with it as an image pattern.
 * drawDitheredShade reads the device scale and gets the strip from ditheredShadeImage, which
 * rebuilds it when the scale, height or strength differ from the cached ones. Opacity is applied
 * while drawing, so changing it costs no rebuild.
 */
#include "DitheredShade.h"

#include "GrainTexture.h"

#include <cmath>

const juce::Image& ditheredShadeImage (ShadeCache& cache, float scale, float shadeHeight, float strength)
{
    const float k = juce::jmax (scale, 1.0f);
    const int rows = juce::jmax ((int) std::ceil (k * shadeHeight), 1);

    if (! cache.image.isValid() || cache.image.getHeight() != rows || cache.scale != k
        || cache.shadeHeight != shadeHeight || cache.strength != strength)
    {
        constexpr int columns = 64;
        cache.image = juce::Image (juce::Image::ARGB, columns, rows, true, juce::SoftwareImageType());
        const float* tile = getGrainTile();
        juce::Image::BitmapData pixels (cache.image, juce::Image::BitmapData::writeOnly);

        for (int i = 0; i < rows; ++i)
        {
            const double fade = 1.0 - juce::jlimit (0.0, 1.0, (i + 0.5) / (k * shadeHeight));

            for (int j = 0; j < columns; ++j)
            {
                // 31.875 is 255 / 8, so v counts alpha in steps of 8 and the tile value picks
                // between two neighbouring steps: fade 0.5 at strength 0.4 gives 6.375, which ends
                // as 48 with a tile value of 0.5 and as 56 with 0.7.
                const double v = std::floor (fade * strength * 31.875 + grainTileAt (tile, i, j));
                const auto alpha = (juce::uint8) juce::jlimit (0, 255, (int) std::lround (8.0 * v));
                reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (j, i))->setARGB (alpha, 0, 0, 0);
            }
        }

        cache.scale = k;
        cache.shadeHeight = shadeHeight;
        cache.strength = strength;
        ++cache.builds;
    }

    return cache.image;
}

void drawDitheredShade (ShadeCache& cache, juce::Graphics& g, juce::Rectangle<float> area,
                        float shadeHeight, float strength, float opacity)
{
    if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f || shadeHeight <= 0.0f || opacity <= 0.0f)
        return;

    const float k = juce::jmax (g.getInternalContext().getPhysicalPixelScaleFactor(), 1.0f);
    const auto& image = ditheredShadeImage (cache, k, shadeHeight, strength);

    juce::Graphics::ScopedSaveState state (g);
    // Scaling by 1 / k makes an image pixel the size of a device pixel.
    g.setFillType (juce::FillType (image, juce::AffineTransform::scale (1.0f / k).translated (area.getX(), area.getY())));
    g.setOpacity (juce::jmin (opacity, 1.0f));
    g.fillRect (area);
}
