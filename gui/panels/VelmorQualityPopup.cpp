/*
 * Ties each row to its index and turns a click into a hide followed by the report. The click does
 * not move the mark here; the owner does that through setSelectedIndex.
 */
#include "VelmorQualityPopup.h"

#include "PopupRowLayout.h"

VelmorQualityPopup::VelmorQualityPopup()
{
    const char* captions[] = { "Eco", "Good", "Better", "Ultra" };

    for (int i = 0; i < (int) rows.size(); ++i)
    {
        auto& row = rows[(size_t) i];
        row.setButtonText (captions[i]);
        row.listItem = true;
        row.onClick = [this, i]
        {
            // Hiding comes first, so onVisibilityChanged (false) arrives before onChoice.
            setVisible (false);

            if (onChoice)
                onChoice (i);
        };
        addAndMakeVisible (row);
    }

    setInterceptsMouseClicks (true, true);
}

void VelmorQualityPopup::setColoursAndFont (juce::Colour accent, juce::Colour background, juce::Colour text,
                                            const juce::Font& font)
{
    for (auto& row : rows)
    {
        row.tracking = 0.015f;
        row.setColoursAndFont (accent, background, text, font);
    }
}

void VelmorQualityPopup::setSelectedIndex (int q)
{
    for (int i = 0; i < (int) rows.size(); ++i)
    {
        auto& row = rows[(size_t) i];

        // Only rows whose state changes are repainted: going from 1 to 3 touches two rows.
        if (row.selected != (i == q))
        {
            row.selected = (i == q);
            row.repaint();
        }
    }
}

void VelmorQualityPopup::showAt (juce::Rectangle<int> anchor, float scale)
{
    // The layout uses the popup's current size, so its bounds must be set before this call.
    const auto layout = PopupRowLayout::framed (anchor, scale, (int) rows.size(), getWidth(), getHeight());

    for (size_t i = 0; i < rows.size(); ++i)
        rows[i].setBounds (layout.rows[i]);

    repaint();
}

void VelmorQualityPopup::mouseDown (const juce::MouseEvent&)
{
    setVisible (false);
}

void VelmorQualityPopup::visibilityChanged()
{
    if (onVisibilityChanged)
        onVisibilityChanged (isVisible());
}
