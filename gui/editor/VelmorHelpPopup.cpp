/*
 * Shows a title and an explanation on a drawn card that the user can resize by a corner grip.
 * Setters store the content and style, and paint derives every measure from getDrawingScale, so
 * card, text and grip grow with the popup's width. The grip's callbacks run startResize,
 * dragResize and endResize in that order; dragResize takes its bounds from proportionalBounds,
 * which keeps the aspect ratio. The owner hears of a new size once, when the drag ends.
 */
#include "VelmorHelpPopup.h"

#include "gui/look/TextPainters.h"

#include <cmath>

namespace
{
    // The leading line break is part of the marker, so a text that merely begins with "Tip: " is
    // not split.
    const juce::String tipMarker ("\nTip: ");

    float clampFontHeight (float height) noexcept
    {
        // Keeps a very small drawing scale from asking for a font of almost no height.
        return juce::jlimit (0.1f, 10000.0f, height);
    }
}

VelmorHelpPopup::VelmorHelpPopup()
{
    setOpaque (false);
    // Clicks on the card pass through to what lies behind it, while the grip, a child, still
    // receives them.
    setInterceptsMouseClicks (false, true);

    grip.onDragStart = [this] { startResize(); };
    grip.onDrag = [this] (int dx, int dy) { dragResize (dx, dy); };
    grip.onDragEnd = [this] { endResize(); };
    addAndMakeVisible (grip);
}

VelmorHelpPopup::~VelmorHelpPopup()
{
    // The callbacks capture this, so they are cleared before the members they use are destroyed.
    grip.onDragStart = nullptr;
    grip.onDrag = nullptr;
    grip.onDragEnd = nullptr;
    releaseGrainTexture (grain);
}

// Only stores the style; unlike setScale and setContent it asks for no repaint, so the change
// shows at the next paint.
void VelmorHelpPopup::setStyle (juce::Colour accent, const juce::Font& newTitleFont, const juce::Font& newBodyFont)
{
    accentColour = accent;
    titleFont = newTitleFont;
    bodyFont = newBodyFont;
}

bool VelmorHelpPopup::setScale (float newScale)
{
    if (std::abs (newScale - scale) < 1.0e-4f)
        return false;

    scale = newScale;
    resized();
    repaint();
    return true;
}

float VelmorHelpPopup::getDrawingScale() const noexcept
{
    // The scale cancels out once 450 x scale reaches 1, leaving width / 450: a popup 450 wide
    // draws at 1 and one 675 wide at 1.5, whatever the scale. The scale itself still sets the
    // margin and the smallest width in proportionalBounds.
    return juce::jmax ((float) getWidth() * scale / juce::jmax (450.0f * scale, 1.0f), 0.1f);
}

bool VelmorHelpPopup::setContent (const juce::String& newTitle, const juce::String& newText)
{
    if (newTitle == title && newText == text)
        return false;

    title = newTitle;
    text = newText;
    repaint();
    return true;
}

void VelmorHelpPopup::layoutText (juce::TextLayout& layout, int width, float s) const
{
    const auto body = bodyFont.withHeight (clampFontHeight (20.5f * s));
    const juce::Colour bodyColour (bodyTextColour);

    juce::AttributedString attributed;
    attributed.setJustification (juce::Justification::topLeft);

    // Only the first marker splits the text. "Turns it on.\nTip: Hold shift." has it at index 12,
    // so the body is "Turns it on.", then comes the label in the accent colour, and the tip starts
    // 6 characters on, at "Hold shift.".
    const auto tipAt = text.indexOf (tipMarker);

    if (tipAt >= 0)
    {
        attributed.append (text.substring (0, tipAt), body, bodyColour);
        attributed.append ("\n\nTIP  ", titleFont.withHeight (clampFontHeight (0.92f * body.getHeight())), accentColour);
        attributed.append (text.substring (tipAt + tipMarker.length()), body, bodyColour);
    }
    else
    {
        attributed.append (text, body, bodyColour);
    }

    // The height is practically unlimited, so the layout keeps all its lines and paint does the
    // cutting.
    layout.createLayout (attributed, (float) juce::jmax (width, 80), 10000000.0f);
}

void VelmorHelpPopup::resized()
{
    // A popup 450 wide gets a grip of 18 pixels; below a width of about 160 it stays at 7 so that
    // it can still be grabbed.
    const auto g = juce::jmax (juce::roundToInt (18.0f * getDrawingScale()), 7);
    grip.setBounds (getWidth() - g, getHeight() - g, g, g);
    grip.toFront (false);
}

void VelmorHelpPopup::paint (juce::Graphics& g)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    const auto s = getDrawingScale();
    const auto W = (float) getWidth();
    const auto H = (float) getHeight();

    // Card.
    const auto cx = 7.0f * s;
    const auto cy = 6.0f * s;
    const auto cw = juce::jmax (W - 14.0f * s, 0.0f);
    const auto ch = juce::jmax (H - 12.0f * s, 0.0f);

    if (cw <= 0.0f || ch <= 0.0f)
        return;

    // The radius is 2.2 % of the card's height, held between 2 and 3 scaled units: 2.64 for a
    // height of 120 at s = 1.
    const auto r = juce::jlimit (2.0f * s, 3.0f * s, 0.022f * ch);
    const juce::Rectangle<float> card (cx, cy, cw, ch);
    const auto bottom = cy + ch;

    juce::Path cardPath;
    cardPath.addRoundedRectangle (card, r);

    // Shadow under the card.
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha ((juce::uint8) 99), 0.0f, bottom,
                                             juce::Colours::transparentBlack, 0.0f, bottom + 5.0f * s, false));
    // The card ends 6 scaled units above the popup's bottom, which leaves room for this strip of
    // 5. It is inset by the radius to stay clear of the rounded corners.
    g.fillRect (juce::Rectangle<float> (cx + r, bottom, juce::jmax (cw - 2.0f * r, 0.0f), 5.0f * s));

    // The card's base colour, then the under-layer darkening it towards the bottom: the
    // grain over it only modulates, so without the base the card's top would let the
    // controls behind it show through.
    g.setColour (juce::Colour (0xff1d1f23));
    g.fillPath (cardPath);

    // Under-layer.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x00191b1f), 0.0f, cy, juce::Colour (0xff191b1f), 0.0f, bottom, false));
    g.fillPath (cardPath);

    // Body grain, top sheen and bottom shade.
    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (cardPath);

        if (! g.isClipEmpty())
        {
            drawGrainTexture (grain, g, card, juce::Colour (0xff1d1f23), false, false, 0.0f, {});

            // The sheen fades out at 7.3 because the card starts at 6 and the strip below is 1.3
            // high; a change to one needs the others.
            g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha ((juce::uint8) 19), 0.0f, cy,
                                                     juce::Colours::transparentWhite, 0.0f, 7.3f * s, false));
            g.fillRect (juce::Rectangle<float> (cx, cy, cw, 1.3f * s));

            g.setGradientFill (juce::ColourGradient (juce::Colours::transparentBlack, 0.0f, bottom - 5.0f * s,
                                                     juce::Colours::black.withAlpha ((juce::uint8) 61), 0.0f, bottom, false));
            g.fillRect (juce::Rectangle<float> (cx, bottom - 5.0f * s, cw, 5.0f * s));
        }
    }

    // Edge lines.
    const auto lineStart = cx + r;
    const auto lineEnd = cx + cw - r;

    if (lineEnd > lineStart)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 89));
        g.drawLine (lineStart, 6.48f * s, lineEnd, 6.48f * s, 0.55f * s);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 133));
        g.drawLine (lineStart, bottom - 0.85f * s, lineEnd, bottom - 0.85f * s, 1.15f * s);
    }

    // Title.
    const auto p = juce::roundToInt (13.0f * s);
    const auto boxX = juce::roundToInt (cx) + p;
    const auto boxY = juce::roundToInt (cy) + p;
    const auto boxWidth = juce::jmax (juce::roundToInt (cw) - 2 * p, 0);
    const juce::Rectangle<int> titleRow (boxX, boxY, boxWidth, juce::roundToInt (36.0f * s));

    if (! titleRow.isEmpty() && title.isNotEmpty())
    {
        g.setFont (withTracking (titleFont.withHeight (clampFontHeight (24.0f * s)), -1.0f));
        g.setColour (accentColour);
        drawShrunkText (g, title, titleRow, juce::Justification::centredLeft, 1);
    }

    // Explanation, cut at the card's inner bottom.
    const auto bodyY = titleRow.getBottom() + juce::roundToInt (8.0f * s);
    const juce::Rectangle<int> bodyBox (boxX, bodyY, boxWidth, juce::jmax (juce::roundToInt (bottom) - p - bodyY, 0));

    if (! bodyBox.isEmpty() && text.isNotEmpty())
    {
        juce::TextLayout layout;
        // Laid out anew on each paint, since the fonts and the line width follow the popup's size.
        layoutText (layout, boxWidth, s);

        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (bodyBox);
        // The box grows to the layout's full height, which leaves the cutting to the clip set
        // above.
        layout.draw (g, bodyBox.toFloat().withHeight (juce::jmax ((float) bodyBox.getHeight(), layout.getHeight())));
    }
}

juce::Rectangle<int> VelmorHelpPopup::proportionalBounds (juce::Rectangle<int> start, juce::Point<int> parentSize,
                                                          float scale, int deltaX, int deltaY)
{
    const auto w0 = (float) start.getWidth();
    const auto h0 = (float) start.getHeight();

    if (w0 <= 0.0f || h0 <= 0.0f)
        return start;

    // The top-left corner stays fixed, so the growth ends where the right or bottom side comes
    // within m of the parent's. Each remaining space counts as at least 1, which keeps fMax above
    // 0.
    const auto m = juce::jmax (juce::roundToInt (6.0f * scale), 1);
    const auto fMax = juce::jmin ((float) juce::jmax (parentSize.y - start.getY() - m, 1) / h0,
                                  (float) juce::jmax (parentSize.x - start.getX() - m, 1) / w0);
    // The smallest width is 290 scaled units, but never more than fits: jlimit needs its lower
    // limit no greater than its upper one.
    const auto fMin = juce::jmin (290.0f * scale / w0, fMax);

    const auto rx = (float) deltaX / w0;
    const auto ry = (float) deltaY / h0;
    // The axis with the larger relative movement decides. A start of 450 x 300 dragged by (90, 30)
    // gives rx 0.2 and ry 0.1, so f is 1.2 and the result 540 x 360 when the limits allow it.
    const auto f = juce::jlimit (fMin, fMax, 1.0f + (std::abs (rx) >= std::abs (ry) ? rx : ry));

    return { start.getX(), start.getY(), juce::jmax (juce::roundToInt (f * w0), 1), juce::jmax (juce::roundToInt (f * h0), 1) };
}

void VelmorHelpPopup::startResize()
{
    resizing = true;
    resizeStartBounds = getBounds();
}

void VelmorHelpPopup::dragResize (int deltaX, int deltaY)
{
    auto* parent = getParentComponent();

    if (! resizing || parent == nullptr)
        return;

    // Computed from the bounds at the start of the drag, so the deltas count from there and
    // rounding does not add up from step to step.
    setBounds (proportionalBounds (resizeStartBounds, { parent->getWidth(), parent->getHeight() }, scale, deltaX, deltaY));
}

void VelmorHelpPopup::endResize()
{
    if (! resizing)
        return;

    // Cleared before the callback, so a second endResize, even from inside it, reports nothing.
    resizing = false;

    if (onPopupResized)
        onPopupResized (getWidth(), getHeight());
}
