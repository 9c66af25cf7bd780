// The multiband view's mouse edits of the band layout: the press dispatch, selecting
// bands, dragging edges, crossovers and whole bands (staged in the processor's pending
// ranges, written at the release), adding, removing, switching off and soloing bands,
// joining, extending and unlinking edges.

#include "VelmorMultibandView.h"

#include "presets/ParameterIds.h"
#include "processor/NewProjectAudioProcessor.h"

#include <cmath>

namespace
{
    // Turns presses and drags on the plot into changes of the processor's band layout. A press
    // runs through an ordered list of targets, and the first match takes it. Drag steps collect
    // new edge values in an EditList and store them in the processor's pending ranges; the release
    // writes the touched edges as parameters and clears the pending ranges. Adding, removing,
    // joining and unlinking bypass that staging. Edges are numbered 2 * band for the low edge and
    // 2 * band + 1 for the high edge throughout.
    constexpr float minimumBandRatio = 1.18f;

    // The sequence is odd while a layout edit is open: 6 means idle, 7 means an edit is under way.
    bool isLayoutEditOpen (const NewProjectAudioProcessor& p) { return (p.bandLayoutSequence.load() & 1) != 0; }

    bool isPlainLeftPress (const juce::ModifierKeys& m)
    {
        return m.isLeftButtonDown() && ! m.isCommandDown() && ! m.isShiftDown() && ! m.isAltDown() && ! m.isRightButtonDown();
    }

    // Mask 0b10100 gives band 2; an empty mask falls back to band 0.
    int lowestBand (unsigned int mask)
    {
        for (int band = 0; band < 5; ++band)
            if ((mask & (1u << band)) != 0)
                return band;

        return 0;
    }
}

//==============================================================================
void VelmorMultibandView::mouseMove (const juce::MouseEvent& event)
{
    mousePosition = event.position;
    const auto p = event.position;

    // Tested in the order a press is dispatched, detector strip first, so the cursor announces
    // what a click here would reach.
    if (isOverDetectorRange (p))
        setMouseCursor (juce::MouseCursor::NormalCursor);
    else if (edgeValueAt (p) >= 0)
        setMouseCursor (juce::MouseCursor::IBeamCursor);
    else if (addButtonAt (p) || removeButtonAt (p) >= 0 || powerButtonAt (p) >= 0 || soloButtonAt (p) >= 0)
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
    else
        setMouseCursor (juce::MouseCursor::NormalCursor);

    repaint();
}

void VelmorMultibandView::mouseExit (const juce::MouseEvent&)
{
    // The plot starts at x = 0 or further right, so -1 puts the stored pointer outside it and
    // hover tests on that point fail.
    mousePosition.x = -1.0f;
    repaint();
}

void VelmorMultibandView::mouseDown (const juce::MouseEvent& event)
{
    closeDetectorEditor (false);

    // The detector strip is asked first, so a band edge running through it cannot be grabbed
    // there.
    if (isOverDetectorRange (event.position))
        handleDetectorPress (event);
    else
        handleMouseDown (event);
}

void VelmorMultibandView::mouseDrag (const juce::MouseEvent& event)
{
    // A detector drag owns the gesture up to the release, and the band drags below are not
    // consulted.
    if (detectorDragBand >= 0)
    {
        if (event.mouseWasDraggedSinceMouseDown())
            dragDetectorStep (event);

        return;
    }

    // While another layout edit is open the step is skipped but the drag stays alive, so a later
    // move picks it up again. The movement test keeps the small jitter of a click from shifting an
    // edge.
    if (isLayoutEditOpen (processor) || ! event.mouseWasDraggedSinceMouseDown())
        return;

    if (dragEdge >= 0)
        dragEdgeStep (event);
    else if (dragBand >= 0)
        dragBandStep (event);
}

void VelmorMultibandView::mouseUp (const juce::MouseEvent& event)
{
    if (detectorDragBand >= 0)
    {
        mousePosition = event.position;
        setMouseCursor (juce::MouseCursor::NormalCursor);
        endDetectorDrag (true);
        return;
    }

    // Also reached after a plain click; with nothing staged it just resets the drag state and
    // writes no parameter.
    endBandEdgeDrag (true);
}

//==============================================================================
void VelmorMultibandView::handleMouseDown (const juce::MouseEvent& event)
{
    if (isLayoutEditOpen (processor))
        return;

    // Drops what an unfinished drag may have left staged, without writing it, before the new press
    // is judged against refreshed bands.
    endBandEdgeDrag (false);
    update();
    mousePosition = event.position;

    const auto p = event.position;
    const auto& mods = event.mods;
    const auto clicks = event.getNumberOfClicks();

    // The add zone.
    if (isPlainLeftPress (mods) && addButtonAt (p))
    {
        // clickArmed means that the previous single press landed on a band's body or on empty
        // plot. A double-click may add a band or fill gaps just in that case, so presses with
        // another meaning disarm it.
        clickArmed = false;

        // The second press of a double-click is swallowed, so a double-click in the add zone
        // queues one band and not two.
        if (clicks == 1)
            queueAddAtFrequency (xToFrequency (p.x));

        repaint();
        return;
    }

    if (! getPlotBounds().contains (p))
        return;

    const auto e = edgeGripAt (p);
    const auto b = bandAtX (p.x);

    // A value label: a double-click types the crossover frequency.
    if (isPlainLeftPress (mods))
    {
        if (const auto v = edgeValueAt (p); v >= 0)
        {
            // Even a single press on a label ends here, so it neither grabs the edge nor selects
            // the band beneath, and the second press can open the editor.
            clickArmed = false;

            if (clicks >= 2)
                openFrequencyEditor (v);

            return;
        }
    }

    // Ctrl-click toggles a band in the selection.
    if (mods.isLeftButtonDown() && mods.isCommandDown() && ! mods.isRightButtonDown() && b >= 0)
    {
        auto mask = selectionMask ^ (1u << b);

        // The selection may not become empty: Ctrl-clicking the sole selected band keeps it
        // selected.
        if (mask == 0)
            mask = 1u << b;

        // If the click removed its own band, the lowest remaining one becomes primary. With bands
        // 1 and 2 selected, Ctrl-clicking band 2 leaves mask 0b010 and primary 1.
        const auto primary = (mask & (1u << b)) != 0 ? b : lowestBand (mask);
        setSelectedBands (mask, primary);
        anchorBand = primary;
        clickArmed = false;

        if (onBandSelectionChanged)
            onBandSelectionChanged (mask, primary);

        return;
    }

    if (mods.isRightButtonDown())
    {
        // edgeGripAt also reports an edge whose line is merely close, at any height of the plot.
        // The extra test limits the menu to the grip area plus 3 pixels; elsewhere a right press
        // removes the band under the pointer.
        if (e >= 0 && linkedEdgeOf (e) >= 0 && linkedGripBounds (e).expanded (3.0f).contains (p))
            showLinkedEdgeMenu (e);
        else if (b >= 0)
            requestRemoveBand (b);

        return;
    }

    // Shift-click selects the bands from the anchor to this one.
    if (mods.isLeftButtonDown() && mods.isShiftDown() && ! mods.isAltDown() && b >= 0 && e < 0)
    {
        // The anchor may be left over from a layout with more bands, so it is brought back into
        // range.
        const auto a = juce::jlimit (0, bandCount - 1, anchorBand);
        const auto from = juce::jmin (a, b), to = juce::jmax (a, b);
        unsigned int mask = 0;

        // Anchor 3 and a click on band 1 select bands 1 to 3, mask 0b1110.
        for (int band = from; band <= to; ++band)
            mask |= 1u << band;

        setSelectedBands (mask, b);
        // The anchor stays where it was, so the next Shift-click spans from the same band again.
        anchorBand = a;
        clickArmed = false;

        if (onBandSelectionChanged)
            onBandSelectionChanged (mask, b);

        return;
    }

    if (! mods.isLeftButtonDown())
        return;

    if (clicks == 1)
    {
        clickArmed = false;

        // Buttons are tested before edges because they sit close to the band's high edge, within
        // reach of its grab tolerance.
        if (const auto band = removeButtonAt (p); band >= 0)
        {
            requestRemoveBand (band);
        }
        else if (const auto powered = powerButtonAt (p); powered >= 0)
        {
            processor.setBandEnabled (powered, ! processor.isBandEnabled (powered));
            update();
            repaint();
        }
        else if (const auto soloed = soloButtonAt (p); soloed >= 0)
        {
            // Pressing the soloed band's button again stores -1, which means no solo.
            processor.setSoloBand (processor.soloBand.load() == soloed ? -1 : soloed);
            update();
            repaint();
        }
        else if (e >= 0)
        {
            selectBand (e / 2);
            dragEdge = e;
            // Keeps the edge from jumping to the pointer: a line at x = 200 pressed at 203 gives
            // an offset of 3, which dragEdgeStep subtracts again.
            dragGrabOffset = p.x - frequencyToX (edgeValue (e));
            dragAltHeld = mods.isAltDown();
            // Alt moves the edge alone, even out of a link; otherwise a linked partner travels
            // with it.
            dragPartnerEdge = dragAltHeld ? -1 : linkedEdgeOf (e);

            // Shift ties in the facing edge of the next band even across a gap, and the first step
            // that moves them puts both on one frequency.
            if (dragPartnerEdge < 0 && ! dragAltHeld && mods.isShiftDown())
                dragPartnerEdge = neighbourEdgeOf (e);

            setMouseCursor (juce::MouseCursor::NormalCursor);
        }
        else
        {
            if (b >= 0)
            {
                selectBand (b);
                dragBand = b;
                // The drag scales this starting range at each step instead of the last result, so
                // rounding does not add up.
                dragBandStartRange = bandRanges[(size_t) b];
                dragBandStartX = p.x;
                dragBandCount = bandCount;
                // Links are taken at the press and kept for the drag. Looking them up later would
                // also pick up a neighbour that the band merely touches on its way.
                dragBandLowPartner = linkedEdgeOf (2 * b);
                dragBandHighPartner = linkedEdgeOf (2 * b + 1);
                setMouseCursor (juce::MouseCursor::NormalCursor);
            }

            clickArmed = true;
        }

        return;
    }

    // Double click.
    if (e >= 0)
    {
        if (const auto partner = linkedEdgeOf (e); partner >= 0)
        {
            if (linkedGripBounds (e).contains (p))
            {
                // Linked edges 3 and 4 give crossover 1, the one above band 1.
                unlinkCrossover (juce::jmin (e, partner) / 2);
                clickArmed = false;
                return;
            }
        }
        else if (edgeGripBounds (e).contains (p))
        {
            joinOrExtendEdge (e);
            clickArmed = false;
            return;
        }
    }

    // Grips and buttons have their own meaning, so a double-click fills gaps or adds a band just
    // outside them.
    if (clickArmed && e < 0 && removeButtonAt (p) < 0 && powerButtonAt (p) < 0 && soloButtonAt (p) < 0)
    {
        if (b >= 0 && isBandSelected (b) && hasAdjacentGap (b))
        {
            // Both gaps are determined before the first join, since joinOrExtendEdge refreshes
            // bandRanges.
            const auto gapBelow = b > 0 && bandRanges[(size_t) b - 1].high < bandRanges[(size_t) b].low;
            const auto gapAbove = b + 1 < bandCount && bandRanges[(size_t) b + 1].low > bandRanges[(size_t) b].high;

            if (gapBelow)
                joinOrExtendEdge (2 * b);

            if (gapAbove)
                joinOrExtendEdge (2 * b + 1);
        }
        else
        {
            queueAddAtFrequency (xToFrequency (p.x));
        }
    }

    clickArmed = false;
}

//==============================================================================
void VelmorMultibandView::pushCrossover (EditList& list, int lowerBand, float hz) const
{
    // Moves both edges of a crossover to one frequency. The list is stored in order, so the order
    // decides what a reader sees in between: from 500 to 600 Hz the lower band's high edge goes
    // first, from 500 to 400 Hz the upper band's low edge does. The two bands overlap for a moment
    // instead of leaving a gap.
    const auto highEdge = 2 * lowerBand + 1;

    if (hz >= edgeValue (highEdge))
    {
        list.push (highEdge, hz);
        list.push (highEdge + 1, hz);
    }
    else
    {
        list.push (highEdge + 1, hz);
        list.push (highEdge, hz);
    }
}

void VelmorMultibandView::dragEdgeStep (const juce::MouseEvent& event)
{
    const auto count = processor.getBandCount();
    const auto band = dragEdge / 2;

    // Bands can disappear during a drag; the indices taken at the press would then point past the
    // layout, so the drag is dropped unwritten.
    if (band >= count || (dragPartnerEdge >= 0 && dragPartnerEdge / 2 >= count))
    {
        endBandEdgeDrag (false);
        update();
        return;
    }

    const auto h = event.position.x - dragGrabOffset;
    const auto target = xToFrequency (h);
    EditList list;

    if (dragPartnerEdge >= 0)
    {
        // k is the band below the crossover. Both bands must keep the minimum ratio: with a low of
        // 100 Hz and an upper high of 2000 Hz the crossover can move between 118 and about 1695
        // Hz.
        const auto k = juce::jmin (dragEdge, dragPartnerEdge) / 2;
        const auto lo = bandRanges[(size_t) k].low * minimumBandRatio;
        const auto hi = bandRanges[(size_t) k + 1].high / minimumBandRatio;

        // The limits cross when the two bands together span less than 1.18 squared, about 1.39.
        // There is then no valid position and the list stays empty.
        if (lo <= hi)
            pushCrossover (list, k, juce::jlimit (lo, hi, target));
    }
    else
    {
        // A free edge is limited by its own band's minimum width on one side and by the
        // neighbour's facing edge, or the end of the range, on the other.
        const auto high = (dragEdge & 1) != 0;
        const auto& range = bandRanges[(size_t) band];
        const auto lo = high ? range.low * minimumBandRatio : (band > 0 ? bandRanges[(size_t) band - 1].high : 20.0f);
        const auto hi = high ? (band + 1 < bandCount ? bandRanges[(size_t) band + 1].low : maxCrossover())
                             : range.high / minimumBandRatio;

        if (lo <= hi)
        {
            auto value = juce::jlimit (lo, hi, target);

            // Within 5 units the edge takes the neighbour's exact value. linkedEdgeOf compares
            // with ==, so copying the value is what links the two.
            if (! dragAltHeld)
                if (const auto neighbour = neighbourEdgeOf (dragEdge); neighbour >= 0)
                    if (std::abs (h - frequencyToX (edgeValue (neighbour))) <= 5.0f * unit())
                        value = edgeValue (neighbour);

            list.push (dragEdge, value);
        }
    }

    // Called with an empty list too, since it also refreshes the ranges and the pointer position.
    dragBandEdge (list, event);
}

void VelmorMultibandView::dragBandStep (const juce::MouseEvent& event)
{
    const auto count = processor.getBandCount();

    // After a change in the number of bands the index could mean a different band, so the drag
    // ends unwritten.
    if (count != dragBandCount || count != bandCount || dragBand >= bandCount)
    {
        endBandEdgeDrag (false);
        update();
        return;
    }

    // A press that moved must not count as the first half of a double-click.
    clickArmed = false;
    const auto ranges = processor.getBandRanges (bandCount);
    const auto i = dragBand;
    const auto lowLinked = dragBandLowPartner >= 0;
    const auto highLinked = dragBandHighPartner >= 0;

    // A linked neighbour gives way until it reaches its minimum width; an unlinked one stops the
    // band at its facing edge.
    const auto lo = i == 0 ? 20.0f : (lowLinked ? ranges[(size_t) i - 1].low * minimumBandRatio : ranges[(size_t) i - 1].high);
    const auto hi = i == bandCount - 1 ? maxCrossover()
                                       : (highLinked ? ranges[(size_t) i + 1].high / minimumBandRatio : ranges[(size_t) i + 1].low);

    const auto start = dragBandStartRange;
    // The factors that keep both edges within the limits. A start of 200 to 800 Hz with limits 100
    // and 1600 Hz allows 0.5 to 2.
    const auto rMin = lo / start.low;
    const auto rMax = hi / start.high;

    if (rMin > rMax)
        return;

    const auto plotWidth = juce::jmax (getPlotBounds().getWidth(), 1.0f);
    const auto t = juce::jlimit (-1.0f, 1.0f, (event.position.x - dragBandStartX) / plotWidth);
    // The axis covers a factor of 1000, so a move by a tenth of the plot width multiplies both
    // edges by about 2. One factor for both keeps the band's width on the logarithmic axis.
    const auto ratio = juce::jlimit (rMin, rMax, std::pow (1000.0f, t));
    auto low = juce::jlimit (lo, hi, ratio * start.low);
    const auto high = juce::jlimit (lo, hi, ratio * start.high);

    // A band narrower than the minimum ratio has its low edge pulled down to widen it. If that
    // breaks the lower limit, the step is given up below.
    if (high < low * minimumBandRatio)
        low = juce::jmin (high / minimumBandRatio, low);

    if (low < lo)
    {
        repaint();
        return;
    }

    EditList list;
    const auto pushLow = [&]
    {
        list.push (2 * i, low);

        if (lowLinked)
            list.push (dragBandLowPartner, low);
    };
    const auto pushHigh = [&]
    {
        list.push (2 * i + 1, high);

        if (highLinked)
            list.push (dragBandHighPartner, high);
    };

    // Moving up, the high edge goes first. Taking 200 to 240 Hz to 300 to 360 Hz low edge first
    // would briefly leave a low of 300 above a high of 240; moving down needs the reverse order.
    if (low > ranges[(size_t) i].low)
    {
        pushHigh();
        pushLow();
    }
    else
    {
        pushLow();
        pushHigh();
    }

    dragBandEdge (list, event);
}

void VelmorMultibandView::dragBandEdge (const EditList& list, const juce::MouseEvent& event)
{
    const auto n = bandCount;
    // The view's members are touched after the staging block just if the component still exists.
    const auto safe = juce::Component::SafePointer<VelmorMultibandView> (this);

    if (list.size > 0)
    {
        auto& pending = processor.pendingBandRanges;

        // The first step that changes something copies the whole layout into the pending ranges,
        // so untouched edges have values too. If the layout is busy or ranges are already pending,
        // nothing is staged and the next step tries again.
        if (! pendingStaged)
        {
            BandLayoutEditScope scope (processor);

            if (scope.isOpen() && processor.getBandCount() == n && pending.count.load() < 1)
            {
                pending.set (processor.getBandRanges (n), n);
                pendingEdgeMask = 0;
                pendingStaged = true;
            }
        }

        if (pendingStaged)
        {
            BandLayoutEditScope scope (processor);
            auto valid = ! list.overflowed && scope.isOpen() && processor.getBandCount() == n && pending.count.load() == n;
            unsigned int seen = 0;

            // The whole list is checked before the first store, so a bad edit cannot leave half a
            // step behind. Rejected are unknown edges, values that are not finite and an edge
            // listed twice; the range test before the shift keeps a bad index out of the mask.
            for (int i = 0; valid && i < list.size; ++i)
            {
                const auto [edge, hz] = list.edits[(size_t) i];
                valid = edge >= 0 && edge < 2 * n && std::isfinite (hz) && (seen & (1u << edge)) == 0;
                seen |= edge >= 0 && edge < 2 * n ? 1u << edge : 0u;
            }

            if (! valid)
            {
                // Closed by hand because endBandEdgeDrag opens a scope of its own.
                scope.close();
                endBandEdgeDrag (false);
            }
            else
            {
                const auto top = maxCrossover();

                for (int i = 0; i < list.size; ++i)
                {
                    const auto [edge, hz] = list.edits[(size_t) i];
                    auto& slot = (edge & 1) != 0 ? pending.high[(size_t) (edge / 2)] : pending.low[(size_t) (edge / 2)];
                    slot.store (juce::jlimit (20.0f, top, hz));
                    // Remembers the touched edges, as the release writes no others.
                    pendingEdgeMask |= 1u << edge;
                }
            }
        }
    }

    if (safe == nullptr)
        return;

    if (processor.getBandCount() == bandCount)
    {
        bandRanges = processor.getBandRanges (bandCount);
    }
    else
    {
        endBandEdgeDrag (false);
        update();
    }

    mousePosition = event.position;
    repaint();
}

void VelmorMultibandView::endBandEdgeDrag (bool commit)
{
    const auto wasDragging = dragEdge >= 0 || dragBand >= 0;
    // Saved before the reset below. A click that staged nothing leaves early and writes nothing.
    const auto wasStaged = pendingStaged;

    dragAltHeld = false;
    pendingStaged = false;
    dragBandLowPartner = dragBandHighPartner = -1;
    dragBand = dragPartnerEdge = -1;
    dragBandCount = 0;
    dragEdge = -1;

    if (wasDragging)
        repaint();

    if (! wasStaged)
        return;

    auto& pending = processor.pendingBandRanges;
    const auto mask = std::exchange (pendingEdgeMask, 0u);

    {
        BandLayoutEditScope scope (processor);

        if (! scope.isOpen())
        {
            // Another edit holds the layout: the staged edges are dropped unwritten, so
            // the audio returns to the parameters and the next drag can stage again.
            pending.clear();
            return;
        }

        if (const auto c = pending.count.load(); c > 0)
        {
            // Has to be read before clear() empties the pending ranges.
            const auto ranges = processor.getBandRanges (c);
            const auto top = maxCrossover();

            // With commit false the loop is skipped, but the pending ranges are still cleared. The
            // count is tested again before each edge, so writing stops if the layout changes size
            // in between.
            for (int edge = 0; commit && edge < 2 * c && processor.getBandCount() == c; ++edge)
            {
                if ((mask & (1u << edge)) == 0)
                    continue;

                const auto& range = ranges[(size_t) (edge / 2)];
                const auto high = (edge & 1) != 0;
                auto value = high ? range.high : range.low;

                // An edge at the crossover limit is stored as 20000, the top of the axis, and not
                // as the current limit. The small margin absorbs rounding.
                if (high && value >= top - 0.001f)
                    value = 20000.0f;

                processor.setParameterValue (bandRangeParameterId (edge / 2, high), value);
            }
        }

        pending.clear();
    }

    // Runs after the scope has closed, for abandoned drags as well.
    processor.triggerLatencyReportIfStale();
}

//==============================================================================
void VelmorMultibandView::queueAddAtFrequency (float hz)
{
    // Lets the mouse handler return before the layout changes; the pointer check covers a view
    // deleted in the meantime.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<VelmorMultibandView> (this), hz]
    {
        if (auto* view = safe.getComponent())
            view->runQueuedAdd (hz);
    });
}

void VelmorMultibandView::runQueuedAdd (float hz)
{
    // Time has passed since the press, so the layout and the position are judged afresh.
    if (isLayoutEditOpen (processor))
        return;

    update();
    const auto x = frequencyToX (hz);

    if (! canAddBandAt (x))
        return;

    const auto f = xToFrequency (x);
    const auto safe = juce::Component::SafePointer<VelmorMultibandView> (this);
    const auto count = processor.getBandCount();

    if (const auto i = bandAtX (x); i >= 0 && count <= 4 && i < count)
    {
        const auto ranges = processor.getBandRanges (count);
        const auto& range = ranges[(size_t) i];

        // Splits the band when both parts keep the minimum ratio. A band from 200 to 2000 Hz can
        // be split between 236 and about 1695 Hz, and the new band i + 1 runs from f to the old
        // high edge.
        if (range.low * minimumBandRatio <= f && f <= range.high / minimumBandRatio)
        {
            processor.insertBand (i + 1, { f, range.high }, i, true);

            if (safe != nullptr)
            {
                update();
                selectBand (i + 1);
            }

            return;
        }
    }

    const auto n = gapAtX (x);

    if (n < 0)
        return;

    const auto lower = n == 0 ? 20.0f : bandRanges[(size_t) n - 1].high;
    const auto upper = n == bandCount ? maxCrossover() : bandRanges[(size_t) n].low;
    // In a gap the new band is at most one octave wide and centred on the click on the logarithmic
    // axis. A click at 400 Hz in a gap from 100 to 1600 Hz gives about 283 to 566 Hz.
    const auto g = juce::jmin (upper / lower, 2.0f);
    auto low = f / std::sqrt (g);
    // Close to an end the band is shifted, not cut. In that same gap a click at 120 Hz gives 100
    // to 200 Hz, and one at 1500 Hz gives 800 to 1600 Hz.
    low = low >= lower ? juce::jmin (upper / g, low) : lower;

    processor.insertBand (n, { low, low * g }, selectedBand, false);

    if (safe != nullptr)
    {
        update();
        selectBand (n);
    }
}

void VelmorMultibandView::requestRemoveBand (int band)
{
    // The last remaining band cannot be removed.
    if (isLayoutEditOpen (processor) || bandCount < 2 || band < 0 || band >= bandCount)
        return;

    const auto safe = juce::Component::SafePointer<VelmorMultibandView> (this);
    processor.removeBand (band);

    if (safe != nullptr)
    {
        update();
        // The band that moved into the freed index is selected, or the new last one if the top
        // band went.
        selectBand (juce::jmin (bandCount - 1, band));
    }
}

void VelmorMultibandView::writeEdgeValue (int edge, float hz)
{
    processor.setParameterValue (bandRangeParameterId (edge / 2, (edge & 1) != 0), hz);
}

void VelmorMultibandView::joinOrExtendEdge (int edge)
{
    update();

    // A linked edge already meets its neighbour, so there is nothing to close.
    if (edge < 0 || edge >= 2 * bandCount || linkedEdgeOf (edge) >= 0)
        return;

    const auto band = edge / 2;
    const auto& range = bandRanges[(size_t) band];

    if ((edge & 1) == 0)
    {
        const auto target = band > 0 ? bandRanges[(size_t) band - 1].high : 20.0f;

        // Edges are moved outwards and not back, so an edge already at its target writes nothing.
        if (target < range.low)
            writeEdgeValue (edge, target);
    }
    else
    {
        const auto last = band + 1 >= bandCount;
        const auto target = last ? maxCrossover() : bandRanges[(size_t) band + 1].low;

        // The top band's high edge is stored as 20000, as at the end of a drag.
        if (target > range.high)
            writeEdgeValue (edge, last ? 20000.0f : target);
    }

    update();
    repaint();
}

void VelmorMultibandView::unlinkCrossover (int k)
{
    update();

    if (k < 0 || k + 1 >= bandCount || linkedEdgeOf (2 * k + 1) < 0)
        return;

    const auto b = bandRanges[(size_t) k].high;
    // Eight units of screen distance as a frequency factor. With a plot 800 pixels wide and a unit
    // of 1 it is about 1.07, so a crossover at 1000 Hz opens to 933 and 1072 Hz.
    const auto step = std::pow (1000.0f, (8.0f * unit()) / juce::jmax (getPlotBounds().getWidth(), 1.0f));
    // The inner limit keeps the band at its minimum width, and the outer one keeps the edge from
    // crossing the old crossover. Without room the edge stays at b and is not written.
    const auto newHigh = juce::jmin (b, juce::jmax (std::floor (b / step), std::ceil (bandRanges[(size_t) k].low * minimumBandRatio)));
    const auto newLow = juce::jmax (b, juce::jmin (std::ceil (b * step), std::floor (bandRanges[(size_t) k + 1].high / minimumBandRatio)));

    if (newHigh != b)
        writeEdgeValue (2 * k + 1, newHigh);

    if (newLow != b)
        writeEdgeValue (2 * k + 2, newLow);

    update();
    repaint();
}

juce::PopupMenu VelmorMultibandView::makeLinkedEdgeMenu (int edge) const
{
    const auto partner = linkedEdgeOf (edge);
    const auto k = juce::jmax (0, juce::jmin (edge, partner >= 0 ? partner : edge) / 2);
    const auto& lower = bandRanges[(size_t) k];
    const auto& upper = bandRanges[(size_t) juce::jmin (k + 1, 4)];
    // Uses the same whole-hertz limits as unlinkCrossover, so the item is greyed out when neither
    // band has room to give way.
    const auto canShrink = std::ceil (lower.low * minimumBandRatio) < lower.high
                        || std::floor (upper.high / minimumBandRatio) > upper.low;

    juce::PopupMenu menu;
    menu.addItem (1, "Unlink band edges", canShrink);
    return menu;
}

void VelmorMultibandView::showLinkedEdgeMenu (int edge)
{
    const auto partner = linkedEdgeOf (edge);
    const auto k = juce::jmin (edge, partner >= 0 ? partner : edge) / 2;
    const auto target = localAreaToGlobal (linkedGripBounds (edge).getSmallestIntegerContainer());

    // The menu returns at once and answers later, so the view may be gone by then. Dismissing it
    // gives 0; unlinkCrossover checks the link again, as the bands may have changed while the menu
    // was open.
    makeLinkedEdgeMenu (edge).showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (target),
                                             [safe = juce::Component::SafePointer<VelmorMultibandView> (this), k] (int result)
    {
        if (result == 1)
            if (auto* view = safe.getComponent())
                view->unlinkCrossover (k);
    });
}
