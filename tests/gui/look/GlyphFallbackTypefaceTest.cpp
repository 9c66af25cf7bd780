#include "gui/look/GlyphFallbackTypeface.h"
#include "gui/look/TextPainters.h"
#include "gui/look/VelmorTypefaces.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

    /** Montserrat Regular as the editor sizes it, without any fallback. */
    juce::Typeface::Ptr bareRegular()
    {
        return VelmorTypefaces::createTypefaceWithoutFallback (VelmorTypefaces::Face::regular);
    }

    /** The outlines a font draws for a text, glyph by glyph, each from its own left edge. */
    std::vector<juce::String> outlinesOf (const juce::Font& font, const juce::String& text)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, text, 0.0f, 0.0f);
        std::vector<juce::String> outlines;

        for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        {
            juce::Path path;
            glyphs.getGlyph (i).createPath (path);
            path.applyTransform (juce::AffineTransform::translation (-glyphs.getGlyph (i).getLeft(), 0.0f));
            outlines.push_back (path.toString());
        }

        return outlines;
    }

    const char* const japanese = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e";     // three different characters
}

// What the embedded face lacks: no CJK; what it has: Latin letters with marks.
TEST (GlyphFallbackTypeface, KnowsWhichCharactersAFaceHas)
{
    const auto face = bareRegular();
    ASSERT_NE (face, nullptr);

    struct Case { const char* text; bool has; };

    for (const auto& c : { Case { "A", true }, Case { "\xc3\x9c", true }, Case { "\xc3\x9f", true }, Case { " ", true },
                           Case { "\xe6\x97\xa5", false }, Case { "\xe8\xaa\x9e", false } })
        EXPECT_EQ (GlyphFallbackTypeface::hasGlyph (*face, utf8 (c.text)[0]), c.has) << c.text;
}

// A name with letters outside the embedded face draws each of them with its own glyph
// (three different characters, three different outlines), none of them the face's box
// (FreeType draws a box for a missing glyph, GDI nothing);
// the letters the face has keep its glyphs and advances exactly.
TEST (GlyphFallbackTypeface, DrawsTheLettersTheFaceLacksWithASystemFace)
{
    const auto font = fontFromTypeface (VelmorTypefaces::getSharedRegular()).withHeight (20.0f);
    const auto outlines = outlinesOf (font, utf8 (japanese));
    ASSERT_EQ (outlines.size(), 3u);

    const auto bare = fontFromTypeface (bareRegular()).withHeight (20.0f);
    const auto box = outlinesOf (bare, juce::String::charToString (0x10fffd));
    ASSERT_EQ (box.size(), 1u);
   #if ! JUCE_WINDOWS
    ASSERT_FALSE (box[0].isEmpty());
   #endif

    for (size_t i = 0; i < outlines.size(); ++i)
    {
        EXPECT_FALSE (outlines[i].isEmpty()) << i;
        EXPECT_NE (outlines[i], box[0]) << i << " is the missing-glyph box";
        EXPECT_NE (outlines[i], outlines[(i + 1) % outlines.size()]) << i << " is drawn like its neighbour";
    }

    for (const auto* text : { "Threshold -18 dB", "\xc3\x9c" "ber Gr\xc3\xb6\xc3\x9f" "e", "AV Wa 1/4" })
    {
        EXPECT_EQ (outlinesOf (font, utf8 (text)), outlinesOf (bare, utf8 (text))) << text;
        EXPECT_FLOAT_EQ (font.getStringWidthFloat (utf8 (text)), bare.getStringWidthFloat (utf8 (text))) << text;
    }

    // Mixed: the Latin run keeps its place and the fallback glyphs follow it.
    juce::GlyphArrangement mixed;
    mixed.addLineOfText (font, utf8 ("Init ") + utf8 (japanese), 0.0f, 0.0f);
    ASSERT_EQ (mixed.getNumGlyphs(), 8);
    EXPECT_FLOAT_EQ (mixed.getGlyph (5).getLeft(), bare.getStringWidthFloat ("Init "));
    EXPECT_GT (mixed.getGlyph (6).getLeft(), mixed.getGlyph (5).getLeft());
}

// Characters that no face has, and a finder that finds none, keep the primary face's box:
// nothing is lost from the text.
TEST (GlyphFallbackTypeface, KeepsThePrimaryGlyphWhenNoFaceHasTheCharacter)
{
    const juce::Typeface::Ptr face (new GlyphFallbackTypeface (bareRegular(), [] (juce::juce_wchar) { return juce::Typeface::Ptr(); }));
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    face->getGlyphPositions (utf8 ("a") + utf8 (japanese), glyphs, offsets);
    ASSERT_EQ (glyphs.size(), 4);
    ASSERT_EQ (offsets.size(), 5);

    juce::Array<int> bareGlyphs;
    juce::Array<float> bareOffsets;
    bareRegular()->getGlyphPositions (utf8 ("a") + utf8 (japanese), bareGlyphs, bareOffsets);
    EXPECT_EQ (glyphs, bareGlyphs);
    EXPECT_EQ (offsets, bareOffsets);
}
