#include "GradientPathFill.h"

#include "SoftwareRendererState.h"

#include <cstring>

#if defined (__SSE2__) || defined (_M_X64)
 #include <emmintrin.h>
 #define VELMOR_RGB_RUN_SSE2 1
#endif

namespace
{
    using LinearFill = juce::RenderingHelpers::EdgeTableFillers::Gradient<juce::PixelRGB,
                                                                          juce::RenderingHelpers::GradientPixelIterators::Linear>;

    /** The framework's filler of a linear gradient into packed RGB pixels, with the rows'
        fully covered runs of a vertical gradient blended by blendRgbRun. */
    struct GradientRuns
    {
        GradientRuns (const juce::Image::BitmapData& destToUse, const juce::ColourGradient& gradient,
                      const juce::AffineTransform& transform, const juce::PixelARGB* colours, int numColours)
            : framework (destToUse, gradient, transform, colours, numColours), dest (destToUse)
        {
        }

        void setEdgeTableYPos (int y) noexcept
        {
            framework.setEdgeTableYPos (y);
            line = dest.getLinePointer (y);
        }

        void handleEdgeTablePixel (int x, int alphaLevel) noexcept      { framework.handleEdgeTablePixel (x, alphaLevel); }
        void handleEdgeTablePixelFull (int x) noexcept                   { framework.handleEdgeTablePixelFull (x); }

        void handleEdgeTableLine (int x, int width, int alphaLevel) noexcept
        {
            // At a full level the framework blends each pixel with the row's colour alone.
            if (alphaLevel >= 0xff && framework.vertical)
                blendRgbRun (line + x * 3, width, framework.linePix);
            else
                framework.handleEdgeTableLine (x, width, alphaLevel);
        }

        LinearFill framework;
        const juce::Image::BitmapData& dest;
        juce::uint8* line = nullptr;
    };
}

void blendRgbRun (juce::uint8* dest, int width, juce::PixelARGB colour) noexcept
{
    // PixelRGB::blend: channel = min (colour's channel + (channel * (256 - alpha) >> 8), 255),
    // on the bytes blue, green, red of each pixel.
    const auto alpha = (juce::uint32) (0x100 - colour.getAlpha());
    const juce::uint8 source[3] { colour.getBlue(), colour.getGreen(), colour.getRed() };
    const auto bytes = juce::jmax (width, 0) * 3;
    int i = 0;

   #if VELMOR_RGB_RUN_SSE2
    if (bytes >= 16)
    {
        // Sixteen bytes start one channel further on each time: three patterns of the colour,
        // laid out a pixel (and one byte over) at a time.
        alignas (16) juce::uint8 pattern[52];
        const auto pixel = (juce::uint32) source[0] | ((juce::uint32) source[1] << 8) | ((juce::uint32) source[2] << 16);

        for (int k = 0; k < 48; k += 3)
            std::memcpy (pattern + k, &pixel, 4);

        const __m128i patterns[3] { _mm_load_si128 (reinterpret_cast<const __m128i*> (pattern)),
                                    _mm_load_si128 (reinterpret_cast<const __m128i*> (pattern + 16)),
                                    _mm_load_si128 (reinterpret_cast<const __m128i*> (pattern + 32)) };
        const auto factor = _mm_set1_epi16 ((short) alpha);
        const auto zero = _mm_setzero_si128();
        int phase = 0;

        for (; i + 16 <= bytes; i += 16)
        {
            auto* at = reinterpret_cast<__m128i*> (dest + i);
            const auto old = _mm_loadu_si128 (at);

            // Each product is at most 255 * 256, so 16 bits hold it.
            const auto low = _mm_srli_epi16 (_mm_mullo_epi16 (_mm_unpacklo_epi8 (old, zero), factor), 8);
            const auto high = _mm_srli_epi16 (_mm_mullo_epi16 (_mm_unpackhi_epi8 (old, zero), factor), 8);
            _mm_storeu_si128 (at, _mm_adds_epu8 (_mm_packus_epi16 (low, high), patterns[phase]));
            phase = phase == 2 ? 0 : phase + 1;
        }
    }
   #endif

    for (auto channel = i % 3; i < bytes; ++i, channel = channel == 2 ? 0 : channel + 1)
        dest[i] = (juce::uint8) juce::jmin ((juce::uint32) source[channel] + ((dest[i] * alpha) >> 8), (juce::uint32) 255);
}

bool GradientPathFill::fill (juce::Graphics& g, const juce::Path& path)
{
    const auto target = SoftwareRendererState::rgbTargetOf (g, [] (const auto& state)
    {
        return state.fillType.isGradient() && ! state.fillType.gradient->isRadial;
    });

    if (target.kind == SoftwareRendererState::RgbTarget::Kind::other)
    {
        g.fillPath (path);
        return false;
    }

    if (target.kind == SoftwareRendererState::RgbTarget::Kind::emptyClip)
        return true;    // nothing is drawn through an empty clip

    auto* const state = target.state;
    const auto* region = target.region;
    const juce::Image::BitmapData dest (state->image, juce::Image::BitmapData::readWrite);

    // The framework's path fill: the edge table over the clip's bounds, cut to the clip's
    // rectangles.
    const auto pathTransform = state->transform.getTransformWith ({});
    const auto clipBounds = region->getClipBounds();

    if (! path.getBoundsTransformed (pathTransform).getSmallestIntegerContainer().intersects (clipBounds))
        return true;

    juce::EdgeTable table (clipBounds, path, pathTransform);
    juce::RectangleList<int> outside (table.getMaximumBounds());

    if (outside.subtract (region->clip))
        for (const auto& r : outside)
            table.excludeRectangle (r);

    if (table.isEmpty())
        return true;

    // The gradient, placed as the framework places it, and its colour table.
    auto gradient = *state->fillType.gradient;
    gradient.multiplyOpacity (state->fillType.getOpacity());
    auto transform = state->transform.getTransformWith (state->fillType.transform).translated (-0.5f, -0.5f);

    if (transform.isOnlyTranslation())
    {
        gradient.point1.applyTransform (transform);
        gradient.point2.applyTransform (transform);
        transform = {};
    }

    if (numColours <= 0 || ! (gradient == coloursGradient) || transform != coloursTransform)
    {
        numColours = gradient.createLookupTable (transform, colours);
        coloursGradient = gradient;
        coloursTransform = transform;
    }

    GradientRuns filler (dest, gradient, transform, colours, numColours);
    table.iterate (filler);
    return true;
}
