/*
 * Keeps for each column the highest and lowest row its lines reach, and turns these spans into a
 * short list of pixel rectangles. reset() comes first: without columns addLine() does nothing.
 * addLine() measures a line into arrays of its own and folds them into the running spans, so
 * clear() can empty the spans and still leave the measurement to be reused. getRectangles() reads
 * the spans without emptying them and records which rectangle holds each column, which
 * continuesIntoNext() then looks up.
 */
#include "FrequencyRepaintStrips.h"

#include <algorithm>
#include <cmath>
#include <limits>

void SpectrumRepaintStrips::reset (juce::Rectangle<float> newArea, juce::Rectangle<int> newLimits, int numColumns)
{
    area = newArea;
    limits = newLimits;
    // At most one column per pixel of width, and never fewer than one.
    const auto n = (size_t) juce::jlimit (1, juce::jmax (1, limits.getWidth()), numColumns);
    edges.resize (n + 1);

    // The outer edges come from limits, so partly covered border pixels belong to a column too.
    // With area from x 10.4, 100 wide, limits 10 to 111 and 4 columns, the edges are 10, 35, 60,
    // 85 and 111.
    for (size_t c = 0; c <= n; ++c)
        edges[c] = c == 0 ? limits.getX() : c == n ? limits.getRight()
                 : juce::jlimit (limits.getX(), limits.getRight(), juce::roundToInt (area.getX() + area.getWidth() * (float) c / (float) n));

    tops.assign (n, 0.0f);
    bottoms.assign (n, 0.0f);
    // addLine() lets no empty line through, so an empty lastLine matches none and the next line is
    // measured against the new columns.
    lastLine.clear();
    lastLineTops.assign (n, 0.0f);
    lastLineBottoms.assign (n, 0.0f);
    rectangles.clear();
    rectangles.reserve (n);
    columnRectangles.assign (n, -1);
    clear();
}

void SpectrumRepaintStrips::clear()
{
    // Inverted extremes mark a column as empty, and the first jmin and jmax replace them whatever
    // the row.
    std::fill (tops.begin(), tops.end(), std::numeric_limits<float>::max());
    std::fill (bottoms.begin(), bottoms.end(), std::numeric_limits<float>::lowest());
}

void SpectrumRepaintStrips::addSpan (int column, float top, float bottom)
{
    lastLineTops[(size_t) column] = juce::jmin (lastLineTops[(size_t) column], top);
    lastLineBottoms[(size_t) column] = juce::jmax (lastLineBottoms[(size_t) column], bottom);
}

int SpectrumRepaintStrips::columnOf (float x) const
{
    // The column whose pixels [left, right) hold x; outside the columns, the nearest.
    const auto after = std::upper_bound (edges.begin() + 1, edges.end() - 1, (int) std::floor (x));
    // The search leaves out the two outer edges, which keeps the result between 0 and the last
    // column. With edges 10, 35, 60, 85 and 111, x = 35 gives column 1, 34.9 gives 0 and 500 gives
    // 3.
    return (int) (after - edges.begin()) - 1;
}

void SpectrumRepaintStrips::addLine (const std::vector<juce::Point<float>>& points, float pad)
{
    if (points.empty() || tops.empty())
        return;

    if (points != lastLine || pad != lastPad)
        measureLine (points, pad);

    for (size_t c = 0; c < tops.size(); ++c)
    {
        tops[c] = juce::jmin (tops[c], lastLineTops[c]);
        bottoms[c] = juce::jmax (bottoms[c], lastLineBottoms[c]);
    }
}

void SpectrumRepaintStrips::measureLine (const std::vector<juce::Point<float>>& points, float pad)
{
    lastLine = points;
    lastPad = pad;
    std::fill (lastLineTops.begin(), lastLineTops.end(), std::numeric_limits<float>::max());
    std::fill (lastLineBottoms.begin(), lastLineBottoms.end(), std::numeric_limits<float>::lowest());

    const auto last = (int) tops.size() - 1;

    // A lone point counts as a segment of no length.
    for (size_t i = 0; i == 0 || i + 1 < points.size(); ++i)
    {
        auto a = points[i], b = points[juce::jmin (i + 1, points.size() - 1)];

        if (b.x < a.x)
            std::swap (a, b);

        for (auto c = columnOf (a.x - pad); c <= columnOf (b.x + pad); ++c)
        {
            // The stretch of the segment within pad of this column; its ends bound its rows.
            const auto left = (float) edges[(size_t) c] - pad;
            const auto right = (float) edges[(size_t) c + 1] + pad;
            // The first and last columns also take the parts of the segment that lie beyond the
            // columns.
            const auto u0 = c == 0 ? a.x : juce::jmax (a.x, left);
            const auto u1 = c == last ? b.x : juce::jmin (b.x, right);

            if (u0 > u1)
                continue;

            const auto yAt = [&] (float x) { return b.x > a.x ? a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x) : a.y; };
            const auto y0 = b.x > a.x ? yAt (u0) : juce::jmin (a.y, b.y);
            const auto y1 = b.x > a.x ? yAt (u1) : juce::jmax (a.y, b.y);
            // A straight piece has its extreme rows at its ends. From (0, 10) to (40, 50) with pad
            // 2, an inner column from 10 to 20 sees x 8 to 22, so rows 18 to 32, widened to 16 to
            // 34.
            addSpan (c, juce::jmin (y0, y1) - pad, juce::jmax (y0, y1) + pad);
        }
    }
}

const std::vector<juce::Rectangle<int>>& SpectrumRepaintStrips::getRectangles (int maximumRectangles, int pixelsPerRectangle,
                                                                              const std::vector<juce::Rectangle<int>>& wholeRows)
{
    rectangles.clear();
    const auto last = (int) tops.size() - 1;

    for (int c = 0; c <= last; ++c)
    {
        if (tops[(size_t) c] > bottoms[(size_t) c])
            continue;

        const auto top = juce::jmax ((int) std::floor (tops[(size_t) c]), limits.getY());
        const auto bottom = juce::jmin ((int) std::ceil (bottoms[(size_t) c]), limits.getBottom());
        const auto rectangle = juce::Rectangle<int>::leftTopRightBottom (edges[(size_t) c], top, edges[(size_t) c + 1], bottom);

        if (! rectangle.isEmpty())
            rectangles.push_back (rectangle);
    }

    // Merge the neighbours whose union adds the fewest pixels, while there are too many
    // rectangles or a merge costs less than a rectangle.
    const auto pixels = [] (juce::Rectangle<int> r) { return (juce::int64) r.getWidth() * r.getHeight(); };

    while (rectangles.size() > 1)
    {
        auto best = (size_t) 0;
        auto bestCost = std::numeric_limits<juce::int64>::max();

        for (size_t i = 0; i + 1 < rectangles.size(); ++i)
        {
            // Two adjacent columns 10 wide with rows 0 to 20 and 10 to 30 have a union of 600
            // pixels against their own 400, so the cost is 200.
            const auto cost = pixels (rectangles[i].getUnion (rectangles[i + 1])) - pixels (rectangles[i]) - pixels (rectangles[i + 1]);

            if (cost < bestCost)
                best = i, bestCost = cost;
        }

        if ((int) rectangles.size() <= maximumRectangles && bestCost > pixelsPerRectangle)
            break;

        rectangles[best] = rectangles[best].getUnion (rectangles[best + 1]);
        rectangles.erase (rectangles.begin() + (std::ptrdiff_t) best + 1);
    }

    // A rectangle that meets one of wholeRows takes its rows at that one's full width;
    // rectangles that then overlap become one.
    for (auto& rectangle : rectangles)
        for (const auto& box : wholeRows)
            if (box.intersects (rectangle))
                rectangle = rectangle.getUnion (rectangle.withX (box.getX()).withWidth (box.getWidth()).getIntersection (limits));

    // Widened rectangles can overlap ones that are not neighbours, and a union can reach further
    // ones, so the search restarts after each merge.
    for (auto merged = ! wholeRows.empty(); merged;)
    {
        merged = false;

        for (size_t i = 0; i < rectangles.size() && ! merged; ++i)
            for (auto j = i + 1; j < rectangles.size() && ! merged; ++j)
                if (rectangles[i].intersects (rectangles[j]))
                {
                    rectangles[i] = rectangles[i].getUnion (rectangles[j]);
                    rectangles.erase (rectangles.begin() + (std::ptrdiff_t) j);
                    merged = true;
                }
    }

    // Only the sides are compared. Where widened rectangles at different rows hold the same
    // column, the first in the list counts.
    for (size_t c = 0; c < columnRectangles.size(); ++c)
    {
        columnRectangles[c] = -1;

        for (size_t i = 0; i < rectangles.size() && columnRectangles[c] < 0; ++i)
            if (rectangles[i].getX() <= edges[c] && rectangles[i].getRight() >= edges[c + 1])
                columnRectangles[c] = (int) i;
    }

    return rectangles;
}
