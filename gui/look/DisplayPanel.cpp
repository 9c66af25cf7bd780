/*
 * Paints a shaded, rounded panel pixel by pixel into a cached image and then composites that
 * image. makeShape turns the caller's settings into clamped lengths and strengths, which
 * columnFactor, topShade and bottomShadeAt read while drawDisplayPanel fills the pixels. Optional
 * grain goes on top of those, and makeOpaqueMiddle takes its RGB copy after that, so the copy
 * holds the finished pixels. The cache key is stored last. Drawing then splits in two: the full
 * image around the middle and the bands inside it, or the full image alone when no middle could be
 * made.
 */
#include "DisplayPanel.h"

#include "ImageInClip.h"
#include "RoundedRectDistance.h"

#include <cmath>

namespace
{
    // Lengths (radius, inner, topExtent, rim) are in logical pixels; the shades are fractions of
    // brightness to take away. inner is the wall width that the side, top and bottom shading scale
    // with, so a depth of 0 turns off all three, and the rim highlight too.
    struct PanelShape
    {
        double radius, inner, topExtent, sideShade, topPeak, topTail, bottomShade, rim;
    };

    PanelShape makeShape (juce::Rectangle<float> area, float cornerRadius, float edgeShade,
                          float depth, float topShadeSpan, float bottomShade)
    {
        const double m = juce::jmin (area.getWidth(), area.getHeight());
        PanelShape s {};
        s.radius = cornerRadius >= 0.0f ? juce::jmin (m / 2.0, (double) cornerRadius) : 0.0;
        // A panel whose smaller side is 200 has 0.095 * 200 = 19, capped to 8; at depth 0.35 the
        // walls are 2.8 wide.
        s.inner = juce::jmin (0.095 * m, 8.0) * juce::jlimit (0.0, 1.0, (double) depth);
        s.topExtent = juce::jmin (juce::jlimit (0.0, 6.0, (double) topShadeSpan) * s.inner, (double) area.getHeight());
        s.sideShade = juce::jlimit (0.0, 1.0, 0.23 * edgeShade);
        s.topPeak = juce::jlimit (0.0, 1.0, 0.3 * edgeShade);
        s.topTail = juce::jlimit (0.0, 1.0, 0.11 * edgeShade);
        s.bottomShade = 0.1 * juce::jlimit (0.0, 1.0, (double) bottomShade);
        s.rim = juce::jmin (0.018 * m, 0.75);
        return s;
    }

    // Brightness factor of a column: each wall's shade is full at the edge and gone 0.8 * inner
    // further in. With inner 2.8 (span 2.24) and sideShade 0.23, x = 1.12 gives left 0.5 and a
    // factor of 0.885. The two walls multiply, so they can overlap in a narrow panel without the
    // factor going negative.
    double columnFactor (const PanelShape& s, double x, double width)
    {
        const double span = 0.8 * s.inner;

        if (span <= 0.0)
            return 1.0;

        const double left = juce::jlimit (0.0, 1.0, 1.0 - x / span);
        const double right = juce::jlimit (0.0, 1.0, 1.0 - (width - x) / span);
        return (1.0 - left * s.sideShade) * (1.0 - right * s.sideShade);
    }

    // Two straight pieces: from topPeak at the edge to topTail at 42 % of topExtent, then to 0 at
    // its end. With 0.3 and 0.11, n = 0.21 gives 0.205. Rows above the edge, which can still hold
    // antialiased pixels, take the peak instead of extrapolating past it.
    double topShade (const PanelShape& s, double y)
    {
        if (s.topExtent <= 0.0)
            return 0.0;

        const double n = y / s.topExtent;

        if (n < 0.0)
            return s.topPeak;
        if (n <= 0.42)
            return s.topPeak + (s.topTail - s.topPeak) * n / 0.42;
        if (n <= 1.0)
            return s.topTail * (1.0 - (n - 0.42) / 0.58);
        return 0.0;
    }

    double bottomShadeAt (const PanelShape& s, double y, double height)
    {
        const double span = 0.53 * s.inner;
        return span > 0.0 ? s.bottomShade * juce::jlimit (0.0, 1.0, 1.0 - (height - y) / span) : 0.0;
    }

    /** Logical rows of each band of the middle (see drawDisplayPanel). */
    constexpr int middleBandRows = 16;

    /** The panel's middle, inside its corners and rim, as an RGB copy: drawn over anything
        it gives the same pixels as the opaque ARGB ones, and the framework copies it row by
        row instead of blending. Only at whole-number scales and where every pixel of it is
        opaque. The copy is also cut into bands of whole logical rows, views of its pixels. */
    void makeOpaqueMiddle (PanelCache& cache, float k, double radius)
    {
        // Cleared first, so that every early return below leaves opaqueMiddle invalid, which makes
        // drawDisplayPanel draw the full image instead.
        cache.opaqueMiddle = {};
        cache.middleArea = {};
        cache.middleBands.clear();

        if (k != std::floor (k) || k > 8.0f)
            return;

        const auto s = (int) k;
        // The inset clears the image's margin, the corners and the rim, and the edges then go to
        // multiples of the scale so that later divisions by s are exact. At scale 3 with radius
        // 4.5 it is ceil (22.5) + 3 = 26: left becomes 27, and in an image 100 wide right becomes
        // 74 / 3 * 3 = 72.
        const auto inset = (int) std::ceil (k * (radius + 3.0)) + s;
        const auto roundUp = [s] (int v) { return (v + s - 1) / s * s; };
        const auto left = roundUp (inset), top = roundUp (inset);
        const auto right = (cache.image.getWidth() - inset) / s * s, bottom = (cache.image.getHeight() - inset) / s * s;

        if (right - left < 8 * s || bottom - top < 8 * s)
            return;

        const juce::Rectangle<int> middle (left, top, right - left, bottom - top);
        juce::Image copy (juce::Image::RGB, middle.getWidth(), middle.getHeight(), false, juce::SoftwareImageType());
        const juce::Image::BitmapData from (cache.image, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData to (copy, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < middle.getHeight(); ++y)
            for (int x = 0; x < middle.getWidth(); ++x)
            {
                const auto* p = reinterpret_cast<const juce::PixelARGB*> (from.getPixelPointer (middle.getX() + x, middle.getY() + y));

                // One translucent pixel gives up the whole copy, since RGB has no alpha to blend
                // it with; nothing is stored in the cache yet.
                if (p->getAlpha() != 255)
                    return;

                reinterpret_cast<juce::PixelRGB*> (to.getPixelPointer (x, y))->set (*p);
            }

        cache.opaqueMiddle = copy;
        cache.middleArea = middle;

        // At scale 2, a middle 100 device rows high gives bands starting at 0, 32, 64 and 96, the
        // last one 4 rows high.
        for (int y = 0; y < middle.getHeight(); y += middleBandRows * s)
        {
            const juce::Rectangle<int> band (0, y, middle.getWidth(), juce::jmin (middleBandRows * s, middle.getHeight() - y));
            cache.middleBands.push_back ({ copy.getClippedImage (band), (band + middle.getPosition()) / s });
        }
    }
}

void drawDisplayPanel (PanelCache& cache, juce::Graphics& g, juce::Rectangle<float> area,
                       juce::Colour top, juce::Colour bottom, float cornerRadius, GrainTexture* grain,
                       float edgeShade, float rimHighlight, float depth, float topShadeSpan, float bottomShade)
{
    if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        return;

    const float k = juce::jmax (g.getInternalContext().getPhysicalPixelScaleFactor(), 1.0f);
    const auto container = area.getSmallestIntegerContainer();
    // The image starts one logical pixel left of and above the whole-pixel container, which leaves
    // room for antialiased edges; the + 2 in its size is that margin on both sides.
    const float x0 = (float) container.getX() - 1.0f, y0 = (float) container.getY() - 1.0f;

    // The inputs of the build are compared exactly, the grain by its address. A new parameter has
    // to be added both here and to the assignments after the build, or a stale image would be
    // reused.
    const bool keysMatch = cache.image.isValid() && cache.area == area
                        && cache.top == top.getARGB() && cache.bottom == bottom.getARGB() && cache.scale == k
                        && cache.cornerRadius == cornerRadius && cache.edgeShade == edgeShade
                        && cache.rimHighlight == rimHighlight && cache.depth == depth
                        && cache.topShadeSpan == topShadeSpan && cache.bottomShade == bottomShade
                        && cache.grain == grain;

    if (! keysMatch)
    {
        const int imageWidth = juce::jmax ((int) std::ceil (k * (float) (container.getWidth() + 2)), 1);
        const int imageHeight = juce::jmax ((int) std::ceil (k * (float) (container.getHeight() + 2)), 1);
        const auto shape = makeShape (area, cornerRadius, edgeShade, depth, topShadeSpan, bottomShade);
        const double width = area.getWidth(), height = area.getHeight();
        const float* tile = getGrainTile();

        cache.image = juce::Image (juce::Image::ARGB, imageWidth, imageHeight, true, juce::SoftwareImageType());

        {
            juce::Image::BitmapData pixels (cache.image, juce::Image::BitmapData::readWrite);

            for (int i = 0; i < imageHeight; ++i)
            {
                const double y = y0 + (i + 0.5) / k - area.getY();
                const double v = juce::jlimit (0.0, 1.0, y / height);
                const double rowBrightness = (1.0 - bottomShadeAt (shape, y, height)) * (1.0 - topShade (shape, y));
                const double rowRed   = top.getRed()   + (bottom.getRed()   - top.getRed())   * v;
                const double rowGreen = top.getGreen() + (bottom.getGreen() - top.getGreen()) * v;
                const double rowBlue  = top.getBlue()  + (bottom.getBlue()  - top.getBlue())  * v;
                const double rimDistance = std::abs (y - (height - shape.rim / 2.0));
                // How much of this row the rim strip covers. With scale 1, height 100 and rim 0.75
                // the strip's centre is at 99.625: the last row inside (centre 99.5) gets 0.875 -
                // 0.125 = 0.75, and the row above it 0.
                const double rimBase = juce::jlimit (0.0, 1.0, ((1.0 / k + shape.rim) / 2.0 - rimDistance) * k);

                for (int j = 0; j < imageWidth; ++j)
                {
                    const double x = x0 + (j + 0.5) / k - area.getX();
                    const double d = roundedRectSignedDistance (x, y, width, height, shape.radius) * k;
                    // d is in device pixels, so coverage runs from 1 half a pixel inside the edge
                    // to 0 half a pixel outside; skipped pixels stay transparent from the cleared
                    // image.
                    const double coverage = juce::jmin (0.5 - d, 1.0);

                    if (d > 0.5 || coverage <= 0.0)
                        continue;

                    const double factor = rowBrightness * columnFactor (shape, x, width);
                    double red = rowRed * factor, green = rowGreen * factor, blue = rowBlue * factor;

                    // The highlight is mixed towards white after the shading, so the bottom shade
                    // does not dim it, and it stops where the corners begin.
                    if (shape.inner > 0.0 && x >= shape.radius && x <= width - shape.radius)
                    {
                        const double c = juce::jlimit (0.0, 1.0, rimBase * rimHighlight);
                        red += (255.0 - red) * c;
                        green += (255.0 - green) * c;
                        blue += (255.0 - blue) * c;
                    }

                    // The tile value is added before rounding down, so fractions turn into a mix
                    // of two levels instead of a visible step: 120.4 becomes 121 with 0.7 and 120
                    // with 0.5. The three channels share the value, which keeps the noise from
                    // shifting the hue.
                    const double dither = grainTileAt (tile, i, j);
                    const auto channel = [dither] (double c) { return (juce::uint8) juce::jlimit (0, 255, (int) std::floor (c + dither)); };
                    auto* pixel = reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (j, i));
                    pixel->setARGB ((juce::uint8) juce::jlimit (0, 255, (int) std::lround (coverage * 255.0)),
                                    channel (red), channel (green), channel (blue));
                    // ARGB images hold premultiplied pixels, so the channels are set at full
                    // strength first and scaled by alpha here.
                    pixel->premultiply();
                }
            }
        }

        if (grain != nullptr)
        {
            juce::Graphics imageGraphics (cache.image);
            imageGraphics.addTransform (juce::AffineTransform::scale (k).translated (-x0 * k, -y0 * k));

            juce::Path clip;
            clip.addRoundedRectangle (area, juce::jlimit (0.0f, juce::jmin (area.getWidth(), area.getHeight()) / 2.0f, cornerRadius));
            imageGraphics.reduceClipRegion (clip);

            if (! imageGraphics.isClipEmpty())
                drawGrainTexture (*grain, imageGraphics, area, top.interpolatedWith (bottom, 0.5f), false, false, 0.0f, {});
        }

        makeOpaqueMiddle (cache, k, makeShape (area, cornerRadius, edgeShade, depth, topShadeSpan, bottomShade).radius);
        cache.area = area;
        cache.top = top.getARGB();
        cache.bottom = bottom.getARGB();
        cache.scale = k;
        cache.cornerRadius = cornerRadius;
        cache.edgeShade = edgeShade;
        cache.rimHighlight = rimHighlight;
        cache.depth = depth;
        cache.topShadeSpan = topShadeSpan;
        cache.bottomShade = bottomShade;
        cache.grain = grain;
        ++cache.builds;
    }

    juce::Graphics::ScopedSaveState state (g);
    g.setOpacity (1.0f);

    if (g.isClipEmpty())
        return;

    const auto placement = juce::AffineTransform::scale (1.0f / k).translated (x0, y0);

    if (! cache.opaqueMiddle.isValid())
    {
        drawImageInClip (g, cache.image, placement, 1.0f);
        return;
    }

    // Whole logical pixels: the middle's device pixels are multiples of the scale.
    const auto s = (int) k;
    const auto middle = juce::Rectangle<int> (cache.middleArea.getX() / s, cache.middleArea.getY() / s,
                                              cache.middleArea.getWidth() / s, cache.middleArea.getHeight() / s)
                            .translated ((int) x0, (int) y0);
    {
        // The inner saved state puts the middle back into the clip for the bands below.
        juce::Graphics::ScopedSaveState rim (g);
        g.excludeClipRegion (middle);

        if (! g.isClipEmpty())
            drawImageInClip (g, cache.image, placement, 1.0f);
    }

    // The middle is copied straight where it can be (its pixels are opaque); otherwise it is
    // drawn as a plain image, which the framework copies row by row (a fill with it would
    // be a tiled fill, and that copies pixel by pixel, with a division each). The
    // framework cuts the clip out of an edge table of the image's whole area, at a cost for
    // every row and every rectangle outside the clip: so it is drawn band by band, and a
    // band that the clip misses is skipped.
    for (const auto& band : cache.middleBands)
    {
        const auto at = band.area.translated ((int) x0, (int) y0);

        if (! g.clipRegionIntersects (at))
            continue;

        // A band's image has its own origin, so it is placed at the band's corner and not at the
        // panel's.
        const auto bandPlacement = juce::AffineTransform::scale (1.0f / k).translated ((float) at.getX(), (float) at.getY());

        if (! copyOpaqueImageInClip (g, band.pixels, bandPlacement))
            g.drawImageTransformed (band.pixels, bandPlacement);
    }
}
