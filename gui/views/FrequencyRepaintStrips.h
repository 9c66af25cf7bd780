#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** Where the spectrum's line has been drawn, column by column of the plot, so that a frame
    repaints only the rows around the old and the new line instead of the whole plot.

    Below the line the spectrum's fill depends on the row alone and nothing else on the plot
    moves from frame to frame, so only the pixels near a line that is left and near one that
    is drawn change. The area is cut into columns of equal width; for each column the strips
    keep the rows that every line added since the last clear() comes within pad of. A line
    that was painted and the line that replaces it are both added before
    getRectangles() turns the columns into a few whole-pixel rectangles to repaint.

    Message thread only; allocates only in reset() and for a line longer than any before.
*/
class SpectrumRepaintStrips
{
public:
    /** Forgets every line and cuts the width of limits (whole pixels holding area) into
        this many columns of whole pixels, of about equal width over area. */
    void reset (juce::Rectangle<float> area, juce::Rectangle<int> limits, int numColumns);

    /** The area given to reset() (empty before). */
    juce::Rectangle<float> getArea() const noexcept { return area; }
    juce::Rectangle<int> getLimits() const noexcept { return limits; }

    int getNumColumns() const noexcept { return (int) tops.size(); }

    /** A column's pixels, over the full height of the limits. */
    juce::Rectangle<int> getColumn (int column) const
    {
        return juce::Rectangle<int>::leftTopRightBottom (edges[(size_t) column], limits.getY(), edges[(size_t) column + 1], limits.getBottom());
    }

    /** Forgets every line, keeping the columns. */
    void clear();

    /** Adds the polyline through these points: each column takes the rows of the segments of
        the line that come within pad of it horizontally, widened by pad up and down. The
        same line as the last one added again (a frame adds the line it shows twice or three
        times) costs a pass over the columns only. */
    void addLine (const std::vector<juce::Point<float>>& points, float pad);

    /** The rows of the columns as at most maximumRectangles rectangles of whole pixels inside
        limits, none overlapping another: neighbours are merged where that adds the fewest
        pixels, also below the maximum while a merge adds at most pixelsPerRectangle (the
        cost of one more rectangle, in pixels). A rectangle that meets one of wholeRows is
        widened to its full width, so that none of its rows is cut (a resampled picture
        painted in a cut row comes out slightly differently). The list stays valid until
        the next call. */
    const std::vector<juce::Rectangle<int>>& getRectangles (int maximumRectangles, int pixelsPerRectangle,
                                                            const std::vector<juce::Rectangle<int>>& wholeRows = {});

    /** True when a column and the next one belong to the same rectangle of the last
        getRectangles() (one whose sides hold both), or both to none: a paint of the strips
        can draw the two in one go. Every pair belongs together before the first call. */
    bool continuesIntoNext (int column) const noexcept
    {
        return column + 1 < (int) columnRectangles.size()
            && columnRectangles[(size_t) column] == columnRectangles[(size_t) column + 1];
    }

private:
    void addSpan (int column, float top, float bottom);
    void measureLine (const std::vector<juce::Point<float>>& points, float pad);
    int columnOf (float x) const;

    juce::Rectangle<float> area;
    juce::Rectangle<int> limits;
    std::vector<int> edges;               ///< x of the columns' left sides, then the last one's right side
    std::vector<float> tops, bottoms;     ///< rows per column; empty while top > bottom
    std::vector<juce::Point<float>> lastLine;             ///< the last line added, and its pad
    float lastPad = 0.0f;
    std::vector<float> lastLineTops, lastLineBottoms;     ///< that line's own rows per column
    std::vector<juce::Rectangle<int>> rectangles;
    std::vector<int> columnRectangles;    ///< per column, the rectangle holding it, or -1
};
