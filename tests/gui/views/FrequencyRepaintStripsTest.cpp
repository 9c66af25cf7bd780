/*
 * Feeds polylines into SpectrumRepaintStrips and checks the integer rectangles it hands back for
 * repainting. The tests share one path: reset with the area, the limits and 48, addLine for one or
 * more lines, then getRectangles, mostly through rectanglesOf, which also fails a test when two
 * rectangles overlap. Seeded generators make the random lines the same on every run. The last two
 * tests look at state the strips carry between calls: which neighbouring columns the latest
 * rectangles join, and what remains after a repeated line or a clear().
 */
#include "gui/views/FrequencyRepaintStrips.h"

#include <gtest/gtest.h>

namespace
{
    const juce::Rectangle<float> area { 10.5f, 20.25f, 480.0f, 200.0f };
    // One pixel wider on each side than the whole pixels the area touches: those span x 10 to 491
    // and y 20 to 221, the limits 9 to 492 and 19 to 222. A pad of 2.6 at the area's edge reaches
    // further, to 10.5 - 2.6 = 7.9 on the left, so lines at the border also test the clipping.
    const juce::Rectangle<int> limits { 9, 19, 483, 203 };
    constexpr float pad = 2.6f;

    // A random walk in y that starts at the area's centre, moves by at most spread per point and
    // is held inside the area. With 600 points the first step in x is about 19.6 pixels and the
    // last about 0.4, so a column can hold many points or none. A single point takes t = 0.5,
    // which avoids a division by zero.
    std::vector<juce::Point<float>> randomLine (juce::Random& random, int points, float spread)
    {
        std::vector<juce::Point<float>> line;
        auto y = area.getCentreY();

        for (int i = 0; i < points; ++i)
        {
            // Far apart on the left and crowded on the right, as on a logarithmic axis.
            const auto t = points > 1 ? (float) i / (float) (points - 1) : 0.5f;
            y = juce::jlimit (area.getY(), area.getBottom(), y + spread * (2.0f * random.nextFloat() - 1.0f));
            line.emplace_back (area.getX() + area.getWidth() * std::sqrt (t), y);
        }

        return line;
    }

    // addWithoutMerging keeps one entry per rectangle, so getNumRectangles() on the result is the
    // number getRectangles gave. The overlap check runs before each rectangle is added, otherwise
    // it would meet itself.
    juce::RectangleList<int> rectanglesOf (SpectrumRepaintStrips& strips, int maximum, int merge,
                                           const std::vector<juce::Rectangle<int>>& wholeRows = {})
    {
        juce::RectangleList<int> list;

        for (const auto& r : strips.getRectangles (maximum, merge, wholeRows))
        {
            EXPECT_FALSE (list.intersectsRectangle (r)) << r.toString() << " overlaps another rectangle";
            list.addWithoutMerging (r);
        }

        return list;
    }

    // Whatever the shape of the lines and however far the rectangles are merged, every pixel
    // within pad of the old or the new line is inside them, and there are never more than
    // asked for.
    TEST (SpectrumRepaintStrips, CoverEveryPixelNearBothLinesWithAtMostTheGivenNumberOfRectangles)
    {
        struct Case { int points; float spread; int maximum; int merge; };

        // The cases reach the edges of the input: a steep line, few points with at most 4
        // rectangles, everything in a single rectangle, one long segment between two points, and a
        // line of one point that has no segment.
        for (const auto c : { Case { 600, 3.0f, 12, 256 }, Case { 600, 40.0f, 12, 256 }, Case { 40, 60.0f, 4, 0 },
                              Case { 600, 20.0f, 1, 0 }, Case { 2, 150.0f, 16, 0 }, Case { 1, 0.0f, 8, 0 } })
        {
            juce::Random random (c.points * 31 + c.maximum);
            SpectrumRepaintStrips strips;
            strips.reset (area, limits, 48);
            const auto before = randomLine (random, c.points, c.spread);
            const auto after = randomLine (random, c.points, c.spread);
            strips.addLine (before, pad);
            strips.addLine (after, pad);
            const auto list = rectanglesOf (strips, c.maximum, c.merge);

            EXPECT_LE (list.getNumRectangles(), c.maximum) << c.points << " points, spread " << c.spread;

            for (const auto* line : { &before, &after })
                for (size_t i = 0; i < line->size(); ++i)
                {
                    // The last point is paired with itself, so a line of one point is still
                    // checked.
                    const auto a = (*line)[i], b = (*line)[juce::jmin (i + 1, line->size() - 1)];

                    // 1/64 is exact in binary, so the sum reaches 1.0 without rounding and the
                    // segment's end is tested too.
                    for (float k = 0.0f; k <= 1.0f; k += 1.0f / 64.0f)
                    {
                        const auto p = a + (b - a) * k;
                        // The box is 0.01 smaller on each side than the pad, so a rounding error
                        // at a pixel border does not demand one more row or column. Pixels outside
                        // the limits are not asked for.
                        const auto near = juce::Rectangle<float> (p.x - pad + 0.01f, p.y - pad + 0.01f, 2.0f * pad - 0.02f, 2.0f * pad - 0.02f)
                                              .getSmallestIntegerContainer().getIntersection (limits);

                        if (! list.containsRectangle (near))
                        {
                            ADD_FAILURE() << c.points << " points, spread " << c.spread << ": " << near.toString() << " is left out";
                            return;
                        }
                    }
                }
        }
    }

    // A line that moved a few rows repaints a band around its two places, not the area; a
    // lone spike widens only the columns near it; clear() forgets the lines.
    TEST (SpectrumRepaintStrips, RepaintOnlyTheRowsNearTheLines)
    {
        SpectrumRepaintStrips strips;
        strips.reset (area, limits, 48);
        const std::vector<juce::Point<float>> flat { { area.getX(), 100.0f }, { area.getRight(), 100.0f } };
        const std::vector<juce::Point<float>> lower { { area.getX(), 104.0f }, { area.getRight(), 104.0f } };
        strips.addLine (flat, pad);
        strips.addLine (lower, pad);
        // Rows 100 - 2.6 = 97.4 and 104 + 2.6 = 106.6 round outwards to 97 and 107; the sides are
        // those of the limits.
        EXPECT_EQ (rectanglesOf (strips, 12, 256).getBounds(), juce::Rectangle<int>::leftTopRightBottom (9, 97, 492, 107));

        strips.clear();
        EXPECT_TRUE (rectanglesOf (strips, 12, 256).isEmpty());

        const std::vector<juce::Point<float>> spike { { area.getX(), 100.0f }, { 250.0f, 100.0f }, { 251.0f, 30.0f },
                                                      { 252.0f, 100.0f }, { area.getRight(), 100.0f } };
        strips.addLine (spike, pad);
        strips.addLine (flat, pad);
        const auto list = rectanglesOf (strips, 12, 256);
        auto tall = 0, pixels = 0;

        for (const auto& r : list)
        {
            pixels += r.getWidth() * r.getHeight();

            // The spike's padded tip is at 27.4 and the flat line's upper edge at 97.4, so a top
            // above 40 can come only from the spike.
            if (r.getY() < 40)
                tall += r.getWidth();
        }

        EXPECT_GT (tall, 0);
        // With 48 columns of 10 pixels this allows 32. The padded spike spans about x 247.4 to
        // 254.6, which touches two columns.
        EXPECT_LE (tall, 3 * (int) (area.getWidth() / 48.0f) + 2) << "the spike widened columns far from it";
        EXPECT_LT (pixels, limits.getWidth() * limits.getHeight() / 5);
    }

    // Rows that meet a box to be kept whole are repainted across the box's full width, and
    // the widened rectangles still never overlap.
    TEST (SpectrumRepaintStrips, RepaintTheRowsOfABoxAcrossItsFullWidth)
    {
        juce::Random random (29);
        SpectrumRepaintStrips strips;
        strips.reset (area, limits, 48);
        strips.addLine (randomLine (random, 600, 20.0f), pad);
        strips.addLine (randomLine (random, 600, 20.0f), pad);
        // The first two boxes overlap in rows 100 to 106, so widening for one can meet the other.
        // The third runs to x = 510, past the limits at 492, hence the intersection with the
        // limits in the check below.
        const std::vector<juce::Rectangle<int>> boxes { { 200, 60, 47, 47 }, { 230, 100, 47, 47 }, { 480, 90, 30, 30 } };
        const auto list = rectanglesOf (strips, 12, 256, boxes);

        EXPECT_LE (list.getNumRectangles(), 12);

        for (const auto& box : boxes)
            for (int y = box.getY(); y < box.getBottom(); ++y)
                for (const auto& r : list)
                {
                    if (r.intersects (box) && y >= r.getY() && y < r.getBottom())
                    {
                        EXPECT_TRUE (list.containsRectangle (box.getIntersection (limits).withY (y).withHeight (1)))
                            << "row " << y << " of " << box.toString() << " is cut";
                    }
                }
    }

    // A paint draws the line in one go over columns that one rectangle holds, and apart
    // where the rectangles part: which columns belong together follows the last rectangles.
    TEST (SpectrumRepaintStrips, TellWhichNeighbouringColumnsOneRectangleHolds)
    {
        juce::Random random (7);
        SpectrumRepaintStrips strips;
        strips.reset (area, limits, 48);

        for (int c = 0; c + 1 < strips.getNumColumns(); ++c)
            EXPECT_TRUE (strips.continuesIntoNext (c)) << "before any rectangles, column " << c;

        // The last column has no neighbour to continue into.
        EXPECT_FALSE (strips.continuesIntoNext (strips.getNumColumns() - 1));

        strips.addLine (randomLine (random, 600, 30.0f), pad);
        const auto& rectangles = strips.getRectangles (6, 0);
        // With a single rectangle no columns would part and the comparison below would prove
        // little.
        ASSERT_GT (rectangles.size(), 1u);

        // Gives the index of the first rectangle that spans a column's full width, or -1 when none
        // does. Two neighbours without a holder therefore count as belonging together.
        const auto holder = [&] (int column) -> int
        {
            const auto pixels = strips.getColumn (column);

            for (size_t i = 0; i < rectangles.size(); ++i)
                if (rectangles[i].getX() <= pixels.getX() && rectangles[i].getRight() >= pixels.getRight())
                    return (int) i;

            return -1;
        };

        auto apart = 0;

        for (int c = 0; c + 1 < strips.getNumColumns(); ++c)
        {
            EXPECT_EQ (strips.continuesIntoNext (c), holder (c) == holder (c + 1)) << "column " << c;
            apart += strips.continuesIntoNext (c) ? 0 : 1;
        }

        EXPECT_GE (apart, (int) rectangles.size() - 1);
    }

    // A frame adds the line it shows more than once; the strips remember the last line's
    // rows, and must not hand them out for another line, or keep them after a clear.
    TEST (SpectrumRepaintStrips, AddingALineAgainGivesWhatAddingItAfreshGives)
    {
        juce::Random random (11);
        const auto a = randomLine (random, 600, 20.0f), b = randomLine (random, 600, 20.0f);
        // subtract() returns whether anything is left, so this compares the covered pixels in both
        // directions and ignores how they are cut into rectangles.
        const auto samePixels = [] (const juce::RectangleList<int>& x, const juce::RectangleList<int>& y)
        {
            auto xOnly = x, yOnly = y;
            return ! xOnly.subtract (y) && ! yOnly.subtract (x);
        };
        const auto stripsOf = [&] (std::initializer_list<const std::vector<juce::Point<float>>*> lines)
        {
            SpectrumRepaintStrips strips;
            strips.reset (area, limits, 48);

            for (const auto* line : lines)
                strips.addLine (*line, pad);

            return rectanglesOf (strips, 48, 0);
        };

        SpectrumRepaintStrips kept;
        kept.reset (area, limits, 48);
        kept.addLine (a, pad);
        kept.addLine (a, pad);
        EXPECT_TRUE (samePixels (rectanglesOf (kept, 48, 0), stripsOf ({ &a })));

        // The strips now hold a and b with b added last. Adding a again must not reuse the rows of
        // b, and the result must still be the union of both.
        kept.addLine (b, pad);
        kept.addLine (a, pad);
        EXPECT_TRUE (samePixels (rectanglesOf (kept, 48, 0), stripsOf ({ &a, &b })));

        kept.clear();
        kept.addLine (a, pad);
        EXPECT_TRUE (samePixels (rectanglesOf (kept, 48, 0), stripsOf ({ &a })));

        kept.clear();
        // The same points as the line before, but with twice the pad: rows remembered for the
        // smaller pad would be too narrow here.
        kept.addLine (a, 2.0f * pad);
        EXPECT_TRUE (samePixels (rectanglesOf (kept, 48, 0), [&]
        {
            SpectrumRepaintStrips wide;
            wide.reset (area, limits, 48);
            wide.addLine (a, 2.0f * pad);
            return rectanglesOf (wide, 48, 0);
        }()));
    }
}
