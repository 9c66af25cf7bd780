/*
 * Cuts an area into horizontal bands at its rectangles' tops and bottoms, joins the covered
 * stretches of each band into runs, and grows rectangles downwards from runs that repeat.
 * Rectangles that may still grow wait in open; a band that does not continue one moves it to
 * result. Runs and open rectangles are both ordered by left side, so one pass per band pairs them.
 */
#include "RowRunMerger.h"

#include <algorithm>

const juce::RectangleList<int>& RowRunMerger::merge (const juce::RectangleList<int>& area)
{
    // The list returned by the last call is emptied here, so area must not be that list.
    result.clear();
    rows.clear();

    for (const auto& r : area)
        if (! r.isEmpty())
        {
            rows.push_back (r.getY());
            rows.push_back (r.getBottom());
        }

    std::sort (rows.begin(), rows.end());
    rows.erase (std::unique (rows.begin(), rows.end()), rows.end());
    open.clear();

    // Band by band (the rows between two neighbouring sides), the runs the area covers; a
    // run with the same sides as one just above continues that rectangle downwards.
    for (size_t band = 0; band + 1 < rows.size(); ++band)
    {
        const auto top = rows[band], bottom = rows[band + 1];
        runs.clear();

        // Every top and bottom is a band limit, so a rectangle spans a band wholly or not at all.
        for (const auto& r : area)
            if (! r.isEmpty() && r.getY() <= top && r.getBottom() >= bottom)
                runs.emplace_back (r.getX(), r.getRight());

        std::sort (runs.begin(), runs.end());
        size_t numRuns = 0;

        for (const auto& run : runs)
        {
            // Runs that only touch join too: (0, 10) and (10, 20) become (0, 20).
            if (numRuns > 0 && run.first <= runs[numRuns - 1].second)
                runs[numRuns - 1].second = std::max (runs[numRuns - 1].second, run.second);
            else
                runs[numRuns++] = run;
        }

        runs.resize (numRuns);
        stillOpen.clear();
        size_t above = 0;

        for (const auto& run : runs)
        {
            while (above < open.size() && open[above].getX() < run.first)
                result.addWithoutMerging (open[above++]);

            if (above < open.size() && open[above].getX() == run.first && open[above].getRight() == run.second
                && open[above].getBottom() == top)
            {
                stillOpen.push_back (open[above++].withBottom (bottom));
            }
            else
            {
                stillOpen.push_back (juce::Rectangle<int>::leftTopRightBottom (run.first, top, run.second, bottom));
            }
        }

        while (above < open.size())
            result.addWithoutMerging (open[above++]);

        std::swap (open, stillOpen);
    }

    for (const auto& r : open)
        result.addWithoutMerging (r);

    return result;
}
