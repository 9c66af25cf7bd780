/*
 * Draws a vertical gain reduction meter whose bars grow downwards from the top of a scale, with
 * two buttons that step its range. showReductions stores new readings and repaints no more than
 * the bars' area; paint then draws bezel, panel, scale and bars from back to front. The bezel and
 * panel come from cached images, while the scale and bars are drawn anew. getOutline supplies the
 * geometry to painting, repaint areas and the opaque area alike, so these agree. stepZoom keeps
 * the chosen range in the state tree, where the constructor looks for it.
 */
#include "GainReductionMeter.h"

#include "ImageInClip.h"
#include "InnerPixels.h"
#include "ReferenceWidth.h"
#include "TextPainters.h"
#include "VelmorColourMath.h"

using VelmorColourMath::lightenedRgb;
using VelmorColourMath::scaledRgb;

namespace
{
    // The literal has no alpha byte, so this colour is fully transparent until withAlpha gives it
    // one, as both uses below do.
    const juce::Colour scaleColour (0xd3d3d3);
}

//==============================================================================
GainReductionMeter::ZoomButton::ZoomButton (bool isZoomIn)
    : juce::Button (isZoomIn ? "Zoom meter in" : "Zoom meter out"),
      zoomIn (isZoomIn)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTooltip (isZoomIn ? "Zoom in: narrower gain reduction display range."
                         : "Zoom out: wider gain reduction display range.");
}

void GainReductionMeter::ZoomButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                                                  bool shouldDrawButtonAsDown)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // Sizes follow the smaller side: a 20 x 20 button has a symbol 8.8 long and 1.1 thick, centred
    // 5.6 below its top.
    const auto e = juce::jmin (w, h);
    const auto thickness = juce::jmax (0.055f * e, 1.0f);

    juce::uint8 alpha = 120;

    if (! isEnabled())
        alpha = 51;
    else if (shouldDrawButtonAsDown)
        alpha = 217;
    else if (shouldDrawButtonAsHighlighted)
        alpha = 184;

    // One path for both strokes, so the crossing of the plus is not drawn twice.
    const auto cy = 0.28f * h;
    juce::Path symbol;
    symbol.addLineSegment ({ w / 2.0f - 0.22f * e, cy, w / 2.0f + 0.22f * e, cy }, thickness);

    if (zoomIn)
        symbol.addLineSegment ({ w / 2.0f, cy - 0.22f * e, w / 2.0f, cy + 0.22f * e }, thickness);

    g.setColour (scaleColour.withAlpha (alpha));
    g.fillPath (symbol);
}

//==============================================================================
GainReductionMeter::GainReductionMeter (juce::AudioProcessorValueTreeState& stateToUse, juce::Colour panel,
                                        juce::Colour bar)
    : barColour (bar),
      panelColour (panel),
      state (stateToUse)
{
    const auto stored = (float) state.state.getProperty (zoomProperty, 0.0);

    // Exact comparison works because stepZoom stores a float widened to double, which narrows back
    // to the same float. A value that equals none of the ranges leaves zoomIndex at its initial
    // value.
    for (size_t i = 0; i < zoomRangesDb.size(); ++i)
        if (stored == zoomRangesDb[i])
            zoomIndex = (int) i;

    zoomInButton.onClick = [this] { stepZoom (-1); };
    zoomOutButton.onClick = [this] { stepZoom (1); };
    addAndMakeVisible (zoomOutButton);
    addAndMakeVisible (zoomInButton);
    updateZoomButtons();
}

GainReductionMeter::~GainReductionMeter()
{
    labelTypeface = nullptr;
    bezel.image = {};
    meterPanel.image = {};
    releaseGrainTexture (meterGrain);
}

// Disables the button that would step past either end of the ranges; has to follow each change of
// zoomIndex.
void GainReductionMeter::updateZoomButtons()
{
    zoomInButton.setEnabled (zoomIndex > 0);
    zoomOutButton.setEnabled (zoomIndex < (int) zoomRangesDb.size() - 1);
}

void GainReductionMeter::stepZoom (int delta)
{
    const auto newIndex = juce::jlimit (0, (int) zoomRangesDb.size() - 1, zoomIndex + delta);

    if (newIndex == zoomIndex)
        return;

    // The index changes before the range is read, so the stored property and the callback both get
    // the new range.
    zoomIndex = newIndex;
    const auto range = getRangeDb();

    // Written only when missing or different, so listeners of the tree see no empty change; the
    // null undo manager keeps zooming out of the undo history.
    if (! state.state.hasProperty (zoomProperty) || (float) state.state.getProperty (zoomProperty) != range)
        state.state.setProperty (zoomProperty, (double) range, nullptr);

    updateZoomButtons();
    repaint();

    if (onZoomChanged)
        onZoomChanged (range);
}

void GainReductionMeter::setLabelTypeface (juce::Typeface::Ptr typeface)
{
    labelTypeface = typeface;
    repaint();
}

void GainReductionMeter::setBarColour (juce::Colour colour)
{
    if (colour == barColour)
        return;

    // Neither cached image contains the bar colour, so a repaint is enough.
    barColour = colour;
    repaint();
}

// Two squares of side s with a gap, centred near the bottom edge. With a reference width of 1000,
// s is 19 and the total 2 * 19 + 4 = 42; in a meter 60 x 300 the area is at x = 9, y = 275. The
// total is cut to the component's width, and y stops at 0 when the height is too small.
juce::Rectangle<int> GainReductionMeter::getZoomButtonArea() const
{
    const auto parentWidth = referenceWidth (*this);
    const auto s = juce::jmax (juce::roundToInt (0.019 * parentWidth), 10);
    const auto total = juce::jmin (2 * s + juce::jmax (s / 4, 3), getWidth());
    return { (getWidth() - total) / 2, juce::jmax (getHeight() - (s + 6), 0), total, s };
}

// The remaining width goes 30 % to the left of the meter and 40 % to the meter, less a margin of 2
// % of the height; the scale uses the space to the right. At 60 x 300 with a reference width of
// 1000, g is 54, x is 22.2, the width is 15.6 and the untrimmed bottom is 280.
juce::Rectangle<float> GainReductionMeter::getMeterArea() const
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto parentWidth = (float) referenceWidth (*this);
    const auto g = juce::jmax (w - 0.02f * h, 0.0f);

    juce::Rectangle<float> area (0.3f * g + 0.02f * h, 0.02f * parentWidth,
                                 juce::jmax (0.4f * g - 0.02f * h, 0.0f), juce::jmax (h - 0.04f * parentWidth, 0.0f));

    // Keep the bars clear of the zoom buttons.
    const auto maxBottom = (float) getZoomButtonArea().getY() + 5.0f - juce::jmax (0.14f * area.getWidth() + 3.0f, 7.0f);

    if (area.getBottom() > maxBottom)
        area.setHeight (juce::jmax (maxBottom - area.getY(), 0.0f));

    return area;
}

void GainReductionMeter::resized()
{
    const auto area = getZoomButtonArea();
    const auto c = juce::jmin (area.getWidth() / 2, area.getHeight());
    zoomOutButton.setBounds (area.getX(), area.getY(), c, area.getHeight());

    // Each button is at most half the area wide, so the two cannot overlap: an area of 42 x 19
    // gives two of 19 with a gap of 4, and one of 15 x 19 gives two of 7 with a gap of 1.
    const auto c2 = juce::jmin (area.getWidth() - c, area.getWidth() / 2, area.getHeight());
    zoomInButton.setBounds (area.getRight() - c2, area.getY(), c2, area.getHeight());
}

//==============================================================================
GainReductionMeter::Outline GainReductionMeter::getOutline() const
{
    const auto parentWidth = (float) referenceWidth (*this);
    const auto cw = (float) getWidth();

    Outline o;
    o.strokeUnit = juce::jmax (0.0032f * parentWidth, 1.5f);
    o.meter = getMeterArea();

    // Scale ends; the bottom is the same position as the limit slider's "unlimited" end.
    o.scaleTop = o.meter.getY() + 0.012f * o.meter.getHeight();
    const auto lowest = o.meter.getBottom() - 0.012f * o.meter.getHeight();
    // Readings at the full range end here, 3.5 % short of lowest. For a meter from 20 to 273,
    // scaleTop is 23.04, lowest 269.96 and scaleBottom about 261.32; the outer rectangle ends just
    // below that and not at the meter's own bottom.
    o.scaleBottom = lowest - (lowest - o.scaleTop) * 0.035f;

    const auto y0 = juce::jmin (o.meter.getY(), o.scaleBottom);
    const auto y1 = o.scaleBottom + 0.0065f * cw + 0.001f * parentWidth + 0.15f;
    o.outer = { o.meter.getX(), y0, o.meter.getWidth(), y1 - y0 };
    return o;
}

juce::Rectangle<int> GainReductionMeter::getBarsArea() const
{
    // paintBars clips to this rounded rectangle.
    const auto o = getOutline();
    const auto barTop = juce::jmin (o.meter.getY(), o.scaleBottom);
    const juce::Rectangle<float> bars (o.meter.getX(), barTop, o.meter.getWidth(), o.scaleBottom - barTop);
    // The extra pixel takes in antialiased edges. This must cover what paintBars can touch,
    // because showReductions cuts its repaints to it.
    return bars.getSmallestIntegerContainer().expanded (1).getIntersection (getLocalBounds());
}

juce::Rectangle<int> GainReductionMeter::getOpaqueArea() const
{
    // The bezel's outer fill is opaque; inside its corners every pixel is covered.
    const auto o = getOutline();
    // strokeUnit is also the bezel's corner radius, so this inset clears the corners; the extra
    // pixel clears the antialiased edge.
    const auto inside = o.outer.reduced (o.strokeUnit + 1.0f);

    return panelColour.isOpaque() ? innerPixels (inside) : juce::Rectangle<int>();
}

void GainReductionMeter::paint (juce::Graphics& g)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    const auto cw = (float) getWidth();
    const auto o = getOutline();

    drawBezel (g, o.outer, o.strokeUnit);

    // The inset is that of the bezel's innermost fill plus 0.15, so a thin line of the bezel stays
    // visible around the panel.
    drawDisplayPanel (meterPanel, g, o.outer.reduced (0.0065f * cw + 0.15f), scaledRgb (panelColour, 0.44843048f),
                      scaledRgb (panelColour, 0.4878049f), juce::jmax (o.strokeUnit - 0.15f, 0.0f), &meterGrain, 1.0f,
                      0.05f, 0.35f, 1.0f, 1.0f);

    paintScale (g, o.meter, o.scaleTop, o.scaleBottom, getRangeDb());
    paintBars (g, o);
}

void GainReductionMeter::drawBezel (juce::Graphics& g, juce::Rectangle<float> outer, float cornerRadius)
{
    if (outer.isEmpty())
        return;

    // Three full gradient fills of which only thin rims stay visible: rendered once into an
    // image on the device's pixel grid and composited on later frames.
    const auto scale = juce::jmax (g.getInternalContext().getPhysicalPixelScaleFactor(), 1.0f);
    const auto container = outer.getSmallestIntegerContainer().expanded (1);
    const auto meterWidth = (float) getWidth();

    // meterWidth is part of the key because paintBezel derives its insets from getWidth, not from
    // outer. Whatever else paintBezel comes to depend on has to be compared and stored here too.
    if (! bezel.image.isValid() || bezel.outer != outer || bezel.cornerRadius != cornerRadius
        || bezel.meterWidth != meterWidth || bezel.scale != scale || bezel.colour != panelColour.getARGB())
    {
        bezel.image = juce::Image (juce::Image::ARGB, juce::jmax (1, (int) std::ceil (scale * (float) container.getWidth())),
                                   juce::jmax (1, (int) std::ceil (scale * (float) container.getHeight())), true,
                                   juce::SoftwareImageType());
        {
            juce::Graphics imageGraphics (bezel.image);
            imageGraphics.addTransform (juce::AffineTransform::translation ((float) -container.getX(), (float) -container.getY())
                                            .scaled (scale));
            paintBezel (imageGraphics, outer, cornerRadius);
        }

        bezel.outer = outer;
        bezel.cornerRadius = cornerRadius;
        bezel.meterWidth = meterWidth;
        bezel.scale = scale;
        bezel.colour = panelColour.getARGB();
        ++bezel.builds;
    }

    drawImageInClip (g, bezel.image,
                     juce::AffineTransform::scale (1.0f / scale).translated ((float) container.getX(), (float) container.getY()),
                     1.0f);
}

void GainReductionMeter::paintBezel (juce::Graphics& g, juce::Rectangle<float> outer, float cornerRadius)
{
    const auto cw = (float) getWidth();
    const auto fill = [&g, cornerRadius] (juce::Rectangle<float> r, juce::ColourGradient gradient)
    {
        g.setGradientFill (gradient);
        g.fillRoundedRectangle (r, cornerRadius);
    };

    fill (outer, juce::ColourGradient::vertical (scaledRgb (panelColour, 0.86956525f), outer.getY(),
                                                 lightenedRgb (panelColour, 0.97087383f), outer.getBottom()));

    // Each fill covers the one before except for a rim. This inset is three times larger
    // vertically, so the outermost rim is thicker at the top and bottom: at a width of 60 it is
    // 0.07 at the sides and 0.22 above and below.
    const auto middle = outer.reduced (0.0012f * cw, 0.0036f * cw);
    fill (middle, juce::ColourGradient::vertical (scaledRgb (panelColour, 0.52631575f), middle.getY(),
                                                  scaledRgb (panelColour, 0.5714286f), middle.getBottom()));

    const auto inner = outer.reduced (0.0065f * cw);
    fill (inner, juce::ColourGradient (scaledRgb (panelColour, 0.5479452f), outer.getX(), outer.getY(),
                                       scaledRgb (panelColour, 0.5714286f), (outer.getX() + outer.getRight()) / 2.0f,
                                       outer.getBottom(), false));
}

void GainReductionMeter::paintScale (juce::Graphics& g, juce::Rectangle<float> meter, float top, float bottom,
                                     float rangeDb)
{
    const auto cw = (float) getWidth();
    const auto mx = meter.getX(), mw = meter.getWidth(), mh = meter.getHeight();
    const auto v = 0.063f * mh;
    const auto font = withTracking (labelTypeface != nullptr ? juce::Font (labelTypeface).withHeight (v) : juce::Font (v),
                                    -1.0f);

    const auto right = cw - juce::jmax (0.008f * cw, 1.0f);
    const auto unshiftedLabelX = mx + mw + 0.33f * mw + juce::jmax (0.08f * mw, 1.0f);

    // Shift the scale left when the widest label would not fit beside it.
    float widest = 0.0f;

    // Measures the same five numbers that the tick loop prints at i = 0, 3, 6, 9 and 12; the two
    // have to stay in step.
    for (int k = 0; k <= 4; ++k)
        widest = juce::jmax (widest, font.getStringWidthFloat (juce::String (juce::roundToInt ((float) k * rangeDb / 4.0f))));

    float shift = 0.0f;
    const auto excess = widest + 2.0f - (right - unshiftedLabelX);

    // The limit keeps the ticks at least one pixel clear of the meter where it is wide enough to
    // shift at all: 1.16 * mw - (0.16 * mw - 1) is mw + 1. What still does not fit is left to
    // drawFittedText, which may squeeze a label to 65 % of its width.
    if (excess > 0.0f)
        shift = juce::jmin (juce::jmax (0.16f * mw - 1.0f, 0.0f), excess);

    const auto tickLeft = mx + 1.16f * mw - shift;
    const auto tickRight = mx + 1.33f * mw - shift;
    const auto labelX = unshiftedLabelX - shift;
    const auto labelWidth = juce::jmax (right - labelX, 1.0f);

    g.setColour (scaleColour.withAlpha ((juce::uint8) 115));
    g.setFont (font);

    for (int i = 0; i <= 12; ++i)
    {
        // Thirteen ticks divide the scale into twelfths, and every third one has a label: with a
        // range of 24 dB they read 0, 6, 12, 18 and 24.
        const auto y = top + (bottom - top) * (float) i / 12.0f;
        g.drawLine (tickLeft, y, tickRight, y, 0.005f * mh);

        if (i % 3 == 0)
            g.drawFittedText (juce::String (juce::roundToInt ((float) i * rangeDb / 12.0f)),
                              juce::Rectangle<float> (labelX, y - 0.7f * v, labelWidth, 1.4f * v).toNearestInt(),
                              juce::Justification::centredLeft, 1, 0.65f);
    }
}

// Works from its arguments instead of the stored readings, so showReductions can lay out the old
// and the new bars side by side. In mid/side mode leftDb is the wide centre bar and rightDb both
// outer ones; otherwise the third bar is empty.
std::array<GainReductionMeter::Bar, 3> GainReductionMeter::layoutBars (const Outline& o, float leftDb, float rightDb,
                                                                       bool midSideMode) const
{
    const auto parentWidth = (float) referenceWidth (*this);
    const auto cw = (float) getWidth();
    const auto rangeDb = getRangeDb();
    const auto top = o.scaleTop, bottom = o.scaleBottom, strokeUnit = o.strokeUnit;
    const auto mx = o.meter.getX(), mw = o.meter.getWidth(), mh = o.meter.getHeight();
    const auto barTop = juce::jmin (o.meter.getY(), bottom);

    const auto side = juce::jmax (0.00025f * parentWidth, 0.15f) + 0.0065f * cw;
    const auto areaX = mx + side + 0.15f;
    const auto areaWidth = mw - (2.0f * side + 0.3f);
    const auto gap = juce::jmax (0.001f * mh, 0.1f);
    const auto startY = juce::jmin (barTop + 0.0006f * parentWidth, top);

    const auto bar = [&] (float x, float width, float reductionDb, float cornerFactor)
    {
        const auto proportion = reductionDb / rangeDb;
        // A NaN or infinite proportion, as from a range of 0, counts as no reduction, and readings
        // beyond the range stop at its end.
        const auto length = (bottom - top) * (std::isfinite (proportion) ? juce::jlimit (0.0f, 1.0f, proportion) : 0.0f);

        if (! (length > 0.0f) || ! (width > 0.0f))
            return Bar {};

        // The bar starts a little above the scale's zero, and that lead is added to its height, so
        // its lower end meets the tick of its value. For 6 of 24 dB between 23.04 and 261.32 the
        // length is 59.57 and the end lies at 82.61, on the tick at i = 3.
        const auto height = juce::jmin (length + juce::jmax (top - startY, 0.0f), bottom - startY);
        return Bar { { x, startY, width, height }, juce::jmin (cornerFactor * strokeUnit, 0.4f * juce::jmin (width, height)) };
    };

    if (! midSideMode)
    {
        const auto width = juce::jmax ((areaWidth - gap) / 2.0f, 0.0f);
        return { bar (areaX, width, leftDb, 0.7f), bar (areaX + width + gap, width, rightDb, 0.7f), Bar {} };
    }

    const auto usable = juce::jmax (areaWidth - 2.0f * gap, 0.0f);
    // The three shares add up to 1: of 100 usable pixels the outer bars get 22.99 each and the
    // centre one 54.02.
    const auto sideWidth = 0.22988506f * usable;
    const auto midWidth = 0.5402299f * usable;
    return { bar (areaX, sideWidth, rightDb, 0.55f), bar (areaX + sideWidth + gap, midWidth, leftDb, 0.55f),
             bar (areaX + sideWidth + gap + midWidth + gap, sideWidth, rightDb, 0.55f) };
}

void GainReductionMeter::paintBars (juce::Graphics& g, const Outline& o)
{
    const auto mx = o.meter.getX(), mw = o.meter.getWidth();
    const auto barTop = juce::jmin (o.meter.getY(), o.scaleBottom);

    juce::Graphics::ScopedSaveState saved (g);
    juce::Path clip;
    clip.addRoundedRectangle (mx, barTop, mw, o.scaleBottom - barTop, o.strokeUnit);
    g.reduceClipRegion (clip);

    // The gradient spans the whole scale and not the single bar, so a given depth keeps its colour
    // while a bar grows or shrinks. showReductions relies on this when it repaints just the end of
    // a bar.
    g.setGradientFill (juce::ColourGradient (scaledRgb (barColour, 0.71428573f), mx, barTop, barColour, mx, o.scaleBottom, false));

    for (const auto& bar : layoutBars (o, leftReductionDb, rightReductionDb, midSide))
        if (! bar.box.isEmpty())
            g.fillRoundedRectangle (bar.box, bar.corner);
}

void GainReductionMeter::showReductions (float leftDb, float rightDb, bool midSideMode)
{
    // A NaN reading never compares equal and goes on, but layoutBars gives it an empty bar, so
    // repeated ones cause no repaint.
    if (leftDb == leftReductionDb && rightDb == rightReductionDb && midSideMode == midSide)
        return;

    const auto o = getOutline();
    // Has to be laid out before the members are overwritten below, as it describes what is on
    // screen.
    const auto before = layoutBars (o, leftReductionDb, rightReductionDb, midSide);
    const auto after = layoutBars (o, leftDb, rightDb, midSideMode);
    const auto modeChanged = midSideMode != midSide;

    leftReductionDb = leftDb;
    rightReductionDb = rightDb;
    midSide = midSideMode;

    if (modeChanged)
    {
        repaintBars();
        return;
    }

    // Bars of one mode share their top and columns and differ in length: what changes is
    // the span between the two bottom ends with the rounded corners above them, or the
    // whole bar where its top corners change too (a short bar) or it appears or goes.
    const auto bars = getBarsArea();

    for (size_t i = 0; i < before.size(); ++i)
    {
        const auto& a = before[i];
        const auto& b = after[i];

        if (a.box == b.box && a.corner == b.corner)
            continue;

        juce::Rectangle<float> changed;

        if (a.box.isEmpty() || b.box.isEmpty() || a.corner != b.corner)
        {
            changed = a.box.getUnion (b.box);
        }
        else
        {
            const auto shorter = juce::jmin (a.box.getBottom(), b.box.getBottom());
            const auto longer = juce::jmax (a.box.getBottom(), b.box.getBottom());
            // Starts one corner radius above the shorter end, where its rounding begins. Going
            // from 6 to 9 dB in the example above, with a corner of 2.24, this repaints from 80.37
            // to 112.40 and leaves the rest of the bar alone.
            changed = juce::Rectangle<float>::leftTopRightBottom (b.box.getX(), shorter - b.corner, b.box.getRight(), longer);
        }

        repaint (changed.getSmallestIntegerContainer().expanded (1).getIntersection (bars));
    }
}
