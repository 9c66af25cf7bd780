/*
 * Compares a typeface with a wrapper that enlarges it by 1.25 and is given its own ascent. The
 * fixture builds both anew for each test, and the expected metrics, advances and outlines come
 * from the inner face, so the tests hold no font measurements of their own.
 */
#include "gui/look/RescaledTypeface.h"
#include "gui/look/VelmorTypefaces.h"

#include <gtest/gtest.h>

namespace
{
    constexpr float scale = 1.25f;

    struct RescaledRegular : public ::testing::Test
    {
        juce::Typeface::Ptr inner = VelmorTypefaces::createTypeface (VelmorTypefaces::Face::regular);
        // Members are initialised in declaration order and before SetUp runs, so a missing inner
        // face must be caught here; SetUp's fatal assertion then keeps the test body from using
        // the null pointer.
        juce::Typeface::Ptr wrapped = inner != nullptr ? new RescaledTypeface (inner, scale, 0.6f) : nullptr;

        void SetUp() override { ASSERT_NE (inner, nullptr); }
    };

    TEST_F (RescaledRegular, KeepsTheNameAndStyleAndReportsItsOwnAscent)
    {
        EXPECT_EQ (wrapped->getName(), inner->getName());
        EXPECT_EQ (wrapped->getStyle(), inner->getStyle());
        EXPECT_FLOAT_EQ (wrapped->getAscent(), 0.6f);
        EXPECT_FLOAT_EQ (wrapped->getDescent(), 0.4f);
        EXPECT_FLOAT_EQ (wrapped->getHeightToPointsFactor(), inner->getHeightToPointsFactor() * scale);
    }

    TEST_F (RescaledRegular, ScalesOutlinesAndAdvancesAlike)
    {
        const juce::String text ("AVg Hx");
        EXPECT_FLOAT_EQ (wrapped->getStringWidth (text), inner->getStringWidth (text) * scale);

        juce::Array<int> innerGlyphs, glyphs;
        // If existing entries were scaled along with the new ones, 99 would turn into 123.75.
        juce::Array<float> innerOffsets, offsets { 99.0f };    // what is there is left alone
        inner->getGlyphPositions (text, innerGlyphs, innerOffsets);
        wrapped->getGlyphPositions (text, glyphs, offsets);

        ASSERT_EQ (offsets.size(), innerOffsets.size() + 1);
        EXPECT_EQ (glyphs, innerGlyphs);
        EXPECT_FLOAT_EQ (offsets[0], 99.0f);

        for (int i = 0; i < innerOffsets.size(); ++i)
            EXPECT_FLOAT_EQ (offsets[i + 1], innerOffsets[i] * scale) << i;

        for (const auto glyph : innerGlyphs)
        {
            juce::Path innerOutline, outline;
            ASSERT_EQ (wrapped->getOutlineForGlyph (glyph, outline), inner->getOutlineForGlyph (glyph, innerOutline));
            // Scaling a rectangle multiplies its position as well as its size, so this also
            // catches an outline enlarged about a point other than the origin.
            const auto expected = innerOutline.getBounds() * scale;
            const auto bounds = outline.getBounds();
            EXPECT_NEAR (bounds.getX(), expected.getX(), 1.0e-5f) << glyph;
            EXPECT_NEAR (bounds.getY(), expected.getY(), 1.0e-5f) << glyph;
            EXPECT_NEAR (bounds.getWidth(), expected.getWidth(), 1.0e-5f) << glyph;
            EXPECT_NEAR (bounds.getHeight(), expected.getHeight(), 1.0e-5f) << glyph;
        }
    }
}
