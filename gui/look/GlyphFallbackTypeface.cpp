/*
 * Text is split into runs of characters that share a face, and each run is measured and laid out
 * by that face. A source number names the face, and sourceOf finds it on a character's first use
 * and remembers it. getGlyphPositions packs that number into the upper bits of the glyph numbers
 * it hands out, and the outline and edge table calls unpack it through faceOf to reach the right
 * face. Those numbers therefore mean something only to the object that produced them, whose
 * fallback list grows in the order characters are met.
 */
#include "GlyphFallbackTypeface.h"

namespace
{
    /** A character no text face draws: it gives a face's missing-glyph outline. */
    constexpr juce::juce_wchar surelyMissing = 0x10fffd;

    bool outlineOf (juce::Typeface& face, juce::juce_wchar character, juce::Path& path)
    {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        face.getGlyphPositions (juce::String::charToString (character), glyphs, offsets);
        return ! glyphs.isEmpty() && face.getOutlineForGlyph (glyphs.getFirst(), path);
    }

    /** The face of a family in its upright style (or its first one). */
    juce::Typeface::Ptr uprightFaceOf (const juce::String& family)
    {
        // The wanted names are tried in order, ignoring case. A family with none of them keeps its
        // first listed style, and one that lists no styles is asked for "Regular".
        const auto styles = juce::Font::findAllTypefaceStyles (family);
        auto style = styles.isEmpty() ? juce::String ("Regular") : styles[0];

        for (const auto* wanted : { "Regular", "Book", "Medium", "Normal" })
            if (styles.contains (wanted, true))
            {
                style = wanted;
                break;
            }

        return juce::Font (family, style, 10.0f).getTypefacePtr();
    }
}

// primaryFace must not be null: the base class reads its name and style first, and only then is
// the pointer moved into primary.
GlyphFallbackTypeface::GlyphFallbackTypeface (juce::Typeface::Ptr primaryFace, FaceFinder faceFinder)
    : juce::Typeface (primaryFace->getName(), primaryFace->getStyle()),
      primary (std::move (primaryFace)),
      finder (faceFinder != nullptr ? std::move (faceFinder) : FaceFinder (&findSystemFaceFor))
{
    // 0 is a real answer (the primary face), so unknown entries need a negative mark.
    lowSources.fill (-1);
}

bool GlyphFallbackTypeface::hasGlyph (juce::Typeface& face, juce::juce_wchar character)
{
    // Spaces draw nothing in any face: the face keeps them, with its own advances.
    if (juce::CharacterFunctions::isWhitespace (character) || character == 0x200b)
        return true;

    juce::Path glyph;

    // An empty outline counts as lacking the character, so the search moves on to another face.
    if (! outlineOf (face, character, glyph) || glyph.isEmpty())
        return false;

    juce::Path missing;
    // A face that gives no outline for surelyMissing has nothing to compare with, so its non-empty
    // glyph is accepted.
    return ! (outlineOf (face, surelyMissing, missing) && glyph == missing);
}

juce::Typeface::Ptr GlyphFallbackTypeface::findSystemFaceFor (juce::juce_wchar character)
{
    // Built once, when the first character needs a face: the framework's fallback face,
    // then every installed family.
    static const auto candidates = []
    {
        std::vector<juce::Typeface::Ptr> faces;

        if (auto fallback = juce::Typeface::getFallbackTypeface())
            faces.push_back (fallback);

        // The fallback face is skipped when it turns up again among the families, as it is already
        // first. The list is static, so families installed later are not seen.
        for (const auto& family : juce::Font::findAllTypefaceNames())
            if (auto face = uprightFaceOf (family); face != nullptr && (faces.empty() || face != faces.front()))
                faces.push_back (face);

        return faces;
    }();

    for (const auto& face : candidates)
        if (hasGlyph (*face, character))
            return face;

    return {};
}

int GlyphFallbackTypeface::sourceOf (juce::juce_wchar character)
{
    const auto low = character >= 0 && character < (juce::juce_wchar) knownBelow;

    if (low && lowSources[(size_t) character] >= 0)
        return lowSources[(size_t) character];

    if (! low)
        if (const auto found = highSources.find (character); found != highSources.end())
            return found->second;

    auto source = 0;

    // Source stays 0 when no face is found, so the primary face draws its own missing glyph, and
    // that answer is remembered too. A finder that returns this very object is ignored, since
    // delegating to itself would recurse without end.
    if (! hasGlyph (*primary, character))
        if (auto face = finder (character); face != nullptr && face.get() != this)
        {
            // A face already in the list keeps its number, so characters from the same face join
            // into one run.
            const auto known = std::find (fallbacks.begin(), fallbacks.end(), face);
            source = 1 + (int) std::distance (fallbacks.begin(), known);

            if (known == fallbacks.end())
            {
                // Ten bits remain above the shift in a positive int, which allows sources up to
                // 1023. A further face is not added and its character falls back to the primary
                // face.
                if (fallbacks.size() + 1 >= (size_t) 1 << (31 - sourceShift))
                    source = 0;
                else
                    fallbacks.push_back (face);
            }
        }

    if (low)
        lowSources[(size_t) character] = (signed char) juce::jmin (source, 127);
    else
        highSources[character] = source;

    return source;
}

juce::Typeface* GlyphFallbackTypeface::faceOf (int glyphNumber, int& ownGlyph) const
{
    const auto source = glyphNumber >> sourceShift;
    ownGlyph = glyphNumber & ((1 << sourceShift) - 1);

    // Numbers without a valid source, negative ones included, go to the primary face whole,
    // because its glyph numbers were passed on unmasked.
    if (source <= 0 || source > (int) fallbacks.size())
    {
        ownGlyph = glyphNumber;
        return primary.get();
    }

    return fallbacks[(size_t) source - 1].get();
}

// Calls run once for each longest stretch of characters with the same source, in text order, and
// not at all for empty text. Looking up the next character may enlarge fallbacks before run is
// called, so run gets an index rather than a reference into the vector.
template <typename Run>
void GlyphFallbackTypeface::forEachRun (const juce::String& text, Run&& run)
{
    auto start = text.getCharPointer();
    auto source = -1;

    for (auto t = text.getCharPointer(); ! t.isEmpty();)
    {
        const auto here = t;
        const auto s = sourceOf (t.getAndAdvance());

        if (s != source && source >= 0)
        {
            run (source, juce::String (start, here));
            start = here;
        }

        source = s;
    }

    if (source >= 0)
        run (source, juce::String (start, text.getCharPointer().findTerminatingNull()));
}

// The metrics come from the primary face alone, so line height and baseline stay put whichever
// faces the text ends up using.
float GlyphFallbackTypeface::getAscent() const { return primary->getAscent(); }
float GlyphFallbackTypeface::getDescent() const { return primary->getDescent(); }
float GlyphFallbackTypeface::getHeightToPointsFactor() const { return primary->getHeightToPointsFactor(); }
bool GlyphFallbackTypeface::isHinted() const { return primary->isHinted(); }

float GlyphFallbackTypeface::getStringWidth (const juce::String& text)
{
    auto width = 0.0f;
    forEachRun (text, [&] (int source, const juce::String& run)
    {
        width += (source == 0 ? primary : fallbacks[(size_t) source - 1])->getStringWidth (run);
    });
    return width;
}

void GlyphFallbackTypeface::getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets)
{
    auto x = 0.0f;
    auto first = true;

    forEachRun (text, [&] (int source, const juce::String& run)
    {
        juce::Array<int> runGlyphs;
        juce::Array<float> runOffsets;
        (source == 0 ? primary : fallbacks[(size_t) source - 1])->getGlyphPositions (run, runGlyphs, runOffsets);

        // The result holds one more offset than glyphs. Only the first run adds its starting
        // offset, since a later run starts where the previous one ended: runs with offsets 0, 5,
        // 11 and 0, 7 give 0, 5, 11, 18.
        if (first)
            xOffsets.add (runOffsets.isEmpty() ? 0.0f : runOffsets.getFirst());

        first = false;

        for (int i = 0; i < runGlyphs.size(); ++i)
        {
            // Glyph 37 of source 2 becomes (2 << 21) | 37 = 4194341, which faceOf splits back into
            // 2 and 37.
            glyphs.add (source == 0 ? runGlyphs[i] : (source << sourceShift) | (runGlyphs[i] & ((1 << sourceShift) - 1)));
            xOffsets.add (x + runOffsets[i + 1]);
        }

        x += runOffsets.isEmpty() ? 0.0f : runOffsets.getLast();
    });

    // Empty text has no runs but still gets its single offset.
    if (first)
        xOffsets.add (0.0f);
}

bool GlyphFallbackTypeface::getOutlineForGlyph (int glyphNumber, juce::Path& path)
{
    int own = 0;
    auto* face = faceOf (glyphNumber, own);
    return face->getOutlineForGlyph (own, path);
}

juce::EdgeTable* GlyphFallbackTypeface::getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform,
                                                                float fontHeight)
{
    int own = 0;
    auto* face = faceOf (glyphNumber, own);
    return face->getEdgeTableForGlyph (own, transform, fontHeight);
}
