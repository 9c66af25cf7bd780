/*
 * Keeps a fixed set of five row buttons, gives one to each choice it can show and turns a row
 * click into an onChoice call. The constructor settles the row count and the paint mode; later
 * calls push colours, selection and bounds into the same rows. In self-painted mode showAt also
 * stores the anchor and the panel block, which paint, the setters and the rows' state changes then
 * use. Showing the popup is left to the owner, since showAt places the rows without making the
 * popup itself visible.
 */
#include "VelmorKnobValuesPopup.h"

#include "PopupRowLayout.h"
#include "gui/look/TextPainters.h"

VelmorKnobValuesPopup::VelmorKnobValuesPopup (const juce::StringArray& items, bool isSelfPainted)
    : itemCount (items.isEmpty() ? 1 : juce::jmin (items.size(), 5)),
      selfPainted (isSelfPainted)
{
    for (int i = 0; i < (int) rows.size(); ++i)
    {
        auto& row = rows[(size_t) i];
        row.listItem = true;
        row.faceHidden = selfPainted;
        // All five rows become hidden children; those at or past itemCount get no caption or click
        // handler and stay hidden.
        addChildComponent (row);

        if (i >= itemCount)
            continue;

        // For an empty list, items[0] is out of range, and StringArray returns an empty string for
        // that.
        row.setButtonText (items[i]);
        row.onClick = [this, i]
        {
            // setVisible calls visibilityChanged synchronously, so a visible popup reports
            // onVisibilityChanged (false) before onChoice. The click leaves selectedIndex alone;
            // marking the choice is up to the owner.
            setVisible (false);

            if (onChoice)
                onChoice (i);
        };

        if (selfPainted)
            row.onStateChange = [this] { repaint (panelArea); };

        row.setVisible (true);
    }

    setInterceptsMouseClicks (true, true);
}

void VelmorKnobValuesPopup::setColoursAndFont (juce::Colour accent, juce::Colour background, juce::Colour text,
                                               const juce::Font& newFont)
{
    accentColour = accent;
    backgroundColour = background;
    textColour = text;
    font = newFont;

    if (selfPainted)
        repaint (panelArea);

    for (auto& row : rows)
    {
        // The same spacing that paint applies as its kerning factor, so captions are spaced alike
        // in both modes.
        row.tracking = 0.015f;
        row.setColoursAndFont (accent, background, text, newFont);
    }
}

void VelmorKnobValuesPopup::setAccentColour (juce::Colour accent)
{
    accentColour = accent;

    if (selfPainted)
        repaint (panelArea);

    for (auto& row : rows)
    {
        if (row.accentColour != accent)
        {
            row.accentColour = accent;
            row.repaint();
        }
    }
}

void VelmorKnobValuesPopup::setSelectedIndex (int n)
{
    // itemCount is at least 1, so the range is valid: with three rows, 7 becomes 2 and -1 becomes
    // 0.
    selectedIndex = juce::jlimit (0, itemCount - 1, n);

    for (int i = 0; i < itemCount; ++i)
    {
        auto& row = rows[(size_t) i];

        if (row.selected != (i == selectedIndex))
        {
            row.selected = (i == selectedIndex);
            row.repaint();
        }

        row.setVisible (true);
    }

    if (selfPainted)
    {
        repaint (panelArea);

        if (isVisible() && ! anchorArea.isEmpty())
            showAt (anchorArea, anchorScale);
    }
}

// The popup's own size goes into the layout, so its bounds must be set before this call.
void VelmorKnobValuesPopup::showAt (juce::Rectangle<int> anchor, float scale)
{
    if (! selfPainted)
    {
        const auto layout = PopupRowLayout::framed (anchor, scale, itemCount, getWidth(), getHeight());

        for (int i = 0; i < itemCount; ++i)
            rows[(size_t) i].setBounds (layout.rows[(size_t) i]);

        repaint();
        return;
    }

    anchorArea = anchor;
    anchorScale = scale;
    const auto layout = PopupRowLayout::unframed (anchor, scale, itemCount, getWidth(), getHeight());
    panelArea = layout.block;

    for (int i = 0; i < itemCount; ++i)
    {
        rows[(size_t) i].setBounds (layout.rows[(size_t) i]);
        rows[(size_t) i].setVisible (true);
    }

    // Repaints the whole popup, not just panelArea, because the block may have moved and its old
    // place must be cleared.
    repaint();
}

void VelmorKnobValuesPopup::paint (juce::Graphics& g)
{
    if (! selfPainted || panelArea.isEmpty())
        return;

    const auto panel = backgroundColour.darker (0.14f).withAlpha (1.0f);
    g.setColour (panel);
    g.fillRect (panelArea);

    for (int i = 0; i < itemCount; ++i)
    {
        auto& row = rows[(size_t) i];
        const auto area = row.getBounds();

        if (area.isEmpty())
            continue;

        if (i == selectedIndex || row.isDown())
        {
            g.setColour (accentColour.darker (0.82f).withAlpha (1.0f));
            g.fillRect (area);
            g.setColour (panel.darker (2.3f));
        }
        else
        {
            if (row.isOver())
            {
                g.setColour (panel.brighter (0.075f));
                g.fillRect (area);
            }

            g.setColour (textColour.darker (0.2f));
        }

        const auto caption = row.getButtonText();

        if (caption.isEmpty())
            continue;

        // With a 14 high font, a 20 high row gives 12 (0.6 x 20), while a 30 high row stays at 14.
        auto captionFont = font.withHeight (juce::jlimit (0.1f, 10000.0f, juce::jmin (0.6f * (float) area.getHeight(),
                                                                                       font.getHeight())));
        captionFont.setExtraKerningFactor (0.015f);
        g.setFont (captionFont);
        drawShrunkText (g, caption, area, juce::Justification::centred, 1);
    }
}

void VelmorKnobValuesPopup::mouseDown (const juce::MouseEvent&)
{
    setVisible (false);
}

void VelmorKnobValuesPopup::visibilityChanged()
{
    if (onVisibilityChanged)
        onVisibilityChanged (isVisible());
}
