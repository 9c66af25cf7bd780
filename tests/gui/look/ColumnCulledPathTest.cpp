#include "gui/look/ColumnCulledPath.h"

#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
    int numElements (const juce::Path& p)
    {
        auto n = 0;

        for (juce::Path::Iterator i (p); i.next();)
            ++n;

        return n;
    }

    /** A smooth curve across the area, as the sidechain EQ's: a point every pixel. */
    juce::Path wavyLine (juce::Rectangle<float> area, float waves)
    {
        juce::Path line;

        for (auto x = area.getX(); x <= area.getRight(); x += 1.0f)
        {
            const auto y = area.getCentreY() + 0.4f * area.getHeight() * std::sin (waves * (x - area.getX()) / area.getWidth() * 6.2832f);

            if (x == area.getX())
                line.startNewSubPath (x, y);
            else
                line.lineTo (x, y);
        }

        return line;
    }
}

// Through strips of columns anywhere along the path (at its ends, in its middle, at display
// scales 1, 1.5 and 2 with the origin of a child), the folded path fills the framework's
// bytes: stroked outlines with rounded ends (curves) and curved joints, a region filled under
// a curve with a gradient, even-odd shapes, and a curve that leaves and comes back.
TEST (ColumnCulledPath, FillsTheFrameworksBytesThroughAStrip)
{
    const juce::Rectangle<float> area (5.0f, 8.0f, 300.0f, 90.0f);
    const auto curve = wavyLine (area, 3.0f);

    juce::Path thinOutline, wideOutline;
    juce::PathStrokeType (1.7f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (thinOutline, curve);
    juce::PathStrokeType (7.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (wideOutline, wavyLine (area, 9.0f));

    auto under = curve;
    under.lineTo (area.getRight(), area.getBottom());
    under.lineTo (area.getX(), area.getBottom());
    under.closeSubPath();

    juce::Path shapes;
    shapes.addEllipse (10.0f, 12.0f, 280.0f, 70.0f);
    shapes.addStar ({ 150.0f, 50.0f }, 9, 15.0f, 44.0f);
    shapes.addRoundedRectangle (60.0f, 30.0f, 220.0f, 50.0f, 12.0f);
    shapes.setUsingNonZeroWinding (false);

    const auto gradient = [&area] (juce::Graphics& g)
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0x90e0a040), 0.0f, area.getY(), juce::Colour (0x10e0a040), 0.0f, area.getBottom(), false));
    };
    const auto colour = [] (juce::Graphics& g) { g.setColour (juce::Colour (0xd8a0c0e0)); };

    const std::pair<const char*, std::pair<juce::Path, std::function<void (juce::Graphics&)>>> shapesToFill[] {
        { "thin stroke", { thinOutline, colour } },
        { "wide stroke", { wideOutline, colour } },
        { "fill under a curve", { under, gradient } },
        { "even-odd shapes", { shapes, colour } },
    };

    const juce::Rectangle<int> strips[] { { 0, 0, 19, 120 }, { 40, 20, 19, 30 }, { 150, 0, 8, 120 }, { 151, 44, 3, 5 }, { 280, 10, 40, 90 } };

    for (const auto& [name, shape] : shapesToFill)
    {
        for (const auto scale : { 1.0f, 1.5f, 2.0f })
        {
            for (const auto& strip : strips)
            {
                SCOPED_TRACE (juce::String (name) + ", scale " + juce::String (scale) + ", strip " + strip.toString());
                const auto background = GuiTest::noiseImage (juce::Image::RGB, 650, 240, 5);
                auto expected = background.createCopy(), actual = background.createCopy();
                ColumnCulledPath culler;

                const auto paint = [&] (juce::Image& image, bool culled)
                {
                    juce::Graphics g (image);
                    g.addTransform (juce::AffineTransform::scale (scale));
                    g.setOrigin ({ 1, 2 });
                    g.reduceClipRegion (strip);
                    shape.second (g);

                    if (culled)
                        culler.fill (g, shape.first, 1);
                    else
                        g.fillPath (shape.first);
                };

                // Twice: the second fill takes the fold kept from the first.
                paint (expected, false);
                paint (expected, false);
                paint (actual, true);
                paint (actual, true);
                EXPECT_EQ (GuiTest::maxDifference (actual, expected), 0);
            }
        }
    }
}

// A fold kept for one revision of a path is not used for the next.
TEST (ColumnCulledPath, ANewRevisionFoldsAfresh)
{
    juce::Path first, second;
    juce::PathStrokeType (2.0f).createStrokedPath (first, wavyLine ({ 0.0f, 10.0f, 300.0f, 60.0f }, 2.0f));
    juce::PathStrokeType (2.0f).createStrokedPath (second, wavyLine ({ 0.0f, 30.0f, 300.0f, 60.0f }, 4.0f));

    const auto background = GuiTest::noiseImage (juce::Image::RGB, 320, 100, 2);
    auto expected = background.createCopy(), actual = background.createCopy();
    ColumnCulledPath culler;

    for (const auto& [path, revision] : { std::pair (&first, 1u), std::pair (&second, 2u) })
    {
        juce::Graphics e (expected), a (actual);

        for (auto* g : { &e, &a })
        {
            g->reduceClipRegion (juce::Rectangle<int> (120, 0, 20, 100));
            g->setColour (juce::Colours::white.withAlpha (0.8f));
        }

        e.fillPath (*path);
        culler.fill (a, *path, revision);
    }

    EXPECT_EQ (GuiTest::maxDifference (actual, expected), 0);
}

// The fold leaves a few edges where the strip is narrow, keeps the path where nothing lies
// beside it, and declines a transform that turns the path.
TEST (ColumnCulledPath, FoldsOnlyWhatLiesBesideTheColumns)
{
    juce::Path outline;
    juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath (outline, wavyLine ({ 0.0f, 0.0f, 900.0f, 100.0f }, 5.0f));
    juce::Path culled;

    ASSERT_TRUE (ColumnCulledPath::cull (outline, {}, 400, 420, culled));
    EXPECT_LT (numElements (culled), numElements (outline) / 10);

    EXPECT_FALSE (ColumnCulledPath::cull (outline, {}, -50, 1000, culled)) << "nothing beside the columns";
    EXPECT_FALSE (ColumnCulledPath::cull (outline, juce::AffineTransform::rotation (0.3f), 400, 420, culled));
}
