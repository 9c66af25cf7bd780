#include "gui/look/KeptCoverage.h"

#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
    /** The outline of a wavy curve that runs out of the drawing area at both sides, as an
        EQ curve does: the clip clamps its ends. */
    juce::Path curveOutline()
    {
        juce::Path curve;
        curve.startNewSubPath (-6.0f, 60.0f);

        for (auto x = -6.0f; x <= 166.0f; x += 1.0f)
            curve.lineTo (x, 60.0f + 30.0f * std::sin (x * 0.07f) * std::exp (-0.004f * x));

        juce::Path outline;
        juce::PathStrokeType (2.3f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (outline, curve);
        return outline;
    }

    const juce::Rectangle<int> drawing (5, 8, 150, 110);
    const auto ink = [] (const juce::Path& path) { return path.getBounds().getSmallestIntegerContainer().expanded (1); };

    struct Case
    {
        const char* name;
        float scale;
        juce::Point<int> origin;
        std::vector<juce::Rectangle<int>> repaint;      ///< device pixels; none: the whole picture
        juce::Colour colour;
        int scans = 1;                                  ///< 0: the clip misses the outline's ink
    };

    const std::vector<juce::Rectangle<int>> strips { { 12, 20, 31, 70 }, { 50, 5, 9, 120 }, { 90, 40, 57, 33 }, { 150, 0, 40, 200 } };

    /** Fills the outline as the editor does: the clip cut to the drawing area and to the
        outline's ink, through the repaint's rectangles. */
    void paint (juce::Image& image, const Case& c, const juce::Path& outline, const std::function<void (juce::Graphics&)>& fill)
    {
        juce::Graphics g (image);

        if (! c.repaint.empty())
        {
            juce::RectangleList<int> area;

            for (const auto& r : c.repaint)
                area.add (r);

            g.reduceClipRegion (area);
        }

        g.addTransform (juce::AffineTransform::scale (c.scale));
        g.setOrigin (c.origin);
        g.reduceClipRegion (drawing);
        g.reduceClipRegion (ink (outline));
        g.setColour (c.colour);
        fill (g);
    }
}

// Through a repaint of a few strips, the kept coverage gives the pixels of the whole
// picture's fill there, and nothing beside them; through a whole repaint, g.fillPath's own.
TEST (KeptCoverage, GivesTheWholeFillsPixelsThroughAnyClip)
{
    const Case cases[] {
        { "whole picture", 1.0f, {}, {}, juce::Colour (0xb3e0c070) },
        { "strips", 1.0f, {}, strips, juce::Colour (0xb3e0c070) },
        { "strips, moved origin", 1.0f, { 3, -2 }, strips, juce::Colour (0x61ffffff) },
        { "whole picture at 1.25", 1.25f, {}, {}, juce::Colour (0xb3e0c070) },
        { "strips at 1.25", 1.25f, {}, strips, juce::Colour (0xb3e0c070) },
        { "strips at 2", 2.0f, { 1, 1 }, strips, juce::Colour (0x2e70c0e0) },
        { "opaque colour", 1.0f, {}, strips, juce::Colours::black },
        { "a strip below the curve", 1.0f, {}, { { 60, 100, 30, 20 } }, juce::Colour (0xb3e0c070), 0 },
    };

    const auto outline = curveOutline();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto width = (int) (170 * c.scale), height = (int) (130 * c.scale);
        const auto background = GuiTest::noiseImage (juce::Image::RGB, width, height, 7);

        // The fill of the whole picture, then copied into the background where the repaint is.
        auto whole = background.createCopy();
        paint (whole, { c.name, c.scale, c.origin, {}, c.colour, 1 }, outline, [&] (juce::Graphics& g) { g.fillPath (outline); });

        auto expected = background.createCopy();

        if (c.repaint.empty())
        {
            expected = whole;
        }
        else
        {
            juce::Graphics g (expected);

            for (const auto& r : c.repaint)
            {
                const juce::Graphics::ScopedSaveState saved (g);
                g.reduceClipRegion (r);
                g.drawImageAt (whole, 0, 0);
            }
        }

        KeptCoverage kept;

        // Twice with one object: the second time from the calls it kept.
        for (int pass = 0; pass < 2; ++pass)
        {
            auto image = background.createCopy();
            paint (image, c, outline, [&] (juce::Graphics& g) { EXPECT_TRUE (kept.fill (g, outline, 1, { drawing, ink (outline) })); });
            EXPECT_TRUE (GuiTest::sameBytes (image, expected))
                << "pass " << pass << ", off by " << GuiTest::maxDifference (image, expected);
        }

        EXPECT_EQ (kept.getScans(), c.scans);
    }
}

// Where the kept way does not apply, the fill is the framework's.
TEST (KeptCoverage, FallsBackToTheFrameworksFill)
{
    struct Fallback
    {
        const char* name;
        juce::Image::PixelFormat format;
        std::function<void (juce::Graphics&)> prepare;
    };

    const Fallback cases[] {
        { "ARGB target", juce::Image::ARGB, [] (juce::Graphics& g) { g.setColour (juce::Colours::orange.withAlpha (0.6f)); } },
        { "gradient", juce::Image::RGB, [] (juce::Graphics& g)
          {
              g.setGradientFill (juce::ColourGradient (juce::Colours::red, 0.0f, 0.0f, juce::Colours::blue, 0.0f, 120.0f, false));
          } },
        { "clip by a path", juce::Image::RGB, [] (juce::Graphics& g)
          {
              juce::Path ellipse;
              ellipse.addEllipse (20.0f, 10.0f, 120.0f, 90.0f);
              g.reduceClipRegion (ellipse);
              g.setColour (juce::Colours::orange.withAlpha (0.6f));
          } },
    };

    const auto outline = curveOutline();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto expected = GuiTest::noiseImage (c.format, 170, 130, 7);
        auto image = expected.createCopy();
        KeptCoverage kept;

        {
            juce::Graphics g (expected);
            c.prepare (g);
            g.fillPath (outline);
        }
        {
            juce::Graphics g (image);
            c.prepare (g);
            EXPECT_FALSE (kept.fill (g, outline, 1, { drawing }));
        }

        EXPECT_TRUE (GuiTest::sameBytes (image, expected));
        EXPECT_EQ (kept.getScans(), 0);
    }
}

// The path is scanned again when its revision, the transform or the bounds change, and
// only then.
TEST (KeptCoverage, ScansAgainOnlyForANewPathPlaceOrBounds)
{
    const auto outline = curveOutline();
    auto image = GuiTest::noiseImage (juce::Image::RGB, 170, 130, 7);
    KeptCoverage kept;

    const auto fill = [&] (juce::uint32 revision, juce::Point<int> origin, juce::Rectangle<int> within, juce::Rectangle<int> clip)
    {
        juce::Graphics g (image);
        g.reduceClipRegion (clip);
        g.setOrigin (origin);
        g.setColour (juce::Colours::white.withAlpha (0.5f));
        kept.fill (g, outline, revision, { within });
        return kept.getScans();
    };

    EXPECT_EQ (fill (1, {}, drawing, { 0, 0, 170, 130 }), 1);
    EXPECT_EQ (fill (1, {}, drawing, { 30, 0, 20, 130 }), 1) << "another clip alone";
    EXPECT_EQ (fill (2, {}, drawing, { 0, 0, 170, 130 }), 2) << "a new revision";
    EXPECT_EQ (fill (2, { 1, 0 }, drawing, { 0, 0, 170, 130 }), 3) << "a moved origin";
    EXPECT_EQ (fill (2, { 1, 0 }, drawing.reduced (4), { 0, 0, 170, 130 }), 4) << "other bounds";
    EXPECT_EQ (fill (2, { 1, 0 }, drawing.reduced (4), { 0, 0, 170, 130 }), 4);
}
