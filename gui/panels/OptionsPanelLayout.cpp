// The options panel's layout pass and painting. Every size is in units of k = width / 940.

#include "OptionsPanel.h"

namespace
{
    int round (float x) { return juce::roundToInt (x); }

    // A panel of width 0 gives k = 0; the lower limit then keeps the font height at 0.1.
    juce::Font sized (const juce::Font& font, float height) { return font.withHeight (juce::jlimit (0.1f, 10000.0f, height)); }

    void setFontIfChanged (juce::Label& label, const juce::Font& font)
    {
        if (label.getFont() != font)
            label.setFont (font);
    }

    const juce::Colour buttonTextColour (0xffccc7af);
}

// Each size is derived afresh from textFont or menuFont and k, not from the font a control already
// has, so repeated resizes add no drift. The buttons and popups take the accent and background
// colours in the same calls, so this pass also brings those up to date.
void OptionsPanel::applyFonts (float k)
{
    for (auto* title : { &graphicsTitle, &processingTitle })
        setFontIfChanged (*title, sized (textFont, 20.0f * k));

    for (auto* caption : { &showValuesLabel, &brightnessLabel, &contrastLabel, &frameRateLabel, &qualityLabel,
                           &filterPhaseLabel, &randomnessLabel, &autoGainLabel })
        setFontIfChanged (*caption, sized (textFont, 16.0f * k));

    setFontIfChanged (autoFrameRateLabel, sized (menuFont, 17.5f * k));

    const auto background = backgroundColour.brighter (0.015f);
    const auto withFont = [&] (VelmorOptionsActionButton& b, float height)
    {
        b.setColoursAndFont (accentColour, background, buttonTextColour, sized (textFont, height));
    };

    for (auto* b : { &graphicsDefaultButton, &graphicsApplyAllButton, &processingDefaultButton, &processingApplyAllButton })
        withFont (*b, 17.0f * k);

    withFont (qualityButton, 18.0f * k);
    withFont (showValuesButton, 18.0f * k);

    for (auto* b : { &linearPhaseButton, &minimumPhaseButton, &autoGainOnButton, &autoGainOffButton })
        withFont (*b, 16.5f * k);

    qualityPopup.setColoursAndFont (accentColour, background, buttonTextColour, sized (textFont, 17.0f * k));
    showValuesPopup.setColoursAndFont (accentColour, background, buttonTextColour, sized (textFont, 17.0f * k));
}

// Here c is the usable column width. At width 940 (k = 1) the frame-rate slider ends at 264, so
// with a gap of 11 the default button starts at 275 and the apply button runs from 309 to 341. The
// buttons chain from the slider's bounds, so the slider must be placed first.
void OptionsPanel::layoutGraphicsColumn (int x0, int c, int gap)
{
    const auto k = layoutScale();
    const auto w = (float) getWidth();
    const auto sw = round (0.044f * w);
    const auto sh = round (0.0225f * w);

    graphicsTitle.setBounds (x0, round (3 * k), c, round (26 * k));
    showValuesLabel.setBounds (x0, round (28 * k), c, round (19 * k));
    showValuesButton.setBounds (x0, round (49 * k), c, round (32 * k));
    brightnessLabel.setBounds (x0, round (86 * k), c, round (19 * k));
    brightnessSlider.setBounds (x0, round (107 * k), c, round (28 * k));
    contrastLabel.setBounds (x0, round (137 * k), c, round (19 * k));
    contrastSlider.setBounds (x0, round (158 * k), c, round (27 * k));
    frameRateLabel.setBounds (x0, round (187 * k), c, round (19 * k));
    // The label gets what the switch leaves over: with k = 1 and c = 396 that is 396 - 41 - 12 =
    // 343 pixels. The lower limit of 1 keeps the width positive in a tiny panel.
    autoFrameRateLabel.setBounds (x0, round (208 * k), juce::jmax (c - sw - round (12 * k), 1), round (24 * k));
    // Half the height difference centres the switch in the label's row: (24 - 21) / 2 = 1 at k =
    // 1, which puts its top at 209.
    autoFrameRateSwitch.setBounds (x0 + c - sw, round (208 * k) + (round (24 * k) - sh) / 2, sw, sh);
    frameRateSlider.setBounds (x0, round (237 * k), c, round (27 * k));
    graphicsDefaultButton.setBounds (x0, frameRateSlider.getBottom() + gap, c, round (32 * k));
    graphicsApplyAllButton.setBounds (x0, graphicsDefaultButton.getY() + round (32 * k) + round (2 * k), c, round (32 * k));
}

void OptionsPanel::layoutProcessingColumn (int x0, int c, int gap)
{
    const auto k = layoutScale();
    const auto p = (c - round (4 * k)) / 2;
    const auto secondX = x0 + p + round (4 * k);
    // The second button takes the remainder rather than p, so the pair ends exactly at the
    // column's right edge: c = 397 gives 196 + 4 + 197.
    const auto secondWidth = c - p - round (4 * k);

    processingTitle.setBounds (x0, round (3 * k), c, round (26 * k));
    qualityLabel.setBounds (x0, round (28 * k), c, round (19 * k));
    qualityButton.setBounds (x0, round (50 * k), c, round (32 * k));
    filterPhaseLabel.setBounds (x0, round (94 * k), c, round (19 * k));
    linearPhaseButton.setBounds (x0, round (117 * k), p, round (32 * k));
    minimumPhaseButton.setBounds (secondX, round (117 * k), secondWidth, round (32 * k));
    randomnessLabel.setBounds (x0, round (161 * k), c, round (19 * k));
    randomnessSlider.setBounds (x0, round (184 * k), c, round (28 * k));
    autoGainLabel.setBounds (x0, round (214 * k), c, round (19 * k));
    autoGainOnButton.setBounds (x0, round (237 * k), p, round (27 * k));
    autoGainOffButton.setBounds (secondX, round (237 * k), secondWidth, round (27 * k));
    // The AutoGain buttons have the same top and height as the frame-rate slider, so the closing
    // buttons of both columns line up.
    processingDefaultButton.setBounds (x0, autoGainOffButton.getBottom() + gap, c, round (32 * k));
    processingApplyAllButton.setBounds (x0, processingDefaultButton.getY() + round (32 * k) + round (2 * k), c, round (32 * k));
}

void OptionsPanel::resized()
{
    const auto W = getWidth();
    const auto H = getHeight();
    const auto k = layoutScale();

    // The look has a floor that the layout lacks: at width 376 (k = 0.4) the look's scale stays at
    // 0.5 while the divider unit is 0.4.
    optionsLook.scale = juce::jmax (k, 0.5f);
    content.dividerUnit = k;

    // Viewport and close button.
    const auto m = round (28 * k);
    const auto top = round (8 * k);
    const auto thickness = juce::jmax (round (10 * k), 5);
    const auto e = juce::jmax (round (5 * k), 3);

    if (viewport.getScrollBarThickness() != thickness)
        viewport.setScrollBarThickness (thickness);

    // At width 940 the viewport is 907 wide and the content 872, so the 10-pixel scroll bar fits
    // beside the columns without covering them.
    viewport.setBounds (m, top, juce::jmax (W - m - e, 0), juce::jmax (H - 2 * top, 0));
    closeButton.setBounds (W + round (8 * k) - juce::jmax (round (4 * k), 2) - m - thickness - e, round (3 * k), m, m);
    closeButton.toFront (false);

    // Columns.
    const auto cw = juce::jmax (round (250 * k), W - 2 * m - round (12 * k));
    // At width 940, cw is 872, columnWidth is (872 - 44) / 2 = 414 and c is 414 - 18 = 396. The
    // second column then starts at 9 + 458 = 467.
    const auto columnWidth = (cw - round (44 * k)) / 2;
    const auto columnOffset = round (44 * k) + columnWidth;
    const auto x0 = round (9 * k);
    const auto c = juce::jmax (round (140 * k), columnWidth - 2 * round (9 * k));

    // Slider text boxes.
    const auto boxWidth = round (76 * k);
    const auto boxHeight = round (25 * k);

    // Setting the style makes a slider rebuild its text box, so it is done only when the rounded
    // size differs from the last one applied.
    if (boxWidth != textBoxWidth || boxHeight != textBoxHeight)
    {
        textBoxWidth = boxWidth;
        textBoxHeight = boxHeight;

        for (auto* s : { &brightnessSlider, &contrastSlider, &frameRateSlider, &randomnessSlider })
            s->setTextBoxStyle (juce::Slider::TextBoxRight, false, boxWidth, boxHeight);
    }

    applyFonts (k);

    const auto titleY = round (3 * k);
    const auto titleHeight = round (26 * k);
    // The sum is built from separately rounded parts, so it follows the pixel positions used in
    // the columns. At k = 1 it is (34 - 26 - 3) + (243 - 237) = 11.
    const auto gap = juce::jmax (round (34 * k) - titleHeight - titleY, 1) + round (243 * k) - round (237 * k);

    layoutGraphicsColumn (x0, c, gap);
    layoutProcessingColumn (x0 + columnOffset, c, gap);

    // Divider and content size.
    const auto bottom = juce::jmax (graphicsApplyAllButton.getBottom(), processingApplyAllButton.getBottom());
    content.dividerX = (float) (round (44 * k) / 2 + columnWidth);
    content.dividerTop = (float) graphicsTitle.getY();
    content.dividerBottom = (float) bottom;
    // The divider values are plain fields, and setting unchanged bounds repaints nothing, so the
    // repaint is asked for explicitly.
    content.repaint();
    // The content's position inside the viewport is the scroll offset; keeping it stops a resize
    // from jumping back to the top. The height is at least the viewport's, so a tall panel has no
    // unfilled strip below the columns.
    content.setBounds (content.getX(), content.getY(), cw,
                       juce::jmax (viewport.getHeight(), bottom + juce::jmax (round (3 * k), graphicsTitle.getY())));

    // Drop-down lists cover the panel; an open one follows its button.
    for (const auto qualityList : { true, false })
    {
        auto& popup = qualityList ? (juce::Component&) qualityPopup : (juce::Component&) showValuesPopup;
        popup.setBounds (getLocalBounds());

        if (popup.isVisible())
        {
            // This has to come after the column layout, which has just moved the button that the
            // list follows.
            placeDropDown (qualityList);
            popup.toFront (false);
        }
    }

    // Raising an open list above would have covered the close button, so it is brought to the
    // front once more.
    closeButton.toFront (false);
}

//==============================================================================
void OptionsPanel::paint (juce::Graphics& g)
{
    if (getWidth() > 0 && getHeight() > 0)
        paintMenuPanel (backdrop, g, *this, viewport, content, closeButton, backgroundColour);
}

void OptionsPanel::paintOverChildren (juce::Graphics& g)
{
    // Running after the children are painted lets the brightness act on the controls as well as on
    // the backdrop.
    paintMenuPanelOverlay (backdrop, g, getLocalBounds().toFloat(), brightnessFactor);
}
