/*
 * Paints the panel's drop-down lists and supplies fonts to its labels, combo boxes and popup
 * menus. A list draws its rows itself, taking bounds, caption and button state from the child
 * components and colours and font from setColoursAndFont. The look and feel hands labels to the
 * base class while it has no typeface; with one, it builds their fonts from it. Its heights come
 * from the scale and editorFontHeight fields, which the panel's resized() writes.
 */
#include "SidechainEqDetailPanel.h"

#include "gui/look/EqTypeIcon.h"
#include "gui/look/TextPainters.h"

//==============================================================================
SidechainEqDetailPanel::EqTypeMenu::EqTypeMenu()
{
    // The rows take the clicks; the list itself only paints them.
    setInterceptsMouseClicks (false, true);
}

void SidechainEqDetailPanel::EqTypeMenu::setColoursAndFont (juce::Colour accent, juce::Colour background,
                                                           juce::Colour text, const juce::Font& newFont)
{
    accentColour = accent;
    backgroundColour = background;
    textColour = text;
    font = newFont;
    repaint();
}

void SidechainEqDetailPanel::EqTypeMenu::paint (juce::Graphics& g)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    const auto base = backgroundColour.darker (0.14f);
    g.fillAll (base);

    // The child index doubles as the entry index: it is compared with selectedIndex and passed to
    // drawEqTypeIcon. Children must therefore be added in entry order, and a hidden child still
    // uses up its number.
    for (int i = 0; i < getNumChildComponents(); ++i)
    {
        auto* child = getChildComponent (i);

        if (child == nullptr || ! child->isVisible())
            continue;

        const auto row = child->getBounds();
        const auto h = (float) row.getHeight();
        auto* button = dynamic_cast<juce::Button*> (child);
        // A pressed row is filled like the selected one at once, but its icon keeps the accent
        // colour until selectedIndex changes.
        const auto highlighted = i == selectedIndex || (button != nullptr && button->isDown());
        auto rowText = textColour.darker (0.2f);

        if (highlighted)
        {
            g.setColour (accentColour.darker (0.82f));
            g.fillRect (row);
            rowText = base.darker (2.3f);
        }
        else if (button != nullptr ? button->isOver() : child->isMouseOver (true))
        {
            g.setColour (base.brighter (0.075f));
            g.fillRect (row);
        }

        if (showIcons)
        {
            juce::Graphics::ScopedSaveState iconState (g);
            drawEqTypeIcon (g, i, (float) row.getX() + 0.7f * h, (float) row.getY() + 0.5f * h, 0.41f * h, 0.98f,
                            i == selectedIndex ? rowText : accentColour);
        }

        // With icons the caption starts 1.27 row heights in, without them 0.15: a 24 pixel row
        // gives 30 or 4 pixels.
        const auto inset = juce::roundToInt ((showIcons ? 1.27f : 0.15f) * h);
        auto rightMargin = juce::roundToInt (0.15f * h);

        // Amounts to a minimum of 2 pixels: 0 and 1 are raised, 2 stays as it is.
        if (rightMargin < 3)
            rightMargin = 2;

        // Both subtractions stop at zero, so a row narrower than its inset and margin gives an
        // empty area, which is skipped below, and not a negative width.
        const juce::Rectangle<int> textArea (row.getX() + inset, row.getY(),
                                             juce::jmax (juce::jmax (row.getWidth() - inset, 0) - rightMargin, 0),
                                             row.getHeight());
        const auto caption = button != nullptr ? button->getButtonText() : juce::String();

        if (textArea.isEmpty() || caption.isEmpty())
            continue;

        juce::Graphics::ScopedSaveState textState (g);
        // The caption grows to 1.2 times the list font but stays within 72 % of the row: at 24
        // pixels a 12 pixel font gives 14.4, a 16 pixel font is held at 17.28.
        auto rowFont = font.withHeight (juce::jlimit (0.1f, 10000.0f, juce::jmin (0.72f * h, 1.2f * font.getHeight())));
        rowFont.setExtraKerningFactor (0.015f);
        g.setFont (rowFont);
        g.setColour (rowText);
        drawShrunkText (g, caption, textArea,
                        showIcons ? juce::Justification::centredLeft : juce::Justification::centred, 1);
    }
}

//==============================================================================
SidechainEqDetailPanel::DetailLookAndFeel::DetailLookAndFeel()
    : VelmorOptionsLookAndFeel (juce::Font (14.0f), juce::Font (14.0f), juce::Colour (0xffcfb643),
                                juce::Colour (0xff242629))
{
}

SidechainEqDetailPanel::DetailLookAndFeel::~DetailLookAndFeel()
{
    typeface = nullptr;
}

juce::Font SidechainEqDetailPanel::DetailLookAndFeel::getLabelFont (juce::Label& label)
{
    if (typeface == nullptr)
        return VelmorOptionsLookAndFeel::getLabelFont (label);

    // Only the value box follows the panel's scale; other labels keep their own height and take
    // just the typeface, not their font's style.
    const auto height = label.getComponentID() == valueBoxId ? 16.5f * scale : label.getFont().getHeight();
    return juce::Font (typeface).withHeight (juce::jlimit (0.1f, 10000.0f, height));
}

// Shared by combo boxes and popup menus, so that a closed box and its open list use the same text
// size.
juce::Font SidechainEqDetailPanel::DetailLookAndFeel::editorFont() const
{
    const auto height = juce::jlimit (0.1f, 10000.0f, editorFontHeight);
    return typeface != nullptr ? juce::Font (typeface).withHeight (height) : juce::Font (height);
}

juce::Font SidechainEqDetailPanel::DetailLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return editorFont();
}

juce::Font SidechainEqDetailPanel::DetailLookAndFeel::getPopupMenuFont()
{
    return editorFont();
}
