/*
 * Checks the merging of a rectangle list into rectangles that never split a covered stretch of a
 * row. The helper passes the input through a JUCE rectangle list, merges it and compares the
 * result with that list pixel by pixel. A table adds exact rectangle counts for small shapes, and
 * a random test repeats the pixel check on crowded areas with a loose limit on the count.
 */
#include "gui/editor/RowRunMerger.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace
{
    using Rect = juce::Rectangle<int>;

    /** Checks what merge promises of an area: the same pixels, no overlap, and every row's
        covered stretches each one rectangle's row. Returns the merged rectangles. */
    std::vector<Rect> mergeAndCheck (RowRunMerger& merger, const std::vector<Rect>& input)
    {
        juce::RectangleList<int> area;

        // The list drops empty rectangles and splits overlapping ones, so the merger gets an area
        // without overlaps but possibly cut into more pieces than the input had.
        for (const auto& r : input)
            area.add (r);

        std::vector<Rect> merged;

        for (const auto& r : merger.merge (area))
            merged.push_back (r);

        // The extra pixel on each side makes every row start uncovered, so a run at the left edge
        // is counted, and it also catches rectangles that spill just outside the area.
        const auto bounds = area.getBounds().expanded (1);

        for (int y = bounds.getY(); y < bounds.getBottom(); ++y)
        {
            // Without overlap, equal counts mean that each covered run is one rectangle's row. Two
            // touching rectangles side by side would give one run but two starts.
            auto startsOfRuns = 0, startsOfRects = 0;
            auto wasCovered = false;

            for (int x = bounds.getX(); x < bounds.getRight(); ++x)
            {
                auto covering = 0;

                for (const auto& r : merged)
                {
                    covering += r.contains (x, y) ? 1 : 0;
                    startsOfRects += r.getX() == x && y >= r.getY() && y < r.getBottom() ? 1 : 0;
                }

                EXPECT_LE (covering, 1) << "overlap at " << x << ", " << y;
                EXPECT_EQ (covering > 0, area.containsPoint (juce::Point<int> (x, y))) << "at " << x << ", " << y;
                startsOfRuns += covering > 0 && ! wasCovered ? 1 : 0;
                wasCovered = covering > 0;
            }

            EXPECT_EQ (startsOfRects, startsOfRuns) << "row " << y << " is cut";
        }

        return merged;
    }

    struct MergeCase
    {
        const char* name;
        std::vector<Rect> input;
        size_t rectangles;   ///< expected count of merged rectangles
    };

    TEST (RowRunMergerTest, KeepsThePixelsAndCutsNoRow)
    {
        // The staircase gives 7 because a rectangle ends wherever the run's sides change: rows 14
        // to 16 are covered from 0 to 32 in one run, but from row 17 the third column is gone and
        // two runs go on.
        const std::vector<MergeCase> cases {
            { "nothing", {}, 0 },
            { "one rectangle", { { 10, 10, 30, 20 } }, 1 },
            { "two apart", { { 0, 0, 10, 10 }, { 20, 0, 10, 10 } }, 2 },
            { "side by side, same rows", { { 0, 0, 10, 10 }, { 10, 0, 10, 10 } }, 1 },
            { "stacked, same sides", { { 0, 0, 10, 10 }, { 0, 10, 10, 5 } }, 1 },
            { "a staircase of touching columns", { { 0, 10, 8, 20 }, { 8, 14, 8, 30 }, { 16, 5, 8, 12 }, { 24, 0, 8, 40 } }, 7 },
            { "overlapping", { { 0, 0, 20, 20 }, { 10, 10, 20, 20 } }, 3 },
            { "one inside another", { { 0, 0, 40, 40 }, { 10, 10, 5, 5 } }, 1 },
            { "empty ones", { { 5, 5, 0, 10 }, { 0, 0, 10, 10 }, { 3, 3, 10, 0 } }, 1 },
        };

        // One merger serves all the cases, so anything left over from an earlier area would show
        // up in a later one.
        RowRunMerger merger;

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            EXPECT_EQ (mergeAndCheck (merger, c.input).size(), c.rectangles);
        }
    }

    TEST (RowRunMergerTest, KeepsThePixelsOfManyStripsAndCutsNoRow)
    {
        // Strips of a moving line: 48 touching columns of random rows, some missing, plus a
        // few stray rectangles across them, as a frame hands them over.
        juce::Random random (29);
        RowRunMerger merger;

        for (int round = 0; round < 20; ++round)
        {
            SCOPED_TRACE (round);
            std::vector<Rect> input;

            for (int c = 0; c < 48; ++c)
            {
                if (random.nextInt (6) == 0)
                    continue;

                // Tops are 0 to 59 and heights 1 to 40, so neighbouring columns mostly start and
                // end on different rows.
                const auto top = random.nextInt (60);
                input.push_back ({ 4 * c, top, 4, 1 + random.nextInt (40) });
            }

            for (int i = 0; i < 3; ++i)
                input.push_back ({ random.nextInt (180), random.nextInt (90), 1 + random.nextInt (30), 1 + random.nextInt (20) });

            const auto merged = mergeAndCheck (merger, input);
            // Fails if the area is shredded into single rows: 51 inputs may give at most 306
            // rectangles.
            EXPECT_LE (merged.size(), 6 * input.size());
        }
    }
}
