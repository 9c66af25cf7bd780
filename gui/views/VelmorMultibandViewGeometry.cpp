// The multiband view's geometry and hit tests: the plot and its frequency axis, the band
// buttons, the edge grips and labels, the detector strip and the add zone.

#include "VelmorMultibandView.h"

#include "gui/look/TextPainters.h"
#include "processor/NewProjectAudioProcessor.h"

#include <cmath>

namespace
{
    // Computes where the parts of the multiband view lie and which of them is under a point. The
    // plot is derived from the analyzer's bounds, a logarithmic axis maps frequencies onto it, and
    // buttons, grips, labels and the detector strip are placed from the band edges on that axis.
    // The hit tests reuse these rectangles, so a target moves with its shape. The methods work
    // from the current bandRanges and bandCount without caching; an empty rectangle or -1 stands
    // for no result.
    constexpr float minimumBandRatio = 1.18f;
    // The natural logarithm of the span from 20 Hz to 20 kHz, about 6.91, to match the std::log in
    // frequencyToX.
    const float axisDecades = std::log (1000.0f);
}

//==============================================================================
float VelmorMultibandView::editorWidth() const
{
    // Sizes follow the parent's width. Without a parent the width of the display holding the view
    // stands in, and after that the view's own.
    if (auto* parent = getParentComponent())
        return (float) parent->getWidth();

    if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds()))
        return (float) display->totalArea.getWidth();

    return (float) getWidth();
}

float VelmorMultibandView::strokeUnit() const { return juce::jmax (0.7f, 0.001f * editorWidth()); }
// 28 pixels at an editor width of 1000; below about 821 the minimum of 23 applies.
float VelmorMultibandView::rowHeight() const { return juce::jmax (23.0f, 0.028f * editorWidth()); }

float VelmorMultibandView::detectorUnit() const
{
    // Shrinks the detector strip on a low plot: at 108 pixels of height the unit is at most 0.8.
    // The floor of 0.1 keeps the sizes above zero.
    return juce::jmax (0.1f, juce::jmin (unit(), getPlotBounds().getHeight() / 135.0f));
}

float VelmorMultibandView::maxCrossover() const { return processor.getMaxCrossoverFrequency(); }

juce::Font VelmorMultibandView::viewFont (float height) const
{
    const auto font = typeface != nullptr ? fontFromTypeface (typeface) : juce::Font();
    return font.withHeight (height);
}

//==============================================================================
juce::Rectangle<float> VelmorMultibandView::getPlotBounds() const
{
    const auto V = (float) getWidth();
    const auto A = getAnalyzerBounds();
    // The side margin is rounded to whole pixels: a width of 1000 gives 31 on both sides and a
    // plot 938 wide.
    const auto x = (float) juce::roundToInt (0.031f * V);
    // The analyzer's bounds are in the parent's coordinates, so the view's own y is subtracted. An
    // analyzer 1000 by 500 at y = 50 with the view at y = 40 gives a plot from y = 50 with a
    // height of 395.5.
    const auto y = A.getY() + 0.08f * A.getHeight() - (float) getY();
    const auto height = juce::jmax (0.0f, 0.84f * A.getHeight() - 0.0245f * A.getWidth());
    return { x, y, juce::jmax (0.0f, V - 2.0f * x), height };
}

float VelmorMultibandView::frequencyToX (float hz) const
{
    const auto plot = getPlotBounds();
    // Equal ratios take equal distances: 20 Hz is the left end, about 632 Hz the middle. The limit
    // also keeps zero and negative input away from the logarithm.
    return plot.getX() + plot.getWidth() * std::log (juce::jlimit (20.0f, 20000.0f, hz) / 20.0f) / axisDecades;
}

float VelmorMultibandView::xToFrequency (float x) const
{
    const auto plot = getPlotBounds();
    // Positions beside the plot give 20 or 20000 Hz, and the minimum width of 1 avoids a division
    // by zero on an empty plot.
    const auto t = juce::jlimit (0.0f, 1.0f, (x - plot.getX()) / juce::jmax (plot.getWidth(), 1.0f));
    return 20.0f * std::pow (1000.0f, t);
}

float VelmorMultibandView::edgePosition (float hz) const
{
    const auto plot = getPlotBounds();
    // A whole pixel at least one inside the plot. The inner maximum keeps the limits in order when
    // the plot is narrower than 2 pixels.
    return (float) juce::roundToInt (juce::jlimit (plot.getX() + 1.0f, juce::jmax (plot.getX() + 1.0f, plot.getRight() - 1.0f),
                                                   frequencyToX (hz)));
}

float VelmorMultibandView::edgeValue (int edge) const
{
    // The index is limited to the five band slots, so an edge beyond them reads the last slot.
    const auto& range = bandRanges[(size_t) juce::jlimit (0, 4, edge / 2)];
    return (edge & 1) == 0 ? range.low : range.high;
}

int VelmorMultibandView::neighbourEdgeOf (int edge) const
{
    if (edge < 0 || edge >= 2 * bandCount)
        return -1;

    // The facing edges across a boundary pair up, 1 with 2 and 3 with 4. The lowest and the
    // highest edge have no partner and give -1.
    const auto partner = (edge & 1) != 0 ? edge + 1 : edge - 1;
    return partner >= 0 && partner < 2 * bandCount ? partner : -1;
}

int VelmorMultibandView::linkedEdgeOf (int edge) const
{
    const auto partner = neighbourEdgeOf (edge);
    // A link is not stored anywhere: two facing edges are linked when their values are exactly
    // equal. Code that joins edges has to copy the value, as a rounded one would not link.
    return partner >= 0 && edgeValue (partner) == edgeValue (edge) ? partner : -1;
}

//==============================================================================
juce::Rectangle<float> VelmorMultibandView::bandButtonBounds (int band, int slot) const
{
    const auto plot = getPlotBounds();

    if (plot.isEmpty() || band < 0 || band >= bandCount)
        return {};

    const auto U = unit();
    const auto xl = frequencyToX (bandRanges[(size_t) band].low);
    const auto xh = frequencyToX (bandRanges[(size_t) band].high);
    const auto r = xh - xl;
    // A single band has two buttons, since it cannot be removed.
    const auto n = bandCount == 1 ? 2 : 3;

    if (slot < 0 || slot >= n)
        return {};

    const auto m = juce::jmin (0.04f * r, 3.0f * U);
    const auto g = juce::jmin (0.02f * r, 2.0f * U);
    // Margins, gaps and buttons shrink with the band. With U = 1, a band 100 pixels wide has full
    // buttons of 21, and one of 60 pixels has three of 17.6.
    const auto bw = juce::jmax (0.0f, juce::jmin (21.0f * U, (r - 2.0f * m - (float) (n - 1) * g) / (float) n));
    // Slot 0 is the rightmost, and higher slots continue to the left.
    return { xh - m - bw - (bw + g) * (float) slot, plot.getY() + 2.0f * U, bw, rowHeight() - 4.0f * U };
}

int VelmorMultibandView::buttonAt (juce::Point<float> p, int slot) const
{
    for (int band = 0; band < bandCount; ++band)
        if (bandButtonBounds (band, slot).contains (p))
            return band;

    return -1;
}

int VelmorMultibandView::powerButtonAt (juce::Point<float> p) const { return buttonAt (p, 0); }
// With a single band slot 1 is not the remove button, so the test is skipped.
int VelmorMultibandView::removeButtonAt (juce::Point<float> p) const { return bandCount < 2 ? -1 : buttonAt (p, 1); }
int VelmorMultibandView::soloButtonAt (juce::Point<float> p) const { return buttonAt (p, soloSlot()); }

//==============================================================================
juce::Rectangle<float> VelmorMultibandView::edgeGripBounds (int edge) const
{
    const auto plot = getPlotBounds();

    if (plot.isEmpty() || edge < 0 || edge >= 2 * bandCount)
        return {};

    const auto U = unit();
    const auto& range = bandRanges[(size_t) (edge / 2)];
    const auto xl = frequencyToX (range.low);
    const auto xh = frequencyToX (range.high);
    // A grip takes at most 32 percent of its band, so the two grips of a narrow band do not meet.
    const auto t = juce::jmin (0.32f * (xh - xl), 0.01f * editorWidth());
    // Grips lie inside their own band, so those of a linked crossover sit on either side of the
    // line.
    const auto x = (edge & 1) != 0 ? xh - t : xl;
    return juce::Rectangle<float> (x, plot.getCentreY() - 11.0f * U, t, 22.0f * U).constrainedWithin (plot);
}

juce::Rectangle<float> VelmorMultibandView::linkedGripBounds (int edge) const
{
    const auto partner = linkedEdgeOf (edge);
    const auto grip = edgeGripBounds (edge);
    // Linked edges act as one grip covering both halves.
    return partner >= 0 ? grip.getUnion (edgeGripBounds (partner)) : grip;
}

int VelmorMultibandView::edgeGripAt (juce::Point<float> p) const
{
    const auto plot = getPlotBounds();

    if (! plot.contains (p))
        return -1;

    auto best = -1;
    auto bestDistance = 0.0f;

    // Grips come first, widened by 2 pixels, and the nearest centre wins where they overlap. A hit
    // here beats a line that is closer to the pointer.
    for (int edge = 0; edge < 2 * bandCount; ++edge)
    {
        const auto grip = edgeGripBounds (edge).expanded (2.0f);

        if (! grip.contains (p))
            continue;

        const auto distance = grip.getCentre().getDistanceFrom (p);

        if (best < 0 || distance < bestDistance)
        {
            best = edge;
            bestDistance = distance;
        }
    }

    if (best >= 0)
        return best;

    // Otherwise an edge can be grabbed along its line at any height, within 6 pixels at an editor
    // width of 1000 and never less than 5.
    const auto tolerance = juce::jmax (5.0f, 0.006f * editorWidth());

    for (int edge = 0; edge < 2 * bandCount; ++edge)
    {
        const auto x = frequencyToX (edgeValue (edge));
        const auto distance = std::abs (p.x - x);

        if (distance >= tolerance)
            continue;

        // At an equal distance the edge on the pointer's side wins: the low edge when the
        // pointer is at or right of its line, the high edge when it is left of it.
        const auto onPointerSide = (edge & 1) == 0 ? p.x >= x : p.x < x;

        if (best < 0 || distance < bestDistance)
        {
            best = edge;
            bestDistance = distance;
        }
        else if (distance == bestDistance && onPointerSide)
        {
            const auto bestX = frequencyToX (edgeValue (best));
            const auto bestOnPointerSide = (best & 1) == 0 ? p.x >= bestX : p.x < bestX;

            if (! bestOnPointerSide)
                best = edge;
        }
    }

    return best;
}

//==============================================================================
juce::Rectangle<float> VelmorMultibandView::edgeLabelBounds (int edge, float widthUnits, float heightUnits) const
{
    const auto plot = getPlotBounds();

    if (plot.isEmpty() || edge < 0 || edge >= 2 * bandCount)
        return {};

    const auto U = unit();
    const auto L = widthUnits * U;
    const auto height = heightUnits * U;
    const auto h = juce::jmax (2.0f, 4.0f * U);
    const auto ex = edgePosition (edgeValue (edge));

    auto rightLimit = plot.getRight();
    auto leftLimit = plot.getX();
    auto haveRight = false, haveLeft = false;

    // Finds the closest other edge on both sides, less the spacing h. The first one found replaces
    // the plot's border as the limit. A linked partner shares the position and counts on neither
    // side.
    for (int other = 0; other < 2 * bandCount; ++other)
    {
        const auto position = edgePosition (edgeValue (other));

        if (position > ex && (! haveRight || position - h < rightLimit))
        {
            rightLimit = position - h;
            haveRight = true;
        }
        else if (position < ex && (! haveLeft || position + h > leftLimit))
        {
            leftLimit = position + h;
            haveLeft = true;
        }
    }

    const auto roomLeft = juce::jmax (0.0f, ex - h - leftLimit);
    const auto roomRight = juce::jmax (0.0f, rightLimit - ex - h);

    bool right;

    // A linked label takes the roomier side, right on a tie. A free label prefers the inside of
    // its band: right of a low edge, left of a high one.
    if (linkedEdgeOf (edge) >= 0)
        right = roomLeft <= roomRight;
    else
        right = (edge & 1) == 0;

    const auto preferredRoom = right ? roomRight : roomLeft;
    const auto otherRoom = right ? roomLeft : roomRight;

    // Changes sides when the full width does not fit and the other side offers more.
    if (preferredRoom < L && otherRoom > preferredRoom)
        right = ! right;

    auto width = juce::jmin (right ? roomRight : roomLeft, L);

    // With less than 25 units free, the neighbouring edges are ignored and the label gets the side
    // with more room up to the plot's border. It may then cover other edges.
    if (width < juce::jmin (25.0f * U, L))
    {
        const auto toRight = juce::jmax (0.0f, plot.getRight() - ex - h);
        const auto toLeft = juce::jmax (0.0f, ex - h - plot.getX());
        right = toRight >= toLeft;
        width = juce::jmin (right ? toRight : toLeft, L);
    }

    const auto x = right ? ex + h : ex - h - width;
    // Placed under the combined grip, so both edges of a link yield the same height.
    const auto top = linkedGripBounds (edge).getBottom() + 4.0f * U;
    return juce::Rectangle<float> (x, top, width, height).constrainedWithin (plot);
}

int VelmorMultibandView::edgeValueAt (juce::Point<float> p) const
{
    if (! getPlotBounds().contains (p))
        return -1;

    const auto gripUnderPointer = edgeGripAt (p);

    // Labels that are shown are tested before the rest, so a label in view wins over a hidden one
    // in the same place. Hidden labels still respond in the second round.
    for (const auto onlyShown : { true, false })
    {
        // Runs from the top down, so the higher edge wins where labels overlap.
        for (int edge = 2 * bandCount - 1; edge >= 0; --edge)
        {
            const auto partner = linkedEdgeOf (edge);

            // A linked crossover is represented by the lower band's high edge.
            if ((edge & 1) == 0 && partner >= 0)
                continue;

            if (onlyShown)
            {
                // A label counts as shown when a band at its edge is selected or the pointer is on
                // its grip; for a link either side will do.
                const auto shown = isBandSelected (edge / 2) || (partner >= 0 && isBandSelected (partner / 2))
                                || gripUnderPointer == edge || (partner >= 0 && gripUnderPointer == partner);

                if (! shown)
                    continue;
            }

            if (edgeLabelBounds (edge, 66.0f, 17.0f).contains (p))
                return edge;
        }
    }

    return -1;
}

//==============================================================================
juce::Rectangle<float> VelmorMultibandView::detectorGripBounds (int end, BandRange range) const
{
    const auto plot = getPlotBounds();

    if (plot.isEmpty())
        return {};

    const auto u = detectorUnit();
    const auto xl = frequencyToX (range.low);
    const auto xh = frequencyToX (range.high);
    // Between 3 and 8 units wide, and 45 percent of the range in between, which leaves a space
    // between the two grips.
    const auto v = juce::jlimit (3.0f * u, 8.0f * u, 0.45f * (xh - xl));
    const auto x = end == 0 ? xl : xh - v;
    return juce::Rectangle<float> (x, plot.getBottom() - 34.0f * u, v, 10.0f * u).constrainedWithin (plot);
}

juce::Rectangle<float> VelmorMultibandView::detectorLabelBounds (int end, BandRange range) const
{
    const auto plot = getPlotBounds();

    if (plot.isEmpty())
        return {};

    const auto u = detectorUnit();
    const auto gap = juce::jmin (0.15f * plot.getWidth(), 16.0f * u);
    const auto maxW = juce::jmin (66.0f * u, juce::jmax (0.0f, (plot.getWidth() - gap) / 2.0f));
    const auto minW = juce::jmin (42.0f * u, maxW);
    const auto pad = juce::jmax (2.0f, 4.0f * u);
    const auto xl = edgePosition (range.low);
    const auto xh = edgePosition (range.high);
    // The width that fits inside the range. With u = 1 and edges at 100 and 300 there would be
    // room for 88, so the labels get the full 66 and start at 104 and 230.
    const auto w = juce::jmin (maxW, juce::jmax (0.0f, (xh - xl - 2.0f * pad - gap) / 2.0f));
    const auto y = plot.getBottom() - 23.0f * u;
    const auto height = 13.0f * u;

    if (w >= minW)
        return { end == 0 ? xl + pad : xh - pad - w, y, w, height };

    // In a narrow range both labels are centred on it at minimum width and may stick out. Edges at
    // 200 and 240 with u = 1 put them at 170 to 212 and 228 to 270.
    auto x0 = (xl + xh - 2.0f * minW - gap) / 2.0f;
    // The pair is pushed back from the right border first and from the left one last, so the left
    // border wins if both cannot be met.
    x0 = juce::jmin (x0, juce::jmax (plot.getX(), plot.getRight() - 2.0f * minW - gap));
    x0 = juce::jmax (x0, plot.getX());
    return { end == 0 ? x0 : x0 + minW + gap, y, minW, height };
}

juce::Rectangle<float> VelmorMultibandView::detectorTrackBounds (BandRange range) const
{
    const auto low = detectorLabelBounds (0, range);
    const auto high = detectorLabelBounds (1, range);
    // The track is the space between the two labels, so it follows them when they stick out of a
    // narrow range.
    return { low.getRight(), low.getY(), juce::jmax (0.0f, high.getX() - low.getRight()), low.getHeight() };
}

int VelmorMultibandView::detectorLabelAt (juce::Point<float> p, BandRange range) const
{
    if (detectorLabelBounds (0, range).contains (p))
        return 0;

    if (detectorLabelBounds (1, range).contains (p))
        return 1;

    return -1;
}

BandRange VelmorMultibandView::getShownDetectorRange() const
{
    const auto band = juce::jlimit (0, bandCount - 1, selectedBand);

    // Once a drag of this band has moved, its own range is shown ahead of the processor's.
    if (detectorDragBand == band && detectorDragMoved)
        return detectorDragRange;

    return processor.getBandDetectorRange (band);
}

bool VelmorMultibandView::isInDetectorHoverZone (juce::Point<float> p) const
{
    const auto plot = getPlotBounds();
    const auto u = detectorUnit();

    // These 27 units of height contain both the grips and the labels.
    if (! plot.contains (p) || p.y < plot.getBottom() - 36.0f * u || p.y > plot.getBottom() - 9.0f * u)
        return false;

    const auto band = bandRanges[(size_t) juce::jlimit (0, bandCount - 1, selectedBand)];
    const auto shown = getShownDetectorRange();
    const auto within = [this, &p] (BandRange r) { return p.x >= frequencyToX (r.low) && p.x <= frequencyToX (r.high); };

    // The detector range can lie apart from its band, and labels can stick out of both, so each of
    // them counts.
    return within (band) || within (shown) || detectorLabelAt (p, shown) >= 0 || detectorTrackBounds (shown).contains (p);
}

bool VelmorMultibandView::isOverDetectorRange (juce::Point<float> p) const
{
    const auto plot = getPlotBounds();

    if (valueDisplayMode == 2 || ! plot.contains (p))
        return false;

    // Mode 0 reacts near the selected band or its detector range; in the other modes that get this
    // far the strip reacts across the full plot width.
    if (valueDisplayMode == 0 && ! isInDetectorHoverZone (p))
        return false;

    const auto u = detectorUnit();
    const auto shown = getShownDetectorRange();
    // The upper part of the strip, where the grips are. The labels and the track below it count
    // just where they are drawn.
    const auto inStrip = p.y >= plot.getBottom() - 36.0f * u && p.y <= plot.getBottom() - 22.0f * u;
    return inStrip || detectorLabelAt (p, shown) >= 0 || detectorTrackBounds (shown).contains (p);
}

//==============================================================================
int VelmorMultibandView::bandAtX (float x) const
{
    const auto f = xToFrequency (x);

    for (int band = 0; band < bandCount; ++band)
        if (f >= bandRanges[(size_t) band].low && f <= bandRanges[(size_t) band].high)
            return band;

    return -1;
}

int VelmorMultibandView::gapAtX (float x) const
{
    const auto f = xToFrequency (x);

    // Gap i lies below band i, and gap bandCount above the last band, so the result is also the
    // index a band inserted there receives. The strict comparison skips gaps of zero width.
    for (int i = 0; i <= bandCount; ++i)
    {
        const auto lower = i == 0 ? 20.0f : bandRanges[(size_t) i - 1].high;
        const auto upper = i == bandCount ? maxCrossover() : bandRanges[(size_t) i].low;

        if (lower < f && f < upper)
            return i;
    }

    return -1;
}

bool VelmorMultibandView::canAddBandAt (float x) const
{
    const auto plot = getPlotBounds();

    if (bandCount >= 5 || x < plot.getX() || x > plot.getRight())
        return false;

    const auto f = xToFrequency (x);

    // Inside a band both parts of a split must keep the minimum ratio, the same condition
    // runQueuedAdd applies.
    if (const auto band = bandAtX (x); band >= 0)
        return bandRanges[(size_t) band].low * minimumBandRatio <= f && f <= bandRanges[(size_t) band].high / minimumBandRatio;

    const auto gap = gapAtX (x);

    if (gap < 0)
        return false;

    const auto lower = gap == 0 ? 20.0f : bandRanges[(size_t) gap - 1].high;
    const auto upper = gap == bandCount ? maxCrossover() : bandRanges[(size_t) gap].low;
    // A gap has to hold a band of minimum width: one starting at 400 Hz must reach 472 Hz.
    return upper >= lower * minimumBandRatio;
}

bool VelmorMultibandView::hasAdjacentGap (int band) const
{
    if (band < 0 || band >= bandCount)
        return false;

    // Bands that touch or overlap leave no gap; the space beyond the first and last band is not
    // counted.
    return (band > 0 && bandRanges[(size_t) band - 1].high < bandRanges[(size_t) band].low)
        || (band + 1 < bandCount && bandRanges[(size_t) band + 1].low > bandRanges[(size_t) band].high);
}

bool VelmorMultibandView::addButtonAt (juce::Point<float> p) const
{
    const auto plot = getPlotBounds();

    if (isInteracting() || plot.isEmpty())
        return false;

    const auto U = unit();

    // The add zone is a thin strip between 10 and 2 units above the plot's bottom.
    if (p.y < plot.getBottom() - 10.0f * U || p.y > plot.getBottom() - 2.0f * U || p.x < plot.getX() || p.x > plot.getRight())
        return false;

    // The detector strip and the edge labels keep priority where they reach into the zone.
    return ! isOverDetectorRange (p) && edgeValueAt (p) < 0 && canAddBandAt (p.x);
}
