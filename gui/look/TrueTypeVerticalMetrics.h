#pragma once

#include <cstddef>
#include <optional>

/** The vertical metrics of a TrueType/OpenType file, in font units, read from its own
    'hhea' and 'OS/2' tables. FreeType sizes a font by the hhea ascender and descender,
    Windows GDI by the OS/2 usWinAscent and usWinDescent; when the two sums differ, the
    same font height gives glyphs of different sizes on the two systems. */
struct TrueTypeVerticalMetrics
{
    int hheaAscender = 0;   // above the baseline, positive
    int hheaDescender = 0;  // below the baseline, negative
    int winAscent = 0;
    int winDescent = 0;     // below the baseline, positive
    int capHeight = 0;      // OS/2 sCapHeight; 0 when the table is older than version 2

    /** The metrics of the file, or nothing when it is not a font file with both tables
        whole, an hhea ascender above and descender not above the baseline and a positive
        win sum (every offset and length is checked against the data). */
    static std::optional<TrueTypeVerticalMetrics> read (const void* data, size_t sizeInBytes);

    /** hhea ascender + |descender|. */
    int getHheaHeight() const noexcept     { return hheaAscender - hheaDescender; }

    /** usWinAscent + usWinDescent. */
    int getWinHeight() const noexcept      { return winAscent + winDescent; }

    /** The factor by which glyphs sized by the win metrics must grow to be as large as
        glyphs sized by the hhea metrics (win / hhea). */
    float getWinToHheaScale() const noexcept { return (float) getWinHeight() / (float) getHheaHeight(); }

    /** The ascent as a fraction of the hhea height (what FreeType reports). */
    float getHheaAscentFraction() const noexcept { return (float) hheaAscender / (float) getHheaHeight(); }
};
