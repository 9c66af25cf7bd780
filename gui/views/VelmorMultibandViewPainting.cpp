// How the multiband view draws itself: the display panel, the band columns, the grid, the
// spectrum, the band strip (bars, names, buttons, edges with grips and labels), the
// selected band's detector range, the axis labels, the "+" marker and the help hints.

#include "VelmorMultibandView.h"

#include "gui/look/TextPainters.h"
#include "processor/NewProjectAudioProcessor.h"

#include <cmath>

namespace
{
    // Shared grey for everything that belongs to a disabled band except its power ring, which
    // takes the slightly lighter disabledButtonColour below.
    const juce::Colour disabledBandColour (0xff737373);
    const juce::Colour disabledButtonColour (0xff787878);

    constexpr float gridFrequencies[] { 100.0f, 400.0f, 1000.0f, 4000.0f, 10000.0f };
    // The grid frequencies plus both ends of the scale. 20 and 20000 get a label but no grid line.
    constexpr float axisFrequencies[] { 20.0f, 100.0f, 400.0f, 1000.0f, 4000.0f, 10000.0f, 20000.0f };

    // Whole hertz below 1000, whole thousands with a "k" from there up. 4000 gives "4k", but 1400
    // would give "1k", so a new axis frequency above 1000 should be a multiple of 1000.
    juce::String axisLabel (float hz)
    {
        if (hz < 1000.0f)
            return juce::String (juce::roundToInt (hz));

        return juce::String (juce::roundToInt (hz / 1000.0f)) + "k";
    }

    // Draws one centred line in the current font of g. The squeeze is the smallest horizontal
    // scale the text may be pressed to before it is cut short, so 0.65 allows 65 % of its natural
    // width. The area is rounded to whole units first.
    void drawFitted (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float squeeze)
    {
        g.drawFittedText (text, area.toNearestInt(), juce::Justification::centred, 1, squeeze);
    }

    /** A rounded rectangle with only the chosen corners rounded. */
    juce::Path gripShape (juce::Rectangle<float> r, float corner, bool roundLeft, bool roundRight)
    {
        juce::Path p;
        // The four flags run top left, top right, bottom left, bottom right, which is why the left
        // and right choices are each passed twice.
        p.addRoundedRectangle (r.getX(), r.getY(), r.getWidth(), r.getHeight(), corner, corner,
                               roundLeft, roundRight, roundLeft, roundRight);
        return p;
    }

    /** The top side of a rounded rectangle, following its top corners. */
    juce::Path topLight (juce::Rectangle<float> r, float leftCorner, float rightCorner)
    {
        juce::Path p;
        // The path is left open, so stroking it gives a highlight along the top only. It begins at
        // the foot of the left corner. With a corner of 0 that point is the sharp corner itself
        // and the curve is skipped.
        p.startNewSubPath (r.getX(), r.getY() + leftCorner);

        if (leftCorner > 0.0f)
            p.quadraticTo (r.getX(), r.getY(), r.getX() + leftCorner, r.getY());

        p.lineTo (r.getRight() - rightCorner, r.getY());

        if (rightCorner > 0.0f)
            p.quadraticTo (r.getRight(), r.getY(), r.getRight(), r.getY() + rightCorner);

        return p;
    }
}

//==============================================================================
bool VelmorMultibandView::isPointerIn (juce::Rectangle<float> area) const
{
    // A negative x stands for "no pointer over the view", as in the other painters here, so it is
    // ruled out before the area is tested.
    return mousePosition.x >= 0.0f && area.contains (mousePosition);
}

// Paints from back to front: panel, band tints, top shade and grid, then the spectrum, the band
// strip and the detector range, all cut to the plot. The axis labels and the "+" marker follow
// outside that clip. The font set here is inherited by the painters called below, some of which
// derive their own height from it.
void VelmorMultibandView::paint (juce::Graphics& g)
{
    const auto plot = getPlotBounds();

    if (plot.isEmpty())
        return;

    // Two measures of width are in use: W sizes the text by the editor, V places the axis labels
    // by this view's own width.
    const auto W = editorWidth();
    const auto V = (float) getWidth();

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.setFont (viewFont (0.0147f * W).withExtraKerningFactor (0.105f));

    drawDisplayPanel (panelCache, g, plot, backgroundColour.darker (1.36f), backgroundColour.darker (1.18f),
                      juce::jlimit (1.5f, 6.0f, 0.004f * plot.getWidth()), &grain, 0.85f, 0.1f, 1.0f, 1.3f, 0.6f);

    {
        // Limits the clip to this block. The axis labels lie below the plot and would vanish if
        // they were drawn before the clip is restored.
        juce::Graphics::ScopedSaveState clipped (g);
        g.reduceClipRegion (plot.toNearestInt());

        // Band columns.
        for (int band = 0; band < bandCount; ++band)
        {
            const auto xl = frequencyToX (bandRanges[(size_t) band].low);
            const auto xh = frequencyToX (bandRanges[(size_t) band].high);
            const auto enabled = processor.isBandEnabled (band);
            const auto selected = isBandSelected (band);
            const juce::Rectangle<float> column (xl, plot.getY(), xh - xl, plot.getHeight());

            // An enabled band that is not selected gets no tint at all. A disabled one is greyed
            // in either case, more strongly when selected.
            if (enabled && selected)
            {
                // Height of the fade at the top of the column: 9.5 % of the plot's shorter side,
                // at most 8, times 1.3, and never more than the plot height. A plot of 800 by 300
                // gives 28.5, cut to 8, so 10.4. A shorter side of 60 gives 5.7, so 7.41.
                const auto cap = juce::jmin (juce::jmin (juce::jmin (plot.getWidth(), plot.getHeight()) * 0.095f, 8.0f) * 1.3f,
                                             plot.getHeight());
                juce::ColourGradient shade (accentColour.withAlpha (0.01125f), 0.0f, plot.getY(),
                                            accentColour.withAlpha (0.025f), 0.0f, plot.getY() + cap, false);
                shade.addColour (0.35, accentColour.withAlpha (0.01625f));
                shade.addColour (0.7, accentColour.withAlpha (0.0215f));
                g.setGradientFill (shade);
                g.fillRect (column.withHeight (cap));
                // The same alpha as the end of the gradient, 0.025, so that the flat part joins
                // the fade without a visible step. Change both together.
                g.setColour (accentColour.withAlpha (0.025f));
                g.fillRect (column.withTrimmedTop (cap));
            }
            else if (! enabled)
            {
                g.setColour (disabledBandColour.withAlpha (selected ? 0.065f : 0.025f));
                g.fillRect (column);
            }
        }

        // Top shade, one physical pixel high.
        {
            // One device pixel in logical units: at a display scale of 2 this is 0.5. The scale is
            // held between 1 and 4.
            const auto pixel = 1.0f / juce::jlimit (1.0f, 4.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
            // Repeats the value handed to drawDisplayPanel above and insets the shade by it on
            // both sides. A plot 1000 wide gives 4.
            const auto j = juce::jlimit (1.5f, 6.0f, 0.004f * plot.getWidth());
            const auto left = plot.getX() + j, right = plot.getRight() - j;
            g.setColour (juce::Colours::black.withAlpha (0.075f));
            g.fillRect (juce::Rectangle<float> (left, plot.getY(), juce::jmax (0.0f, right - left), pixel));

            // A second layer over the enabled, selected bands. It lies on top of the first one, so
            // the two alphas combine to about 0.135 there (1 - 0.925 * 0.935).
            g.setColour (juce::Colours::black.withAlpha (0.065f));

            for (int band = 0; band < bandCount; ++band)
            {
                if (! processor.isBandEnabled (band) || ! isBandSelected (band))
                    continue;

                // Trimmed to the inset shade. A band lying wholly inside the inset ends up with xh
                // at or below xl and is skipped.
                const auto xl = juce::jmax (left, frequencyToX (bandRanges[(size_t) band].low));
                const auto xh = juce::jmin (right, frequencyToX (bandRanges[(size_t) band].high));

                if (xh > xl)
                    g.fillRect (juce::Rectangle<float> (xl, plot.getY(), xh - xl, pixel));
            }
        }

        // Grid.
        g.setColour (secondaryTextColour.withAlpha (0.19f));
        // Scales with the plot, 1.15 for a width of 1000, but stops shrinking at 0.45, which is
        // reached at a width of about 391. Half of it is subtracted below to centre the line on
        // its frequency.
        const auto gridWidth = juce::jmax (0.45f, 0.00115f * plot.getWidth());

        for (const auto hz : gridFrequencies)
            g.fillRect (juce::Rectangle<float> (frequencyToX (hz) - 0.5f * gridWidth, plot.getY(), gridWidth, plot.getHeight()));

        // The order matters: the band strip covers the spectrum, and the detector range covers
        // both.
        paintSpectrum (g, plot);
        paintBandStrip (g, plot);
        paintDetectorRange (g, plot);
    }

    // Axis labels under the plot.
    g.setColour (textColour.withAlpha (0.7f));

    for (const auto hz : axisFrequencies)
    {
        // The box starts 0.023 V left of the frequency and is 0.046 V wide, so the centred text
        // sits under its grid line. With V at 1000 it is 46 by 18, beginning 2 below the plot.
        const juce::Rectangle<int> area (juce::roundToInt (frequencyToX (hz) - 0.023f * V), juce::roundToInt (plot.getBottom() + 0.002f * V),
                                         juce::roundToInt (0.046f * V), juce::roundToInt (0.018f * V));
        g.drawText (axisLabel (hz), area, juce::Justification::centred, true);
    }

    // Comes last and outside the clip because the marker hangs over the bottom of the plot and may
    // cover axis labels.
    paintAddMarker (g, plot);
}

//==============================================================================
void VelmorMultibandView::paintAddMarker (juce::Graphics& g, juce::Rectangle<float> plot)
{
    if (mousePosition.x < 0.0f || ! addButtonAt (mousePosition))
        return;

    const auto U = unit();
    const auto V = (float) getWidth();
    const auto size = juce::jmax (14.0f, 22.0f * U);
    // Follows the pointer but stays inside the view. The inner jmax keeps the upper limit from
    // falling below 0 when the view is narrower than the marker.
    const auto x = juce::jlimit (0.0f, juce::jmax (0.0f, V - size), mousePosition.x - size / 2.0f);
    // The centre lies 5 U above the plot's bottom edge. With U at 1 the size is 22, so the marker
    // reaches from 16 above the edge to 6 below it, unless the view's height forces it up.
    const auto y = juce::jlimit (0.0f, juce::jmax (0.0f, (float) getHeight() - size), plot.getBottom() - size / 2.0f - 5.0f * U);
    const auto box = juce::Rectangle<float> (x, y, size, size).getIntersection (getLocalBounds().toFloat());
    const auto corner = 2.5f * U;

    g.setColour (backgroundColour.darker (0.45f).withAlpha (0.96f));
    g.fillRoundedRectangle (box, corner);
    g.setColour (accentColour.withAlpha (0.2f));
    g.drawRoundedRectangle (box, corner, juce::jmax (0.6f, 0.7f * U));

    const auto c = box.getCentre();
    // Half the length of each stroke of the plus: a size of 22 gives 5.94 to either side of the
    // centre.
    const auto arm = 0.27f * size;
    const auto thickness = juce::jmax (1.0f, 1.7f * U);
    g.setColour (accentColour.withAlpha (0.98f));
    g.drawLine (c.x - arm, c.y, c.x + arm, c.y, thickness);
    g.drawLine (c.x, c.y - arm, c.x, c.y + arm, thickness);
}

//==============================================================================
void VelmorMultibandView::paintBandStrip (juce::Graphics& g, juce::Rectangle<float> plot)
{
    const auto W = editorWidth();
    const auto U = unit();
    const auto s = strokeUnit();

    // Bars, names and buttons of all bands are finished before the edges are drawn, so that a
    // neighbour's bar cannot cover a grip or a value label that reaches across the border.
    for (int band = 0; band < bandCount; ++band)
    {
        const auto xl = frequencyToX (bandRanges[(size_t) band].low);
        const auto xh = frequencyToX (bandRanges[(size_t) band].high);
        const auto dw = xh - xl;
        const auto enabled = processor.isBandEnabled (band);
        const auto selected = isBandSelected (band);
        const auto base = enabled ? accentColour : disabledBandColour;

        // Bar along the bottom.
        const auto barAlpha = enabled ? (selected ? 0.385f : 0.21f) : (selected ? 0.85f : 0.38f);
        // The grey of a disabled band is given a higher alpha than the accent colour, 0.85 against
        // 0.385 when selected.
        g.setColour (base.darker (0.3f).withAlpha (barAlpha));
        g.fillRect (juce::Rectangle<float> (xl, plot.getBottom() - 1.5f * s, dw, 1.5f * s));

        // Name.
        if (dw > 7.0f * U)
        {
            // Keeps the name's font from leaking out. The edge labels and help hints drawn later
            // use the current font and expect the one set in paint().
            juce::Graphics::ScopedSaveState state (g);
            const auto font = g.getCurrentFont().withHeight (juce::jlimit (0.1f, 10000.0f, 0.017f * W)).withExtraKerningFactor (0.04f);
            g.setFont (font);
            const auto textAlpha = enabled ? (selected ? 0.9f : 0.48f) : (selected ? 0.58f : 0.34f);
            g.setColour (textColour.withAlpha (textAlpha));

            const auto fullName = "Band " + juce::String (band + 1);
            // Space taken at the right of the band, from the solo button's left side to the band's
            // end. The same amount is kept free on the left so that the name stays centred in the
            // band.
            const auto br = xh - bandButtonBounds (band, soloSlot()).getX();
            const auto need = 4.0f * U + font.getStringWidthFloat (fullName);
            juce::Rectangle<float> area;

            // The full name goes beside the buttons if it fits, otherwise into a row of its own
            // below them. With U at 1, a band 200 wide and br at 50, 94 is left, which is enough
            // for a name needing 44. A band 120 wide leaves 14, so the name moves down and gets
            // 118.
            if (dw - 2.0f * br - 6.0f * U >= need)
                area = { xl + br + 3.0f * U, plot.getY() + 4.0f * U, juce::jmax (0.0f, dw - 2.0f * br - 6.0f * U), 19.0f * U };
            else
                area = { xl + U, plot.getY() + rowHeight(), juce::jmax (0.0f, dw - 2.0f * U), 19.0f * U };

            // When even the lower row is too narrow, just the number is shown. Bands count from 0
            // in the code and from 1 on screen.
            drawFitted (g, area.getWidth() >= need ? fullName : juce::String (band + 1), area, 0.6f);
        }

        paintBandButtons (g, band, enabled);
    }

    paintEdges (g, plot);
    paintHelpHints (g, plot);
}

// Slot 0 is power, slot 1 is remove, and solo sits wherever soloSlot() says. An empty rectangle
// from bandButtonBounds() means the button is not drawn.
void VelmorMultibandView::paintBandButtons (juce::Graphics& g, int band, bool enabled)
{
    const auto U = unit();
    const auto s = strokeUnit();
    const juce::PathStrokeType::JointStyle curved = juce::PathStrokeType::curved;

    // Power.
    if (const auto r = bandButtonBounds (band, 0); ! r.isEmpty())
    {
        const auto m = juce::jmin (r.getWidth(), r.getHeight());
        const auto c = r.getCentre();
        const auto stroke = juce::jmax (0.65f, 0.08f * m);
        g.setColour ((enabled ? accentColour : disabledButtonColour).withAlpha (isPointerIn (r) ? 1.0f : 0.82f));
        juce::Path p;

        if (enabled)
        {
            const auto arcY = c.y - 0.045f * m;
            const auto radius = 0.34f * m;
            const auto gap = juce::MathConstants<float>::pi / 6.0f;
            // Arc angles run clockwise from the top, so the ring goes from 30 to 330 degrees and
            // leaves a 60 degree opening for the upright stroke. That stroke starts just above the
            // ring and stops short of its centre.
            p.addCentredArc (c.x, arcY, radius, radius, 0.0f, gap, juce::MathConstants<float>::twoPi - gap, true);
            p.startNewSubPath (c.x, arcY - radius - 0.3f * stroke);
            p.lineTo (c.x, arcY - 0.102f * m);
        }
        else
        {
            // A disabled band shows a plain closed ring, so its state can be told by shape as well
            // as by colour.
            p.addEllipse (c.x - 0.29f * m, c.y - 0.29f * m, 0.58f * m, 0.58f * m);
        }

        g.strokePath (p, juce::PathStrokeType (stroke, curved, juce::PathStrokeType::rounded));
    }

    // Remove.
    if (bandCount >= 2)
    {
        // Reached with two or more bands only, so the last remaining band shows no remove cross.
        if (const auto r = bandButtonBounds (band, 1); ! r.isEmpty())
        {
            // Half the extent of the cross, capped at 4.5 U: a button of 20 by 20 would give 6,
            // which becomes 4.5 when U is 1.
            const auto k = juce::jmin (0.3f * juce::jmin (r.getWidth(), r.getHeight()), 4.5f * U);
            const auto c = r.getCentre();
            g.setColour ((isPointerIn (r) ? accentColour : textColour).withAlpha (0.68f));
            g.drawLine (c.x - k, c.y - k, c.x + k, c.y + k, 1.25f * s);
            g.drawLine (c.x - k, c.y + k, c.x + k, c.y - k, 1.25f * s);
        }
    }

    // Solo.
    if (const auto r = bandButtonBounds (band, soloSlot()); ! r.isEmpty())
    {
        const auto m = juce::jmin (r.getWidth(), r.getHeight());
        const auto c = r.getCentre();
        const auto R = 0.272f * m;
        const auto stroke = juce::jmax (0.55f, 0.068f * m);
        // soloBand holds a single band index, so at most one band is drawn as soloed.
        const auto soloed = processor.soloBand.load() == band;
        g.setColour ((soloed ? accentColour : textColour).withAlpha (soloed || isPointerIn (r) ? 1.0f : 0.64f));

        juce::Path headband;
        const auto half = juce::MathConstants<float>::halfPi;
        // Half a circle from the left over the top to the right, forming the headband of a
        // headphone symbol.
        headband.addCentredArc (c.x, c.y + 0.0272f * m, R, R, 0.0f, -half, half, true);
        const juce::PathStrokeType strokeType (stroke, curved, juce::PathStrokeType::rounded);
        g.strokePath (headband, strokeType);

        // One stem and one ear cup per side. 0.08075 is half the cup width of 0.1615, which
        // centres the cup on its stem.
        for (const auto side : { -1.0f, 1.0f })
        {
            juce::Path stem;
            stem.startNewSubPath (c.x + side * R, c.y);
            stem.lineTo (c.x + side * R, c.y + 0.1768f * m);
            g.strokePath (stem, strokeType);
            g.fillRoundedRectangle (c.x + side * R - 0.08075f * m, c.y + 0.03264f * m, 0.1615f * m, 0.17952f * m, 0.04675f * m);
        }
    }
}

//==============================================================================
void VelmorMultibandView::paintEdges (juce::Graphics& g, juce::Rectangle<float> plot)
{
    const auto U = unit();
    const auto s = strokeUnit();
    // -1 means no edge. It is also used when the pointer is outside the view.
    const auto gripUnderPointer = mousePosition.x >= 0.0f ? edgeGripAt (mousePosition) : -1;
    const auto valueUnderPointer = mousePosition.x >= 0.0f ? edgeValueAt (mousePosition) : -1;

    // Edges are numbered two per band: even for the low edge, odd for the high one. Edge 5 is
    // therefore the high edge of band 2. If edges 1 and 2 are linked, edge 1 draws both and edge 2
    // is skipped.
    for (int edge = 0; edge < 2 * bandCount; ++edge)
    {
        const auto partner = linkedEdgeOf (edge);

        // A linked crossover is drawn once, by the lower band's high edge.
        if (partner >= 0 && partner < edge)
            continue;

        const auto linked = partner >= 0;
        // The test for e >= 0 is essential. An edge without a link has a negative partner, so an
        // idle -1 in dragEdge or gripUnderPointer could match it and light up unlinked edges.
        const auto isEither = [edge, partner] (int e) { return e >= 0 && (e == edge || e == partner); };
        const auto band = edge / 2;
        const auto partnerBand = linked ? partner / 2 : band;

        // Dragging a whole band lights both of its edges, including a crossover shared with a
        // neighbour.
        const auto highlighted = isEither (dragEdge) || isEither (dragPartnerEdge)
                              || (dragBand >= 0 && (dragBand == band || dragBand == partnerBand))
                              || isEither (gripUnderPointer) || isEither (valueUnderPointer);
        // A shared crossover turns grey only when both of its bands are disabled. Without a link
        // partnerBand equals band, so this asks about one band.
        const auto enabled = processor.isBandEnabled (band) || processor.isBandEnabled (partnerBand);
        const auto d = enabled ? accentColour : disabledBandColour;
        const auto ex = edgePosition (edgeValue (edge));
        const auto grip = linkedGripBounds (edge);

        // Line.
        g.setColour ((highlighted ? d : d.darker (0.3f)).withAlpha (highlighted ? 0.95f : (enabled ? 0.33f : 0.6f)));

        if (linked)
        {
            // The line of a crossover is split around its grip instead of running beneath it. The
            // jmax calls stop a grip that reaches past the plot from giving a negative height.
            g.fillRect (juce::Rectangle<float> (ex, plot.getY(), 1.0f, juce::jmax (0.0f, grip.getY() - plot.getY())));
            g.fillRect (juce::Rectangle<float> (ex, grip.getBottom(), 1.0f, juce::jmax (0.0f, plot.getBottom() - grip.getBottom())));
        }
        else
        {
            g.fillRect (juce::Rectangle<float> (ex, plot.getY(), 1.0f, plot.getHeight()));
        }

        // Grip.
        if (! grip.isEmpty())
        {
            const auto k = backgroundColour.darker (highlighted ? 0.67f : 0.8f);
            juce::ColourGradient body (k.interpolatedWith (juce::Colours::white, highlighted ? 0.085f : 0.055f), 0.0f, grip.getY(),
                                       k.interpolatedWith (juce::Colours::black, highlighted ? 0.15f : 0.11f), 0.0f, grip.getBottom(), false);
            body.addColour (0.28, k.interpolatedWith (juce::Colours::white, highlighted ? 0.04f : 0.025f));
            body.addColour (0.72, k.interpolatedWith (juce::Colours::black, highlighted ? 0.075f : 0.055f));

            const auto r = juce::jmin (0.24f * grip.getWidth(), 2.0f * U);
            const auto lowEdge = (edge & 1) == 0;
            // A linked grip is rounded on both sides. A single one is rounded only on the side
            // facing into its band: the right for a low edge, the left for a high edge.
            const auto roundLeft = linked || ! lowEdge;
            const auto roundRight = linked || lowEdge;
            // The corner is worked out anew for each rectangle because the outline is smaller than
            // the body. For a single grip it is also held to half the shorter side.
            const auto shapeCorner = [&] (juce::Rectangle<float> area)
            {
                return linked ? r : juce::jmax (0.0f, juce::jmin (juce::jmin (area.getWidth(), area.getHeight()) / 2.0f, r));
            };

            g.setGradientFill (body);
            g.fillPath (gripShape (grip, shapeCorner (grip), roundLeft, roundRight));

            // The stroke is s wide and centred on this rectangle, so an inset of 0.35 s lets it
            // overlap the grip's border by 0.15 s.
            const auto outline = grip.reduced (0.35f * s);
            const auto outlineCorner = shapeCorner (outline);
            const auto outlineAlpha = highlighted ? 0.95f : (enabled ? (linked ? 0.56f : 0.41f) : (linked ? 0.95f : 0.7f));
            g.setColour (d.darker (highlighted ? 0.05f : 0.45f).withAlpha (outlineAlpha));

            if (linked)
                g.drawRoundedRectangle (outline, outlineCorner, s);
            else
                g.strokePath (gripShape (outline, outlineCorner, roundLeft, roundRight),
                              juce::PathStrokeType (s, juce::PathStrokeType::mitered));

            const auto lightAlpha = highlighted ? 0.85f : (enabled ? 0.49f : 0.45f);
            g.setColour (d.interpolatedWith (juce::Colours::white, highlighted ? 0.32f : 0.22f).withAlpha (lightAlpha));
            // A square corner is passed as 0, which makes the highlight start or end flush with
            // that side.
            g.strokePath (topLight (outline, roundLeft ? outlineCorner : 0.0f, roundRight ? outlineCorner : 0.0f),
                          juce::PathStrokeType (0.85f * s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }

        // Value label.
        const auto selected = isBandSelected (band) || isBandSelected (partnerBand);
        // The label is left out while its edge, or the linked partner, is the one in editEdge.
        const auto typed = editEdge >= 0 && isEither (editEdge);

        if ((highlighted || selected) && ! typed)
        {
            const auto label = edgeLabelBounds (edge, 66.0f, 17.0f);
            g.setColour (backgroundColour.darker (0.55f));
            g.fillRoundedRectangle (label, 2.0f * U);
            g.setColour (textColour.withAlpha (highlighted ? 0.95f : 0.72f));
            drawFitted (g, formatFrequency (edgeValue (edge)), label, 0.65f);
        }
    }
}

//==============================================================================
void VelmorMultibandView::paintHelpHints (juce::Graphics& g, juce::Rectangle<float> plot)
{
    // Hints give way to anything else going on under the pointer: the detector range, a running
    // interaction or an edge's value label.
    if (! helpMode || ! plot.contains (mousePosition) || mousePosition.x < 0.0f || isOverDetectorRange (mousePosition)
        || isInteracting() || edgeValueAt (mousePosition) >= 0)
        return;

    const auto U = unit();
    const auto p = mousePosition;
    auto edge = -1;

    // Stops at the first grip that contains the pointer, so the lowest edge number wins where
    // grips coincide.
    for (int e = 0; e < 2 * bandCount && edge < 0; ++e)
        if (linkedGripBounds (e).contains (p))
            edge = e;

    if (edge < 0)
    {
        // Away from the grips, the button row and the spot where the "+" marker appears stay free
        // of hints.
        if (p.y < plot.getY() + rowHeight() || addButtonAt (p))
            return;

        const auto band = bandAtX (p.x);
        juce::String hint;

        // Docking is checked before adding, so a selected band with a gap beside it shows the
        // docking hint even where a band could be added.
        if (band >= 0 && isBandSelected (band) && hasAdjacentGap (band))
            hint = "Double-click to dock band";
        else if (canAddBandAt (p.x))
            hint = "Double-click to add band";

        if (hint.isEmpty())
            return;

        g.setColour (textColour.withAlpha (0.35f));
        drawFitted (g, hint, { plot.getX(), plot.getY() + 0.82f * plot.getHeight(), plot.getWidth(), 13.0f * U }, 0.65f);
        return;
    }

    juce::String hint;
    const auto high = (edge & 1) != 0;
    const auto value = edgeValue (edge);

    // The first match decides: a linked edge offers unlinking, one with a neighbour to meet offers
    // joining, and extending is left for the rest. Extending needs room, so a low edge at 20 shows
    // nothing while one at 35 does. A high edge is measured against maxCrossover().
    if (linkedEdgeOf (edge) >= 0)
        hint = "Double-click to unlink";
    else if (neighbourEdgeOf (edge) >= 0)
        hint = "Double-click to join";
    else if (high ? value < maxCrossover() : value > 20.0f)
        hint = "Double-click to extend";

    if (hint.isEmpty())
        return;

    const auto grip = linkedGripBounds (edge);
    // Centred over the grip, ending 4 U above it. Near the plot's borders constrainedWithin()
    // shifts the box inwards so that the text is not clipped.
    const auto area = juce::Rectangle<float> (grip.getCentreX() - 85.0f * U, grip.getY() - 19.0f * U, 170.0f * U, 15.0f * U)
                          .constrainedWithin (plot);
    g.setColour (textColour.withAlpha (0.58f));
    drawFitted (g, hint, area, 0.65f);
}

//==============================================================================
void VelmorMultibandView::paintDetectorRange (juce::Graphics& g, juce::Rectangle<float>)
{
    // Mode 2 hides the range altogether. Mode 0 shows it only while it is hovered, dragged or
    // edited, and other modes show it all the time.
    if (valueDisplayMode == 2)
        return;

    // Limited to the existing bands: a selectedBand of 5 with three bands becomes 2.
    const auto c = juce::jlimit (0, bandCount - 1, selectedBand);
    const auto dragging = detectorDragBand == c;
    const auto typing = detectorEditBand == c;
    const auto hovering = mousePosition.x >= 0.0f && isInDetectorHoverZone (mousePosition);

    if (valueDisplayMode == 0 && ! hovering && ! dragging && ! typing)
        return;

    const auto u = detectorUnit();
    const auto range = getShownDetectorRange();
    // A press alone does not change the colour. The accent appears once the drag has moved, or
    // when an override is already in place.
    const auto overrideShown = detectorOverride || (dragging && detectorDragMoved);
    const auto k = overrideShown ? accentColour : textColour;

    const auto track = detectorTrackBounds (range);
    // Shortens the line at both ends by up to 3 u but never by more than a fifth of the track, so
    // at least 60 % stays visible. With u at 1, a track 10 wide loses 2 per side and keeps 6.
    const auto inset = juce::jmin (0.2f * track.getWidth(), 3.0f * u);
    g.setColour (k.withAlpha (overrideShown ? 0.48f : 0.28f));
    g.drawLine (track.getX() + inset, track.getCentreY(), track.getRight() - inset, track.getCentreY(), juce::jmax (0.6f, 1.1f * u));

    juce::Graphics::ScopedSaveState state (g);
    g.setFont (g.getCurrentFont().withHeight (juce::jmax (7.0f, 11.5f * u)));

    for (int end = 0; end < 2; ++end)
    {
        // The end being edited gets no painted label, while the other end keeps its own.
        if (typing && detectorEditEnd == end)
            continue;

        // Rounded here because drawFitted() rounds its area too. The backing plate and the text
        // then share the same rectangle.
        const auto label = detectorLabelBounds (end, range).toNearestInt().toFloat();
        g.setColour (backgroundColour.darker (0.55f).withAlpha (0.68f));
        g.fillRoundedRectangle (label, 2.0f * u);
        g.setColour (textColour.withAlpha (hovering || dragging || typing ? 0.83f : 0.62f));
        drawFitted (g, formatFrequency (end == 0 ? range.low : range.high), label, 0.65f);
    }
}
