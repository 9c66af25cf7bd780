#pragma once

#include "VelmorOptionsActionButton.h"

#include <array>
#include <functional>

/** A drop-down list of up to five arbitrary choices (the options panel's "SHOW VALUES"
    list, the editor's compressor-style list).

    The popup covers its owner; its rows open under (or above) the anchor given to showAt.
    A row click hides the popup and then reports the row; a click beside the rows only
    hides it. In self-painted mode the rows paint nothing and the popup draws one flat
    block with the chosen row in the accent colour; otherwise the rows are framed
    textured buttons. Message thread only.
*/
class VelmorKnobValuesPopup : public juce::Component
{
public:
    /** The first five items become rows (one empty row for an empty list). */
    VelmorKnobValuesPopup (const juce::StringArray& items, bool selfPainted);

    /** The chosen row, after the popup has hidden itself. */
    std::function<void (int index)> onChoice;

    /** Every change of the popup's visibility. */
    std::function<void (bool visible)> onVisibilityChanged;

    void setColoursAndFont (juce::Colour accent, juce::Colour background, juce::Colour text, const juce::Font& font);
    void setAccentColour (juce::Colour accent);

    /** Marks a row as chosen (clamped to the rows there are). */
    void setSelectedIndex (int n);
    int getSelectedIndex() const noexcept { return selectedIndex; }
    int getItemCount() const noexcept { return itemCount; }

    /** Lays the rows out for an anchor (in the popup's coordinates) and a layout scale. */
    void showAt (juce::Rectangle<int> anchor, float scale);

    /** The block the popup paints in self-painted mode. */
    juce::Rectangle<int> getPanelArea() const noexcept { return panelArea; }

    VelmorOptionsActionButton& getRow (int index) { return rows[(size_t) index]; }

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void visibilityChanged() override;

private:
    std::array<VelmorOptionsActionButton, 5> rows;
    int itemCount = 1;
    int selectedIndex = 0;
    const bool selfPainted;
    juce::Rectangle<int> anchorArea;
    float anchorScale = 1.0f;
    juce::Rectangle<int> panelArea;
    juce::Colour accentColour { 0xffffff00 };
    juce::Colour backgroundColour { 0xff202124 };
    juce::Colour textColour { 0xffccc7af };
    juce::Font font;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmorKnobValuesPopup)
};
