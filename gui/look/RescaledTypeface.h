#pragma once

#include <juce_graphics/juce_graphics.h>

/** A typeface that draws another one's glyphs larger by a fixed factor (outlines, advances
    and the points factor), with its own ascent fraction. The Windows build wraps the
    embedded faces in it: GDI sizes them by their win metrics, and the factor (win / hhea)
    makes a font height give the glyphs FreeType draws at that height on Linux. */
class RescaledTypeface : public juce::Typeface
{
public:
    /** Wraps inner (not null); scale > 0, ascent in (0, 1). */
    RescaledTypeface (juce::Typeface::Ptr inner, float scale, float ascent);

    float getAscent() const override;
    float getDescent() const override;
    float getHeightToPointsFactor() const override;
    float getStringWidth (const juce::String& text) override;
    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override;
    bool getOutlineForGlyph (int glyphNumber, juce::Path& path) override;
    bool isHinted() const override;

private:
    juce::Typeface::Ptr inner;
    float scale;
    float ascent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RescaledTypeface)
};
