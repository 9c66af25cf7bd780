#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

/** The editor's last layers and its contrast filter as one table look-up per channel.

    Over a rendered RGB picture the editor lays, in this order: a black shade whose alpha
    comes from a tile (tiled from the top-left of its area), a tint of one colour over
    everything, and then the contrast table. Each channel of each pixel comes out of these
    as a function of its own value and of the shade's alpha there, so this class keeps one
    256-entry table per alpha the shade uses, built with the framework's own blending
    (PixelRGB::blend with premultiplied sources), and maps a picture with it in one pass:
    the same bytes as painting the shade and the tint and then filtering.

    Tables are rebuilt only for alphas whose tint or contrast table changed. Message thread
    only.
*/
class ShadedContrastMapping
{
public:
    ShadedContrastMapping();

    /** What the next map calls apply. shadeTile is an ARGB picture, black with varying alpha
        (premultiplied), laid over shadeArea (device pixels) at opacity 1; tint is the colour
        filled over everything (transparent: none). The tile's alphas are read here, and
        again only when another tile is given. */
    void prepare (const juce::Image& shadeTile, juce::Rectangle<int> shadeArea, juce::Colour tint,
                  const std::array<juce::uint8, 256>& contrast);

    /** Maps the pixels of an RGB picture in place, the picture's (0, 0) lying at origin in
        the device pixels of prepare's shadeArea. Other formats are left untouched. */
    void map (const juce::Image::BitmapData& pixels, juce::Point<int> origin) const;

    /** How many tables were built since construction (cache checks). */
    int getTableBuilds() const noexcept { return tableBuilds; }

private:
    using Table = std::array<juce::uint8, 256>;

    void buildTable (int alpha);
    void mapShadedRow (juce::uint8* __restrict pixel, int count, int stride, int tileRow, int column) const;

    std::vector<Table> tables;            // one per shade alpha, 0..255
    std::array<bool, 256> valid {};
    juce::PixelARGB tableTint { 0, 0, 0, 0 };
    Table tableContrast {};
    juce::Image shade;
    juce::Rectangle<int> area;

    // The shade tile's alphas, row after row, each alpha it has once, and for each row
    // whether all of them are 0 (the shade leaves those rows as they are).
    std::vector<juce::uint8> shadeAlphas, alphasUsed;
    std::vector<bool> clearShadeRows;
    int tileWidth = 0, tileHeight = 0;
    int tableBuilds = 0;
};
