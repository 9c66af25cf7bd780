// The multiband view's typed values (a crossover frequency on an edge label, or a value
// of the selected band's detector range) and the edits of the detector range itself.

#include "VelmorMultibandView.h"

#include "gui/look/TextPainters.h"
#include "presets/ParameterIds.h"
#include "processor/NewProjectAudioProcessor.h"

#include <cmath>

namespace
{
    // Smallest quotient of high to low that the limits below leave to a range: with the low end at
    // 100 Hz, the high end stops at 118 Hz.
    constexpr float minimumBandRatio = 1.18f;

    // An odd sequence value means a layout edit is in progress. The press and commit paths below
    // then give up instead of waiting.
    bool isLayoutEditOpen (const NewProjectAudioProcessor& p) { return (p.bandLayoutSequence.load() & 1) != 0; }
}

//==============================================================================
bool VelmorMultibandView::parseFrequencyText (const juce::String& text, float& hz)
{
    // A comma is read as the decimal point, so "1,5k" gives 1500 Hz and "1,234" gives 1.234 Hz,
    // not 1234 Hz.
    auto rest = text.trim().toLowerCase().replaceCharacter (',', '.');
    auto multiplier = 1.0;

    // "khz" has to be tested before "hz", because it ends with both: "2khz" stripped of "hz" would
    // leave "2k" and fail the digit check.
    if (rest.endsWith ("khz"))
    {
        rest = rest.dropLastCharacters (3).trim();
        multiplier = 1000.0;
    }
    else if (rest.endsWith ("k"))
    {
        rest = rest.dropLastCharacters (1).trim();
        multiplier = 1000.0;
    }
    else if (rest.endsWith ("hz"))
    {
        rest = rest.dropLastCharacters (2).trim();
    }

    // Signs, exponents, inner spaces and a second point are refused here. A lone "." passes
    // containsOnly, so at least one digit is required too.
    if (rest.isEmpty() || ! rest.containsOnly ("0123456789.") || ! rest.containsAnyOf ("0123456789")
        || rest.indexOfChar ('.') != rest.lastIndexOfChar ('.'))
        return false;

    const auto value = rest.getDoubleValue() * multiplier;

    // Checked as a double before the cast, since a long row of digits can overflow. On each
    // failure hz keeps the caller's value.
    if (! std::isfinite (value) || value <= 0.0 || value > 1.0e9)
        return false;

    hz = (float) value;
    return true;
}

juce::String VelmorMultibandView::formatFrequency (float hz)
{
    if (hz < 1000.0f)
        return juce::String (juce::roundToInt (hz)) + " Hz";

    return juce::String (hz / 1000.0f, 2) + " kHz";
}

//==============================================================================
void VelmorMultibandView::showValueEditor (const juce::String& text)
{
    // The text is set without a change message. The box must be visible before it asks for focus,
    // because a hidden component cannot take it, and selecting everything lets the first key
    // replace the old value.
    valueEditor.setText (text, juce::dontSendNotification);
    valueEditor.setVisible (true);
    valueEditor.toFront (false);
    valueEditor.grabKeyboardFocus();
    valueEditor.selectAll();
    repaint();
}

// Drops a running edge drag and any open edit without writing them, then opens the box on one band
// edge. The close must come before editEdge is set, as it resets that field to -1.
void VelmorMultibandView::openFrequencyEditor (int edge)
{
    endBandEdgeDrag (false);
    closeFrequencyEditor (false);

    // Each band has two edges, even for low and odd for high. With three bands the valid edges are
    // 0 to 5, and edge 3 is the high end of band 1.
    if (edge < 0 || edge >= 2 * bandCount)
        return;

    editEdge = edge;
    // The linked edge and the band count are remembered so that the commit can tell whether the
    // layout still matches the one the user saw.
    editLinkedEdge = linkedEdgeOf (edge);
    editBandCount = bandCount;
    positionFrequencyEditor();
    showValueEditor (juce::String (juce::roundToInt (edgeValue (edge))));
}

void VelmorMultibandView::positionFrequencyEditor()
{
    if (editEdge < 0 || editEdge >= 2 * bandCount)
        return;

    const auto U = unit();
    // The height argument grows as the unit shrinks: 21 at U = 1, but 38 at U = 0.5. The 0.01
    // floor prevents a division by zero.
    const auto bounds = edgeLabelBounds (editEdge, 76.0f, juce::jmax (21.0f, 19.0f / juce::jmax (U, 0.01f)));
    valueEditor.setBounds (bounds.toNearestInt());
    valueEditor.setFont (viewFont (juce::jmax (10.0f, 13.0f * U)));
}

// Closes whichever edit is using the shared valueEditor; a detector edit is passed on to
// closeDetectorEditor. With commit false, or with text that does not parse, nothing is written.
void VelmorMultibandView::closeFrequencyEditor (bool commit)
{
    if (detectorEditBand >= 0)
    {
        closeDetectorEditor (commit);
        return;
    }

    if (editEdge < 0)
        return;

    // The edit state is cleared before the box is hidden or a parameter is written, so a nested
    // call finds editEdge at -1 and returns.
    const auto e = std::exchange (editEdge, -1);
    const auto p = std::exchange (editLinkedEdge, -1);
    const auto n = std::exchange (editBandCount, 0);
    // Hiding the box and writing parameters can run callbacks that delete this view; the pointer
    // then turns null.
    const auto safe = juce::Component::SafePointer<VelmorMultibandView> (this);

    float typed = 0.0f;

    if (! commit || ! parseFrequencyText (valueEditor.getText(), typed))
    {
        valueEditor.setVisible (false);
        repaint();
        return;
    }

    valueEditor.setVisible (false);

    if (safe == nullptr)
        return;

    // Besides answering, this refreshes bandRanges and bandCount from the processor. linkedEdgeOf
    // and the limits below depend on those fresh values, so they must be assigned before the link
    // is compared.
    const auto writable = [&]
    {
        if (isLayoutEditOpen (processor) || n != processor.getBandCount() || e >= 2 * n)
            return false;

        bandRanges = processor.getBandRanges (n);
        bandCount = n;
        return linkedEdgeOf (e) == p;
    };

    if (writable())
    {
        const auto top = maxCrossover();
        float lo, hi;

        if (p >= 0)
        {
            // A linked crossover is the high edge of band k and the low edge of band k + 1: edges
            // 1 and 2 give k = 0. Both bands must keep the minimum ratio, so with band 0 starting
            // at 100 Hz and band 1 ending at 2000 Hz the crossover may lie from 118 to about
            // 1694.9 Hz.
            const auto k = juce::jmin (e, p) / 2;
            lo = bandRanges[(size_t) k].low * minimumBandRatio;
            hi = bandRanges[(size_t) k + 1].high / minimumBandRatio;
        }
        else if ((e & 1) != 0)
        {
            // An unlinked high edge may rise to the next band's low edge, or to the top for the
            // last band, but not into its neighbour.
            const auto k = e / 2;
            lo = bandRanges[(size_t) k].low * minimumBandRatio;
            hi = k + 1 < n ? bandRanges[(size_t) k + 1].low : top;
        }
        else
        {
            const auto k = e / 2;
            // An unlinked low edge may fall to the previous band's high edge, or to 20 Hz for the
            // first band.
            lo = k > 0 ? bandRanges[(size_t) k - 1].high : 20.0f;
            hi = bandRanges[(size_t) k].high / minimumBandRatio;
        }

        // Rounding inwards keeps a whole number of Hz inside the limits: 118.4 becomes 119 and
        // 1694.9 becomes 1694. If no whole number fits between them, nothing is written.
        lo = std::ceil (lo);
        hi = std::floor (hi);

        if (lo <= hi)
        {
            const auto v = juce::jlimit (lo, hi, (float) std::round (typed));
            EditList list;

            if (p >= 0)
                pushCrossover (list, juce::jmin (e, p) / 2, v);
            else
                list.push (e, v);

            {
                // The enclosing block ends the edit scope before the latency report and update()
                // run.
                BandLayoutEditScope scope (processor);
                unsigned int seen = 0;

                // The scope and the band count are tested again before each write, because a write
                // may change the layout. Edits already written stay in place.
                for (int i = 0; scope.isOpen() && i < list.size && processor.getBandCount() == n; ++i)
                {
                    const auto [edge, hz] = list.edits[(size_t) i];

                    // seen holds one bit per edge, so edge 3 sets the value 8. An edge out of
                    // range, a non-finite frequency or a repeated edge ends the loop.
                    if (edge < 0 || edge >= 2 * n || ! std::isfinite (hz) || (seen & (1u << edge)) != 0)
                        break;

                    seen |= 1u << edge;
                    const auto high = (edge & 1) != 0;
                    auto value = juce::jlimit (20.0f, top, hz);

                    // A high edge at the ceiling is stored as 20000 Hz, even where maxCrossover()
                    // is lower.
                    if (high && value >= top - 0.001f)
                        value = 20000.0f;

                    processor.setParameterValue (bandRangeParameterId (edge / 2, high), value);
                }
            }

            processor.triggerLatencyReportIfStale();
        }
    }

    if (safe != nullptr)
    {
        update();
        repaint();
    }
}

//==============================================================================
void VelmorMultibandView::handleDetectorPress (const juce::MouseEvent& event)
{
    mousePosition = event.position;
    setMouseCursor (juce::MouseCursor::NormalCursor);

    if (isLayoutEditOpen (processor))
        return;

    // A press commits a pending typed value, unlike opening an editor, which discards it. The
    // update() that follows must run before the band and its range are read, so that they reflect
    // that commit.
    endBandEdgeDrag (false);
    closeFrequencyEditor (true);
    clickArmed = false;
    update();

    const auto b = juce::jmax (0, juce::jlimit (0, bandCount - 1, selectedBand));
    const auto c = processor.getBandDetectorRange (b);
    const auto d = detectorLabelAt (event.position, c);

    if (event.mods.isRightButtonDown())
    {
        processor.clearBandDetectorOverride (b, bandCount);
        update();
        return;
    }

    if (! event.mods.isLeftButtonDown())
        return;

    // A double click on a label opens the editor for that end; anywhere else it clears the
    // override, as a right press does.
    if (event.getNumberOfClicks() >= 2)
    {
        if (d >= 0)
        {
            openDetectorEditor (b, d);
        }
        else
        {
            processor.clearBandDetectorOverride (b, bandCount);
            update();
        }

        return;
    }

    const auto x = event.position.x;
    detectorDragBand = b;
    detectorDragBandCount = bandCount;
    // Stays false until the first drag step, so a plain click writes nothing when the drag ends.
    detectorDragMoved = false;
    detectorDragRange = detectorDragStartRange = c;
    detectorDragStartFrequency = xToFrequency (x);
    detectorDragStartX = x;

    if (d >= 0)
    {
        detectorDragPart = d == 0 ? DetectorPart::lowEnd : DetectorPart::highEnd;
    }
    else
    {
        // The grips are widened by at least 2 pixels for easier grabbing. On a narrow range both
        // can contain the pointer; the nearer end then wins, and a tie goes to the low end.
        const auto grow = juce::jmax (2.0f, 3.0f * detectorUnit());
        const auto inLow = detectorGripBounds (0, c).expanded (grow).contains (event.position);
        const auto inHigh = detectorGripBounds (1, c).expanded (grow).contains (event.position);

        if (inLow && inHigh)
            detectorDragPart = std::abs (x - frequencyToX (c.low)) <= std::abs (x - frequencyToX (c.high)) ? DetectorPart::lowEnd
                                                                                                          : DetectorPart::highEnd;
        else if (inLow)
            detectorDragPart = DetectorPart::lowEnd;
        else if (inHigh)
            detectorDragPart = DetectorPart::highEnd;
        else if (detectorTrackBounds (c).contains (event.position) || (x >= frequencyToX (c.low) && x <= frequencyToX (c.high)))
            detectorDragPart = DetectorPart::wholeRange;
        else
            detectorDragPart = DetectorPart::newRange;
    }

    // Keeps the distance between the pointer and the grabbed end, so that the end does not jump: a
    // press 4 pixels to its right gives 4, which each drag step subtracts.
    if (detectorDragPart == DetectorPart::lowEnd)
        detectorDragGrabOffset = x - frequencyToX (c.low);
    else if (detectorDragPart == DetectorPart::highEnd)
        detectorDragGrabOffset = x - frequencyToX (c.high);
    else
        detectorDragGrabOffset = 0.0f;
}

void VelmorMultibandView::dragDetectorStep (const juce::MouseEvent& event)
{
    // A changed band count makes the pressed band's index meaningless, so the drag is dropped
    // unwritten.
    if (processor.getBandCount() != detectorDragBandCount)
    {
        endDetectorDrag (false);
        return;
    }

    const auto top = maxCrossover();
    const auto isEnd = detectorDragPart == DetectorPart::lowEnd || detectorDragPart == DetectorPart::highEnd;
    const auto x = event.position.x;
    const auto m = juce::jlimit (20.0f, top, xToFrequency (x - (isEnd ? detectorDragGrabOffset : 0.0f)));
    auto range = detectorDragRange;

    switch (detectorDragPart)
    {
        case DetectorPart::lowEnd:
            range.low = juce::jmin (m, range.high / minimumBandRatio);
            break;

        case DetectorPart::highEnd:
            // The upper limit is raised to the lower one where needed, since jlimit needs them in
            // order: a low end of 19000 Hz asks for at least 22420 Hz, which can exceed top.
            range.high = juce::jlimit (range.low * minimumBandRatio, juce::jmax (top, range.low * minimumBandRatio), m);
            break;

        case DetectorPart::wholeRange:
        {
            // Both ends are multiplied by one ratio taken from the press values, so the width in
            // octaves is kept and rounding does not build up. For 200 to 2000 Hz and a top of
            // 20000 Hz, the ratio may run from 0.1 to 10.
            const auto start = detectorDragStartRange;
            const auto rMin = 20.0f / start.low;
            const auto rMax = top / start.high;

            if (rMin <= rMax)
            {
                // Dragging across the full plot width is a factor of 1000, and half the width
                // about 31.6.
                const auto t = juce::jlimit (-1.0f, 1.0f, (x - detectorDragStartX) / juce::jmax (getPlotBounds().getWidth(), 1.0f));
                const auto ratio = juce::jlimit (rMin, rMax, std::pow (1000.0f, t));
                range = { start.low * ratio, start.high * ratio };
            }

            break;
        }

        case DetectorPart::newRange:
            // The pointer may move to either side of the press point, so the ends are sorted here.
            range = { juce::jmin (detectorDragStartFrequency, m), juce::jmax (detectorDragStartFrequency, m) };
            break;

        case DetectorPart::none:
            break;
    }

    // sanitiseBandRanges works on a whole layout, so the range is passed as a layout of one band.
    // Only the view's copy changes here; the processor receives it in endDetectorDrag.
    BandRanges single {};
    single[0] = range;
    detectorDragRange = sanitiseBandRanges (single, 1, top)[0];
    detectorDragMoved = true;
    repaint();
}

void VelmorMultibandView::endDetectorDrag (bool commit)
{
    if (detectorDragBand < 0)
        return;

    // The drag fields are reset before the write, so a nested call returns at the check above.
    const auto band = std::exchange (detectorDragBand, -1);
    const auto count = std::exchange (detectorDragBandCount, 0);
    const auto moved = std::exchange (detectorDragMoved, false);
    detectorDragPart = DetectorPart::none;

    if (commit && moved)
        processor.setBandDetectorRange (band, detectorDragRange, count);

    repaint();
}

//==============================================================================
void VelmorMultibandView::openDetectorEditor (int band, int end)
{
    // Both closes must precede the new detectorEditBand; once that is set, closeFrequencyEditor
    // would close the edit being opened.
    closeFrequencyEditor (false);
    closeDetectorEditor (false);

    detectorEditBand = band;
    detectorEditEnd = end;
    detectorEditBandCount = bandCount;

    // Presses on other components reach only a global listener. The flag pairs one registration
    // with the one removal in closeDetectorEditor.
    if (! outsideClickRegistered)
    {
        juce::Desktop::getInstance().addGlobalMouseListener (&outsideClick);
        outsideClickRegistered = true;
    }

    const auto range = processor.getBandDetectorRange (band);
    positionDetectorEditor();
    showValueEditor (juce::String (juce::roundToInt (end == 0 ? range.low : range.high)));
}

void VelmorMultibandView::positionDetectorEditor()
{
    if (detectorEditBand < 0)
        return;

    const auto plot = getPlotBounds();
    const auto u = detectorUnit();
    const auto label = detectorLabelBounds (detectorEditEnd, processor.getBandDetectorRange (detectorEditBand));
    const auto hb = juce::jmax (16.0f, 17.0f * u);
    // Keeps the box inside the plot: with a plot 200 high and a box of 17, its top lies at most
    // 183 below the plot's. The jmax with 0 keeps the limits in order when the plot is smaller
    // than the box.
    const auto y = juce::jlimit (plot.getY(), plot.getY() + juce::jmax (0.0f, plot.getHeight() - hb), label.getCentreY() - hb / 2.0f);
    const auto x = juce::jlimit (plot.getX(), plot.getX() + juce::jmax (0.0f, plot.getWidth() - label.getWidth()), label.getX());
    const juce::Rectangle<float> bounds (x, y, juce::jmin (plot.getWidth(), label.getWidth()), juce::jmin (plot.getHeight(), hb));
    valueEditor.setBounds (bounds.toNearestInt());
    valueEditor.setFont (viewFont (juce::jmax (9.0f, 13.0f * u)));
}

void VelmorMultibandView::closeDetectorEditor (bool commit)
{
    if (detectorEditBand < 0)
        return;

    const auto band = std::exchange (detectorEditBand, -1);
    const auto end = std::exchange (detectorEditEnd, -1);
    const auto count = std::exchange (detectorEditBandCount, 0);

    if (outsideClickRegistered)
    {
        juce::Desktop::getInstance().removeGlobalMouseListener (&outsideClick);
        outsideClickRegistered = false;
    }

    float typed = 0.0f;

    if (commit && parseFrequencyText (valueEditor.getText(), typed))
    {
        const auto safe = juce::Component::SafePointer<VelmorMultibandView> (this);
        valueEditor.setVisible (false);

        if (safe == nullptr)
            return;

        // The value is written only if the band count is the one seen at opening and no layout
        // edit is in progress; otherwise it is dropped.
        if (count == processor.getBandCount() && band < count && ! isLayoutEditOpen (processor))
        {
            auto r = processor.getBandDetectorRange (band);
            const auto g = (float) std::round (typed);

            // Only the edited end moves. For 200 to 2000 Hz, typing 100 for the high end gives 236
            // Hz, and typing 5000 for the low end gives about 1694.9 Hz.
            if (end == 1)
                r.high = juce::jlimit (r.low * minimumBandRatio, juce::jmax (maxCrossover(), r.low * minimumBandRatio), g);
            else
                r.low = juce::jmax (20.0f, juce::jmin (g, r.high / minimumBandRatio));

            processor.setBandDetectorRange (band, r, count);

            if (safe != nullptr)
                update();
        }
    }
    else
    {
        valueEditor.setVisible (false);
    }

    repaint();
}

// Discards the detector edit on a press outside the view. Presses on the view or its descendants
// are left alone here, so that typing can go on and handleDetectorPress can commit the text.
void VelmorMultibandView::DetectorOutsideClick::mouseDown (const juce::MouseEvent& event)
{
    if (view.detectorEditBand < 0)
        return;

    auto* pressed = event.originalComponent;

    if (pressed != &view && ! view.isParentOf (pressed))
        view.closeDetectorEditor (false);
}
