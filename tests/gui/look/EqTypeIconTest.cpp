/*
 * Draws the filter-type icons in the middle of a 40 by 40 canvas and measures the ink: its bounds,
 * colour, peak alpha, stroke width and symmetry. The parameterised test compares the drawn pixels
 * with the bounds of makeEqTypeIconPath, so path and drawing are held together at two scales. The
 * remaining tests call the same icon helper with unusual types, alphas and sizes, or compare two
 * icons pixel by pixel.
 */
#include "gui/look/EqTypeIcon.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    const juce::Colour accent (0xffd4a73b);
    // Indexed by icon type, so an IconCase must keep its type within 0 to 5; the out-of-range
    // types are tested without these names.
    const char* const typeNames[] = { "high-pass", "low-shelf", "peak", "high-shelf", "low-pass", "harmonic-peak" };

    juce::Image icon (int type, float size, float scale, float alpha = 1.0f, juce::Colour colour = accent)
    {
        return GuiTest::render (40, 40, scale, [&] (juce::Graphics& g)
        {
            drawEqTypeIcon (g, type, 20.0f, 20.0f, size, alpha, colour);
        });
    }

    bool inked (juce::Colour c) { return c.getAlpha() > 0; }

    struct IconCase
    {
        int type;
        float scale;
    };

    std::ostream& operator<< (std::ostream& out, const IconCase& c) { return out << typeNames[c.type] << " x" << c.scale; }

    class EqTypeIcons : public ::testing::TestWithParam<IconCase> {};

    // The stroke covers the path's box grown by half the stroke width, and its solid
    // pixels are the colour darkened by 0.1.
    TEST_P (EqTypeIcons, StrokesItsPathInTheDarkenedColour)
    {
        const auto& c = GetParam();
        const float size = 20.0f;
        const auto image = icon (c.type, size, c.scale);
        GuiTest::writePng (image, juce::String ("eq-icon-") + typeNames[c.type] + "-x" + juce::String (c.scale, 0));

        // At size 20 the stroke is max(3, 1.35) = 3 wide, so the path's box grows by 1.5 on each
        // side. The scaling to picture pixels comes after that growth.
        const float halfStroke = 0.5f * juce::jmax (0.15f * size, 1.35f);
        const auto expected = makeEqTypeIconPath (c.type, 20.0f, 20.0f, size).getBounds().expanded (halfStroke) * c.scale;
        const auto ink = GuiTest::boundsWhere (image, [] (juce::Colour p) { return p.getAlpha() > 40; });

        EXPECT_NEAR (ink.getX(), expected.getX(), 1.5f * c.scale);
        EXPECT_NEAR (ink.getRight(), expected.getRight(), 1.5f * c.scale);
        EXPECT_NEAR (ink.getY(), expected.getY(), 1.5f * c.scale);
        EXPECT_NEAR (ink.getBottom(), expected.getBottom(), 1.5f * c.scale);
        // About 1.2 size by 0.96 size; the three harmonic bumps reach 1.42 size across.
        EXPECT_LE (expected.getWidth(), (c.type == 5 ? 1.42f : 1.24f) * size * c.scale + 2.0f * halfStroke * c.scale + 0.01f);
        // At scale 1 the limits come to 28.4 + 3 = 31.4 wide for type 5, 24.8 + 3 = 27.8 for the
        // others and 19.2 + 3 = 22.2 high. The 0.01 absorbs float rounding.
        EXPECT_LE (expected.getHeight(), 0.96f * size * c.scale + 2.0f * halfStroke * c.scale + 0.01f);

        const auto solid = accent.darker (0.1f);
        // Exact equality works because a fully covered pixel, drawn at alpha 1 on a transparent
        // canvas, keeps the stroke's colour; antialiased edge pixels do not count.
        EXPECT_GT (GuiTest::countWhere (image, [solid] (juce::Colour p) { return p == solid; }), 10);
    }

    INSTANTIATE_TEST_SUITE_P (AllTypes, EqTypeIcons, ::testing::Values (
        IconCase { 0, 1.0f }, IconCase { 1, 1.0f }, IconCase { 2, 1.0f }, IconCase { 3, 1.0f }, IconCase { 4, 1.0f }, IconCase { 5, 1.0f },
        IconCase { 0, 2.0f }, IconCase { 1, 2.0f }, IconCase { 2, 2.0f }, IconCase { 3, 2.0f }, IconCase { 4, 2.0f }, IconCase { 5, 2.0f }));

    TEST (EqTypeIcon, TheSixIconsDiffer)
    {
        juce::Image strip (juce::Image::ARGB, 6 * 40 * 2, 40 * 2, true, juce::SoftwareImageType());
        {
            // The inner block ends the Graphics object before the strip is written out.
            juce::Graphics g (strip);
            g.fillAll (juce::Colour (0xff1e1f22));
            g.addTransform (juce::AffineTransform::scale (2.0f));
            for (int type = 0; type < 6; ++type)
                drawEqTypeIcon (g, type, 20.0f + 40.0f * (float) type, 20.0f, 20.0f, 1.0f, accent);
        }
        GuiTest::writePng (strip, "eq-icons-all-x2");

        for (int a = 0; a < 6; ++a)
            for (int b = a + 1; b < 6; ++b)
                EXPECT_GT (GuiTest::maxDifference (icon (a, 20.0f, 1.0f), icon (b, 20.0f, 1.0f)), 128) << a << " vs " << b;
    }

    TEST (EqTypeIcon, OtherTypesDrawNothing)
    {
        for (const int type : { -1, 6, 100 })
            EXPECT_EQ (GuiTest::countWhere (icon (type, 20.0f, 1.0f), inked), 0) << type;
    }

    TEST (EqTypeIcon, AlphaComesFromTheArgumentOnly)
    {
        struct Case { float alpha; juce::Colour colour; int peakAlpha; };
        // Alpha is limited to 0 to 1 and replaces the colour's own: a fully transparent accent
        // still peaks at 255 with alpha 1, and 0.5 gives 127.5, rounded to 128.
        const Case cases[] = { { 0.0f, accent, 0 }, { -1.0f, accent, 0 }, { 0.5f, accent, 128 },
                               { 1.0f, accent.withAlpha (0.0f), 255 }, { 3.0f, accent.withAlpha (0.2f), 255 } };

        for (const auto& c : cases)
        {
            const auto image = icon (2, 20.0f, 1.0f, c.alpha, c.colour);
            int peak = 0;
            for (int y = 0; y < 40; ++y)
                for (int x = 0; x < 40; ++x)
                    peak = juce::jmax (peak, (int) image.getPixelAt (x, y).getAlpha());
            EXPECT_NEAR (peak, c.peakAlpha, 1) << c.alpha;
        }
    }

    TEST (EqTypeIcon, SmallIconsKeepTheMinimumStroke)
    {
        // The flat start of "Peak" is a horizontal line: its ink is the stroke's width.
        for (const float size : { 4.0f, 8.0f })
        {
            // Both sizes ask for less than the minimum: 0.15 * 4 = 0.6 and 0.15 * 8 = 1.2, against
            // 1.35. At scale 4 the minimum is 5.4 pixels thick. Summing alpha down one column
            // gives that thickness even when the stroke's edges fall between pixel rows.
            const auto image = icon (2, size, 4.0f);
            double column = 0.0;
            for (int y = 0; y < image.getHeight(); ++y)
                column += image.getPixelAt ((int) ((20.0f - 0.55f * size) * 4.0f), y).getFloatAlpha();
            EXPECT_NEAR (column, 1.35 * 4.0, 0.6) << size;
        }
    }

    TEST (EqTypeIcon, HighShelfIsTheMirrorImageOfLowShelf)
    {
        for (const float scale : { 1.0f, 2.0f })
        {
            // The icon is centred at 20 on a canvas 40 wide, so column x mirrors onto width - 1 -
            // x, for instance 0 onto 39. An off-centre icon would break this comparison.
            const auto low = icon (1, 20.0f, scale);
            const auto high = icon (3, 20.0f, scale);
            int worst = 0;
            for (int y = 0; y < low.getHeight(); ++y)
                for (int x = 0; x < low.getWidth(); ++x)
                    worst = juce::jmax (worst, GuiTest::channelDistance (low.getPixelAt (x, y), high.getPixelAt (low.getWidth() - 1 - x, y)));
            EXPECT_LE (worst, 1) << scale;
        }
    }
}
