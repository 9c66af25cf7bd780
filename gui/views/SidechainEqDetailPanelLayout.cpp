/*
 * Lays out, styles and paints the panel. resized() derives a unit from the width, places the child
 * controls with it, then calls updateStyling() and positionMenus(); setTypeface() goes through the
 * same path because the fonts are built from the typeface. Labels, lists and scale factors are
 * compared before they are written, so a pass that changes nothing leaves them alone. paint()
 * works from the panel's width and height alone and uses none of the positions computed in
 * resized().
 */
#include "SidechainEqDetailPanel.h"

#include "gui/look/GrainTexture.h"

namespace
{
    const juce::Colour titleColour (0xffdad2ad);
    const juce::Colour captionColour (0xffcdcabc);
    const juce::Colour spreadTextColour (0xffd3d0bd);

    void setScaleOverride (VelmorOptionsActionButton& button, float scale)
    {
        if (juce::approximatelyEqual (button.scaleOverride, scale))
            return;

        // The field is written directly, so the repaint has to be requested here.
        button.scaleOverride = scale;
        button.repaint();
    }

    void setLabelLook (juce::Label& label, const juce::Font& font, juce::Colour colour)
    {
        if (label.getFont() != font)
            label.setFont (font);

        // findColour answers with the look and feel's colour while the label has none of its own,
        // so a matching inherited colour is not stored on the label.
        if (label.findColour (juce::Label::textColourId) != colour)
            label.setColour (juce::Label::textColourId, colour);
    }
}

juce::Font SidechainEqDetailPanel::fontAt (float height) const
{
    // The lower limit matters at width 0, where the slope label asks for a height of 0. Without a
    // typeface the JUCE default font is used.
    const auto h = juce::jlimit (0.1f, 10000.0f, height);
    return typeface != nullptr ? juce::Font (typeface).withHeight (h) : juce::Font (h);
}

void SidechainEqDetailPanel::setTypeface (juce::Typeface::Ptr newTypeface)
{
    typeface = newTypeface;
    const auto font = typeface != nullptr ? juce::Font (typeface).withHeight (14.0f) : juce::Font (14.0f);
    // The look and feel reads its own copies, so it must be given the typeface as well as the
    // panel, and before the layout pass below.
    detailLook.textFont = font;
    detailLook.menuFont = font;
    detailLook.typeface = typeface;
    updateStyling();
    resized();
}

//==============================================================================
// Layout on a grid of u = width / 180: the owner sizes the panel at 180 x 64 units
// (180 x 94 for a harmonic peak), so a unit is the owner's own layout unit.
void SidechainEqDetailPanel::resized()
{
    const auto W = getWidth();
    const auto u = juce::jmax ((float) W / 180.0f, 0.01f);
    // Each coordinate is rounded on its own to whole pixels: at a width of 270 a unit is 1.5
    // pixels and 24 units become 36.
    const auto ru = [u] (float k) { return juce::roundToInt (k * u); };
    const auto harmonic = isHarmonicPeak();

    detailLook.scale = juce::jmax (u, 0.5f);
    detailLook.editorFontHeight = 13.3f * u;

    setLabelLook (titleLabel, fontAt (15.6f * u), titleColour);
    // 0.090625 is 17.4 / 192, so this text has the height of the button font in updateStyling():
    // 16.3 pixels at a width of 180. Change both together.
    setLabelLook (slopeLabel, fontAt (0.090625f * (float) W), captionColour);

    const auto switchSide = ru (19.0f);
    // The title row is filled from the right: at a width of 180 the switch starts at 148, the
    // remove button at 121, and the title gets 106 pixels from 7 to 113.
    const auto switchX = W - ru (13.0f) - switchSide;
    // Centres the switch on the title row, which starts at 5 units and is 23 high: at one pixel
    // per unit 11.5 + 5 - 9.5 gives 7, so it spans 7 to 26.
    const auto switchY = juce::roundToInt ((float) ru (23.0f) / 2.0f + (float) ru (5.0f) - (float) switchSide / 2.0f);
    enableSwitch.setBounds (switchX, switchY, switchSide, switchSide);

    const auto removeSide = ru (23.0f);
    const auto removeX = switchX - removeSide - ru (4.0f);
    removeButton.setBounds (removeX, ru (5.0f), removeSide, removeSide);

    titleLabel.setBounds (ru (7.0f), ru (5.0f), juce::jmax (ru (80.0f), removeX - ru (15.0f)), ru (23.0f));

    typeButton.setBounds (ru (7.0f), ru (32.0f), harmonic ? ru (113.0f) : ru (94.0f), ru (24.0f));
    // Start and width change together so that the label ends 7 units before the right edge in both
    // layouts: 126 + 47 and 105 + 68 are both 173.
    slopeLabel.setBounds (harmonic ? ru (126.0f) : ru (105.0f), ru (32.0f),
                          juce::jmax (W - (harmonic ? ru (133.0f) : ru (112.0f)), 1), ru (24.0f));

    // Only a harmonic peak has this third row; otherwise its three controls keep the bounds they
    // had.
    if (harmonic)
    {
        setLabelLook (spreadCaption, fontAt (12.5f * u), captionColour);
        spreadCaption.setBounds (ru (7.0f), ru (62.0f), ru (47.0f), ru (24.0f));
        spreadLabel.setBounds (ru (54.0f), ru (62.0f), ru (53.0f), ru (24.0f));
        parityButton.setBounds (ru (111.0f), ru (62.0f), juce::jmax (W - ru (118.0f), 1), ru (24.0f));
    }

    // In a tiny panel 22 units can round to 0; a row keeps at least one pixel.
    menuRowHeight = juce::jmax (ru (22.0f), 1);
    updateStyling();
    positionMenus();
}

void SidechainEqDetailPanel::updateStyling()
{
    // Styling counts in 1/192 of the width, not in the 1/180 of the layout: at a width of 180 this
    // is 0.9375, which makes the menu font 14.4 pixels high.
    const auto s = juce::jmax ((float) getWidth() / 192.0f, 0.1f);
    const auto buttonFont = fontAt (17.4f * s);
    const auto menuFont = fontAt (15.312f * s);

    setScaleOverride (typeButton, 0.85f * s);
    typeButton.setColoursAndFont (accentColour, surfaceColour, textColour, buttonFont);

    // setColoursAndFont repaints the list on every call, so it is called only when one of the four
    // values differs.
    for (auto* menu : { &typeMenu, &parityMenu })
        if (menu->accentColour != accentColour || menu->backgroundColour != surfaceColour
            || menu->textColour != textColour || menu->font != menuFont)
            menu->setColoursAndFont (accentColour, surfaceColour, textColour, menuFont);

    setScaleOverride (parityButton, 0.65f * s);
    parityButton.setColoursAndFont (accentColour, surfaceColour, textColour,
                                    buttonFont.withHeight (0.9f * buttonFont.getHeight()));

    const auto spreadBackground = surfaceColour.darker (0.5f);
    const auto spreadOutline = juce::Colours::black.withAlpha (0.52f);

    for (auto [id, colour] : { std::pair { (int) juce::Label::textColourId, spreadTextColour },
                               std::pair { (int) juce::Label::backgroundColourId, spreadBackground },
                               std::pair { (int) juce::Label::outlineColourId, spreadOutline } })
        if (spreadLabel.findColour (id) != colour)
            spreadLabel.setColour (id, colour);

    for (auto& row : parityRows)
    {
        setScaleOverride (row, 0.85f * s);
        row.setColoursAndFont (accentColour, surfaceColour, textColour, menuFont);
    }

    for (auto& row : typeRows)
    {
        setScaleOverride (row, 0.75f * s);
        row.setColoursAndFont (accentColour, surfaceColour, textColour, menuFont);
    }
}

//==============================================================================
void SidechainEqDetailPanel::paint (juce::Graphics& g)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    const auto W = (float) getWidth();
    const auto H = (float) getHeight();
    // A fixed border of 4 pixels on each side, independent of the unit, leaves room for the drop
    // shadow around the body.
    const auto w = juce::jmax (W - 8.0f, 0.0f);
    const auto h = juce::jmax (H - 8.0f, 0.0f);
    const auto r = juce::jmax (0.008f * W, 2.0f);
    const juce::Rectangle<float> bodyArea (4.0f, 4.0f, w, h);

    juce::Path body;
    body.addRoundedRectangle (bodyArea, r);

    // What lies behind the panel, blurred by the owner.
    if (backdropImage.isValid())
    {
        // Clip and opacity must end with this block: the shadow drawn next lies partly outside the
        // body and would be cut off.
        juce::Graphics::ScopedSaveState backdropState (g);
        g.reduceClipRegion (body);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.setOpacity (0.41f);
        // The image is stretched to the given rectangle, so its own resolution need not match the
        // area it covers.
        g.drawImage (backdropImage,
                     juce::Rectangle<int> (backdropOffset.x, backdropOffset.y, backdropSize.x, backdropSize.y).toFloat(),
                     juce::RectanglePlacement::stretchToFit);
    }

    juce::DropShadow (juce::Colours::black.withAlpha (0.26f), 10, { 0, 4 }).drawForPath (g, body);

    // Less than half opaque, so backdrop and shadow still show through; it has to come after both.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3a3c3f).withAlpha (0.48f), 0.0f, 4.0f,
                                             juce::Colour (0xff2b2d30).withAlpha (0.45f), 0.0f, 4.0f + h, false));
    g.fillPath (body);

    {
        juce::Graphics::ScopedSaveState grainState (g);
        g.reduceClipRegion (body);

        // Skips the texture when the region being repainted does not touch the body.
        if (! g.isClipEmpty())
            drawGrainTexture (grain, g, bodyArea, surfaceColour, false, false, 0.0f, {});
    }

    // Highlight along the top edge, shade along the bottom edge.
    g.setColour (juce::Colours::white.withAlpha (0.17f));
    // Starts and ends one corner radius inside the body, clear of the rounded corners: from 6 to
    // 174 at a width of 180.
    g.drawLine (r + 4.0f, 4.65f, W - 4.0f - r, 4.65f, 0.8f);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.drawLine (r + 4.0f, H - 4.7f, W - 4.0f - r, H - 4.7f, 0.8f);

    // The rule under the title row.
    if (w > 0.0f)
    {
        g.setColour (juce::Colours::black.withAlpha (0.32f));
        // A sixth of the width is 30 units, midway between the title row, which ends at 28, and
        // the type row at 32. Rounding keeps the one-pixel line sharp.
        g.fillRect (juce::Rectangle<float> (4.0f, (float) juce::roundToInt (W / 6.0f), w, 1.0f));
    }

    // The well behind the slope value.
    g.setColour (juce::Colour (0xff1e2022).withAlpha (0.12f));
    g.fillRoundedRectangle (125.0f * W / 180.0f, 31.0f * W / 180.0f, juce::jmax (48.0f * W / 180.0f, 1.0f),
                            23.0f * W / 180.0f, W / 90.0f);
}
