/*
 * Paints a rotary knob in layers, from the track at the back through shadows, body, grain and rim
 * light to the arcs and the value text. Sizes derive from the knob's width and its shorter side,
 * and a slider proportion of 0 to 1 maps linearly onto a 260 degree scale shared by the arcs. The
 * soft shadows and the rim light are costly, so each is rendered into an image at device
 * resolution and reused until the size or scale changes. Separate helpers turn values into text
 * and work out which area a change of the AutoGain arc touches.
 */
#include "CustomKnob.h"

#include "TextPainters.h"

#include <cmath>
#include <vector>

namespace
{
    constexpr float scaleStart = 4.0142574f;    // 230 degrees, clockwise from 12 o'clock
    constexpr float scaleEnd = 8.552114f;       // 490 degrees
    constexpr float scaleSpan = 4.537856f;
    // 360 degrees rather than 0, because the scale runs from 230 to 490 and this is its exact
    // middle. An arc from 0 would sweep through angles outside the scale.
    constexpr float topCentre = 6.2831855f;

    /** Red, green and blue times k, truncated; alpha kept. */
    juce::Colour scaled (juce::Colour c, float k)
    {
        return juce::Colour ((juce::uint8) ((float) c.getRed() * k), (juce::uint8) ((float) c.getGreen() * k),
                             (juce::uint8) ((float) c.getBlue() * k), c.getAlpha());
    }

    float physicalScale (juce::Graphics& g)
    {
        return g.getInternalContext().getPhysicalPixelScaleFactor();
    }

    juce::Path arc (float cx, float cy, float radius, float from, float to)
    {
        juce::Path path;
        path.addCentredArc (cx, cy, radius, radius, 0.0f, from, to, true);
        return path;
    }

    /** Integer shown for a value: truncated towards zero, except that a value within
        rounding noise (1e-6 relative) of a whole number counts as that number, so
        0.29f x 100 shows 29, not 28. */
    long long shownInteger (double v)
    {
        const double nearest = std::round (v);

        if (std::abs (v - nearest) <= 1e-6 * juce::jmax (1.0, std::abs (v)))
            return (long long) nearest;

        return (long long) std::trunc (v);
    }
}

CustomKnob::KnobLookAndFeel::KnobLookAndFeel()
{
    knobGrain.size = 128;
    knobGrain.seed = 5678;
    knobGrain.contrast = 3.6885922f;
    knobGrain.isotropic = true;
    knobGrain.splatScale = 1.12f;
}

CustomKnob::KnobLookAndFeel::~KnobLookAndFeel()
{
    releaseGrainTexture (knobGrain);
    cachedRim = {};
    bodySurface.image = {};
    cachedSoftShadows = {};
    unit = {};
    valueTypeface = nullptr;
}

juce::String CustomKnob::KnobLookAndFeel::getValueText (double value, const juce::String& unit,
                                                        bool unitIsNegative, double displayScale)
{
    double v = value;
    // Zero is left alone, since negating it gives -0.0, which can print with a minus sign.
    if (unitIsNegative && v != 0.0)
        v = -v;
    v *= displayScale;

    const auto n = juce::String (shownInteger (v));

    if (unit == "%")
        return " " + n + " %";

    if (unit == "ratio")
    {
        // Low ratios keep a decimal, so 1.5 shows as "1.5 : 1", while 4.7 is cut to "4 : 1".
        if (v >= 1.0 && v < 2.0)
            return juce::String (v, 1) + " : 1";

        // Exactly 25 after scaling shows a symbol instead of the number; 24.9 still shows 24.
        if (v == 25.0)
            return juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x9e")) + " : 1";

        return n + " : 1";
    }

    if (unit == "dB")
        return " " + n + " dB";

    if (unit.isNotEmpty())
        return " " + n + " " + unit;

    return juce::String (v, 1);
}

juce::String CustomKnob::KnobLookAndFeel::getAutoGainText (float db)
{
    return "A " + juce::String (db > 0.0f ? "+" : "") + juce::String (db, 1) + " dB";
}

juce::Rectangle<int> CustomKnob::KnobLookAndFeel::getAutoGainArcChange (juce::Slider& slider,
                                                                        juce::Rectangle<int> bounds, float fromDb,
                                                                        float toDb)
{
    // Both arcs start at the angle of 0 dB, so what changes between them is the stretch between
    // their two ends. The bounds must be those given to drawRotarySlider.
    if (bounds.isEmpty() || fromDb == toDb)
        return {};

    // drawRotarySlider's arc: its angles, radius and stroke.
    const float w = (float) bounds.getWidth(), h = (float) bounds.getHeight();
    const float s = juce::jmin (w, h);
    const float cx = (float) bounds.getX() + w / 2.0f, cy = (float) bounds.getY() + h / 2.0f;
    // This radius and the stroke width of w / 120 must stay equal to those in drawRotarySlider, or
    // the rectangle would miss part of the arc.
    const float trackRadius = 0.37288138f * s - 0.022f * w;
    const float halfStroke = w / 240.0f;
    const auto angleAt = [&slider] (float db)
    {
        // The same clamp as in the painting: two gains beyond the slider's maximum land on the
        // same angle and give just a small rectangle at the arc's end.
        const auto v = juce::jlimit (slider.getMinimum(), slider.getMaximum(), (double) db);
        return scaleStart + scaleSpan * (float) slider.valueToProportionOfLength (v);
    };

    const auto a = angleAt (fromDb), b = angleAt (toDb);
    const auto from = juce::jmin (a, b), to = juce::jmax (a, b);

    // The ends, and the points of the circle straight up, down or across that lie between.
    float left = cx, right = cx, top = cy, bottom = cy;
    // The first point replaces the starting values, which would otherwise pull the knob's centre
    // into the rectangle.
    bool first = true;
    const auto addAngle = [&] (float angle)
    {
        for (const auto r : { trackRadius - halfStroke, trackRadius + halfStroke })
        {
            const auto x = cx + r * std::sin (angle), y = cy - r * std::cos (angle);
            left = first ? x : juce::jmin (left, x);
            right = first ? x : juce::jmax (right, x);
            top = first ? y : juce::jmin (top, y);
            bottom = first ? y : juce::jmax (bottom, y);
            first = false;
        }
    };

    addAngle (from);
    addAngle (to);

    const auto quarter = juce::MathConstants<float>::halfPi;

    // A circle reaches its extremes at multiples of 90 degrees, which the two ends alone would
    // miss. From 4.2 to 5.0 radians, k starts at ceil (2.67) = 3 and adds 4.71, the leftmost
    // point; k = 4 is already past the end.
    for (auto k = std::ceil (from / quarter); k * quarter <= to; k += 1.0f)
        addAngle (k * quarter);

    return juce::Rectangle<float>::leftTopRightBottom (left, top, right, bottom)
        .getSmallestIntegerContainer()
        .expanded (2)
        .getIntersection (slider.getLocalBounds());
}

CustomKnob::KnobLookAndFeel::ShadowMargins CustomKnob::KnobLookAndFeel::getDarkShadow (int width, float scale)
{
    const float w = (float) width;
    // Rounds to whole logical pixels before scaling, so the shadow keeps its proportions at each
    // display scale. Width 120 at scale 2 gives a radius of 11.4, rounded to 11 and doubled to 22,
    // and an offset of 12.6, rounded to 13 and doubled to 26. The radius stays at 1 or more, as
    // DropShadow needs a positive one.
    return { juce::jmax (juce::roundToInt ((float) juce::jmax (juce::roundToInt (0.095f * w), 3) * scale), 1),
             juce::roundToInt ((float) juce::jmax (juce::roundToInt (0.105f * w), 2) * scale) };
}

CustomKnob::KnobLookAndFeel::ShadowMargins CustomKnob::KnobLookAndFeel::getLightShadow (int width, float scale)
{
    const float w = (float) width;
    // Truncates where the dark shadow rounds, and the negative offset moves the light upwards:
    // width 124 at scale 2 gives a radius of 24 and an offset of -6.
    return { juce::jmax (juce::roundToInt (std::trunc (juce::jmax (0.1f * w, 3.0f)) * scale), 1),
             juce::roundToInt (std::trunc (-juce::jmax (0.025f * w, 2.0f)) * scale) };
}

void CustomKnob::KnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                                    float sliderPos, float, float, juce::Slider& slider)
{
    if (width <= 0 || height <= 0)
        return;

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    const float w = (float) width, h = (float) height;
    const float s = juce::jmin (w, h);
    const float cx = (float) x + w / 2.0f, cy = (float) y + h / 2.0f;
    const float knobRadius = 0.33898306f * s - 0.02f * w;
    const float trackRadius = 0.37288138f * s - 0.022f * w;
    const float diameter = s - 0.372f * w;
    const juce::Rectangle<float> body (cx - knobRadius, cy - knobRadius, diameter, diameter);
    // The body's centre is not cx, cy: at 100 x 100 the body starts 31.9 left of cx but is 62.8
    // wide, which puts its centre about 0.5 to the left and above. Parts that follow the body's
    // edge use bx, by; the track and the value arc use cx, cy.
    const float bx = body.getCentreX(), by = body.getCentreY();
    const float valueAngle = scaleStart + scaleSpan * sliderPos;
    const float startAngle = isCentered ? topCentre : scaleStart;

    // Track.
    {
        const auto shade = scaled (backgroundColor, 0.5f);
        juce::ColourGradient fill (shade, bx, body.getY(), scaled (backgroundColor, 0.65789473f), bx, body.getBottom(), false);
        // The extra stop makes the upper part brighten faster: at 0.42 the factor is 0.5 + 0.42 *
        // 0.214 = 0.59, where a straight blend would have 0.566.
        fill.addColour (0.42, shade.interpolatedWith (scaled (backgroundColor, 0.71428573f), 0.42f));
        g.setGradientFill (fill);
        g.strokePath (arc (cx, cy, trackRadius, scaleStart, scaleEnd),
                      juce::PathStrokeType (0.045f * w, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    }

    // Comes after the track so that the shadows fall on it, and before the body, which is painted
    // over their middle.
    drawSoftShadows (g, x, y, width, height, body, physicalScale (g));

    const auto bodyTop = scaled (backgroundColor, 0.9756098f);
    const auto bodyBottom = scaled (backgroundColor, 0.7692308f);
    drawRoundedSurface (bodySurface, g, body, bodyTop, bodyBottom, diameter / 2.0f, nullptr, 0.0f, true);

    {
        const float margin = juce::jmax (0.035f * diameter, 2.0f);
        const float inner = juce::jmax (diameter - 2.0f * margin, 0.0f);
        // The grain turns with the value, by up to 260 degrees. Its luma key comes from the middle
        // of the body's gradient and does not depend on the position, so turning the knob reuses
        // the cached tile.
        drawGrainTexture (knobGrain, g, { body.getX() + margin, body.getY() + margin, inner, inner },
                          bodyTop.interpolatedWith (bodyBottom, 0.5f), true, true,
                          juce::jlimit (0.0f, 1.0f, sliderPos) * scaleSpan, body.getPosition());
    }

    drawRimLight (g, x, y, width, height, body, physicalScale (g));

    // AutoGain arc, under the value arc.
    if (autoGainRingVisible && std::abs (autoGainRingDb) >= 0.05f)
    {
        const auto gain = juce::jlimit (slider.getMinimum(), slider.getMaximum(), (double) autoGainRingDb);
        const auto angleAt = [&slider] (double v) { return scaleStart + scaleSpan * (float) slider.valueToProportionOfLength (v); };
        // The ends are put in order below, so a negative gain, whose angle lies before that of 0
        // dB, is also drawn clockwise.
        const float a1 = angleAt (0.0), a2 = angleAt (gain);

        g.setColour (juce::Colour (0xff45484c).withAlpha (0.78f));
        g.strokePath (arc (cx, cy, trackRadius, juce::jmin (a1, a2), juce::jmax (a1, a2)),
                      juce::PathStrokeType (w / 120.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    }

    // Value arc.
    g.setGradientFill (juce::ColourGradient (colorhighlight, cx, (float) y, juce::Colours::black, cx, (float) y + h, false));
    g.strokePath (arc (cx, cy, trackRadius, startAngle, valueAngle),
                  juce::PathStrokeType (w / 120.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));

    // Edge light along the body.
    g.setGradientFill (juce::ColourGradient (colorhighlight.withAlpha ((juce::uint8) 1), bx, body.getY(),
                                             juce::Colours::black.withAlpha ((juce::uint8) 153), bx, body.getBottom(), false));
    g.strokePath (arc (bx, by, diameter / 2.0f, startAngle, valueAngle),
                  juce::PathStrokeType (0.0018f * w, juce::PathStrokeType::curved, juce::PathStrokeType::butt));

    // Rim reflection: fades out towards the track.
    g.setGradientFill (juce::ColourGradient (colorhighlight.withAlpha ((juce::uint8) 64), cx, cy,
                                             colorhighlight.withAlpha ((juce::uint8) 0), cx + trackRadius, cy, true));
    // The radial fade goes from alpha 64 at the centre to 0 at the track. On a 100 x 100 knob this
    // stroke sits at about 84 % of that distance, so its alpha is only about 10.
    g.strokePath (arc (cx, cy, 0.92f * knobRadius, startAngle, valueAngle),
                  juce::PathStrokeType (0.0045f * w, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    const auto* knob = dynamic_cast<const CustomKnob*> (&slider);
    const bool overOrDragging = slider.isMouseOverOrDragging()
                             || (knob != nullptr && (knob->isPointerOver() || knob->isPointerDown()));

    // The open value editor shows the number itself; the value text would run under it.
    const bool editing = knob != nullptr && knob->getValueEditor() != nullptr;

    // Mode 1 shows the text at all times and mode 0 while the pointer is over the knob or dragging
    // it; other modes show none.
    if (! editing && (valueDisplayMode == 1 || (valueDisplayMode == 0 && overOrDragging)))
        drawValueText (g, x, y, width, height, slider);
}

void CustomKnob::KnobLookAndFeel::drawSoftShadows (juce::Graphics& g, int x, int y, int width, int height,
                                                   juce::Rectangle<float> body, float scale)
{
    const float k = juce::jlimit (1.0f, 3.0f, scale);
    const int imageWidth = juce::jmax (juce::roundToInt (k * (float) width), 1);
    const int imageHeight = juce::jmax (juce::roundToInt (k * (float) height), 1);

    // The logical size is compared as well as the pixel size: width 100 at scale 2 and width 200
    // at scale 1 both need 200 pixels, but their shadow margins are rounded differently.
    if (! cachedSoftShadows.isValid() || width != cachedSoftShadowWidth || height != cachedSoftShadowHeight
        || cachedSoftShadows.getWidth() != imageWidth || cachedSoftShadows.getHeight() != imageHeight)
    {
        cachedSoftShadows = juce::Image (juce::Image::ARGB, imageWidth, imageHeight, true, juce::SoftwareImageType());
        cachedSoftShadowWidth = width;
        cachedSoftShadowHeight = height;
        ++shadowBuilds;

        juce::Path disc;
        // Moves the disc into the image's own coordinates, so the cached image stays valid when
        // the knob is drawn at another position.
        disc.addEllipse (body.translated ((float) -x, (float) -y));
        disc.applyTransform (juce::AffineTransform::scale ((float) imageWidth / (float) width, (float) imageHeight / (float) height));

        juce::Graphics imageGraphics (cachedSoftShadows);
        const auto dark = getDarkShadow (width, k);
        const auto light = getLightShadow (width, k);
        juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 107), dark.radius, { 0, dark.offset }).drawForPath (imageGraphics, disc);
        juce::DropShadow (juce::Colours::white.withAlpha ((juce::uint8) 17), light.radius, { 0, light.offset }).drawForPath (imageGraphics, disc);
    }

    juce::Graphics::ScopedSaveState state (g);
    g.drawImage (cachedSoftShadows, juce::Rectangle<float> ((float) x, (float) y, (float) width, (float) height));
}

void CustomKnob::KnobLookAndFeel::drawRimLight (juce::Graphics& g, int x, int y, int width, int height,
                                                juce::Rectangle<float> body, float scale)
{
    const float w = (float) width, h = (float) height;
    const float u = juce::jlimit (0.34f, 0.58f, 0.0034f * w);
    const float ringDiameter = juce::jmax (body.getWidth() - 1.7f * u, 0.0f);

    if (ringDiameter <= 0.0f)
        return;

    const float k = juce::jlimit (1.0f, 4.0f, scale);
    const int imageWidth = juce::jmax (juce::roundToInt (k * w), 1);
    const int imageHeight = juce::jmax (juce::roundToInt (k * h), 1);

    if (! cachedRim.isValid() || width != cachedRimWidth || height != cachedRimHeight
        || cachedRim.getWidth() != imageWidth || cachedRim.getHeight() != imageHeight)
    {
        cachedRim = juce::Image (juce::Image::ARGB, imageWidth, imageHeight, true, juce::NativeImageType());
        cachedRimWidth = width;
        cachedRimHeight = height;
        ++rimBuilds;

        const double r = ringDiameter / 2.0;
        // The ring is at least 0.6 of a rendered pixel thick, so it does not fade away at low
        // scales: at k = 1 a width of 120 gives 0.6 instead of 0.45.
        const double t = juce::jmax ((double) juce::jlimit (0.45f, 0.75f, 0.0035f * w), 0.6 / k);
        const double outer = r + t / 2.0, inner = r - t / 2.0;
        const double rowsPerUnit = imageHeight / (double) h, columnsPerUnit = imageWidth / (double) w;
        const double centreX = (body.getCentreX() - (float) x) * columnsPerUnit;    // in pixels
        const double centreY = body.getCentreY() - (float) y;                       // in logical units

        const int firstRow = juce::jmax ((int) std::floor ((centreY - outer) * rowsPerUnit), 0);
        // Stops at the centre line, because the light lies on the upper half of the ring alone.
        const int endRow = juce::jmin ((int) std::ceil (centreY * rowsPerUnit), imageHeight);
        std::vector<double> sums ((size_t) imageWidth);

        // Adds the pixel coverage of [from, to) (pixels) to the row sums, weighted.
        const auto addSpan = [&sums, imageWidth] (double from, double to, double weight)
        {
            from = juce::jmax (from, 0.0);
            to = juce::jmin (to, (double) imageWidth);

            // Columns at the ends get the fraction they share with the span: 2.25 to 4.5 adds 0.75
            // to column 2, 1 to column 3 and 0.5 to column 4.
            for (int column = (int) std::floor (from); column < imageWidth && column < to; ++column)
            {
                const double covered = juce::jmin (to, column + 1.0) - juce::jmax (from, (double) column);
                if (covered > 0.0)
                    sums[(size_t) column] += covered * weight;
            }
        };

        juce::Image::BitmapData pixels (cachedRim, juce::Image::BitmapData::readWrite);

        for (int row = firstRow; row < endRow; ++row)
        {
            std::fill (sums.begin(), sums.end(), 0.0);

            for (int j = 0; j < 128; ++j)
            {
                // Samples the middle of each of the 128 strips in a pixel row; 1 / 256 is half a
                // strip.
                const double subRowY = (row + j / 128.0 + 1.0 / 256.0) / rowsPerUnit;
                const double q = centreY - subRowY;

                if (q <= 0.0 || q >= outer)
                    continue;

                const double f = juce::jlimit (0.0, 1.0, q / r);
                // The brightness rises from 0 at the centre line to its peak at the top of the
                // ring. The factors already contain the division by 128: over a full row they add
                // up to 0.0875 + 0.1625 = 0.25, an alpha of about 64. Changing the number of
                // strips means rescaling both.
                const double weight = 0.00068359375 * f * f * f + 0.00126953125 * f * f;
                const double outerHalf = std::sqrt (outer * outer - q * q) * columnsPerUnit;
                // Above the inner circle there is no hole, so the inner half width is 0 and the
                // two spans below meet at the centre.
                const double innerHalf = (inner > 0.0 && q < inner) ? std::sqrt (inner * inner - q * q) * columnsPerUnit : 0.0;

                addSpan (centreX - outerHalf, centreX - innerHalf, weight);
                addSpan (centreX + innerHalf, centreX + outerHalf, weight);
            }

            for (int column = 0; column < imageWidth; ++column)
            {
                const double sum = sums[(size_t) column];

                if (sum > 0.0)
                {
                    const auto alpha = (juce::uint8) juce::roundToInt (juce::jmin (sum, 1.0) * 255.0);
                    pixels.setPixelColour (column, row, juce::Colours::white.withAlpha (alpha));
                }
            }
        }
    }

    juce::Graphics::ScopedSaveState state (g);
    g.drawImage (cachedRim, juce::Rectangle<float> ((float) x, (float) y, w, h));
}

void CustomKnob::KnobLookAndFeel::drawValueText (juce::Graphics& g, int x, int y, int width, int height, juce::Slider& slider)
{
    const float fontHeight = juce::jlimit (0.1f, 10000.0f, 0.111f * (float) width);
    auto font = valueTypeface != nullptr ? juce::Font (valueTypeface).withHeight (fontHeight)
                                         : g.getCurrentFont().withHeight (fontHeight);

    auto text = getValueText (slider.getValue(), unit, unitIsNegative, displayScale);

    const auto* knob = dynamic_cast<const CustomKnob*> (&slider);
    const bool pressed = slider.isMouseButtonDown() || (knob != nullptr && knob->isPointerDown());

    // The arc stops at the end of the scale, so a gain beyond the slider's range is given as a
    // number instead. While the knob is pressed, its own value stays visible.
    if (autoGainRingVisible && ! pressed
        && ((double) autoGainRingDb < slider.getMinimum() || (double) autoGainRingDb > slider.getMaximum()))
        text = getAutoGainText (autoGainRingDb);

    juce::Graphics::ScopedSaveState state (g);
    g.setColour (textColor);
    font.setExtraKerningFactor (0.04f);
    g.setFont (font);
    drawShrunkText (g, text, { x, y, width, height }, juce::Justification::centred, 1);
}
