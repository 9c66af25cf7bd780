/*
 * Forwards glyph queries to a wrapped typeface and multiplies widths, offsets and outlines by one
 * shared factor, without which text would be laid out at one size and drawn at another.
 */
#include "RescaledTypeface.h"

// The base class is built first, so it reads the name and style before innerToUse is moved from.
RescaledTypeface::RescaledTypeface (juce::Typeface::Ptr innerToUse, float scaleToUse, float ascentToUse)
    : juce::Typeface (innerToUse->getName(), innerToUse->getStyle()),
      inner (std::move (innerToUse)),
      scale (scaleToUse),
      ascent (ascentToUse)
{
    jassert (scale > 0.0f && ascent > 0.0f && ascent < 1.0f);
}

float RescaledTypeface::getAscent() const
{
    return ascent;
}

float RescaledTypeface::getDescent() const
{
    return 1.0f - ascent;
}

float RescaledTypeface::getHeightToPointsFactor() const
{
    return inner->getHeightToPointsFactor() * scale;
}

float RescaledTypeface::getStringWidth (const juce::String& text)
{
    return inner->getStringWidth (text) * scale;
}

void RescaledTypeface::getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets)
{
    // Offsets already in the array keep their values: with 3 present, scaling starts at index 3.
    const auto first = xOffsets.size();
    inner->getGlyphPositions (text, glyphs, xOffsets);

    for (int i = first; i < xOffsets.size(); ++i)
        xOffsets.getReference (i) *= scale;
}

bool RescaledTypeface::getOutlineForGlyph (int glyphNumber, juce::Path& path)
{
    juce::Path outline;

    if (! inner->getOutlineForGlyph (glyphNumber, outline))
        return false;

    // Scaling a local path leaves whatever path already holds at its own size.
    outline.applyTransform (juce::AffineTransform::scale (scale));
    path.addPath (outline);
    return true;
}

bool RescaledTypeface::isHinted() const
{
    return inner->isHinted();
}
