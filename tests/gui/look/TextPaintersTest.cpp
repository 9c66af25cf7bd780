/*
 * Checks the text drawing helpers by painting into small off-screen images and reading back either
 * the pixels or the font left in the graphics context. Where ink is measured with isInk, the text
 * is white on black. drawShrunkText leaves its reduced font in the context and the tests read the
 * height from there, while drawTrackedText has to put the context's font back. Values read inside
 * a paint callback leave it through captured locals, because the context is handed only to that
 * callback.
 */
#include "gui/look/TextPainters.h"
#include "gui/look/VelmorTypefaces.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    juce::Font bodyFont (float height)
    {
        return fontFromTypeface (VelmorTypefaces::getSharedRegular()).withHeight (height);
    }

    // The threshold of 60 out of 255 drops the faintest antialiased edge pixels, so measured
    // bounds follow the visible glyphs. Green can stand for brightness because the measured images
    // are white on black.
    bool isInk (juce::Colour c) { return c.getGreen() > 60; }

    TEST (FontFromTypeface, KeepsTheTypefaceAtTheDefaultHeight)
    {
        const auto typeface = VelmorTypefaces::getSharedRegular();
        const auto font = fontFromTypeface (typeface);
        // Compared by pointer: the font has to hold the very typeface object it was given, not an
        // equal one.
        EXPECT_EQ (font.getTypefacePtr().get(), typeface.get());
        EXPECT_FLOAT_EQ (font.getHeight(), 14.0f);
    }

    TEST (WithTracking, SetsTheKerningOrKeepsAtLeastTheLabelDefault)
    {
        // A tracking of zero or more replaces the font's own kerning, so own 0.3 with tracking 0
        // gives 0. With a negative tracking the larger of the own kerning and 0.105 counts: 0.05
        // becomes 0.105, 0.3 stays.
        struct Case { float own, tracking, expected; };
        const Case cases[] = { { 0.0f, 0.2f, 0.2f }, { 0.3f, 0.0f, 0.0f }, { 0.0f, -1.0f, 0.105f },
                               { 0.3f, -1.0f, 0.3f }, { 0.05f, -0.5f, 0.105f } };

        for (const auto& c : cases)
            EXPECT_FLOAT_EQ (withTracking (bodyFont (20.0f).withExtraKerningFactor (c.own), c.tracking).getExtraKerningFactor(), c.expected)
                << c.own << " " << c.tracking;
    }

    struct ShrunkCase
    {
        const char* text;
        int areaWidth;
        bool shrinks;
    };

    // GoogleTest prints a failing parameter with this operator and finds it because it is in the
    // namespace of ShrunkCase.
    std::ostream& operator<< (std::ostream& out, const ShrunkCase& c) { return out << c.text << " in " << c.areaWidth; }

    class ShrunkText : public ::testing::TestWithParam<ShrunkCase> {};

    // One line never gets an ellipsis: text wider than the area minus 2 pixels gets a
    // smaller font, text that fits keeps its height.
    TEST_P (ShrunkText, FitsOneLineByItsFontHeight)
    {
        const auto& c = GetParam();
        const juce::Rectangle<int> area (10, 5, c.areaWidth, 30);
        const auto font = bodyFont (20.0f);
        float heightAfter = 0.0f;

        const auto image = GuiTest::render (220, 40, 1.0f, [&] (juce::Graphics& g)
        {
            g.setColour (juce::Colours::white);
            g.setFont (font);
            drawShrunkText (g, c.text, area, juce::Justification::centred, 1);
            // Has to be read here, after the call and inside the callback, while the font that
            // drawShrunkText settled on is still set.
            heightAfter = g.getCurrentFont().getHeight();
        }, juce::Colours::black);

        const auto ink = GuiTest::boundsWhere (image, isInk);
        ASSERT_FALSE (ink.isEmpty());
        // One pixel of slack on each side allows for antialiasing and for glyphs that reach past
        // their advance width.
        EXPECT_GE (ink.getX(), area.getX() - 1);
        EXPECT_LE (ink.getRight(), area.getRight() + 1);

        if (c.shrinks)
        {
            EXPECT_LT (heightAfter, 20.0f);
            // Measures the text again at the resulting height: in an 80 pixel area it may be 78
            // wide, plus 0.01 for float rounding.
            EXPECT_LE (font.withHeight (heightAfter).getStringWidthFloat (c.text), (float) c.areaWidth - 2.0f + 0.01f);
            // Guards against shrinking too far: in 80 pixels the ink has to be wider than 78 * 3 /
            // 4 = 58 (integer division), in 40 pixels wider than 28.
            EXPECT_GT (ink.getWidth(), (c.areaWidth - 2) * 3 / 4) << "shrunk just enough";
        }
        else
        {
            EXPECT_FLOAT_EQ (heightAfter, 20.0f);
        }
    }

    INSTANTIATE_TEST_SUITE_P (Lines, ShrunkText, ::testing::Values (
        ShrunkCase { "24 : 1", 200, false },
        ShrunkCase { "Sidechain Source", 200, false },
        ShrunkCase { "Sidechain Source", 80, true },
        ShrunkCase { "A +30.0 dB", 40, true }));

    TEST (ShrunkText, NeverShrinksBelowATenthOfAPixel)
    {
        float heightAfter = 0.0f;
        GuiTest::render (20, 20, 1.0f, [&] (juce::Graphics& g)
        {
            g.setFont (bodyFont (20.0f));
            // 4000 characters for the one pixel that is left of 3 after the margin of 2: fitting
            // them would take a font far below the floor, so the result is the floor itself.
            drawShrunkText (g, juce::String::repeatedString ("Wide text ", 400), { 0, 0, 3, 20 }, juce::Justification::centred, 1);
            heightAfter = g.getCurrentFont().getHeight();
        });

        EXPECT_FLOAT_EQ (heightAfter, 0.1f);
    }

    TEST (ShrunkText, SeveralLinesAreFittedOnSeveralRows)
    {
        const auto draw = [] (int maxLines)
        {
            return GuiTest::render (120, 80, 1.0f, [&] (juce::Graphics& g)
            {
                g.setColour (juce::Colours::white);
                g.setFont (bodyFont (16.0f));
                drawShrunkText (g, "Apply to all instances", { 0, 0, 120, 80 }, juce::Justification::centred, maxLines);
            }, juce::Colours::black);
        };

        const auto oneLine = GuiTest::boundsWhere (draw (1), isInk);
        const auto twoLines = GuiTest::boundsWhere (draw (2), isInk);
        // A second row adds a whole line spacing to the ink, so growth by more than half can't
        // come from glyph shapes alone.
        EXPECT_GT (twoLines.getHeight(), oneLine.getHeight() * 3 / 2);
    }

    TEST (TrackedText, DrawsNothingForEmptyTextOrAreaAndRestoresTheState)
    {
        const juce::Rectangle<int> empties[] = { { 0, 0, 0, 30 }, { 0, 0, 100, 0 } };

        for (const auto& area : empties)
            for (const juce::String& text : { juce::String ("Mode"), juce::String() })
            {
                if (text.isNotEmpty() && ! area.isEmpty())
                    continue;

                const auto image = GuiTest::render (100, 30, 1.0f, [&] (juce::Graphics& g)
                {
                    g.setColour (juce::Colours::white);
                    drawTrackedText (g, text, area, juce::Justification::centred, 1, 0.2f, true);
                });
                // No background is passed, so untouched pixels stay transparent and a single one
                // with any alpha means that something was drawn.
                EXPECT_EQ (GuiTest::countWhere (image, [] (juce::Colour c) { return c.getAlpha() != 0; }), 0);
            }

        // Starts at a value that fails the check below, so a callback that never ran can't pass
        // for a restored kerning.
        float kerningAfter = -1.0f;
        GuiTest::render (100, 30, 1.0f, [&] (juce::Graphics& g)
        {
            g.setFont (bodyFont (14.0f));
            drawTrackedText (g, "Mode", { 0, 0, 100, 30 }, juce::Justification::centred, 1, 0.3f, true);
            kerningAfter = g.getCurrentFont().getExtraKerningFactor();
        });
        EXPECT_FLOAT_EQ (kerningAfter, 0.0f);
    }

    TEST (TrackedText, SpacesLettersAndThickensWithFauxBold)
    {
        const auto draw = [] (float tracking, bool bold, const juce::String& name)
        {
            auto image = GuiTest::render (200, 40, 2.0f, [&] (juce::Graphics& g)
            {
                g.setColour (juce::Colours::white);
                g.setFont (bodyFont (16.0f));
                drawTrackedText (g, "Multi-band", { 0, 0, 200, 40 }, juce::Justification::centred, 1, tracking, bold);
            }, juce::Colours::black);
            GuiTest::writePng (image, name);
            return image;
        };

        const auto plain = draw (0.0f, false, "tracked-text-plain");
        const auto spaced = draw (0.165f, false, "tracked-text-0.165");
        const auto bold = draw (0.025f, true, "tracked-text-0.025-faux-bold");

        // Tracking is a fraction of the font height: 0.165 * 16 = 2.64 units per gap, about 24
        // over the nine gaps of the ten characters. A tenth more width is a cautious lower bound.
        EXPECT_GT (GuiTest::boundsWhere (spaced, isInk).getWidth(), GuiTest::boundsWhere (plain, isInk).getWidth() * 11 / 10);

        // Adds up the brightness of every pixel. Black adds nothing, so the sum grows with the
        // thickness of the strokes, wherever the letters sit.
        const auto inkWeight = [] (const juce::Image& image)
        {
            double sum = 0.0;
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    sum += image.getPixelAt (x, y).getGreen();
            return sum;
        };
        // Same tracking as the bold image, so the bold flag is the only difference and the extra
        // 5% can't come from spacing.
        const auto regularTracked = draw (0.025f, false, "tracked-text-0.025");
        EXPECT_GT (inkWeight (bold), inkWeight (regularTracked) * 1.05);
    }
}
