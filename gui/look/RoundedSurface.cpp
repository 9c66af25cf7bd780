/*
 * Paints a rounded, vertically graded body by way of a cached picture. Each draw works out the
 * pixel size and clamped radius, compares them and the other inputs with what the caller's cache
 * was built for, and on a mismatch renders the picture pixel by pixel and lays the grain over it.
 * The cached picture is then drawn into the area, so an unchanged surface costs one image draw.
 */
#include "RoundedSurface.h"

#include "RoundedRectDistance.h"

#include <cmath>

namespace
{
    // Brightness factor at height t (0 top, 1 bottom). The pieces meet at 0.74, where 0.30 *
    // 0.08667 gives the 0.026 that the lower piece starts from; change one slope or threshold and
    // that constant must follow, or a step shows. At t = 1 the factor is about 0.915.
    float sheenFactor (double t)
    {
        if (t > 0.74)
            return (float) (1.0 - ((t - 0.74) * 0.2269231 + 0.026));

        if (t > 0.44)
            return (float) (1.0 - (t - 0.44) * 0.086666666);

        return 1.0f;
    }

    juce::Image buildSurface (int imageWidth, int imageHeight, float width, float height, float radius,
                              juce::Colour top, juce::Colour bottom, bool sheen)
    {
        // Cleared to transparent, because the loop below skips pixels outside the shape and never
        // writes them.
        juce::Image image (juce::Image::ARGB, imageWidth, imageHeight, true, juce::SoftwareImageType());
        const double sx = imageWidth / (double) width, sy = imageHeight / (double) height;
        // One pixel's diagonal in surface units, the units the distance function works in. No
        // point of a pixel is further than half of it from the centre, so the centre's distance
        // alone settles pixels well inside or outside.
        const double pixelDiagonal = std::sqrt (1.0 / (sx * sx) + 1.0 / (sy * sy));
        const float* tile = getGrainTile();

        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);

        for (int i = 0; i < imageHeight; ++i)
        {
            const double t = juce::jlimit (0.0, 1.0, (i + 0.5) / imageHeight);
            const double f = sheen ? sheenFactor (t) : 1.0;
            const double red   = (top.getRed()   + (bottom.getRed()   - top.getRed())   * t) * f;
            const double green = (top.getGreen() + (bottom.getGreen() - top.getGreen()) * t) * f;
            const double blue  = (top.getBlue()  + (bottom.getBlue()  - top.getBlue())  * t) * f;
            const double alphaFraction = top.getFloatAlpha() + (bottom.getFloatAlpha() - top.getFloatAlpha()) * t;
            const double py = (i + 0.5) / sy;

            for (int j = 0; j < imageWidth; ++j)
            {
                const double px = (j + 0.5) / sx;
                const double d = roundedRectSignedDistance (px, py, width, height, radius);

                if (d >= 0.5 * pixelDiagonal)
                    continue;

                double coverage = 1.0;

                // The edge may cross this pixel, so coverage is counted on a 4 x 4 grid of sample
                // points: 8 of 16 inside gives 0.5, which for opaque colours is an alpha of 128.
                if (d > -0.5 * pixelDiagonal)
                {
                    int inside = 0;

                    for (int a = 0; a < 4; ++a)
                        for (int b = 0; b < 4; ++b)
                            if (roundedRectSignedDistance ((j + 0.125 + 0.25 * b) / sx, (i + 0.125 + 0.25 * a) / sy,
                                                           width, height, radius) <= 0.0)
                                ++inside;

                    if (inside == 0)
                        continue;

                    coverage = inside / 16.0;
                }

                const double dither = grainTileAt (tile, i, j);
                // The dither goes in before the floor, so a channel of 100.4 with a dither of 0.7
                // becomes 101 and with 0.2 stays 100. All three channels share the pixel's one
                // value.
                const auto channel = [dither] (double c) { return (juce::uint8) juce::jlimit (0, 255, (int) std::floor (c + dither)); };
                const auto alpha = (juce::uint8) juce::jlimit (0, 255, (int) std::lround (coverage * 255.0 * alphaFraction));

                auto* pixel = reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (j, i));
                pixel->setARGB (alpha, channel (red), channel (green), channel (blue));
                // ARGB images hold premultiplied pixels, while setARGB stores the channels as
                // given.
                pixel->premultiply();
            }
        }

        return image;
    }
}

void drawRoundedSurface (SurfaceCache& cache, juce::Graphics& g, juce::Rectangle<float> area,
                         juce::Colour top, juce::Colour bottom, float cornerRadius,
                         GrainTexture* grain, float grainInset, bool sheen)
{
    const float width = area.getWidth(), height = area.getHeight();

    // Also keeps the divisions by width and height further down from meeting zero.
    if (width <= 0.0f || height <= 0.0f)
        return;

    const float k = juce::jlimit (1.0f, 3.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    // Rounded up to whole pixels: 33.5 units at a scale of 1.5 are 50.25, so 51 pixels. The true
    // scale is therefore imageWidth / width, slightly above k, and differs between the axes.
    const int imageWidth = juce::jmax ((int) std::ceil (k * width), 1);
    const int imageHeight = juce::jmax ((int) std::ceil (k * height), 1);
    // Keeps the radius within the range that roundedRectSignedDistance requires.
    const float radius = cornerRadius >= 0.0f ? juce::jmin (cornerRadius, juce::jmin (width, height) * 0.5f) : 0.0f;

    // The position is not compared, so a surface that only moves keeps its image. Grain is
    // compared by address: a change inside the same GrainTexture does not cause a rebuild.
    const bool keysMatch = cache.image.isValid()
                        && cache.image.getWidth() == imageWidth && cache.image.getHeight() == imageHeight
                        && cache.width == width && cache.height == height && cache.cornerRadius == radius
                        && cache.top == top.getARGB() && cache.bottom == bottom.getARGB()
                        && cache.grain == grain && cache.grainInset == grainInset && cache.sheen == sheen;

    if (! keysMatch)
    {
        cache.image = buildSurface (imageWidth, imageHeight, width, height, radius, top, bottom, sheen);

        if (grain != nullptr)
        {
            juce::Graphics imageGraphics (cache.image);
            // Lets the grain be placed in surface units, with the same per-axis scale that
            // buildSurface used.
            imageGraphics.addTransform (juce::AffineTransform::scale ((float) imageWidth / width, (float) imageHeight / height));

            const juce::Rectangle<float> inner (grainInset, grainInset,
                                                juce::jmax (width - 2.0f * grainInset, 0.0f),
                                                juce::jmax (height - 2.0f * grainInset, 0.0f));

            if (inner.getWidth() > 0.0f && inner.getHeight() > 0.0f)
            {
                juce::Path clip;
                // Reducing the radius by the inset keeps the inner corners concentric with the
                // outer ones.
                clip.addRoundedRectangle (inner, juce::jmax (radius - grainInset, 0.0f));
                imageGraphics.reduceClipRegion (clip);

                if (! imageGraphics.isClipEmpty())
                    drawGrainTexture (*grain, imageGraphics, inner, top.interpolatedWith (bottom, 0.5f), false, true, 0.0f, {});
            }
        }

        // The clamped radius is stored, not the argument, since that is what the next call
        // compares.
        cache.width = width;
        cache.height = height;
        cache.cornerRadius = radius;
        cache.top = top.getARGB();
        cache.bottom = bottom.getARGB();
        cache.grain = grain;
        cache.grainInset = grainInset;
        cache.sheen = sheen;
        ++cache.builds;
    }

    juce::Graphics::ScopedSaveState state (g);
    // drawImage applies the context's current opacity, which the caller's last colour may have
    // lowered.
    g.setOpacity (1.0f);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    if (! g.isClipEmpty())
        g.drawImage (cache.image, area);
}
