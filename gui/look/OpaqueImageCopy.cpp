#include "OpaqueImageCopy.h"

#include "SoftwareRendererState.h"

#include <cmath>
#include <cstring>

namespace
{
    using ListRegion = SoftwareRendererState::ListRegion;

    /** width packed RGB pixels (blue, green, red) to ARGB words at full alpha. Four at a
        time: their twelve bytes are three words, shifted into four. */
    void copyPackedRow (const juce::uint8* from, juce::uint8* to, const int width) noexcept
    {
        constexpr auto alpha = 0xff000000u;
        int x = 0;

        for (; x + 4 <= width; x += 4, from += 12, to += 16)
        {
            juce::uint32 in[3];
            std::memcpy (in, from, sizeof (in));

            const juce::uint32 out[4] { in[0] | alpha,
                                        (in[0] >> 24) | (in[1] << 8) | alpha,
                                        (in[1] >> 16) | (in[2] << 16) | alpha,
                                        (in[2] >> 8) | alpha };
            std::memcpy (to, out, sizeof (out));
        }

        for (; x < width; ++x, from += 3, to += 4)
        {
            const auto argb = (juce::uint32) from[0] | ((juce::uint32) from[1] << 8) | ((juce::uint32) from[2] << 16) | alpha;
            std::memcpy (to, &argb, 4);
        }
    }

    void copyRows (const juce::Image::BitmapData& source, const juce::Image::BitmapData& dest)
    {
        // On a little-endian machine an RGB pixel is stored as its blue, green and red bytes
        // and an ARGB one as blue, green, red and alpha (PixelRGB, PixelARGB): the copy
        // takes the three and sets the alpha full.
        const auto packed = JUCE_LITTLE_ENDIAN && source.pixelStride == 3 && dest.pixelStride == 4;
        const auto same = source.pixelFormat == dest.pixelFormat && source.pixelStride == dest.pixelStride;

        for (int y = 0; y < dest.height; ++y)
        {
            const auto* from = source.getLinePointer (y);
            auto* to = dest.getLinePointer (y);

            if (same)
            {
                std::memcpy (to, from, (size_t) (dest.width * dest.pixelStride));
                continue;
            }

            if (packed)
            {
                copyPackedRow (from, to, dest.width);
                continue;
            }

            for (int x = 0; x < dest.width; ++x)
                reinterpret_cast<juce::PixelARGB*> (to + x * dest.pixelStride)
                    ->set (*reinterpret_cast<const juce::PixelRGB*> (from + x * source.pixelStride));
        }
    }
}

bool copyOpaqueImageInClip (juce::Graphics& g, const juce::Image& picture, const juce::AffineTransform& placement)
{
    if (! picture.isValid() || picture.getFormat() != juce::Image::RGB)
        return false;

    auto* state = SoftwareRendererState::of (g);

    if (state == nullptr || ! state->image.isValid()
        || (state->image.getFormat() != juce::Image::ARGB && state->image.getFormat() != juce::Image::RGB))
        return false;

    const auto toDevice = placement.followedBy (state->transform.getTransform());
    const auto whole = [] (float v) { return std::abs (v - std::round (v)) <= 1.0e-4f; };

    if (std::abs (toDevice.mat00 - 1.0f) > 1.0e-5f || std::abs (toDevice.mat11 - 1.0f) > 1.0e-5f
        || toDevice.mat01 != 0.0f || toDevice.mat10 != 0.0f || ! whole (toDevice.mat02) || ! whole (toDevice.mat12))
        return false;

    if (state->clip == nullptr)
        return true;    // nothing is drawn through an empty clip

    const auto* region = dynamic_cast<const ListRegion*> (state->clip.get());

    if (region == nullptr)
        return false;

    const juce::Point<int> offset ((int) std::round (toDevice.mat02), (int) std::round (toDevice.mat12));
    auto sourceImage = picture;     // a handle of the same pixels, for BitmapData
    const auto placed = picture.getBounds() + offset;

    for (const auto& r : region->clip)
    {
        const auto area = r.getIntersection (placed).getIntersection (state->image.getBounds());

        if (area.isEmpty())
            continue;

        const juce::Image::BitmapData source (sourceImage, area.getX() - offset.x, area.getY() - offset.y, area.getWidth(),
                                              area.getHeight(), juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData dest (state->image, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                            juce::Image::BitmapData::readWrite);
        copyRows (source, dest);
    }

    return true;
}
