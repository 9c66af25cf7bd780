/*
 * Draws a push button as either a popup row or a raised face, and holds the state that decides its
 * look. paintButton stops at once for a hidden face, folds held down and selected into one active
 * flag, and passes it to paintRow or paintRegular. Both fill the face through drawRoundedSurface,
 * sharing surfaceCache and choosing one of the two grain textures, then put the caption on top.
 * setBoundsWithShadowMargin reserves a strip at the bottom, which hitTest refuses and paintRegular
 * keeps free of the face.
 */
#include "VelmorOptionsActionButton.h"

#include "gui/look/EqTypeIcon.h"
#include "gui/look/PainterUnits.h"
#include "gui/look/ReferenceWidth.h"
#include "gui/look/TextPainters.h"

namespace
{
    // The factor caps the caption by the face height, the font's own height caps it again. With a
    // 14 high font, a 20 high face gives 12 without an icon and 14 with one (16, cut to 14).
    juce::Font captionFont (const juce::Font& font, float faceHeight, bool withIcon)
    {
        return font.withHeight (juce::jlimit (0.1f, 10000.0f, juce::jmin (faceHeight * (withIcon ? 0.8f : 0.6f),
                                                                           font.getHeight())));
    }

    const juce::PathStrokeType mitredStroke (float width)
    {
        return juce::PathStrokeType (width, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    }
}

VelmorOptionsActionButton::VelmorOptionsActionButton()
    : juce::TextButton (juce::String())
{
}

VelmorOptionsActionButton::~VelmorOptionsActionButton()
{
    // Both textures are made by the member initialisers in the header, so each button releases its
    // own pair. The class is non-copyable, which keeps two buttons from releasing the same pair.
    releaseGrainTexture (pressedGrain);
    releaseGrainTexture (restGrain);
}

void VelmorOptionsActionButton::setColoursAndFont (juce::Colour accent, juce::Colour background, juce::Colour caption,
                                                   const juce::Font& newFont)
{
    // The colour and font fields are public, so an owner that has already written them directly
    // gets no repaint from a call with the same values.
    if (accent == accentColour && background == backgroundColour && caption == textColour && newFont == font)
        return;

    accentColour = accent;
    backgroundColour = background;
    textColour = caption;
    font = newFont;
    repaint();
}

void VelmorOptionsActionButton::setBoundsWithShadowMargin (juce::Rectangle<int> face)
{
    // A face 40 high gets a margin of 5 and bounds 45 high; a face 10 high would round to 1, so
    // the minimum of 2 applies and the bounds are 12 high.
    const auto margin = juce::jmax (juce::roundToInt (0.13f * (float) face.getHeight()), 2);
    const auto bounds = face.withHeight (juce::jmax (face.getHeight() + margin, 0));

    if (margin == shadowMargin && bounds == getBounds())
        return;

    const auto marginChanged = margin != shadowMargin;
    // Stored before setBounds, so that code reacting to the new size already sees the new margin.
    shadowMargin = margin;
    setBounds (bounds);

    // The margin can change while the bounds stay equal, and setBounds alone would then not redraw
    // the moved face edge.
    if (marginChanged)
        repaint();
}

void VelmorOptionsActionButton::setDrawOption (bool shouldShowMenuArrow)
{
    showsMenuArrow = shouldShowMenuArrow;
    repaint();
}

void VelmorOptionsActionButton::setMenuOpen (bool isOpen)
{
    if (menuOpen == isOpen)
        return;

    menuOpen = isOpen;
    repaint();
}

void VelmorOptionsActionButton::setIconType (int type)
{
    iconType = type;
    repaint();
}

bool VelmorOptionsActionButton::hitTest (int x, int y)
{
    // With a height of 45 and a margin of 5, y up to 39 can hit.
    return y < getHeight() - shadowMargin && juce::TextButton::hitTest (x, y);
}

float VelmorOptionsActionButton::layoutUnit() const
{
    // A reference width of 1410 gives u = 1.5; an override of 0 or less counts as not set.
    return scaleOverride > 0.0f ? scaleOverride : (float) referenceWidth (*this) / 940.0f;
}

//==============================================================================
void VelmorOptionsActionButton::paintButton (juce::Graphics& g, bool, bool shouldDrawButtonAsDown)
{
    // Only the painting stops. The button still takes clicks and tracks its state, which
    // VelmorKnobValuesPopup reads when it draws the rows itself.
    if (faceHidden)
        return;

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // The highlight argument is unnamed and unused, so hovering alone does not change how the
    // button is drawn.
    const auto active = shouldDrawButtonAsDown || selected;

    if (listItem)
        paintRow (g, active);
    else
        paintRegular (g, active);
}

void VelmorOptionsActionButton::paintRow (juce::Graphics& g, bool active)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    if (w <= 0.0f || h <= 0.0f)
        return;

    const auto base = backgroundColour.darker (0.045f);
    const auto dark = base.darker (2.3f);
    const auto withIcon = iconType >= 0;

    // A selected row gets a darker accent than one that is merely held down, so the two can be
    // told apart.
    if (active && selected)
        drawRoundedSurface (surfaceCache, g, getLocalBounds().toFloat(), accentColour.darker (1.12f),
                            accentColour.darker (0.82f), 0.0f, &pressedGrain, 1.0f, false);
    else if (active)
        drawRoundedSurface (surfaceCache, g, getLocalBounds().toFloat(), accentColour.darker (0.92f),
                            accentColour.darker (0.62f), 0.0f, &pressedGrain, 1.0f, false);
    else
        drawRoundedSurface (surfaceCache, g, getLocalBounds().toFloat(), base.darker (0.015f), base.darker (0.32f), 0.0f,
                            &restGrain, 1.0f, false);

    g.setFont (captionFont (font, h, withIcon));
    g.setColour (active ? dark : (withIcon ? textColour : textColour.darker (0.2f)));
    // At rest the caption sits slightly high, 1 pixel in a 40 high row; when active it drops to
    // the centre and seems to sink with the face.
    const auto y = active ? 0 : -juce::roundToInt (0.035f * h);

    if (! withIcon)
    {
        drawTrackedText (g, getButtonText(), { 0, y, getWidth(), getHeight() }, juce::Justification::centred, 1,
                         tracking, false);
        return;
    }

    drawEqTypeIcon (g, iconType, 0.7f * h, 0.5f * h, 0.41f * h, 0.98f, active ? dark : accentColour);
    // The inset is taken from both sides, so the caption clears the icon and stays centred in the
    // row. A 200 by 40 row has an inset of 51 and 98 left for text.
    const auto inset = juce::roundToInt (1.27f * h);
    drawTrackedText (g, getButtonText(), { inset, y, juce::jmax (getWidth() - 2 * inset, 0), getHeight() },
                     juce::Justification::centred, 1, 0.04f, false);
}

void VelmorOptionsActionButton::paintRegular (juce::Graphics& g, bool active)
{
    // The face sits 1.5 u inside the bounds on each side, above the shadow margin. With u = 1, a
    // 100 by 45 button with a margin of 5 gets a 97 by 37 face at (1.5, 1.5).
    const auto u = layoutUnit();
    const auto m = 1.5f * u;
    const auto bw = juce::jmax ((float) getWidth() - 3.0f * u, 0.0f);
    const auto bh = juce::jmax ((float) juce::jmax (getHeight() - shadowMargin, 0) - 3.0f * u, 0.0f);

    if (bw <= 0.0f || bh <= 0.0f)
        return;

    const juce::Rectangle<float> face (m, m, bw, bh);
    const auto r = uiStrokeUnit (*this);
    // Written as 1 + amount, hence the - 1 below. The usual 1.045 gives the same base as paintRow;
    // an open menu on a button with a chevron uses 1.23, and recessed adds 0.11 at rest.
    const auto darkening = ((menuOpen && showsMenuArrow) ? 1.23f : 1.045f) + ((recessed && ! active) ? 0.11f : 0.0f);
    const auto base = backgroundColour.darker (darkening - 1.0f);
    const auto dark = base.darker (2.3f);
    const auto withIcon = iconType >= 0;

    // The rim starts at 0.75 u and thickens on taller faces up to a limit. With u = 1 and the
    // button pressed, a face 20 high keeps 0.75, one 40 high gets 1.04, and one 60 high reaches
    // the limit of 1.3.
    auto rimWidth = 0.75f * u;

    if (active && 0.75f * u <= 0.026f * bh)
        rimWidth = juce::jmin (1.3f * u, 0.026f * bh);
    else if (! active && 0.75f * u <= 0.024f * bh)
        rimWidth = juce::jmin (1.25f * u, 0.024f * bh);

    juce::Path facePath;
    facePath.addRoundedRectangle (face, r);

    // 1. Outer shading: a dark halo when pressed, else a drop or contact shadow.
    if (! flat)
    {
        if (active)
        {
            g.setColour (juce::Colours::black.withAlpha (0.48f));
            g.drawRoundedRectangle (face.expanded (0.6f * u), r + 0.6f * u, u);
        }
        else if (shadowMargin < 1)
        {
            // With no margin reserved, the shadow follows the face's outline instead of filling a
            // strip below it.
            juce::DropShadow (juce::Colours::black.withAlpha (0.5f), juce::jmax (juce::roundToInt (0.06f * bh), 1),
                              { 0, juce::roundToInt (0.045f * bh) })
                .drawForPath (g, facePath);
        }
        else
        {
            // The strip starts 0.55 s above the face's bottom edge and ends s below it. For a face
            // 40 high s is 5.6; the face is painted afterwards and covers the overlap, so no gap
            // shows between them.
            const auto s = juce::jmax (0.14f * bh, 1.0f);
            const juce::Rectangle<float> contact (m + 0.35f * u, m + bh - 0.55f * s, juce::jmax (bw - 0.7f * u, 0.0f),
                                                  1.55f * s);

            if (g.getClipBounds().toFloat().intersects (contact))
            {
                juce::ColourGradient shadow (juce::Colours::black.withAlpha (0.42f), 0.0f, m + bh,
                                             juce::Colours::transparentBlack, 0.0f, contact.getBottom(), false);
                shadow.addColour (0.48, juce::Colours::black.withAlpha (0.15f));
                g.setGradientFill (shadow);
                g.fillRoundedRectangle (contact, juce::jmin (0.72f * s, r));
            }
        }
    }

    // 2. Face.
    if (active)
        drawRoundedSurface (surfaceCache, g, face, accentColour.darker (0.92f), accentColour.darker (0.62f), r,
                            &pressedGrain, juce::jmax (rimWidth + 0.35f, 1.0f), false);
    else
        drawRoundedSurface (surfaceCache, g, face, base.darker (0.015f), base.darker (0.32f), r, &restGrain,
                            juce::jmax (rimWidth + 0.35f, 1.0f), false);

    // 3. Rim.
    if (! flat)
    {
        g.setGradientFill (active ? juce::ColourGradient::vertical (juce::Colours::black.withAlpha (0.61f), m,
                                                                    accentColour.withAlpha (0.23f), m + bh)
                                  : juce::ColourGradient::vertical (textColour.withAlpha (0.115f), m,
                                                                    juce::Colours::black.withAlpha (0.41f), m + bh));
        // A stroke is centred on its path, so the path is inset by half the rim width to keep the
        // rim's outer edge on the face's edge; the corner radius shrinks by the same amount.
        juce::Path rim;
        rim.addRoundedRectangle (m + rimWidth / 2.0f, m + rimWidth / 2.0f, juce::jmax (bw - rimWidth, 0.0f),
                                 juce::jmax (bh - rimWidth, 0.0f), juce::jmax (r - rimWidth / 2.0f, 0.0f));
        g.strokePath (rim, mitredStroke (rimWidth));
    }

    // 4. Pressed in: a shade under the top edge and an accent glow along the bottom.
    if (active)
    {
        // Limits the clip to these two bands. Without restoring it, the caption, icon and chevron
        // below would be clipped to the face too.
        juce::Graphics::ScopedSaveState state (g);

        if (g.reduceClipRegion (facePath))
        {
            const auto band = 0.13f * bh;
            g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::black.withAlpha (0.36f), m,
                                                               juce::Colours::transparentBlack, m + band));
            g.fillRect (juce::Rectangle<float> (m, m, bw, band));
            g.setGradientFill (juce::ColourGradient::vertical (accentColour.withAlpha (0.0f), m + bh - band,
                                                               accentColour.withAlpha (0.13f), m + bh));
            g.fillRect (juce::Rectangle<float> (m, m + bh - band, bw, band));
        }
    }

    // 5./6. Caption, with the filter-type icon left of it when one is set.
    g.setFont (captionFont (font, bh, withIcon));
    const auto captionHeight = juce::roundToInt (bh);
    const auto faceX = juce::roundToInt (m);
    const auto faceWidth = juce::roundToInt (bw);
    // Only a raised face at rest lifts its caption; pressed and flat faces keep it centred.
    const auto y = juce::roundToInt (m) - ((! active && ! flat) ? juce::roundToInt (0.035f * bh) : 0);

    if (! withIcon)
    {
        // The chevron's 24 u come off the right side alone, so the caption is centred in the space
        // left of it.
        const auto width = showsMenuArrow ? juce::jmax (faceWidth - juce::roundToInt (24.0f * u), 0) : faceWidth;
        // flat is tested first, so a flat button keeps its plain text colour even when active.
        g.setColour (flat ? textColour : (active ? dark : textColour.darker (0.2f)));
        drawTrackedText (g, getButtonText(), { faceX, y, width, captionHeight }, juce::Justification::centred, 1,
                         tracking, false);
    }
    else
    {
        drawEqTypeIcon (g, iconType, m + 0.7f * bh, m + 0.5f * bh, 0.41f * bh, 0.98f, accentColour);

        if (flat && ! showsMenuArrow)
        {
            const auto inset = juce::roundToInt (1.27f * bh);
            // The caption starts after the icon and gives up at least 2 pixels at the right end;
            // the outer limit keeps the width from going negative on a narrow face.
            const auto width = juce::jmax (juce::jmax (faceWidth - inset, 0) - juce::jmax (juce::roundToInt (3.0f * u), 2), 0);
            g.setColour (textColour);
            drawTrackedText (g, getButtonText(), { faceX + inset, y, width, captionHeight },
                             juce::Justification::centredLeft, 1, 0.04f, false);
        }
        else
        {
            // The larger of the icon's and the chevron's room is taken from both sides, which
            // keeps the caption centred. With u = 1, a face 40 high uses 51 for the icon, while
            // one 16 high uses the chevron's 24.
            const auto inset = juce::jmax (juce::roundToInt (1.27f * bh), juce::roundToInt (24.0f * u));
            g.setColour (active && ! flat ? dark : textColour);
            drawTrackedText (g, getButtonText(), { faceX + inset, y, juce::jmax (faceWidth - 2 * inset, 0), captionHeight },
                             juce::Justification::centred, 1, 0.04f, false);
        }
    }

    // 7. Drop-down chevron.
    if (showsMenuArrow)
    {
        // The tip lies 14 u from the face's right edge and the arms reach 4 u either way, so the
        // path spans 10 u to 18 u from that edge, within the 24 u kept free of the caption.
        const auto x0 = m + bw - 14.0f * u;
        const auto cy = m + bh / 2.0f;
        juce::Path chevron;
        chevron.startNewSubPath (x0 - 4.0f * u, cy - 2.0f * u);
        chevron.lineTo (x0, cy + 2.0f * u);
        chevron.lineTo (x0 + 4.0f * u, cy - 2.0f * u);
        g.setColour (accentColour.withAlpha (0.92f));
        g.strokePath (chevron, mitredStroke (1.45f * u));
    }
}
