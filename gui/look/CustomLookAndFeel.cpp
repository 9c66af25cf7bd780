/*
 * Paints the editor's buttons, toggles, menus, combo boxes, tooltips and linear sliders from one
 * stored palette and font. The pulse runs in two halves: advancePulse moves the state and asks for
 * a repaint, and drawToggleButton later reads the brightness; both go through toggleColours, so
 * the repaint test compares the very colours that get drawn. Tooltips are laid out twice by the
 * same helper, once to size the window and once to paint it. One test, isLimitSlider, decides both
 * the layout and the drawing of a linear slider, so the two must keep agreeing on it.
 */
#include "CustomLookAndFeel.h"

#include "ShowingWithin.h"

#include "BevelledMarker.h"
#include "PainterUnits.h"
#include "TextPainters.h"
#include "VelmorColourMath.h"
#include "presets/ParameterIds.h"

using VelmorColourMath::lightenedRgb;
using VelmorColourMath::scaledRgb;

namespace
{
    // Takes alpha on the 0 to 255 scale, not 0 to 1, and clamps after rounding so the narrowing
    // cast cannot wrap. For example 56.1 x 0.24 = 13.46 gives 13.
    juce::uint8 alphaByte (float alpha)
    {
        return (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (alpha));
    }
}

CustomLookAndFeel::~CustomLookAndFeel()
{
    pulsingButton = nullptr;
    menuSizeReference = nullptr;
    releaseGrainTexture (markerGrain);
    releaseGrainTexture (switchGrain);
    releaseGrainTexture (toggleGrain);
}

void CustomLookAndFeel::setColours (juce::Colour background, juce::Colour accent, juce::Colour text, juce::Font newFont)
{
    backgroundColour = background;
    accentColour = accent;
    textColour = text;
    font = newFont;
}

void CustomLookAndFeel::setPulsingButton (juce::Component* button)
{
    pulsingButton = button;
}

void CustomLookAndFeel::setMenuSizeReference (juce::Component* editor)
{
    menuSizeReference = editor;
}

void CustomLookAndFeel::clearPulsingButton()
{
    pulsingButton = nullptr;
}

// The level closes the fraction 7 x dt of its distance to the target on each step: at 60 steps a
// second that is about 0.117, so a fall from 1 to a target of 0 passes below 0.015 after 34 steps,
// a little over half a second. From there the pulse counts as finished.
bool CustomLookAndFeel::Pulse::advance (float target, double dt)
{
    // The clamp keeps a long gap between frames from becoming a jump: one step covers at most 0.1
    // s, hence at most 0.7 of the distance to the target.
    const auto d = (float) juce::jlimit (0.0, 0.1, dt);
    level += (target - level) * juce::jmin (7.0f * d, 1.0f);

    if (level >= 0.015f || target >= 0.015f)
    {
        // The factors are 2.25 and 0.48 cycles per second times 2 pi. At level 1 the longest step
        // adds about 1.72 radians, so the single subtraction below is enough to keep the phase
        // within one turn.
        phase += (14.137167f * level + 3.015929f) * d;

        if (phase >= 6.2831855f)
            phase -= 6.2831855f;

        // Phase 0 gives full brightness at any level; half a turn gives 1 - 0.76 x level, which is
        // 0.24 at level 1.
        brightness = 1.0f - (0.38f - 0.38f * std::cos (phase)) * level;
        return true;
    }

    // The pulse has faded out: the level snaps to 0 instead of creeping towards it. The first such
    // step puts the brightness back to exactly 1 and returns true for one last repaint; later
    // steps find it at 1 and return false, which is why the exact float comparison works. The
    // phase is kept, so the next pulse goes on from there.
    level = 0.0f;

    if (brightness == 1.0f)
        return false;

    brightness = 1.0f;
    return true;
}

void CustomLookAndFeel::advancePulse (double dt, const juce::Component* shownAncestor)
{
    // Null when no button is set, when it has been deleted, or when the component is not a
    // juce::Button.
    auto* button = dynamic_cast<juce::Button*> (pulsingButton.getComponent());

    // A button that does not show leaves the pulse frozen where it is; it resumes from that state
    // once the button shows again.
    if (button == nullptr || ! button->isVisible() || ! isShowingWithin (*button, shownAncestor))
        return;

    // Switched off, the pulse ends at once instead of fading. No repaint is requested here because
    // the off colours do not depend on the brightness.
    if (! button->getToggleState())
    {
        pulse.level = 0.0f;
        pulse.brightness = 1.0f;
        return;
    }

    // Only a step that changes the colours the toggle is drawn with repaints it.
    const auto before = toggleColours (true, false, pulse.brightness);

    // The advance must stay first in the condition: it has to run on each step, and the second
    // call needs the new brightness. Colours hold 8 bits per channel, so small brightness steps
    // often compare equal and cost no repaint.
    if (pulse.advance (pulseTarget, dt) && toggleColours (true, false, pulse.brightness) != before)
        button->repaint();
}

//==============================================================================
void CustomLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button&, const juce::Colour&, bool, bool)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
}

void CustomLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool shouldDrawButtonAsDown)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    // A button toggled on gets the pressed look as well, not just one held down.
    const auto pressedLook = shouldDrawButtonAsDown || button.getToggleState();
    // The caption takes up to 0.67 of the button's height but never exceeds the stored font's
    // height: a 20 pixel button allows 13.4. The lower limit keeps the height positive for a
    // button of height 0.
    g.setFont (font.withHeight (juce::jlimit (0.1f, 10000.0f,
                                              juce::jmin (0.67f * (float) button.getHeight(), font.getHeight()))));

    // Tested first, so a disabled button is dimmed even while toggled on. The cast picks the 0 to
    // 255 overload of withAlpha; a plain int would be ambiguous with the float one.
    if (! button.isEnabled())
        g.setColour (textColour.withAlpha ((juce::uint8) 102));
    else if (pressedLook)
        g.setColour (scaledRgb (backgroundColour, 0.3030303f));
    else
        g.setColour (textColour);

    drawTrackedText (g, button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, 1, -1.0f,
                     pressedLook);
}

// While off, emphasis is ignored and glow and ring stay at the default transparent colour. While
// on, an option switch has fixed divisors and an opaque track, and a plain toggle darkens and
// turns more transparent as emphasis falls. At emphasis 0.24, v is 0.76: the top divisor rises
// from 2 to 2.684, the bottom one from 1.4 to 2.046, and alpha drops to about 0.56.
CustomLookAndFeel::ToggleColours CustomLookAndFeel::toggleColours (bool on, bool optionSwitch, float emphasis) const
{
    const auto base = optionSwitch ? scaledRgb (backgroundColour, 0.7692308f) : backgroundColour;
    ToggleColours c;

    if (on)
    {
        const auto v = optionSwitch ? 0.0f : 1.0f - emphasis;
        const auto alpha = optionSwitch ? 1.0f : 0.42f + 0.58f * emphasis;
        c.trackTop = scaledRgb (accentColour, 1.0f / (0.9f * v + (optionSwitch ? 2.12f : 2.0f))).withAlpha (alpha);
        c.trackBottom = scaledRgb (accentColour, 1.0f / (0.85f * v + (optionSwitch ? 1.57f : 1.4f))).withAlpha (alpha);
        c.glow = accentColour.withAlpha (alphaByte (15.3f * emphasis));
        c.ring = accentColour.withAlpha (alphaByte (56.1f * emphasis));
    }
    else
    {
        c.trackTop = scaledRgb (base, 0.25f);
        c.trackBottom = scaledRgb (base, 0.5f);
    }

    return c;
}

void CustomLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    const auto w = (float) button.getWidth();
    const auto h = (float) button.getHeight();
    const auto on = button.getToggleState();
    const auto optionSwitch = button.getComponentID() == optionsSwitchId;
    // The same base as in toggleColours, needed again for the thumb; change both together or the
    // thumb and the off track drift apart.
    const auto base = optionSwitch ? scaledRgb (backgroundColour, 0.7692308f) : backgroundColour;
    const auto emphasis = optionSwitch ? 1.0f : pulse.brightness;

    // Track.
    const auto colours = toggleColours (on, optionSwitch, emphasis);
    g.setGradientFill (juce::ColourGradient (colours.trackTop, w / 2.0f, 0.0f, colours.trackBottom, w / 2.0f, h, false));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, h / 2.0f);

    // Thumb.
    const auto s = 0.85f * h;
    const auto x = on ? w - s - 2.0f : 2.0f;
    const auto y = 0.075f * h;
    // Option switches and plain toggles have separate surface caches and grains, so drawing one
    // kind does not touch the other's record.
    drawRoundedSurface (optionSwitch ? switchSurface : toggleSurface, g, { x, y, s, s }, base,
                        scaledRgb (base, 0.8333333f), 0.425f * h, optionSwitch ? &switchGrain : &toggleGrain, 1.5f,
                        false);

    if (on)
    {
        g.setColour (colours.glow);
        g.fillEllipse (x + 2.0f, y + 2.0f, juce::jmax (s - 4.0f, 0.0f), juce::jmax (s - 4.0f, 0.0f));
        g.setColour (colours.ring);
        g.drawEllipse (x, y, s, s, 1.0f);
    }

    // Drawn last, so the dark outline lies over the edges of the track and thumb.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 230));
    g.drawRoundedRectangle (0.0f, 0.0f, w, h, h / 2.0f, 1.0f);
}

//==============================================================================
void CustomLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.setColour (backgroundColour);
    g.fillRect (0, 0, width, height);
}

void CustomLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool, bool, bool isHighlighted,
                                           bool, bool, const juce::String& text, const juce::String&,
                                           const juce::Drawable*, const juce::Colour* itemTextColour)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    g.setColour (backgroundColour);
    g.fillRect (area);
    // The highlight is translucent (102 of 255), so the row is first filled with the background
    // for it to blend with.
    g.setColour (isHighlighted ? accentColour.withAlpha ((juce::uint8) 102) : backgroundColour);
    g.fillRect (area);

    const juce::Rectangle<int> textArea (area.getX() + 8, area.getY(), area.getWidth() - 16, area.getHeight());

    if (textArea.getWidth() <= 0 || textArea.getHeight() <= 0 || text.isEmpty())
        return;

    juce::Graphics::ScopedSaveState state (g);
    g.setColour (itemTextColour != nullptr ? *itemTextColour : textColour);
    g.setFont (withTracking (font, -1.0f));
    drawShrunkText (g, text, textArea, juce::Justification::centredLeft, 1);
}

juce::Font CustomLookAndFeel::getPopupMenuFont()
{
    // The weak pointer reads null once the editor is deleted. An editor 940 pixels wide gives a
    // font height of about 16.3.
    if (auto* editor = menuSizeReference.getComponent())
        return font.withHeight (juce::jlimit (0.1f, 10000.0f, (float) editor->getWidth() / 57.5f));

    return font.withHeight (16.0f);
}

//==============================================================================
float CustomLookAndFeel::referenceWidth() const
{
    // At least 1, so sizes derived from the width stay above zero before the editor has been given
    // its size.
    if (auto* editor = menuSizeReference.getComponent())
        return juce::jmax ((float) editor->getWidth(), 1.0f);

    return 940.0f;
}

// Sizing and painting share this layout, so lines break alike in both as long as the width and
// font stay the same in between. At a width of 940 the font is about 14 pixels high and lines wrap
// at about 395.
juce::TextLayout CustomLookAndFeel::layoutTooltip (const juce::String& text) const
{
    const auto w = referenceWidth();
    juce::AttributedString s;
    s.setJustification (juce::Justification::centredLeft);
    s.setWordWrap (juce::AttributedString::byWord);
    s.append (text, font.withHeight (juce::jlimit (0.1f, 10000.0f, w / 67.0f)), textColour);

    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (s, 0.42f * w);
    return layout;
}

juce::Rectangle<int> CustomLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                          juce::Rectangle<int> parentArea)
{
    const auto unit = referenceWidth() / 940.0f;
    const auto layout = layoutTooltip (tipText);
    // The 16 and 10 are twice the 8 and 5 that drawTooltip takes off each side, so the text area
    // matches the layout. Rounding up avoids losing a fraction of a pixel.
    const auto w = (int) std::ceil (layout.getWidth() + 16.0f * unit);
    const auto h = (int) std::ceil (layout.getHeight() + 10.0f * unit);
    const auto gap = juce::roundToInt (14.0f * unit);

    // Beside the pointer, towards the middle of the editor, never beyond its edges.
    const auto x = screenPos.x > parentArea.getCentreX() ? screenPos.x - w - gap : screenPos.x + gap;
    const auto y = screenPos.y > parentArea.getCentreY() ? screenPos.y - h - gap / 2 : screenPos.y + gap;
    // Shifts the window inside the parent area, and shrinks it if it is larger than that area.
    return juce::Rectangle<int> (x, y, w, h).constrainedWithin (parentArea);
}

void CustomLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    // The window is opaque: the whole of it is filled.
    const juce::Rectangle<float> area (0.0f, 0.0f, (float) width, (float) height);
    // Alpha is forced to 1 because an opaque window must not let a translucent palette colour
    // through.
    g.setColour (scaledRgb (backgroundColour, 0.75f).withAlpha (1.0f));
    g.fillRect (area);
    g.setColour (accentColour.withAlpha ((juce::uint8) 140));
    g.drawRect (area, 1.0f);

    const auto unit = referenceWidth() / 940.0f;
    layoutTooltip (text).draw (g, area.reduced (8.0f * unit, 5.0f * unit));
}

void CustomLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                      juce::ComboBox& box)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    const juce::Rectangle<int> textArea (6, 2, width - 12, height - 4);
    const auto text = box.getText();

    // A box 12 pixels wide or less, or 4 high or less, leaves no room inside the insets.
    if (textArea.getWidth() <= 0 || textArea.getHeight() <= 0 || text.isEmpty())
        return;

    juce::Graphics::ScopedSaveState state (g);
    g.setColour (textColour);
    g.setFont (withTracking (font, -1.0f));
    drawShrunkText (g, text, textArea, juce::Justification::centredLeft, 1);
}

juce::Font CustomLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return font;
}

//==============================================================================
bool CustomLookAndFeel::isLimitSlider (const juce::Slider& slider) const
{
    // The id alone is not enough: until the meter area is known, the slider is laid out and drawn
    // as a plain one.
    return slider.getComponentID() == grLimitSliderId && grMeterArea.getWidth() > 0.0f && grMeterArea.getHeight() > 0.0f;
}

juce::Slider::SliderLayout CustomLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    auto layout = juce::LookAndFeel_V2::getSliderLayout (slider);

    if (isLimitSlider (slider))
    {
        // The same 1.2 % inset as in drawLimitMarker, so the drag travel ends where the drawn
        // scale does, to the nearest pixel. A meter area at y = 10 with height 200 gives 12 to
        // 208. JUCE asks for this layout when the slider is resized, whereas drawing reads
        // grMeterArea on each paint.
        const auto top = juce::roundToInt (grMeterArea.getY() + 0.012f * grMeterArea.getHeight());
        const auto bottom = juce::roundToInt (grMeterArea.getBottom() - 0.012f * grMeterArea.getHeight());
        layout.sliderBounds = { 0, top, slider.getWidth(), juce::jmax (bottom - top, 1) };
    }

    return layout;
}

void CustomLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float, float, juce::Slider::SliderStyle, juce::Slider& slider)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    if (isLimitSlider (slider))
        drawLimitMarker (g, slider);
    else
        drawPlainLinearSlider (g, x, y, width, height, sliderPos, slider);
}

// Works from the slider's value and the meter area, not from the position JUCE passes in. Below
// 0.05 the limit counts as off; then, or when it lies beyond the meter's range, only a flat
// triangle is drawn and no line.
void CustomLookAndFeel::drawLimitMarker (juce::Graphics& g, juce::Slider& slider)
{
    const auto mx = grMeterArea.getX(), my = grMeterArea.getY();
    const auto mw = grMeterArea.getWidth(), mh = grMeterArea.getHeight();
    const auto value = slider.getValue();
    const auto unlimited = value < 0.05;
    const auto outOfRange = ! unlimited && grLimitToDb (value) > (double) grRangeDb;
    const auto engaged = ! unlimited && grLimitEngaged;
    const auto hover = slider.isMouseOverOrDragging();

    // Position on the meter's scale; the unlimited end sits at 3.5 % above the bottom.
    const auto top = my + 0.012f * mh;
    const auto bottom = my + mh - 0.012f * mh;
    const auto proportion = juce::jmax ((float) grLimitProportion (value, (double) grRangeDb), 0.035f);
    // Proportion 0 is the bottom and 1 the top, y growing downwards. With my = 0 and mh = 200 the
    // scale runs from 197.6 up to 2.4, and 0.5 lands at 100.
    const auto ly = bottom + (top - bottom) * proportion;

    // An equilateral triangle left of the meter, pointing at it.
    const auto k = juce::jmax (0.14f * mw, 3.0f);
    const juce::Point<float> tip (mx, ly);
    // Half a side is k and the height is the square root of 3 times k, which makes all sides 2k
    // long.
    const juce::Point<float> base1 (mx - 1.7320508f * k, ly - k);
    const juce::Point<float> base2 (mx - 1.7320508f * k, ly + k);
    juce::Path triangle;
    triangle.addTriangle (tip, base1, base2);
    triangle = triangle.createPathWithRoundedCorners (0.65f);

    const auto thumb = slider.findColour (juce::Slider::thumbColourId);
    const auto markerColour = engaged ? thumb : thumb.interpolatedWith (juce::Colour (0xff777777), 0.82f);

    if (unlimited || outOfRange)
    {
        g.setColour (markerColour.withAlpha ((juce::uint8) (hover ? 230 : 166)));
        g.fillPath (triangle);
        return;
    }

    const auto J = juce::jmax (0.031f * mw, 1.0f);
    const auto S = J / 2.0f;
    const auto q = juce::jmax (mw / 46.0f, 0.75f);
    // The height at which the smallest proportion, 0.035, places the line. The clip below ends
    // here, so neither line nor shadow reaches into the strip beneath.
    const auto b0 = bottom - (bottom - top) * 0.035f;
    const auto centreX = mx + mw / 2.0f;

    {
        juce::Graphics::ScopedSaveState state (g);
        const auto clipTop = juce::jmin (my, b0);
        juce::Path clip;
        clip.addRectangle (mx, clipTop, mw, b0 - clipTop);
        // Clipping to a path keeps the fractional edges of the meter area, which an integer
        // rectangle would round.
        g.reduceClipRegion (clip);

        // Soft shadow under the line.
        juce::ColourGradient shadow (juce::Colours::black.withAlpha ((juce::uint8) 140), centreX, ly + 0.12f * J,
                                     juce::Colours::transparentBlack, centreX, ly + 1.12f * J + 10.0f * q, false);
        shadow.addColour (0.2, juce::Colours::black.withAlpha ((juce::uint8) 87));
        shadow.addColour (0.48, juce::Colours::black.withAlpha ((juce::uint8) 36));
        shadow.addColour (0.76, juce::Colours::black.withAlpha ((juce::uint8) 11));
        g.setGradientFill (shadow);
        // Covers exactly the gradient's span, from 0.12 J to 1.12 J + 10 q below the line's
        // centre, so the fade reaches full transparency at the lower edge.
        g.fillRoundedRectangle (mx, ly + 0.12f * J, mw, 10.0f * q + J, juce::jmin (1.5f * q, 0.08f * mw));

        // The line itself.
        const auto line = engaged ? grLimitColour : scaledRgb (grLimitColour, 0.8196721f);
        juce::ColourGradient body (lightenedRgb (line, 0.8474576f), centreX, ly - S,
                                   scaledRgb (line, 0.7246377f), centreX, ly + S, false);
        body.addColour (0.38, line);
        body.addColour (0.68, scaledRgb (line, 0.9259259f));
        g.setGradientFill (body);
        g.fillRoundedRectangle (mx, ly - S, mw, J, 0.24f * J);

        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 66));
        g.drawLine (mx + S, ly - S + 0.23f * J, mx + mw - S, ly - S + 0.23f * J, juce::jmax (0.22f * J, 0.32f));
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 64));
        g.drawLine (mx + S, ly + S - 0.12f * J, mx + mw - S, ly + S - 0.12f * J, juce::jmax (0.18f * J, 0.25f));
    }

    // Drawn after the saved state is restored: the triangle lies left of mx, outside the clip used
    // for the line, and would vanish under it.
    drawBevelledMarker (g, triangle, tip, base1, base2, &markerGrain, hover);
}

void CustomLookAndFeel::drawPlainLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                               juce::Slider& slider)
{
    const auto w = (float) width;
    // The bar hugs the right edge, and sliderPos is used as a y coordinate. At x = 0 and width 50
    // the bar covers 39 to 50, the pointer's tip is at 38 and its base at 34.4.
    const auto bar = juce::jmax (0.22f * w, 2.0f);
    const auto right = (float) x + w;

    g.setColour (slider.findColour (juce::Slider::trackColourId));
    g.fillRect (juce::Rectangle<float> (right - bar, (float) y, bar, (float) height));

    g.setColour (scaledRgb (slider.findColour (juce::Slider::thumbColourId), 0.71428573f));
    g.drawLine (right - bar - 0.01f * w, sliderPos, right, sliderPos, 0.012f * w);

    juce::Path pointer;
    pointer.addTriangle (right - bar - 0.02f * w, sliderPos + 0.0008f * (float) height,
                         right - bar - 0.092f * w, sliderPos - 0.0322f * w,
                         right - bar - 0.092f * w, sliderPos + 0.0322f * w);
    g.fillPath (pointer);
}
