// What the spectrum analyzer draws: the inset panel, the spectrum, the frequency grid and
// its labels, the sidechain-EQ curve, the EQ points and the two corner buttons.

#include "FrequencyAnalyzer.h"

#include "FrequencyGeometry.h"
#include "dsp/dynamics/SidechainEqOrder.h"
#include "gui/look/EqTypeIcon.h"
#include "gui/look/TextPainters.h"
#include "processor/NewProjectAudioProcessor.h"

namespace
{
    // Curved joins put no mitre spikes on a sharp bend, so a stroke reaches half its width beyond
    // the path. The ink boxes of the EQ curves rely on this when they grow the path's bounds by
    // the full width.
    juce::PathStrokeType roundStroke (float width)
    {
        return juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    }

    /** The whole pixels around ink, and one more on every side. */
    juce::Rectangle<int> inkBox (juce::Rectangle<float> ink)
    {
        // Ink from 10.2 to 20.7 becomes the pixels 10 to 21, then 9 to 22 with the margin, so soft
        // edges are not cut by the clip.
        return ink.getSmallestIntegerContainer().expanded (1);
    }

    /** Runs draw with the clip cut to inkBox (ink); nothing when the clip misses it. A frame
        of the moving spectrum repaints a few strips: an item beside them costs nothing, and
        one that meets them is rasterised over its own bounds instead of the strips' whole
        extent. */
    template <typename Draw>
    void drawWithin (juce::Graphics& g, juce::Rectangle<float> ink, Draw&& draw)
    {
        const auto box = inkBox (ink);

        if (! g.clipRegionIntersects (box))
            return;

        // The saved state gives back the clip and also whatever colour, gradient or font draw
        // sets. An item therefore cannot count on a colour set inside an earlier one.
        const juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (box);
        draw();
    }

    juce::Colour withoutSaturation (juce::Colour c)
    {
        return c.withSaturation (0.0f);
    }

    juce::String frequencyLabel (float f)
    {
        // Below 1000 the fraction is dropped: 400 gives "400". From there on, whole thousands lose
        // their decimal and others keep one: 4000 gives "4k", 1500 gives "1.5k". The tolerance
        // lets a tiny rounding error after the division still count as whole.
        if (f < 1000.0f)
            return juce::String ((int) f);

        const auto k = f / 1000.0f;

        if (std::abs (k - std::round (k)) <= 0.001f)
            return juce::String ((int) std::round (k)) + "k";

        return juce::String (k, 1) + "k";
    }
}

float SpectrumAnalyzer::parentWidth() const
{
    // The base length for the corner buttons: the parent's width, without a parent the usable
    // width of the display the component is on, and without a display its own width.
    if (auto* parent = getParentComponent())
        return (float) parent->getWidth();

    if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds()))
        return (float) display->userArea.getWidth();

    return (float) getWidth();
}

//==============================================================================
void SpectrumAnalyzer::paint (juce::Graphics& g)
{
    const auto plot = getPlotArea();

    // Written as a negated "greater than" so that a NaN size is turned away too, not only zero and
    // negative ones.
    if (! (plot.getWidth() > 0.0f && plot.getHeight() > 0.0f))
        return;

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    const auto drawing = getDrawingArea();
    // The panel goes first because everything after it is painted on top. The length passed here
    // is 0.4 % of the plot's width, held between 1.5 and 6: a width of 600 gives 2.4, and 375 or
    // less gives 1.5.
    drawDisplayPanel (panelCache, g, drawing, background.darker (1.36f), background.darker (1.18f),
                      juce::jlimit (1.5f, 6.0f, 0.004f * plot.getWidth()), &panelGrain, 0.85f, 0.1f, 1.0f, 1.3f, 0.6f);

    drawOwnSpectrum (g, plot, drawing);

    // This has to follow drawOwnSpectrum, which rebuilds spectrumLine for this frame. Strips laid
    // out for another area are left alone, as their columns would not match this line.
    if (lineStrips.getArea() == drawing)
        lineStrips.addLine (spectrumLine, spectrumLinePad (plot));

    drawGrid (g, plot);
    computeEqCurve (g, plot);
    drawPoints (g, plot, ! processor.isSidechainEqEnabled());
    drawButtons (g, plot);
}

float SpectrumAnalyzer::spectrumStrokeWidth (juce::Rectangle<float> plot)
{
    // The minimum of 1.2 holds up to a plot width of 1000; at 1500 the line is 1.8 wide.
    return juce::jmax (0.0012f * plot.getWidth(), 1.2f);
}

// Refills the shared spectrumLine with one point per entry of binPoints, whose positions are
// worked out for this plot first. x comes from the plot and y from the area, so the two rectangles
// may differ in height.
void SpectrumAnalyzer::buildSpectrumLine (juce::Rectangle<float> plot, juce::Rectangle<float> area)
{
    computeBinPositions (plot);
    spectrumLine.clear();

    for (const auto& [bin, x] : binPoints)
    {
        const auto level = analysis.displayDb[(size_t) bin];
        // Maps -100..0 dB to the lower 90 % of the area, leaving the top tenth free. For -50 dB v
        // is -55, so the point sits 45 % up; 0 dB sits 90 % up. A level that is not finite goes to
        // the bottom, since limiting alone would let a NaN through into the path.
        const auto v = std::isfinite (level) ? 0.9f * juce::jlimit (-100.0f, 0.0f, level) - 10.0f : -100.0f;
        spectrumLine.emplace_back (x, area.getBottom() - (v + 100.0f) * area.getHeight() * 0.01f);
    }
}

// Draws the whole line into whatever area is given, without strips. It overwrites spectrumLine, so
// a caller that still needs the line of drawOwnSpectrum must use it before calling this.
void SpectrumAnalyzer::drawSpectrum (juce::Graphics& g, juce::Rectangle<float> plot, juce::Rectangle<float> area)
{
    if (! (plot.getWidth() > 0.0f && plot.getHeight() > 0.0f && area.getWidth() > 0.0f && area.getHeight() > 0.0f))
        return;

    buildSpectrumLine (plot, area);
    drawSpectrumLine (g, plot, area, 0, spectrumLine.size(), {});
}

// Draws the points from first up to, but not including, end. Empty columns mean no limit beyond
// the area. The line must have been built already, for the same plot and area.
void SpectrumAnalyzer::drawSpectrumLine (juce::Graphics& g, juce::Rectangle<float> plot, juce::Rectangle<float> area,
                                         size_t first, size_t end, juce::Rectangle<int> columns)
{
    spectrumFillPath.clear();

    // An empty range has to stop here: the code below reads the points at first and at end - 1.
    if (first >= end)
        return;

    spectrumFillPath.startNewSubPath (spectrumLine[first]);

    for (auto i = first + 1; i < end; ++i)
        spectrumFillPath.lineTo (spectrumLine[i]);

    // Drops from the last point to the area's bottom and runs back under the first, which turns
    // the open line into a closed shape to fill.
    spectrumFillPath.lineTo (spectrumLine[end - 1].x, area.getBottom());
    spectrumFillPath.lineTo (spectrumLine[first].x, area.getBottom());
    spectrumFillPath.closeSubPath();

    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (area.toNearestInt());

    // Clipping to an empty rectangle would hide everything, so "no columns" must skip this step.
    if (! columns.isEmpty())
        g.reduceClipRegion (columns);

    // The gradient spans the area and not the path, so a given height has the same colour in every
    // run and strips drawn separately match at their sides.
    juce::ColourGradient fill (spectrumColour.withAlpha (0.5f), area.getCentreX(), area.getY(),
                               spectrumColour.withAlpha (0.0f), area.getCentreX(), area.getBottom(), false);
    fill.addColour (0.4, spectrumColour.withAlpha (0.2f));
    fill.addColour (0.72, spectrumColour.withAlpha (0.07f));
    g.setGradientFill (fill);
    spectrumFill.fill (g, spectrumFillPath);

    g.setColour (spectrumColour.withAlpha (0.95f));
    // The stroke is built from the points and not from the fill path, whose sides and bottom edge
    // would otherwise be outlined as well.
    g.fillPath (spectrumStroke.build (spectrumLine.data() + first, end - first, spectrumStrokeWidth (plot),
                                      g.getInternalContext().getPhysicalPixelScaleFactor()));
}

void SpectrumAnalyzer::drawOwnSpectrum (juce::Graphics& g, juce::Rectangle<float> plot, juce::Rectangle<float> area)
{
    if (! (plot.getWidth() > 0.0f && plot.getHeight() > 0.0f && area.getWidth() > 0.0f && area.getHeight() > 0.0f))
        return;

    buildSpectrumLine (plot, area);
    const auto numColumns = lineStrips.getNumColumns();

    // The columns are usable only if they were laid out for this very area and these limits.
    // Otherwise, or with fewer than two columns to split, the whole line is drawn under the clip
    // that is already set.
    if (lineStrips.getArea() != area || lineStrips.getLimits() != getSpectrumRepaintArea() || numColumns < 2)
    {
        drawSpectrumLine (g, plot, area, 0, spectrumLine.size(), {});
        return;
    }

    // A frame of the moving spectrum repaints a few strips of whole columns. Each run of
    // columns that the clip meets and that one strip holds is drawn on its own, from the
    // part of the line within reach of it, so the paths are built and rasterised over the
    // rows of that strip alone and its clip is a single rectangle. A run that no strip
    // holds (a repaint of the whole plot) is drawn in one go. At a device scale that is not
    // a whole number, the side between two columns may fall inside a device pixel, which
    // both clips would take in and draw twice: there only the columns the clip leaves out
    // split the runs.
    const auto deviceScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // Scales of 1 and 2 count as whole, 1.25 and 1.5 do not; the tolerance absorbs rounding in the
    // scale.
    const auto wholeScale = std::abs (deviceScale - std::round (deviceScale)) <= 1.0e-4f;
    const auto pad = spectrumLinePad (plot);
    // Kept from run to run: columns are visited from left to right, so the search for a run's
    // first point resumes where the last one stopped. This needs the line's x values to be in
    // rising order.
    size_t first = 0;

    // The loop has no step of its own: the body moves c past a column the clip misses, or past the
    // whole run it has drawn.
    for (int c = 0; c < numColumns;)
    {
        if (! g.clipRegionIntersects (lineStrips.getColumn (c)))
        {
            ++c;
            continue;
        }

        auto last = c;

        // If the clip meets columns 1, 2 and 4 and one strip holds 1 and 2, the runs are 1 to 2
        // and then 4.
        while (last + 1 < numColumns && (! wholeScale || lineStrips.continuesIntoNext (last))
               && g.clipRegionIntersects (lineStrips.getColumn (last + 1)))
            ++last;

        const auto columns = lineStrips.getColumn (c).getUnion (lineStrips.getColumn (last));
        c = last + 1;

        // From the last point at least pad before the columns to the first at least pad
        // after them: the line's ends and the fill's sides stay out of reach of them.
        const auto left = (float) columns.getX() - pad, right = (float) columns.getRight() + pad;
        auto end = spectrumLine.size();

        // With points at x = 0, 10, 20, 30, 40, 50, columns from 20 to 30 and a pad of 5, left is
        // 15 and right is 35. first stops at the point at 10 and end lands just past the one at
        // 40, so four points are drawn. If no point lies far enough to one side, the run simply
        // uses that end of the line.
        while (first + 1 < end && spectrumLine[first + 1].x <= left)
            ++first;

        for (auto i = first; i < spectrumLine.size(); ++i)
            if (spectrumLine[i].x >= right)
            {
                end = i + 1;
                break;
            }

        drawSpectrumLine (g, plot, area, first, end, columns);
    }
}

//==============================================================================
void SpectrumAnalyzer::drawGrid (juce::Graphics& g, juce::Rectangle<float> plot)
{
    const auto fh = labelFontHeight;
    const auto font = (typeface != nullptr ? juce::Font (typeface).withHeight (fh) : juce::Font (fh)).withExtraKerningFactor (0.105f);
    const auto thickness = juce::jmax (0.00115f * plot.getWidth(), 0.45f);
    // Grid lines stop 2.5 % of the plot's width above its bottom, 25 pixels at a width of 1000, to
    // leave room for the labels.
    const auto lineBottom = plot.getBottom() - 0.025f * plot.getWidth();
    const auto inset = juce::jmax (0.008f * plot.getWidth(), 0.0f);
    const auto labelSpan = juce::Rectangle<float> (plot.getX() + inset, plot.getY(), plot.getWidth() - 2.0f * inset, plot.getHeight());

    g.setFont (font);

    for (const auto f : { 20.0f, 100.0f, 400.0f, 1000.0f, 4000.0f, 10000.0f, 20000.0f })
    {
        const auto x = SpectrumGeometry::frequencyToX (f, plot);
        // The two outermost frequencies get a label but no line, and their labels are not cut to
        // labelSpan below.
        const auto inner = f != 20.0f && f != 20000.0f;

        if (inner)
            drawWithin (g, { x - thickness, plot.getY() - thickness, 2.0f * thickness, lineBottom - plot.getY() + 2.0f * thickness }, [&]
            {
                g.setColour (secondary.withAlpha (0.19f));
                g.drawLine (x, plot.getY(), x, lineBottom, thickness);
            });

        const auto label = frequencyLabel (f);
        auto cx = x;

        if (f == 20000.0f)
            cx = juce::jmin (x, (float) getWidth() - 0.5f * font.getStringWidthFloat (label) - 0.1875f * fh);

        auto box = juce::Rectangle<float> (cx - 1.875f * fh, plot.getBottom() - 1.125f * fh, 3.75f * fh, 1.125f * fh);

        if (inner)
        {
            // Cutting the box also moves its centre, so a label near the side shifts inwards
            // instead of running over the inset. One with no room left is skipped, though its line
            // is already drawn.
            box = box.getIntersection (labelSpan);

            if (box.isEmpty())
                continue;
        }

        const auto area = box.toNearestInt();

        if (area.getWidth() > 0 && area.getHeight() > 0 && label.isNotEmpty())
            drawWithin (g, area.toFloat().expanded (0.5f * fh), [&]
            {
                g.setColour (text.withAlpha (0.7f));
                g.setFont (font);
                drawShrunkText (g, label, area, juce::Justification::centred, 1);
            });
    }
}

//==============================================================================
void SpectrumAnalyzer::computeEqCurve (juce::Graphics& g, juce::Rectangle<float> plot)
{
    // Everything the curve is worked out from is gathered here. When update returns false, neither
    // the selected band's curve nor the overall one is drawn.
    SidechainEqCurve::Settings settings;
    settings.drawing = SpectrumGeometry::drawingArea (plot);
    settings.pointsPerRow = (int) plot.getWidth();
    settings.sampleRate = processor.getSampleRate();
    settings.quality = getOversamplingIndex();
    settings.decibelRange = decibelRange;
    settings.numBands = numBands;
    settings.selectedBand = selectedBand;

    if (! curve.update (settings))
        return;

    const auto& d = settings.drawing;
    const auto drawingPixels = d.getSmallestIntegerContainer();
    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (drawingPixels);

    const auto eqOff = ! processor.isSidechainEqEnabled();
    // The test for selectedBand comes first, so no state is read when no band is selected; bands
    // count from 1. A muted selected band greys only its own fill and curve, while the overall
    // curve below turns grey only when the whole EQ is off.
    const auto dim = eqOff || (selectedBand >= 1 && (int) readValue (selectedBand, eqState) == sidechainEqMuted);
    const auto grey = withoutSaturation (curveColour).darker (0.65f);

    const auto selectedWidth = juce::jmax (0.0014f * d.getWidth(), 0.15f);
    const auto curveWidth = juce::jmax (0.002f * d.getWidth(), 0.2f);

    // The curves stay where they are while the spectrum moves under them: their pixels are
    // kept, and a frame's strips take theirs from them.
    const auto selectedInk = curve.selectedFillPath.getBounds();

    drawWithin (g, selectedInk, [&]
    {
        // Three strengths: coloured when active, grey when the band is muted, and a fainter grey
        // when the EQ is off, which wins if both apply.
        g.setColour (dim ? grey.withAlpha (eqOff ? 0.025f : 0.045f) : curveColour.withAlpha (0.065f));
        selectedFill.fill (g, curve.selectedFillPath, curve.selectedPathsRevision, { drawingPixels, inkBox (selectedInk) });
    });

    const auto selectedCurveInk = curve.selectedCurvePath.getBounds().expanded (selectedWidth);

    drawWithin (g, selectedCurveInk, [&]
    {
        g.setColour (dim ? grey.withAlpha (eqOff ? 0.15f : 0.28f) : curveColour.darker (0.35f).withAlpha (0.38f));
        selectedCurveStroke.fill (g, curve.selectedCurvePath, roundStroke (selectedWidth),
                                  { drawingPixels, inkBox (selectedCurveInk) });
    });

    const auto curveInk = curve.curvePath.getBounds().expanded (curveWidth);

    // Drawn last so the overall curve lies over the selected band's fill and line.
    drawWithin (g, curveInk, [&]
    {
        g.setColour (eqOff ? withoutSaturation (text).withAlpha (0.23f) : curveColour.withAlpha (0.7f));
        curveStroke.fill (g, curve.curvePath, roundStroke (curveWidth), { drawingPixels, inkBox (curveInk) });
    });
}

//==============================================================================
bool SpectrumAnalyzer::isPointShown (int band) const
{
    // A band that lacks one of these parameters is not shown, so drawPoints can read its state and
    // type without checking again.
    if (findParameter (band, eqState) == nullptr || findParameter (band, eqType) == nullptr
        || findParameter (band, eqFrequency) == nullptr || findParameter (band, eqGain) == nullptr)
        return false;

    const auto state = (int) readValue (band, eqState);
    return state == sidechainEqOn || state == sidechainEqMuted;
}

juce::Rectangle<float> SpectrumAnalyzer::pointInk (juce::Point<float> centre) const
{
    // The halo, or the point with its rim and selection ring.
    const auto w = (float) getWidth();
    // The halo is the larger of the two above a width of 200: at 600 it reaches 16.8 against 14.8.
    // Below that the point with its ring wins, because the ring has minimum thicknesses that do
    // not shrink with the component; at 100 it is 3.3 against 2.8.
    const auto reach = juce::jmax (0.028f * w, 0.02f * w + 0.003f * w + 1.0f);
    return { centre.x - reach, centre.y - reach, 2.0f * reach, 2.0f * reach };
}

void SpectrumAnalyzer::drawPoints (juce::Graphics& g, juce::Rectangle<float>, bool eqOff)
{
    const auto w = (float) getWidth();
    const auto r = 0.02f * w;
    const auto haloRadius = 0.028f * w;
    const auto greyText = withoutSaturation (text);

    // Higher bands are painted over lower ones where points overlap, whichever is selected.
    for (int b = 1; b <= juce::jmin (numBands, 10); ++b)
    {
        if (! isPointShown (b))
            continue;

        const auto state = (int) readValue (b, eqState);
        // isPointShown has let through only the on and muted states, so the second pair is for
        // muted. 0.1155 is 0.35 times 0.33: a muted point fades by the same factor as the others
        // when the EQ is off.
        const auto opacity = state == sidechainEqOn ? (eqOff ? 0.33f : 1.0f) : (eqOff ? 0.1155f : 0.35f);
        const auto centre = pointPosition (b);
        const auto x = centre.x, y = centre.y;
        const auto selected = b == selectedBand;

        drawWithin (g, pointInk (centre), [&]
        {
            if (selected)
            {
                const auto halo = eqOff ? greyText : text.interpolatedWith (curveColour, 0.08f);
                // The radial gradient reaches zero alpha exactly at the ellipse's radius, so the
                // halo has no visible edge.
                g.setGradientFill (juce::ColourGradient (halo.withAlpha (0.085f * opacity), x, y,
                                                         halo.withAlpha (0.0f), x + haloRadius, y, true));
                g.fillEllipse (x - haloRadius, y - haloRadius, 2.0f * haloRadius, 2.0f * haloRadius);
            }

            const auto body = background.darker (eqOff ? 0.85f : 0.6f);
            const juce::Rectangle<float> circle (x - r, y - r, 2.0f * r, 2.0f * r);
            // The body is painted without opacity; only the halo, rim, icon and ring fade with the
            // state.
            g.setColour (body);
            g.fillEllipse (circle);
            drawGrainTexture (handleGrain, g, circle, body, true, false, 0.0f, {});

            // The gradient ends at about the height of the centre, so the rim runs from light at
            // the top to dark halfway down and stays dark along the lower half.
            g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.15f * opacity), x - 0.002f * w, y - r,
                                                     juce::Colours::black.withAlpha (0.55f * opacity), x + 0.006f * w, y - 0.0004f * w,
                                                     false));
            g.drawEllipse (circle, 0.002f * w);

            drawEqTypeIcon (g, (int) readValue (b, eqType), x, y, r, opacity, eqOff ? greyText : curveColour);

            if (selected)
            {
                const auto e = juce::jmax (0.0011f * w, 0.65f);
                g.setColour ((eqOff ? greyText : text).withAlpha (0.27f * opacity));
                // The ring's centre line lies e outside the circle. Changing e or this thickness
                // means checking that pointInk still covers the ring, or its edge is clipped.
                g.drawEllipse (x - r - e, y - r - e, 2.0f * (r + e), 2.0f * (r + e), juce::jmax (0.0008f * w, 0.65f));
            }
        });
    }
}

//==============================================================================
void SpectrumAnalyzer::drawButtons (juce::Graphics& g, juce::Rectangle<float> plot)
{
    const auto e = parentWidth();
    // Icon size and position follow the parent's width, not the plot's. For 900, s is 21, the
    // icons' centre is 13 below the plot's top, and cx is 10.5, half an icon, in from the left of
    // its button area.
    const auto s = 0.0233333f * e;
    const auto cy = plot.getY() + 0.0144444f * e;
    const auto pi = juce::MathConstants<float>::pi;

    // The pointer is asked for only when a button is drawn: asking costs a round trip to
    // the window system.
    const auto hovered = [this] (juce::Rectangle<float> area) { return area.contains (getMouseXYRelative().toFloat()); };
    // The icons must stay inside this square of side s, plus one pixel, or drawWithin cuts them.
    // The power symbol's stem comes closest to the top, at about 0.45 s above cy when its stroke
    // is 0.08 s wide.
    const auto iconInk = [s, cy] (float cx) { return juce::Rectangle<float> (cx - 0.5f * s, cy - 0.5f * s, s, s).expanded (1.0f); };

    // Power: the sidechain EQ as a whole.
    {
        const auto area = powerButtonArea();
        const auto cx = area.getX() + 0.0116667f * e;

        drawWithin (g, iconInk (cx), [&]
        {
            const auto alpha = hovered (area) ? 1.0f : 0.82f;
            const auto stroke = roundStroke (juce::jmax (0.08f * s, 0.65f));

            if (processor.isSidechainEqEnabled())
            {
                const auto y = cy - 0.045f * s;
                const auto radius = 0.34f * s;
                juce::Path icon;
                // Angles run clockwise from twelve o'clock, so the arc from 30 to 330 degrees
                // leaves a gap of 60 degrees at the top, where the stem stands.
                icon.addCentredArc (cx, y, radius, radius, 0.0f, pi / 6.0f, 2.0f * pi - pi / 6.0f, true);
                icon.startNewSubPath (cx, y - radius - 0.3f * stroke.getStrokeThickness());
                icon.lineTo (cx, y - 0.3f * radius);
                g.setColour (accent.withMultipliedAlpha (alpha));
                g.strokePath (icon, stroke);
            }
            else
            {
                // With the EQ off the symbol is a smaller, closed grey ring without a stem.
                const auto radius = 0.29f * s;
                juce::Path icon;
                icon.addEllipse (cx - radius, cy - radius, 2.0f * radius, 2.0f * radius);
                g.setColour (juce::Colour (0xff787878).withMultipliedAlpha (alpha));
                g.strokePath (icon, stroke);
            }
        });
    }

    // Listen: headphones.
    {
        const auto area = listenButtonArea();
        const auto cx = area.getX() + 0.0116667f * e;

        drawWithin (g, iconInk (cx), [&]
        {
            const auto listening = processor.sidechainListen.load();
            // While listening, the accent colour is used whether or not the pointer is over the
            // button, and the pointer is not asked for at all.
            const auto colour = listening ? accent : text.withAlpha (hovered (area) ? 1.0f : 0.64f);
            const auto r = 0.272f * s;
            const auto stroke = roundStroke (juce::jmax (0.068f * s, 0.55f));

            juce::Path band;
            // A half circle over the top, from -90 to 90 degrees. It ends at cx - r and cx + r at
            // the height of cy, which is where the two side pieces start.
            band.addCentredArc (cx, cy, r, r, 0.0f, -pi / 2.0f, pi / 2.0f, true);

            for (const auto k : { -1.0f, 1.0f })
            {
                const auto x = cx + k * r;
                band.startNewSubPath (x, cy);
                band.lineTo (x, cy + 0.1768f * s);
            }

            g.setColour (colour);
            g.strokePath (band, stroke);

            for (const auto k : { -1.0f, 1.0f })
                g.fillRoundedRectangle (cx + k * r - 0.08075f * s, cy + 0.03264f * s, 0.1615f * s, 0.17952f * s, 0.04675f * s);
        });
    }
}
