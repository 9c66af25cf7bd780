/*
 * Paints the option panels' controls from gradients, paths and grain, reading the current scale at
 * each call, so a changed scale shows at the next repaint. Value boxes are recognised by component
 * id: createSliderTextBox sets it on the label, and the label font, the label drawing and the text
 * editor outline each test for it. Horizontal sliders take a path of their own, while other slider
 * styles go to the V4 look. The grain textures and the button surface cache are members, so they
 * last from one paint to the next and are shared by the controls that use this look.
 */
#include "VelmorOptionsLookAndFeel.h"

#include "TextPainters.h"

namespace
{
    // Limits the height before it reaches the font: a scale of 0, or a component that has no size
    // yet, gives 0.1 instead of 0.
    juce::Font fontAt (const juce::Font& font, float height)
    {
        return font.withHeight (juce::jlimit (0.1f, 10000.0f, height));
    }

    const juce::Colour thumbTop (0xff2b2d31);
    const juce::Colour thumbBottom (0xff1f2124);
}

VelmorOptionsLookAndFeel::VelmorOptionsLookAndFeel (juce::Font text, juce::Font menu, juce::Colour accent,
                                                    juce::Colour surface)
    : textFont (std::move (text)),
      menuFont (std::move (menu)),
      accentColour (accent),
      surfaceColour (surface)
{
}

VelmorOptionsLookAndFeel::~VelmorOptionsLookAndFeel()
{
    releaseGrainTexture (thumbGrain);
    releaseGrainTexture (buttonGrain);
    buttonSurfaceCache.image = {};
}

//==============================================================================
juce::Font VelmorOptionsLookAndFeel::getLabelFont (juce::Label& label)
{
    // A value box takes its size from the present scale and not from the font stored in the label,
    // which dates from the moment createSliderTextBox made it. Other labels keep the font they
    // were given.
    if (label.getComponentID() == valueBoxId)
        return fontAt (textFont, 16.5f * scale);

    return label.getFont();
}

juce::Font VelmorOptionsLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    // The text follows the box height until the cap takes over: at scale 1 a box 24 high gets
    // 13.2, and from 30 up it stays at 16.5.
    return fontAt (textFont, juce::jmin (0.55f * (float) box.getHeight(), 16.5f * scale));
}

juce::Font VelmorOptionsLookAndFeel::getPopupMenuFont()
{
    return fontAt (menuFont, 16.0f * scale);
}

juce::Font VelmorOptionsLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // At scale 1 the cap of 15.5 is reached by a button 31 high; lower buttons get half their
    // height.
    return fontAt (textFont, juce::jmin (0.5f * (float) buttonHeight, 15.5f * scale));
}

juce::Label* VelmorOptionsLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    // The base look allocates the label and the slider that asks for it becomes its owner, so this
    // look keeps no pointer to it.
    auto* box = juce::LookAndFeel_V4::createSliderTextBox (slider);
    // Without this id the box would be drawn as an ordinary label, with neither the recessed
    // shading nor the font that follows the scale.
    box->setComponentID (valueBoxId);
    box->getProperties().set (trackingProperty, 0.015);
    box->setFont (fontAt (textFont, 16.5f * scale));

    if (box->getJustificationType() != juce::Justification::centred)
    {
        box->setJustificationType (juce::Justification::centred);
        box->repaint();
    }

    return box;
}

//==============================================================================
void VelmorOptionsLookAndFeel::drawValueBoxShading (juce::Graphics& g, juce::Rectangle<float> r)
{
    // Very small boxes are left flat; the highlight below also loses 2 px of width, so this keeps
    // its width positive.
    if (r.getWidth() < 3.0f || r.getHeight() < 3.0f)
        return;

    // A shade under the top edge and a fine highlight along the bottom: the box looks recessed.
    const auto depth = juce::jmin (0.18f * r.getHeight(), juce::jmax (2.4f * scale, 1.5f));
    // The shade runs from the top edge down to depth. At scale 1 a box 24 high gets min (4.32,
    // 2.4) = 2.4 px, while one 10 high is held to 1.8 by its height.
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::black.withAlpha (0.52f), r.getY(),
                                                       juce::Colours::transparentBlack, r.getY() + depth));
    g.fillRect (r.withHeight (juce::jmax (depth, 0.0f)));

    const auto highlight = juce::jlimit (0.5f, 0.9f, 0.65f * scale);
    g.setColour (juce::Colours::white.withAlpha (0.23f));
    g.fillRect (juce::Rectangle<float> (r.getX() + 1.0f, r.getBottom() - highlight, r.getWidth() - 2.0f, highlight));
}

void VelmorOptionsLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // The base goes first because its background fill would cover the shading.
    VelmorLabelLookAndFeel::drawLabel (g, label);

    if (label.getComponentID() == valueBoxId)
        drawValueBoxShading (g, label.getLocalBounds().toFloat());
}

void VelmorOptionsLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    // The editor of a label is a child of that label, so the id is looked up on the parent. The
    // shading stands in for the V4 outline, which keeps the box looking recessed while a number is
    // typed.
    if (auto* parent = editor.getParentComponent(); parent != nullptr && parent->getComponentID() == valueBoxId)
    {
        drawValueBoxShading (g, { 0.0f, 0.0f, (float) width, (float) height });
        return;
    }

    juce::LookAndFeel_V4::drawTextEditorOutline (g, width, height, editor);
}

//==============================================================================
void VelmorOptionsLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                                 float, float, juce::Slider::SliderStyle style, juce::Slider& slider)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    if (style != juce::Slider::LinearHorizontal)
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, 0.0f, 1.0f, style, slider);
        return;
    }

    drawHorizontalSlider (g, x, y, width, height, sliderPos, slider.isEnabled());
}

void VelmorOptionsLookAndFeel::drawHorizontalSlider (juce::Graphics& g, int x, int y, int width, int height,
                                                     float sliderPos, bool enabled)
{
    const auto s = scale;
    // The track stops 8 s short of both ends, so a thumb of radius 7 s stays inside the slider's
    // area even at the extremes. With x = 0, width = 200 and scale 1 it runs from 8 to 192.
    const auto cy = (float) y + (float) height / 2.0f;
    const auto left = (float) x + 8.0f * s;
    const auto right = (float) (x + width) - 8.0f * s;

    // Written as a negation so that a NaN also ends here. It also guarantees left < right for the
    // jlimit that places the thumb.
    if (! (right > left))
        return;

    // Track and its lower edge light.
    g.setGradientFill (juce::ColourGradient::vertical (surfaceColour.darker (0.88f), cy - 3.0f * s,
                                                       surfaceColour.darker (0.45f), cy + 3.0f * s));
    // The corner radius is half the height of 6 s, which makes the ends full half circles.
    g.fillRoundedRectangle (left, cy - 3.0f * s, right - left, 6.0f * s, 3.0f * s);

    // The light is inset 10 s at both ends, 2 s more than the track, and is skipped when nothing
    // would be left of it. Its y is rounded to a whole unit so that the thin line stays sharp.
    if ((float) (x + width) - 10.0f * s > (float) x + 10.0f * s)
    {
        g.setColour (juce::Colours::white.withAlpha (0.07f));
        g.fillRect (juce::Rectangle<float> ((float) x + 10.0f * s, (float) juce::roundToInt (cy + 3.0f * s),
                                            (float) width - 20.0f * s, 1.0f));
    }

    // Positions beyond the track are held at its ends: with the track from 8 to 192, a position of
    // 3 puts the thumb at 8.
    const auto tx = juce::jlimit (left, right, sliderPos);

    // A disabled slider shows the bare track; the thumb alone marks its value.
    if (enabled)
    {
        g.setColour (accentColour.darker (0.23f).withAlpha (0.85f));
        g.fillRoundedRectangle (juce::jmin (left, tx), cy - 3.0f * s, juce::jmax (tx - left, 0.0f), 6.0f * s, 3.0f * s);
    }

    // Thumb: two shadows, a dark body, grain and a light along the upper rim.
    const auto strength = enabled ? 1.0f : 0.45f;
    juce::Path thumb;
    thumb.addEllipse (tx - 7.0f * s, cy - 7.0f * s, 14.0f * s, 14.0f * s);

    // Both shadows are drawn before the body so that it lies on top of them. The minimum of 1
    // matters at small scales: at 0.5 the second radius is 0.45, which would round to 0, and
    // DropShadow needs a positive radius.
    juce::DropShadow (juce::Colours::black.withAlpha (0.48f * strength), juce::jmax (juce::roundToInt (2.5f * s), 1),
                      { 0, juce::jmax (juce::roundToInt (2.0f * s), 1) })
        .drawForPath (g, thumb);
    juce::DropShadow (juce::Colours::black.withAlpha (0.24f * strength), juce::jmax (juce::roundToInt (0.9f * s), 1),
                      { 0, juce::jmax (juce::roundToInt (s), 1) })
        .drawForPath (g, thumb);

    const auto bodyAlpha = enabled ? 1.0f : 0.45f;
    g.setGradientFill (juce::ColourGradient::vertical (thumbTop.withAlpha (bodyAlpha), cy - 7.0f * s,
                                                       thumbBottom.withAlpha (bodyAlpha), cy + 7.0f * s));
    g.fillPath (thumb);

    {
        // The grain covers a radius of 6.1 s inside the body's 7 s, leaving a smooth ring at the
        // edge. Its base colour lies midway between the two ends of the body gradient.
        const juce::Rectangle<float> grainArea (tx - 6.1f * s, cy - 6.1f * s, 12.2f * s, 12.2f * s);
        const auto grainBase = thumbTop.interpolatedWith (thumbBottom, 0.5f);

        // The grain's base colour is opaque, so the layer brings it down to the same 0.45 as the
        // disabled body. The layer must be closed under the same condition that opened it.
        if (! enabled)
            g.beginTransparencyLayer (0.45f);

        drawGrainTexture (thumbGrain, g, grainArea, grainBase, true, true, 0.0f, { tx - 7.0f * s, cy - 7.0f * s });

        if (! enabled)
            g.endTransparencyLayer();
    }

    const auto rimRadius = 6.35f * s;
    // Turns a minimum line width in device pixels into drawing units. At scale 1 a display factor
    // of 1 gives max (0.48, 0.65) = 0.65, and a factor of 2 gives max (0.48, 0.325) = 0.48.
    const auto pixelScale = juce::jlimit (1.0f, 4.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    juce::Path rim;
    // JUCE measures arc angles clockwise from twelve o'clock, so minus to plus half pi is the
    // upper half of the circle.
    rim.addCentredArc (tx, cy, rimRadius, rimRadius, 0.0f, -juce::MathConstants<float>::halfPi,
                       juce::MathConstants<float>::halfPi, true);

    // The light is strongest at the top and gone at the height of the thumb's centre, where the
    // arc ends. The disabled values are 0.45 times the enabled ones: 0.42 becomes 0.189 and 0.14
    // becomes 0.063.
    juce::ColourGradient rimLight (juce::Colours::white.withAlpha (enabled ? 0.42f : 0.189f), tx, cy - rimRadius,
                                   juce::Colours::white.withAlpha (0.0f), tx, cy, false);
    rimLight.addColour (0.55, juce::Colours::white.withAlpha (enabled ? 0.14f : 0.063f));
    g.setGradientFill (rimLight);
    g.strokePath (rim, juce::PathStrokeType (juce::jmax (0.48f * s, 0.65f / pixelScale), juce::PathStrokeType::curved,
                                             juce::PathStrokeType::rounded));
}

//==============================================================================
void VelmorOptionsLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                             juce::ComboBox&)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    // The face below is one pixel smaller than the box in both directions, so at a size of 1
    // nothing would remain.
    if (width <= 1 || height <= 1)
        return;

    const auto s = scale;
    const auto w = (float) width - 1.0f;
    const auto h = (float) height - 1.0f;

    g.setGradientFill (juce::ColourGradient::vertical (surfaceColour.darker (0.88f), 0.5f, surfaceColour.darker (0.45f),
                                                       0.5f + h));
    g.fillRoundedRectangle (0.5f, 0.5f, w, h, 3.0f * s);

    g.setColour (juce::Colours::black.withAlpha (0.75f));
    // The stroke is s wide and its path is moved in by half of that, so the outline stays within
    // the face instead of spilling over its edge.
    g.drawRoundedRectangle (0.5f + 0.5f * s, 0.5f + 0.5f * s, juce::jmax (w - s, 0.0f), juce::jmax (h - s, 0.0f), 3.0f * s, s);

    // This is the centre line of the outline's bottom edge, 27 for a box 28 high at scale 1. The
    // light therefore has to be drawn after the outline.
    const auto lightY = (float) height - 0.5f - 0.5f * s;
    g.setColour (juce::Colours::white.withAlpha (0.085f));
    g.drawLine (4.0f * s, lightY, (float) width - 0.5f - 4.0f * s, lightY, 0.8f * s);

    // The arrow is placed from the box's right edge and not from the button rectangle passed in,
    // which is ignored. At scale 1 and width 120 its tip is at x = 101.5.
    const auto cx = (float) width - 0.5f - 18.0f * s;
    const auto cy = (float) height / 2.0f;
    juce::Path chevron;
    chevron.startNewSubPath (cx - 4.0f * s, cy - 2.0f * s);
    chevron.lineTo (cx, cy + 2.0f * s);
    chevron.lineTo (cx + 4.0f * s, cy - 2.0f * s);
    g.setColour (accentColour.withAlpha (0.77f));
    g.strokePath (chevron, juce::PathStrokeType (1.4f * s, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

//==============================================================================
void VelmorOptionsLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool,
                                                     bool shouldDrawButtonAsDown)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    const auto s = scale;
    // The face leaves 0.6 s free on each side because the outline, s wide and centred on the
    // face's edge, reaches 0.5 s beyond it.
    const auto w = juce::jmax ((float) button.getWidth() - 1.2f * s, 0.0f);
    const auto h = juce::jmax ((float) button.getHeight() - 1.2f * s, 0.0f);

    if (w <= 0.0f || h <= 0.0f)
        return;

    const juce::Rectangle<float> face (0.6f * s, 0.6f * s, w, h);
    const auto down = shouldDrawButtonAsDown;
    // A larger amount gives a darker colour. Pressed, the face is darkest at the top like the
    // combo box, and so looks sunk; released, it is lightest at the top and looks raised.
    drawRoundedSurface (buttonSurfaceCache, g, face, surfaceColour.darker (down ? 0.88f : 0.09f),
                        surfaceColour.darker (down ? 0.45f : 0.47f), 3.0f * s, &buttonGrain, juce::jmax (s, 1.0f), false);

    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.drawRoundedRectangle (face, 3.0f * s, s);

    // The light under the top edge almost vanishes on a pressed button, in keeping with the sunken
    // face.
    g.setColour (juce::Colours::white.withAlpha (down ? 0.023f : 0.11f));
    g.drawLine (5.6f * s, 1.7f * s, (float) button.getWidth() - 5.6f * s, 1.7f * s, 0.8f * s);
}

void VelmorOptionsLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool,
                                               bool shouldDrawButtonAsDown)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    auto font = fontAt (textFont, juce::jmin (0.5f * (float) button.getHeight(), 16.5f * scale));
    g.setFont (font);
    // Pressed and switched-on buttons share the dark text colour, so a toggle button keeps it
    // after the mouse is released.
    g.setColour (shouldDrawButtonAsDown || button.getToggleState() ? surfaceColour.darker (2.3f)
                                                                   : accentColour.brighter (0.1f).withAlpha (0.96f));

    if (button.getWidth() <= 0 || button.getHeight() <= 0 || button.getButtonText().isEmpty())
        return;

    // The letter-spaced font is set inside a saved state, so the caller's context gets back the
    // plain font set above.
    juce::Graphics::ScopedSaveState state (g);
    font.setExtraKerningFactor (0.015f);
    g.setFont (font);
    drawShrunkText (g, button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, 1);
}
