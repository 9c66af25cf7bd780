#include "gui/look/VelmorTypefaces.h"
#include "gui/look/TextPainters.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    using VelmorTypefaces::Face;

    struct FaceCase
    {
        Face face;
        const char* style;
        int bytes;
    };

    std::ostream& operator<< (std::ostream& out, const FaceCase& c) { return out << c.style; }

    class EmbeddedFace : public ::testing::TestWithParam<FaceCase> {};

    TEST_P (EmbeddedFace, IsTheExpectedMontserratFile)
    {
        int size = 0;
        ASSERT_NE (VelmorTypefaces::getFaceData (GetParam().face, size), nullptr);
        EXPECT_EQ (size, GetParam().bytes);

        const auto typeface = VelmorTypefaces::createTypeface (GetParam().face);
        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (typeface->getName(), "Montserrat");
        EXPECT_EQ (typeface->getStyle(), GetParam().style);
    }

    // JUCE 7 draws the face's own missing-glyph box for characters a face lacks, with no
    // fallback to another font: the texts the editor shows must be in the faces.
    TEST_P (EmbeddedFace, HasItsOwnGlyphsForTheSymbolsTheEditorShows)
    {
        const auto typeface = VelmorTypefaces::createTypeface (GetParam().face);
        ASSERT_NE (typeface, nullptr);

        juce::Path missingGlyph;
        typeface->getOutlineForGlyph (0x4e2d, missingGlyph);    // a CJK character no Montserrat has
        ASSERT_FALSE (missingGlyph.isEmpty()) << "the face's missing-glyph box is the sentinel";

        for (const int symbol : { 0x221e, 0x2014, 0x2013 })
        {
            juce::Path outline;
            ASSERT_TRUE (typeface->getOutlineForGlyph (symbol, outline)) << std::hex << symbol;
            EXPECT_FALSE (outline.isEmpty()) << std::hex << symbol;
            EXPECT_NE (outline.toString(), missingGlyph.toString()) << std::hex << symbol << " is the missing-glyph box";
        }
    }

    // The same font height must draw the same glyphs on every build: FreeType sizes the face
    // by its hhea metrics, GDI by its (larger) win metrics unless corrected. A capital H at
    // height 100, top-left, has its cap height (700 of the hhea sum 1219) from the ascent
    // line (968) down.
    TEST_P (EmbeddedFace, DrawsCapitalsAtTheHheaSizeAndBaseline)
    {
        const auto font = fontFromTypeface (VelmorTypefaces::createTypeface (GetParam().face)).withHeight (100.0f);
        const auto image = GuiTest::render (120, 120, 1.0f, [&font] (juce::Graphics& g)
        {
            g.setColour (juce::Colours::white);
            g.setFont (font);
            g.drawText ("H", 10, 0, 110, 120, juce::Justification::topLeft, false);
        }, juce::Colours::black);

        const auto ink = GuiTest::boundsWhere (image, [] (juce::Colour c) { return c.getBrightness() > 0.5f; });
        ASSERT_FALSE (ink.isEmpty());
        EXPECT_NEAR (ink.getY(), 100.0 * (968 - 700) / 1219.0, 1.0);
        EXPECT_NEAR (ink.getHeight(), 100.0 * 700 / 1219.0, 1.0);
        EXPECT_NEAR (font.getAscent(), 100.0f * 968.0f / 1219.0f, 0.01f);
    }

    INSTANTIATE_TEST_SUITE_P (Montserrat, EmbeddedFace,
                              ::testing::Values (FaceCase { Face::light, "Light", 330888 },
                                                 FaceCase { Face::regular, "Regular", 330948 },
                                                 FaceCase { Face::medium, "Medium", 330872 }));

    TEST (SharedRegularTypeface, IsOneTypefaceForTheProcess)
    {
        const auto first = VelmorTypefaces::getSharedRegular();
        ASSERT_NE (first, nullptr);
        EXPECT_EQ (first.get(), VelmorTypefaces::getSharedRegular().get());
        EXPECT_EQ (first->getStyle(), "Regular");
    }

    // The infinity sign as drawn: as wide as the face's own glyph and unlike the box.
    TEST (SharedRegularTypeface, DrawsTheInfinitySignNotTheMissingGlyphBox)
    {
        const auto font = fontFromTypeface (VelmorTypefaces::getSharedRegular()).withHeight (40.0f);
        const auto draw = [&font] (const juce::String& text)
        {
            return GuiTest::render (80, 60, 1.0f, [&] (juce::Graphics& g)
            {
                g.setColour (juce::Colours::white);
                g.setFont (font);
                g.drawText (text, 0, 0, 80, 60, juce::Justification::centred, false);
            }, juce::Colours::black);
        };

        const auto infinity = draw (juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x9e")));
        const auto box = draw (juce::String (juce::CharPointer_UTF8 ("\xe4\xb8\xad")));
        GuiTest::writePng (infinity, "typeface-regular-infinity");
        GuiTest::writePng (box, "typeface-regular-missing-glyph");

        const auto lit = [] (juce::Colour c) { return c.getBrightness() > 0.5f; };
        const auto infinityInk = GuiTest::boundsWhere (infinity, lit);
        ASSERT_FALSE (infinityInk.isEmpty());
        EXPECT_GT (infinityInk.getWidth(), infinityInk.getHeight()) << "the sign lies on its side";
        EXPECT_GT (GuiTest::maxDifference (infinity, box), 200);
    }
}
