#include "gui/look/RoundJoinedStroke.h"

#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    /** How many channel values of two images of one size and format differ by 1, by 2 and by
        more. */
    struct Differences
    {
        int one = 0, two = 0, more = 0, largest = 0;
    };

    Differences differences (const juce::Image& a, const juce::Image& b)
    {
        const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly), pb (b, juce::Image::BitmapData::readOnly);
        Differences d;

        for (int y = 0; y < a.getHeight(); ++y)
        {
            for (int x = 0; x < a.getWidth() * pa.pixelStride; ++x)
            {
                const auto difference = std::abs ((int) pa.getLinePointer (y)[x] - (int) pb.getLinePointer (y)[x]);
                d.largest = std::max (d.largest, difference);
                d.one += difference == 1 ? 1 : 0;
                d.two += difference == 2 ? 1 : 0;
                d.more += difference > 2 ? 1 : 0;
            }
        }

        return d;
    }

    /** A spectrum-like line: a point every 1.25 units, moving by up to jump at random. */
    std::vector<juce::Point<float>> jaggedLine (juce::Rectangle<float> area, float jump, int seed)
    {
        juce::Random random (seed);
        std::vector<juce::Point<float>> points;
        auto y = area.getCentreY();

        for (auto x = area.getX(); x <= area.getRight(); x += 1.25f)
        {
            points.emplace_back (x, y);
            y = juce::jlimit (area.getY(), area.getBottom(), y + (random.nextFloat() - 0.5f) * 2.0f * jump);
        }

        return points;
    }

    juce::Path pathThrough (const std::vector<juce::Point<float>>& points)
    {
        juce::Path path;
        path.startNewSubPath (points.front());

        for (size_t i = 1; i < points.size(); ++i)
            path.lineTo (points[i]);

        return path;
    }
}

// The outline fills to within two levels of the framework's stroke of the same line (two
// at under one in ten of the values that differ at all), over the widths and display
// scales the analyzer draws at, for lines that turn gently, sharply or back on themselves,
// and with repeated points. A joint or an end built wrongly differs by far more.
TEST (RoundJoinedStroke, FillsWithinTwoLevelsOfTheFrameworksStroke)
{
    const juce::Rectangle<float> area (3.0f, 4.0f, 180.0f, 70.0f);

    struct Case
    {
        const char* name;
        std::vector<juce::Point<float>> points;
    };

    auto withRepeats = jaggedLine (area, 3.0f, 5);
    withRepeats.insert (withRepeats.begin() + 20, 3, withRepeats[20]);
    withRepeats.insert (withRepeats.begin() + 60, withRepeats[60] + juce::Point<float> (0.001f, 0.0f));

    const Case cases[] {
        { "gentle", jaggedLine (area, 0.6f, 1) },
        { "jagged", jaggedLine (area, 6.0f, 2) },
        { "wild", jaggedLine (area, 30.0f, 3) },
        { "spikes and reversals", { { 10.0f, 40.0f }, { 12.0f, 10.0f }, { 14.0f, 40.0f }, { 30.0f, 40.0f }, { 20.0f, 40.5f },
                                    { 40.0f, 60.0f }, { 40.0f, 20.0f }, { 41.0f, 70.0f }, { 90.0f, 30.0f } } },
        { "repeated points", withRepeats },
        { "a flat line", { { 5.0f, 30.0f }, { 60.0f, 30.0f }, { 120.0f, 30.0f } } },
        { "two points", { { 50.5f, 20.25f }, { 51.0f, 60.0f } } },
    };

    auto ones = 0, twos = 0;

    for (const auto& c : cases)
    {
        for (const auto thickness : { 1.2f, 2.2f, 4.0f })
        {
            for (const auto scale : { 1.0f, 1.5f, 2.0f })
            {
                SCOPED_TRACE (juce::String (c.name) + ", thickness " + juce::String (thickness) + ", scale " + juce::String (scale));
                const auto background = GuiTest::noiseImage (juce::Image::RGB, 390, 160, 9);
                auto expected = background.createCopy(), actual = background.createCopy();
                const auto colour = juce::Colour (0xf2e0a040);

                {
                    juce::Graphics g (expected);
                    g.addTransform (juce::AffineTransform::scale (scale));
                    g.setColour (colour);
                    g.strokePath (pathThrough (c.points), juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
                }
                {
                    juce::Graphics g (actual);
                    g.addTransform (juce::AffineTransform::scale (scale));
                    g.setColour (colour);
                    RoundJoinedStroke stroke;
                    g.fillPath (stroke.build (c.points.data(), c.points.size(), thickness, scale));
                }

                const auto d = differences (actual, expected);
                EXPECT_LE (d.largest, 2);
                ones += d.one;
                twos += d.two;
                EXPECT_GT (differences (actual, background).largest, 100) << "the line was drawn";
            }
        }
    }

    EXPECT_LE (10 * twos, ones + twos) << ones << " values differ by one, " << twos << " by two";
}

// Where no chord error is allowed (or the stroke is wide enough on the display for the
// framework's 0.1 radians), the outline is the framework's, point for point; a thin one
// gets fewer points round its joints.
TEST (RoundJoinedStroke, IsTheFrameworksOutlineWhereItsArcsAreNeededAndThinnerElsewhere)
{
    const auto count = [] (const juce::Path& p)
    {
        auto n = 0;

        for (juce::Path::Iterator i (p); i.next();)
            ++n;

        return n;
    };

    RoundJoinedStroke stroke;

    for (const auto jump : { 0.6f, 6.0f, 30.0f })
    {
        const auto points = jaggedLine ({ 0.0f, 0.0f, 200.0f, 80.0f }, jump, 4);
        const auto path = pathThrough (points);
        juce::Path framework;
        juce::PathStrokeType (1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (framework, path);

        EXPECT_TRUE (stroke.build (points.data(), points.size(), 1.2f, 1.0f, 0.0f) == framework) << jump;
        EXPECT_TRUE (stroke.build (points.data(), points.size(), 1.2f, 8.0f) == framework) << jump;

        if (jump > 1.0f)
        {
            EXPECT_LT (count (stroke.build (points.data(), points.size(), 1.2f, 1.0f)), count (framework) * 3 / 4) << jump;
        }
    }
}

TEST (RoundJoinedStroke, FewerThanTwoPointsOrNoWidthGiveNoOutline)
{
    RoundJoinedStroke stroke;
    const juce::Point<float> points[] { { 1.0f, 2.0f }, { 5.0f, 6.0f } };

    EXPECT_TRUE (stroke.build (points, 0, 1.2f, 1.0f).isEmpty());
    EXPECT_TRUE (stroke.build (points, 1, 1.2f, 1.0f).isEmpty());
    EXPECT_TRUE (stroke.build (points, 2, 0.0f, 1.0f).isEmpty());
    EXPECT_FALSE (stroke.build (points, 2, 1.2f, 1.0f).isEmpty());
}
