// The editor's background (behind the children) and the layers over its children.

#include "NewProjectAudioProcessorEditor.h"

#include "EditorSizeRules.h"
#include "gui/look/GrainTexture.h"
#include "gui/look/ImageInClip.h"
#include "gui/look/PainterUnits.h"
#include "gui/look/TextPainters.h"
#include "gui/look/VelmorColourMath.h"

#include <cmath>
#include <cstring>

using VelmorColourMath::lightenedRgb;
using VelmorColourMath::scaledRgb;

namespace
{
    // Ties go away from zero, so 2.5 gives 3, whereas juce::roundToInt settles a tie on the even
    // neighbour. Used below for sizes and rows counted in device pixels.
    int roundAwayInt (float x) noexcept { return (int) std::round (x); }

    // Colour channels as floats from 0 to 255, without alpha. The background ramps are mixed and
    // darkened in this form because whole steps would leave no fraction for the dither to spread.
    struct ChannelColour
    {
        float r, g, b;

        static ChannelColour of (juce::Colour c) noexcept
        {
            return { (float) c.getRed(), (float) c.getGreen(), (float) c.getBlue() };
        }

        // Linear mix: t of 0 gives this colour, 1 gives the other. t is not clamped here, so
        // callers limit it first.
        ChannelColour towards (ChannelColour other, float t) const noexcept
        {
            return { r + (other.r - r) * t, g + (other.g - g) * t, b + (other.b - b) * t };
        }

        ChannelColour times (float k) const noexcept { return { r * k, g * k, b * k }; }
    };

    // The threshold is added before rounding down, so the fraction decides which pixels step up:
    // 10.3 becomes 11 under a threshold of 0.8 and 10 under 0.5. The clamp keeps an overshoot from
    // wrapping in the uint8 cast.
    juce::uint8 ditheredChannel (float value, float threshold) noexcept
    {
        return (juce::uint8) juce::jlimit (0, 255, (int) std::floor (value + threshold));
    }

    /** Text width of a label as the grain exclusion measures it, placed by its justification. */
    juce::Rectangle<int> labelTextBox (const juce::Label& label, MeasuredTextWidth& measured, int margin)
    {
        const auto textWidth = juce::roundToInt (measured.of (label.getFont(), label.getText())) + 2 * margin;
        // The text plus a margin on both sides, but no wider than the label. A 100 wide label with
        // 40 wide text and a margin of 2 gives n = 44.
        auto n = juce::jmin (label.getWidth(), textWidth);

        if (n <= 0)
            n = 1;

        const auto bounds = label.getBounds();
        const auto justification = label.getJustificationType();
        // Centred unless a flag says otherwise. With n = 44 and a label from x 10 to 110 this is
        // 38; left gives 10 and right gives 66.
        auto x = bounds.getX() + (bounds.getWidth() - n) / 2;

        if (justification.testFlags (juce::Justification::left))
            x = bounds.getX();
        else if (justification.testFlags (juce::Justification::right))
            x = bounds.getRight() - n;

        // The margin goes round the box once more, so the centred example ends up 48 wide,
        // starting at x 36.
        return juce::Rectangle<int> (x, bounds.getY(), n, bounds.getHeight()).expanded (margin);
    }
}

// Derives the whole background palette from two colours. deep has to be set before lowerTop,
// lowerBottom, grainAbove and grainBelow, which are computed from it.
EditorBackgroundColours EditorBackgroundColours::from (juce::Colour b, juce::Colour text)
{
    EditorBackgroundColours c;
    const auto alpha = b.getAlpha();
    c.top = b.brighter (0.015f).withAlpha (alpha);
    c.deep = scaledRgb (b, 0.5555556f).withAlpha (alpha);
    c.lowerTop = lightenedRgb (c.deep, 0.9615385f).withAlpha (alpha);
    c.lowerBottom = scaledRgb (c.deep, 0.7936508f).withAlpha (alpha);
    c.grainAbove = c.top.interpolatedWith (c.deep, 0.5f);
    c.grainBelow = scaledRgb (c.deep, 0.862069f);
    // The uint8 cast picks the 0 to 255 overload of withAlpha; a float would be read as 0 to 1. 14
    // is about 5.5 percent.
    c.splitShadow = scaledRgb (b, 0.11111111f).withAlpha ((juce::uint8) 14);
    c.splitHighlight = lightenedRgb (b, 0.7407407f).withAlpha ((juce::uint8) 22);
    c.inactiveTab = lightenedRgb (text, 0.9433963f).withAlpha ((juce::uint8) 158);
    c.tabSeparator = lightenedRgb (b, 0.71428573f).withAlpha ((juce::uint8) 115);
    c.foldChevron = text.withAlpha ((juce::uint8) 120);
    c.barDark = scaledRgb (b, 0.14285715f);
    c.barMid = scaledRgb (b, 0.8474576f);
    c.barLight = lightenedRgb (b, 0.7407407f);
    c.barHairline = lightenedRgb (b, 0.16666667f);
    return c;
}

//==============================================================================
void NewProjectAudioProcessorEditor::excludeOpaqueChildren (juce::Graphics& g) const
{
    // Children whose paint covers part of them with opaque pixels hide the editor's layers
    // there: a repaint of a meter or the spectrum does not composite the background first.
    const auto exclude = [&g, this] (const juce::Component* child, juce::Rectangle<int> opaque)
    {
        // The child must be a direct one, because its position is taken as an offset in the
        // editor's coordinates. A see-through or transformed child is left in the clip, since
        // background shows through it or its pixels lie elsewhere.
        if (child != nullptr && child->getParentComponent() == this && child->isVisible() && child->getAlpha() >= 1.0f
            && ! child->isTransformed() && ! opaque.isEmpty())
            g.excludeClipRegion (opaque + child->getPosition());
    };

    if (spectrumAnalyzer != nullptr)
        exclude (spectrumAnalyzer.get(), spectrumAnalyzer->getOpaqueArea());

    if (gainReductionMeter != nullptr)
        exclude (gainReductionMeter.get(), gainReductionMeter->getOpaqueArea());
}

void NewProjectAudioProcessorEditor::paint (juce::Graphics& g)
{
    // Restores the clip on return, which excludeOpaqueChildren is about to cut down.
    juce::Graphics::ScopedSaveState state (g);
    excludeOpaqueChildren (g);

    const auto clip = g.getClipBounds();

    // A repaint that lies wholly under an opaque child ends here, before the cache key is even
    // built.
    if (clip.isEmpty() || g.isClipEmpty())
        return;

    const auto pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();

    // False means that no cached image was drawn, so the same layers are painted straight into g.
    if (! paintCachedBackgroundLayers (g, pixelScale))
        paintBackgroundLayers (g, pixelScale);

    // The top bar follows the power fade frame by frame; it is cheap and stays out of the cache.
    const auto topBar = juce::roundToInt (0.048f * (float) getWidth());

    if (clip.getY() < topBar)
        paintTopBar (g, topBar);
}

// Paints the layers bottom to top, so the order of calls matters: gradient, grain, the split
// lines, the separators, then the headings. It runs either on the editor's own context or on the
// cache image, and whatever it reads that can change must also be in backgroundLayersKey, or the
// cached picture goes stale.
void NewProjectAudioProcessorEditor::paintBackgroundLayers (juce::Graphics& g, float pixelScale)
{
    const auto W = getWidth();
    const auto H = getHeight();
    const auto w = (float) W;
    const auto split = juce::roundToInt (0.396f * w);
    const auto margin = juce::jmax (juce::roundToInt (0.0018f * w), 2);

    // Full alpha is needed here because the cache image is created without being cleared; this
    // fill gives each of its pixels a defined value.
    g.fillAll (backgroundColour.withAlpha (1.0f));

    if (W > 0 && H > 0 && split > 0)
        paintBackgroundGradient (g, split, juce::jmax (pixelScale, 1.0f));

    paintGrain (g, split, margin);

    const auto colours = EditorBackgroundColours::from (backgroundColour, textColour);
    g.setColour (colours.splitShadow);
    // At a width of 900 the split is at 356 and the shadow 3 high (3.13 rounded). The highlight
    // takes the single row above it, 355.
    g.fillRect (0, split, W, juce::jmax (juce::roundToInt (0.00348f * w), 1));
    g.setColour (colours.splitHighlight);
    g.fillRect (0, split - 1, W, 1);

    paintSeparators (g, juce::jlimit (1.0f, 4.0f, pixelScale));

    if (g.getClipBounds().intersects (juce::Rectangle<int> (0, split, W, juce::roundToInt (0.036f * w) + 2)))
        paintHeadingRow (g, split);
}

// Collects what the cached layers depend on as a flat list of integers, so that two states can be
// compared with one vector comparison. The caller's vector is overwritten, and grainBoxes is
// refilled on the way.
void NewProjectAudioProcessorEditor::backgroundLayersKey (float pixelScale, std::vector<juce::int64>& key)
{
    const auto bitsOf = [] (float f)
    {
        // Copies the exact bit pattern, so even the smallest change of a float makes a different
        // key; a cast to an integer would hide a change from 1.25 to 1.5.
        juce::int32 bits;
        std::memcpy (&bits, &f, sizeof (bits));
        return (juce::int64) bits;
    };

    const auto margin = juce::jmax (juce::roundToInt (0.0018f * (float) getWidth()), 2);

    // The typeface enters by its address, so replacing the typeface object changes the key even at
    // the same height.
    key.assign ({ getWidth(), getHeight(), bitsOf (pixelScale),
                  (juce::int64) backgroundColour.getARGB(), (juce::int64) textColour.getARGB(),
                  (juce::int64) accentColour.getARGB(), sidechainPanelOpen ? 1 : 0, multibandTab,
                  bitsOf (textFont.getHeight()), (juce::int64) (juce::pointer_sized_int) textFont.getTypefacePtr().get() });

    const auto add = [&key] (juce::Rectangle<int> r)
    {
        key.insert (key.end(), { r.getX(), r.getY(), r.getWidth(), r.getHeight() });
    };

    // Where the grain goes: the boxes it keeps clear of and the knob faces.
    grainExclusions (margin, grainBoxes);

    for (const auto& r : grainBoxes)
        add (r);

    // Marks where the boxes end, as their number varies with the visible labels and controls.
    key.push_back (-1);

    for (auto* knob : getAllKnobs())
        add (knob->isVisible() ? knob->getBounds() : juce::Rectangle<int>());
}

// Draws the layers from an image at device resolution, rebuilding it when the key differs. Returns
// false, with nothing drawn, when the editor is empty or the image would exceed
// maximumBackgroundPixels.
bool NewProjectAudioProcessorEditor::paintCachedBackgroundLayers (juce::Graphics& g, float pixelScale)
{
    const auto bounds = getLocalBounds();
    const auto deviceBounds = bounds * pixelScale;

    // The product is formed in 64 bits so that a huge size cannot overflow before the comparison.
    // On refusal the old image and key are dropped, so no memory is held for a picture that is not
    // in use.
    if (bounds.isEmpty() || (juce::int64) deviceBounds.getWidth() * deviceBounds.getHeight() > maximumBackgroundPixels)
    {
        backgroundLayers.image = {};
        backgroundLayers.key.clear();
        return false;
    }

    // The key is written into storage kept from the last paint, so an unchanged background
    // costs a comparison and no allocation.
    auto& cache = backgroundLayers;
    backgroundLayersKey (pixelScale, cache.nextKey);

    if (! cache.image.isValid() || cache.image.getBounds() != deviceBounds.withZeroOrigin() || cache.key != cache.nextKey)
    {
        juce::Image image (juce::Image::RGB, deviceBounds.getWidth(), deviceBounds.getHeight(), false,
                           juce::SoftwareImageType());
        {
            juce::Graphics ig (image);
            // The scale comes from the real image size, not from pixelScale: 901 units at 1.5
            // would be 1351.5 pixels, and an image has whole ones. The drawing below uses the
            // inverse ratio, so the picture fills the bounds exactly.
            ig.addTransform (juce::AffineTransform::scale ((float) image.getWidth() / (float) bounds.getWidth(),
                                                           (float) image.getHeight() / (float) bounds.getHeight()));
            paintBackgroundLayers (ig, pixelScale);
        }

        cache.image = image;
        // Swapping instead of copying hands the old key's storage to nextKey for the next paint.
        std::swap (cache.key, cache.nextKey);
        ++cache.builds;
    }

    drawImageInClip (g, cache.image,
                     juce::AffineTransform::scale ((float) bounds.getWidth() / (float) cache.image.getWidth(),
                                                   (float) bounds.getHeight() / (float) cache.image.getHeight()),
                     1.0f);
    return true;
}

// Fills the editor with a vertical gradient, dithered per device pixel. The result is kept in a
// strip 64 pixels wide that repeats sideways, so the cost of a rebuild does not grow with the
// width of the window.
void NewProjectAudioProcessorEditor::paintBackgroundGradient (juce::Graphics& g, int split, float scale)
{
    const auto w = (float) getWidth();
    const auto fadeLength = 0.32f * w;
    const auto dipLength = 0.0594f * w;
    // Tall enough for the whole fade whatever the editor's height: at a width of 900 that is 356 +
    // 288 + 2 = 646 units. Folding the lower panel then does not shorten the ramp.
    const auto extent = juce::jmax (getHeight(), (int) std::ceil ((float) split + fadeLength) + 2);
    const auto rows = juce::jmax ((int) std::ceil ((float) extent * scale), 1);
    const auto colours = EditorBackgroundColours::from (backgroundColour, textColour);
    const juce::uint32 keyColours[4] { colours.top.getARGB(), colours.deep.getARGB(), colours.lowerTop.getARGB(),
                                       colours.lowerBottom.getARGB() };

    auto& cache = backgroundCache;
    // The row count may be larger than needed, as the colour of a row does not depend on the
    // editor's height. A shorter editor therefore reuses a taller strip; the other values must
    // match exactly.
    const auto keyMatches = cache.image.isValid() && cache.scale == scale && cache.split == (float) split
                            && cache.fadeLength == fadeLength && cache.dipLength == dipLength
                            && std::equal (std::begin (keyColours), std::end (keyColours), std::begin (cache.colours))
                            && cache.rows >= rows;

    if (! keyMatches)
    {
        juce::Image image (juce::Image::ARGB, 64, rows, false, juce::SoftwareImageType());
        const auto* tile = getGrainTile();
        const auto top = ChannelColour::of (colours.top), deep = ChannelColour::of (colours.deep);
        const auto lowerTop = ChannelColour::of (colours.lowerTop), lowerBottom = ChannelColour::of (colours.lowerBottom);
        const auto splitRows = (float) split * scale;

        {
            juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

            for (int i = 0; i < rows; ++i)
            {
                // The colour is sampled at the middle of the device row: at scale 2, row 0 stands
                // for y = 0.25.
                const auto y = ((float) i + 0.5f) / scale;
                ChannelColour c;

                if (y < (float) split)
                {
                    // Runs from top at the upper edge to deep at the split. Below the split the
                    // ramp starts afresh from lowerTop, which makes the visible step between the
                    // two panels.
                    c = top.towards (deep, juce::jlimit (0.0f, 1.0f, ((float) i + 0.5f) / splitRows));
                }
                else
                {
                    const auto below = y - (float) split;
                    // Beyond fadeLength the clamp holds the colour at lowerBottom, so the rows
                    // below that no longer change through this ramp.
                    const auto base = lowerTop.towards (lowerBottom, juce::jlimit (0.0f, 1.0f, below / fadeLength));
                    const auto a = piecewiseRamp (below / (0.2496f * w), 0.26f, 0.54f, 0.3f, 0.62f, 0.075f);
                    const auto d = piecewiseRamp (below / dipLength, 0.45f, 0.12f, 0.065f, 1.0f, 0.0f);
                    // The two shadows multiply instead of adding up: with d = 0.1 and a = 0.2 the
                    // colour keeps 0.9 * 0.8 = 0.72 of its value.
                    c = base.times ((1.0f - d) * (1.0f - a));
                }

                for (int column = 0; column < 64; ++column)
                {
                    // One threshold serves the three channels of a pixel, taken by device row and
                    // column so that the pattern is not stretched by the scale.
                    const auto threshold = grainTileAt (tile, i, column);
                    pixels.setPixelColour (column, i, juce::Colour (ditheredChannel (c.r, threshold),
                                                                    ditheredChannel (c.g, threshold),
                                                                    ditheredChannel (c.b, threshold), (juce::uint8) 255));
                }
            }
        }

        cache.image = image;
        cache.scale = scale;
        cache.split = (float) split;
        cache.fadeLength = fadeLength;
        cache.dipLength = dipLength;
        std::copy (std::begin (keyColours), std::end (keyColours), std::begin (cache.colours));
        cache.rows = rows;
        ++cache.builds;
    }

    juce::Graphics::ScopedSaveState state (g);
    // Shrinks the strip so that one of its rows covers one device row. At scale 2 its 64 columns
    // span 32 units before they repeat.
    g.setFillType (juce::FillType (cache.image, juce::AffineTransform::scale (1.0f / scale)));
    g.fillRect (0, 0, getWidth(), getHeight());
}

// Refills boxes from scratch with the areas to keep free of grain, in editor units. Both the cache
// key and paintGrain call it, so a box that moves also changes the key. Boxes may overlap.
void NewProjectAudioProcessorEditor::grainExclusions (int margin, std::vector<juce::Rectangle<int>>& boxes)
{
    const auto W = getWidth();
    const auto w = (float) W;
    const auto split = juce::roundToInt (0.396f * w);
    const auto topBar = juce::roundToInt (0.048f * w);

    // No grain on the top bar, the heading strip, the column separators, texts and controls.
    boxes.assign (1, { 0, 0, W, margin + topBar });

    const auto u = juce::jmax (juce::roundToInt (0.0035f * w), 4);
    // A strip around the split line. At a width of 900 u is 4 and the part below is 5, so it
    // covers rows 352 to 360.
    boxes.push_back ({ 0, split - u, W, u + juce::jmax (juce::roundToInt (0.0055f * w), 5) });

    const auto v = juce::jmax (juce::roundToInt (0.0035f * w), 3);
    const auto separatorTop = juce::roundToInt (0.066f * w);

    // The same four fractions place the lines in paintSeparators, so change them together. At a
    // width of 900 the first line is at 381 and its box spans x 378 to 384, from y 57 down to the
    // split at 356.
    for (const auto k : { 0.423f, 0.549f, 0.697f, 0.835f })
        boxes.push_back ({ juce::roundToInt (k * w) - v, separatorTop - margin, 2 * v + 1,
                           juce::jmax (split + margin - separatorTop, 0) });

    const auto labels = getAllLabels();

    // Entry i of labelTextWidths belongs to label i, so getAllLabels has to keep its order and
    // labelTextWidths needs an entry for each label.
    for (size_t i = 0; i < labels.size(); ++i)
        if (labels[i]->isVisible() && labels[i]->getText().isNotEmpty())
            boxes.push_back (labelTextBox (*labels[i], labelTextWidths[i], margin));

    juce::Component* const controls[] { &stereoSwitch, &midSideSwitch, &autoToggle, &autoGainCaptureButton, &styleButton,
                                        gainReductionMeter.get(), &grLimitSlider, spectrumAnalyzer.get() };

    for (auto* control : controls)
        if (control != nullptr && control->isVisible())
            boxes.push_back (control->getBounds().expanded (margin));
}

// Clips to the allowed area in two steps, rectangles first and knob circles second, then draws one
// grain above the split and another below it.
void NewProjectAudioProcessorEditor::paintGrain (juce::Graphics& g, int split, int margin)
{
    const auto H = getHeight();
    const auto w = (float) getWidth();
    juce::RectangleList<int> area (g.getClipBounds());

    // Computed again here because the uncached path gets this far without a matching call for the
    // key.
    grainExclusions (margin, grainBoxes);

    for (const auto& box : grainBoxes)
        area.subtract (box);

    // Saves building the knob path when the boxes cover the whole clip.
    if (area.isEmpty())
        return;

    juce::Path faces;
    // With the even-odd rule a circle inside the rectangle counts as outside, which punches a hole
    // for the knob. Where two circles overlapped, the grain would be back, so knob faces must stay
    // apart.
    faces.setUsingNonZeroWinding (false);
    faces.addRectangle (0.0f, 0.0f, w, (float) H);

    for (auto* knob : getAllKnobs())
    {
        if (! knob->isVisible() || ! g.getClipBounds().intersects (knob->getBounds()))
            continue;

        const auto kw = (float) knob->getWidth();
        // For a 100 by 100 knob and a margin of 2 this is 37.29 - 2.2 + 2.25 + 2, about 39.3.
        const auto radius = (float) juce::jmin (knob->getWidth(), knob->getHeight()) * 0.37288138f - kw * 0.022f
                            + kw * 0.0225f + (float) margin;
        const auto centre = knob->getBounds().toFloat().getCentre();
        faces.addEllipse (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius);
    }

    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (area);
    g.reduceClipRegion (faces);

    if (g.isClipEmpty())
        return;

    const auto colours = EditorBackgroundColours::from (backgroundColour, textColour);
    drawGrainTexture (panelGrain, g, { 0.0f, 0.0f, w, (float) split }, colours.grainAbove, false, true, 0.0f, {});

    // With the editor no taller than the split there is no lower area, and its height would be
    // zero or negative.
    if (H > split)
        drawGrainTexture (fineGrain, g, { 0.0f, (float) split, w, (float) (H - split) }, colours.grainBelow, false, false,
                          0.0f, {});
}

// Draws four grooves, each made of six lines side by side that are aligned to device pixels.
// density is the number of device pixels per unit; it is divided by, so it must not be zero, and
// the caller limits it to 1 to 4.
void NewProjectAudioProcessorEditor::paintSeparators (juce::Graphics& g, float density)
{
    const auto W = getWidth();
    const auto w = (float) W;
    const auto top = 0.066f * w;
    const auto bottom = juce::jmin (0.378f * w, (float) getHeight() - 2.0f);
    const auto clip = g.getClipBounds().toFloat();

    if (bottom <= top || clip.getBottom() <= top || clip.getY() >= bottom)
        return;

    // Line thickness in whole device pixels, at least one. At a width of 900 and density 2 it is
    // 0.75 * 2 = 1.5, rounded to 2.
    const auto o = (float) juce::jmax (roundAwayInt (juce::jmax (0.0007f * w, 0.75f) * density), 1);

    struct Line
    {
        float offset;
        juce::Colour colour;
    };

    // Offsets count in line thicknesses from the groove's centre: shadow that deepens from the
    // left, then two light lines on the right.
    const Line lines[] {
        { -3.0f, juce::Colours::black.withAlpha (0.06f) },
        { -2.0f, juce::Colours::black.withAlpha (0.13f) },
        { -1.0f, juce::Colours::black.withAlpha (0.3f) },
        { 0.0f, juce::Colours::black.withAlpha (0.38f) },
        { 1.0f, juce::Colour (0xff95979b).withAlpha (0.185f) },
        { 2.0f, juce::Colour (0xff95979b).withAlpha (0.073f) },
    };

    for (const auto k : { 0.423f, 0.549f, 0.697f, 0.835f })
    {
        // Rounded in device pixels and divided back when drawn, so the edges stay sharp: 900 *
        // 0.423 at density 2 is 761.4, drawn at 761 / 2 = 380.5.
        const auto X = (float) roundAwayInt (density * w * k);

        // Four thicknesses to either side cover the lines, which reach from -3 to +3.
        if (X / density + 4.0f * o / density < clip.getX() || X / density - 4.0f * o / density > clip.getRight())
            continue;

        for (const auto& line : lines)
        {
            // The end stops use the line's own colour at zero alpha, so the line fades out over
            // the first and last 6 percent without shifting in hue.
            juce::ColourGradient gradient (line.colour.withAlpha (0.0f), 0.0f, top, line.colour.withAlpha (0.0f), 0.0f,
                                           bottom, false);
            gradient.addColour (0.06, line.colour);
            gradient.addColour (0.94, line.colour);
            g.setGradientFill (gradient);
            g.fillRect (juce::Rectangle<float> ((X + line.offset * o) / density, top, o / density, bottom - top));
        }
    }
}

void NewProjectAudioProcessorEditor::paintHeadingRow (juce::Graphics& g, int split)
{
    const auto w = (float) getWidth();
    const auto colours = EditorBackgroundColours::from (backgroundColour, textColour);

    // Fold chevron: "^" while the lower panel is open, "v" while it is folded.
    {
        // y1 is for the two ends and y2 for the middle point. y grows downwards, so a middle at
        // 0.411 lies above ends at 0.417 and the arrow points up.
        const auto y1 = (sidechainPanelOpen ? 0.417f : 0.411f) * w;
        const auto y2 = (sidechainPanelOpen ? 0.411f : 0.417f) * w;
        juce::Path chevron;
        chevron.startNewSubPath (0.018888889f * w, y1);
        chevron.lineTo (0.024444446f * w, y2);
        chevron.lineTo (0.030000001f * w, y1);
        g.setColour (colours.foldChevron);
        g.strokePath (chevron, juce::PathStrokeType (juce::jmax (0.00125f * w, 1.0f), juce::PathStrokeType::curved,
                                                     juce::PathStrokeType::rounded));
    }

    const auto headingFont = withTracking (textFont.withHeight (0.0214f * w), 0.025f);
    const auto rowHeight = juce::roundToInt (0.036f * w);
    const auto tabWidth = juce::roundToInt (0.12666667f * w);

    // The accent colour needs both an open panel and the matching tab; with the panel folded both
    // headings look inactive.
    g.setColour (sidechainPanelOpen && multibandTab == 0 ? accentColour : colours.inactiveTab);
    g.setFont (headingFont);
    drawTrackedText (g, "Sidechain", { juce::roundToInt (0.04f * w), split, tabWidth, rowHeight },
                     juce::Justification::centred, 1, 0.025f, false);

    const auto separatorTop = 0.40377778f * w;
    const auto separatorBottom = 0.42422223f * w;

    if (separatorBottom > separatorTop)
    {
        g.setColour (colours.tabSeparator);

        // The two lines stand just outside the second tab, which spans about 0.187 to 0.313 of the
        // width.
        for (const auto k : { 0.18222223f, 0.31777778f })
            g.fillRect (juce::Rectangle<float> ((float) juce::roundToInt (k * w), separatorTop, 1.0f, separatorBottom - separatorTop));
    }

    g.setColour (sidechainPanelOpen && multibandTab == 1 ? accentColour : colours.inactiveTab);
    g.setFont (headingFont);
    drawShrunkText (g, "Multi-band", { juce::roundToInt (0.18666667f * w), split, tabWidth, rowHeight },
                    juce::Justification::centred, 1);
}

void NewProjectAudioProcessorEditor::paintTopBar (juce::Graphics& g, int)
{
    const auto w = (float) getWidth();
    const auto barCentre = (float) juce::roundToInt (0.024f * w);

    // Logo mark: five rounded bars.
    {
        struct Bar
        {
            float x, y, height;
        };

        const Bar bars[] { { 0.0f, 14.0f, 12.0f }, { 11.0f, 7.0f, 26.0f }, { 22.0f, 0.0f, 40.0f },
                           { 33.0f, 14.0f, 12.0f }, { 44.0f, 14.0f, 12.0f } };
        const auto u = 0.000625f * w;

        g.setColour (dimmedAccent());

        // The tallest bar is 40 * u = 0.025 * w high and starts 0.0125 * w above barCentre, so it
        // is centred on the bar. The corner radius is half the bar's width, which makes the ends
        // fully round.
        for (const auto& bar : bars)
            g.fillRoundedRectangle ((bar.x + 0.85f) * u + 0.023f * w, bar.y * u + barCentre - 0.0125f * w, 0.0019375f * w,
                                    bar.height * u, 0.00096875f * w);
    }

    // Product title.
    const auto titleHeight = juce::roundToInt (0.037f * w);
    g.setColour (textColour);
    // The font's own tracking wins when it is wider than 0.105.
    g.setFont (withTracking (titleFont, juce::jmax (titleFont.getExtraKerningFactor(), 0.105f)));
    drawShrunkText (g, "VELMOR",
                    { juce::roundToInt (0.07079f * w), juce::roundToInt (barCentre - (float) titleHeight / 2.0f + 0.0005f * w),
                      juce::roundToInt (0.2f * w), titleHeight },
                    juce::Justification::centredLeft, 1);
}

//==============================================================================
float NewProjectAudioProcessorEditor::getOverlayStrength() const
{
    float strength = 0.0f;

    for (auto* panel : getOverlayPanels())
        if (panel != nullptr && panel->isVisible())
            strength = juce::jmax (strength, panel->getAlpha());

    return strength;
}

// A panel counts with its full bounds as soon as it is visible, even while it is still fading in.
juce::RectangleList<int> NewProjectAudioProcessorEditor::getVisibleOverlayBounds() const
{
    juce::RectangleList<int> bounds;

    for (auto* panel : getOverlayPanels())
        if (panel != nullptr && panel->isVisible())
            bounds.add (panel->getBounds());

    return bounds;
}

// Paints the lower edge of the top bar, then the shade of the lower panel and the brightness tint.
// E blends the edge from its plain look at 0 to its raised look at 1; in between both are drawn
// with matching weights.
void NewProjectAudioProcessorEditor::paintOverChildren (juce::Graphics& g)
{
    const auto W = getWidth();
    const auto H = getHeight();
    const auto w = (float) W;
    const auto D = juce::jlimit (1.0f, 4.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const auto colours = EditorBackgroundColours::from (backgroundColour, textColour);
    const auto topBar = juce::roundToInt (0.048f * w);
    const auto split = juce::roundToInt (0.396f * w);
    const auto E = getOverlayStrength();
    const auto K = 0.048f * w - 0.0015225f * w;
    // The device row where the raised edge starts. At a width of 900 and D = 2, K is 41.83 and M
    // is 83, while bandBottom is 88, so the band covers y 41.5 to 44.
    const auto M = std::floor (juce::jmin ((float) topBar, K) * D);

    if (E > 0.0f)
    {
        const auto bandBottom = std::ceil (juce::jmax ((float) topBar, 0.048f * w) * D) + 1.0f;
        g.setColour (colours.barDark.interpolatedWith (colours.barMid, E).withAlpha (1.0f));
        g.fillRect (juce::Rectangle<float> (0.0f, M / D, w, (bandBottom - M) / D));
    }

    if (E < 1.0f)
    {
        g.setColour (colours.barDark.withAlpha ((juce::uint8) juce::roundToInt (255.0f * (1.0f - E))));
        g.fillRect (juce::Rectangle<float> (0.0f, K, w, 0.001595f * w));
    }

    if (E > 0.0f)
    {
        const auto s = juce::jmax (0.0085f * w, 2.5f);
        // Scales each stop of the shadow by E, so the shadow grows with the panel's fade while its
        // falloff keeps its shape.
        const auto shade = [E] (float k) { return juce::Colours::black.withAlpha (juce::jmin (E * k, 1.0f)); };
        juce::ColourGradient gradient (shade (0.29f), 0.0f, K, juce::Colours::transparentBlack, 0.0f, K + s, false);
        gradient.addColour (0.15, shade (0.203f));
        gradient.addColour (0.35, shade (0.1044f));
        gradient.addColour (0.6, shade (0.0348f));
        gradient.addColour (0.85, shade (0.00522f));
        g.setGradientFill (gradient);
        g.fillRect (juce::Rectangle<float> (0.0f, K, w, s));

        g.setColour (colours.barLight.withAlpha ((juce::uint8) juce::roundToInt (E * 21.675f)));
        // One device pixel directly above the band; its alpha reaches 22 of 255 at full strength.
        g.fillRect (juce::Rectangle<float> (0.0f, (M - 1.0f) / D, w, 1.0f / D));
    }

    if (E < 1.0f)
    {
        // The hairline gets stronger with the width, 0.15 at 900, and stops at 0.4.
        g.setColour (colours.barHairline.withAlpha ((1.0f - E) * juce::jlimit (0.0f, 0.4f, 0.00016675f * w)));
        g.fillRect (juce::Rectangle<float> (0.0f, (float) roundAwayInt (0.048072502f * w * D) / D, w, 1.0f / D));
    }

    // After beginFolding the shade and the tint are applied by mapFolded; painting them here too
    // would apply them twice. The edge above is still painted.
    if (overLayersFolded)
        return;

    const auto overlays = getVisibleOverlayBounds();
    // A folded editor is shorter than the full height, so the shade ends at the editor's edge. The
    // length passed to drawDitheredShade stays that of the open panel.
    const auto lowerBottom = juce::jmin (H, EditorSizeRules::heightForWidth (W, true));

    if (split < lowerBottom && E < 1.0f)
    {
        juce::Graphics::ScopedSaveState state (g);

        // Panels lie above the editor's own surface and take their brightness through their own
        // setters, so the shade and the tint below leave them out.
        for (const auto& r : overlays)
            g.excludeClipRegion (r);

        drawDitheredShade (lowerPanelShade, g, { 0.0f, (float) split, w, (float) (lowerBottom - split) },
                           (float) (EditorSizeRules::heightForWidth (W, true) - split), lowerPanelShadeStrength, 1.0f - E);
    }

    const auto tint = brightnessTint();

    if (tint.getARGB() != 0)
    {
        juce::Graphics::ScopedSaveState state (g);

        for (const auto& r : overlays)
            g.excludeClipRegion (r);

        g.fillAll (tint);
    }
}

// Expresses brightness as a colour laid over the editor: white above 1, black below it. Within
// 0.001 of 1 it returns a fully transparent colour, which callers read as no tint.
juce::Colour NewProjectAudioProcessorEditor::brightnessTint() const
{
    const auto b = juce::jlimit (0.6f, 1.3f, timeOfDayOffset + graphicsSettings.brightness);

    if (std::abs (b - 1.0f) <= 0.001f)
        return {};

    // White is kept weak: the upper limit of 1.3 gives 76.5 * 0.3, an alpha of 23.
    if (b >= 1.0f)
        return juce::Colours::white.withAlpha ((juce::uint8) juce::roundToInt (76.5f * (b - 1.0f)));

    // Black has the full range: the lower limit of 0.6 gives 255 * 0.4 = 102.
    return juce::Colours::black.withAlpha ((juce::uint8) juce::jlimit (0, 255, juce::roundToInt (255.0f * (1.0f - b))));
}

// Prepares overLayerMapping to replace the shade and tint of paintOverChildren. When it returns
// false, neither the mapping nor overLayersFolded has been touched.
bool NewProjectAudioProcessorEditor::beginFolding (float deviceScale)
{
    // Whole device pixels of the shade's tile and of every edge, and no panel over the
    // editor that the layers keep clear of: then the painted layers are a per-pixel table.
    if (deviceScale < 1.0f || deviceScale > 4.0f || deviceScale != std::floor (deviceScale)
        || ! getVisibleOverlayBounds().isEmpty())
        return false;

    const auto W = getWidth();
    const auto split = juce::roundToInt (0.396f * (float) W);
    const auto lowerBottom = juce::jmin (getHeight(), EditorSizeRules::heightForWidth (W, true));
    const auto scale = (int) deviceScale;
    juce::Image tile;
    juce::Rectangle<int> area;

    if (split < lowerBottom && W > 0)
    {
        // Must take the same shade, length and strength as the drawDitheredShade call in
        // paintOverChildren, or the picture would change when folding starts.
        tile = ditheredShadeImage (lowerPanelShade, deviceScale, (float) (EditorSizeRules::heightForWidth (W, true) - split),
                                   lowerPanelShadeStrength);
        area = juce::Rectangle<int> (0, split, W, lowerBottom - split) * scale;
    }

    // The tint and the contrast table are taken as they are now, so a later change of either needs
    // another call. Without a lower panel the tile and the area stay empty.
    overLayerMapping.prepare (tile, area, brightnessTint(), contrastEffect.getTable());
    overLayersFolded = true;
    return true;
}

// Relies on the mapping from a beginFolding call that returned true.
void NewProjectAudioProcessorEditor::mapFolded (const juce::Image::BitmapData& pixels, juce::Point<int> origin) const
{
    overLayerMapping.map (pixels, origin);
}
