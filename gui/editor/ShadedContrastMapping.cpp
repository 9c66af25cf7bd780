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

    auto tablesKept = true;

    if (tintPixel.getNativeARGB() != tableTint.getNativeARGB() || contrast != tableContrast)
    {
        tableTint = tintPixel;
        tableContrast = contrast;
        valid.fill (false);
        tablesKept = false;
    }

    const auto usable = shadeTile.isValid() && shadeTile.getFormat() == juce::Image::ARGB;
    const auto sameTile = usable && shade == shadeTile;  // the same pixel data: the same alphas
    shade = usable ? shadeTile : juce::Image();
    area = shade.isValid() ? shadeArea : juce::Rectangle<int>();

    if (! valid[0])
        buildTable (0);

    if (area.isEmpty() || (sameTile && tablesKept))
        return;

    const juce::Image::BitmapData tile (shade, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < tile.height; ++y)
        for (int x = 0; x < tile.width; ++x)
        {
            const auto a = reinterpret_cast<const juce::PixelARGB*> (tile.getPixelPointer (x, y))->getAlpha();

            if (! valid[a])
                buildTable (a);
        }
}

void ShadedContrastMapping::map (const juce::Image::BitmapData& pixels, juce::Point<int> origin) const
{
    if (pixels.pixelFormat != juce::Image::RGB)
        return;

    const auto& plain = tables[0];
    const auto stride = pixels.pixelStride;
    std::unique_ptr<juce::Image::BitmapData> tile;

    if (! area.isEmpty())
        tile = std::make_unique<juce::Image::BitmapData> (shade, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < pixels.height; ++y)
    {
        auto* row = pixels.getLinePointer (y);
        const auto deviceY = origin.y + y;
        const auto shadeFrom = juce::jlimit (0, pixels.width, area.getX() - origin.x);
        const auto shadeTo = juce::jlimit (0, pixels.width, area.getRight() - origin.x);

        if (tile == nullptr || deviceY < area.getY() || deviceY >= area.getBottom() || shadeFrom >= shadeTo)
        {
            for (int i = 0, n = pixels.width * stride; i < n; ++i)
                row[i] = plain[row[i]];

            continue;
        }

        for (int i = 0, n = shadeFrom * stride; i < n; ++i)
            row[i] = plain[row[i]];

        for (int i = shadeTo * stride, n = pixels.width * stride; i < n; ++i)
            row[i] = plain[row[i]];

        const auto* tileRow = tile->getLinePointer ((deviceY - area.getY()) % tile->height);
        const auto tileStride = tile->pixelStride;
        auto column = (origin.x + shadeFrom - area.getX()) % tile->width;

        for (int x = shadeFrom; x < shadeTo; ++x)
        {
            const auto alpha = reinterpret_cast<const juce::PixelARGB*> (tileRow + column * tileStride)->getAlpha();
            const auto& t = tables[alpha];
            auto* p = row + x * stride;
            p[0] = t[p[0]];
            p[1] = t[p[1]];
            p[2] = t[p[2]];

            if (++column == tile->width)
                column = 0;
        }
    }
}
