/*
 * Draws a label as background, letter-spaced text and a one-pixel outline, with text and outline
 * at half strength when it is disabled.
 */
#include "VelmorLabelLookAndFeel.h"

#include "TextPainters.h"

void VelmorLabelLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    // While the editor is open the V2 drawing leaves out the label's text, which would otherwise
    // show behind the editor.
    if (label.isBeingEdited())
    {
        juce::LookAndFeel_V2::drawLabel (g, label);
        return;
    }

    g.fillAll (label.findColour (juce::Label::backgroundColourId));
    const auto alphaFactor = label.isEnabled() ? 1.0f : 0.5f;

    const auto tracking = (float) label.getProperties().getWithDefault (trackingProperty, -1.0);
    const auto font = withTracking (getLabelFont (label), tracking);
    const auto textArea = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
    // Whole lines that fit, at least one: 40 px at font height 16 gives 2.
    const auto maxLines = juce::jmax (1, (int) ((float) textArea.getHeight() / juce::jmax (font.getHeight(), 1.0f)));

    g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alphaFactor));
    g.setFont (font);
    drawTrackedText (g, label.getText(), textArea, label.getJustificationType(), maxLines, tracking, false);

    g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alphaFactor));
    g.drawRect (label.getLocalBounds(), 1);
}
