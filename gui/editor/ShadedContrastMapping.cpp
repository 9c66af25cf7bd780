/*
 * Applies a tiled black shade, a tint and a contrast table to an RGB picture in one look-up pass.
 * prepare records the inputs, reads the tile's alphas and builds the tables that are out of date;
 * map only reads this state, so prepare has to come first. Until then the tables hold zeros and
 * map would write black. Pixels outside the shade go through the table for alpha 0, the others
 * through mapShadedRow.
 */
#include "ShadedContrastMapping.h"

ShadedContrastMapping::ShadedContrastMapping()
    : tables (256)
{
}

void ShadedContrastMapping::buildTable (int alpha)
{
    const auto shadePixel = juce::PixelARGB ((juce::uint8) alpha, 0, 0, 0);
    auto& table = tables[(size_t) alpha];

    for (int v = 0; v < 256; ++v)
    {
        juce::PixelRGB p;
        p.setARGB (255, (juce::uint8) v, (juce::uint8) v, (juce::uint8) v);
        p.blend (shadePixel);
        p.blend (tableTint);
        table[(size_t) v] = tableContrast[p.getRed()];
    }

    valid[(size_t) alpha] = true;
    ++tableBuilds;
}

void ShadedContrastMapping::prepare (const juce::Image& shadeTile, juce::Rectangle<int> shadeArea, juce::Colour tint,
                                     const std::array<juce::uint8, 256>& contrast)
{
    const auto tintPixel = tint.getPixelARGB();

    // Tint and contrast go into every table, so a change to either makes all of them stale; only
    // alpha 0 and the alphas in use are built again below.
    if (tintPixel.getNativeARGB() != tableTint.getNativeARGB() || contrast != tableContrast)
    {
        tableTint = tintPixel;
        tableContrast = contrast;
        valid.fill (false);
    }

    const auto usable = shadeTile.isValid() && shadeTile.getFormat() == juce::Image::ARGB;

    if (! usable || ! (shade == shadeTile))  // the same pixel data: the same alphas
    {
        // Holding the image keeps its pixel data alive, so a later tile cannot reuse the address
        // and compare equal. A tile redrawn in place does compare equal, and its alphas are not
        // read again.
        shade = usable ? shadeTile : juce::Image();
        tileWidth = shade.getWidth();
        tileHeight = shade.getHeight();
        shadeAlphas.assign ((size_t) (tileWidth * tileHeight), 0);
        clearShadeRows.assign ((size_t) tileHeight, true);
        alphasUsed.clear();
        std::array<bool, 256> seen {};

        if (usable)
        {
            const juce::Image::BitmapData tile (shade, juce::Image::BitmapData::readOnly);

            for (int y = 0; y < tileHeight; ++y)
                for (int x = 0; x < tileWidth; ++x)
                {
                    const auto a = reinterpret_cast<const juce::PixelARGB*> (tile.getPixelPointer (x, y))->getAlpha();
                    shadeAlphas[(size_t) (y * tileWidth + x)] = a;

                    if (a != 0)
                        clearShadeRows[(size_t) y] = false;

                    if (! seen[a])
                        alphasUsed.push_back (a);

                    seen[a] = true;
                }
        }
    }

    // Without a usable tile the area is empty, which keeps map from dividing by a tile size of 0.
    area = shade.isValid() ? shadeArea : juce::Rectangle<int>();

    // Pixels outside the shade use alpha 0, so its table is needed even when the area is empty.
    if (! valid[0])
        buildTable (0);

    if (area.isEmpty())
        return;

    for (const auto a : alphasUsed)
        if (! valid[a])
            buildTable (a);
}

namespace
{
    // The pixels and the tables never overlap: with restrict the compiler need not read a
    // table again after every pixel it writes.
    void mapBytes (juce::uint8* __restrict bytes, int count, const juce::uint8* __restrict table) noexcept
    {
        for (int i = 0; i < count; ++i)
            bytes[i] = table[bytes[i]];
    }
}

void ShadedContrastMapping::mapShadedRow (juce::uint8* __restrict pixel, int count, int stride, int tileRow, int column) const
{
    const auto* __restrict alphas = shadeAlphas.data() + (size_t) (tileRow * tileWidth);
    const auto* __restrict first = tables[0].data();

    // In runs up to the tile's right edge, so the column needs no test per pixel.
    while (count > 0)
    {
        // With a tile 64 wide, column 60 and count 100, the runs are 4, 64 and 32.
        const auto run = juce::jmin (count, tileWidth - column);

        for (int i = 0; i < run; ++i, pixel += stride)
        {
            // The tables lie one after another in the vector, 256 bytes each: the one for alpha 3
            // starts 768 bytes after first.
            const auto* t = first + 256 * alphas[column + i];
            const auto r = t[pixel[0]], g = t[pixel[1]], b = t[pixel[2]];
            pixel[0] = r;
            pixel[1] = g;
            pixel[2] = b;
        }

        count -= run;
        column = 0;
    }
}

void ShadedContrastMapping::map (const juce::Image::BitmapData& pixels, juce::Point<int> origin) const
{
    if (pixels.pixelFormat != juce::Image::RGB)
        return;

    const auto* plain = tables[0].data();
    const auto stride = pixels.pixelStride;
    // The shade's sides as picture columns, held within the picture. With origin.x 100, an area
    // from 30 to 200 and a tile 64 wide, shadeFrom is 0 and column is (100 - 30) % 64 = 6.
    const auto shadeFrom = juce::jlimit (0, pixels.width, area.getX() - origin.x);
    const auto shadeTo = juce::jlimit (0, pixels.width, area.getRight() - origin.x);
    const auto column = shadeFrom < shadeTo ? (origin.x + shadeFrom - area.getX()) % tileWidth : 0;

    for (int y = 0; y < pixels.height; ++y)
    {
        auto* row = pixels.getLinePointer (y);
        const auto deviceY = origin.y + y;
        const auto tileRow = area.isEmpty() ? 0 : (deviceY - area.getY()) % tileHeight;

        // tileRow can be negative above the area, so the bounds tests must stay ahead of the
        // clearShadeRows look-up.
        if (shadeFrom >= shadeTo || deviceY < area.getY() || deviceY >= area.getBottom() || clearShadeRows[(size_t) tileRow])
        {
            mapBytes (row, pixels.width * stride, plain);
            continue;
        }

        mapBytes (row, shadeFrom * stride, plain);
        mapBytes (row + shadeTo * stride, (pixels.width - shadeTo) * stride, plain);
        mapShadedRow (row + shadeFrom * stride, shadeTo - shadeFrom, stride, tileRow, column);
    }
}
