#pragma once

#include "VelmorOptionsActionButton.h"

#include <array>
#include <functional>

/** The drop-down list of the four quality levels ("Eco", "Good", "Better", "Ultra").

    The popup covers its owner; its rows open under (or above) the anchor button given to
    showAt. A row click hides the popup and then reports the level; a click beside the
    rows only hides it. The popup paints nothing itself. Message thread only.
*/
class VelmorQualityPopup : public juce::Component
{
public:
    VelmorQualityPopup();

    /** The chosen quality 0..3, after the popup has hidden itself. */
    std::function<void (int quality)> onChoice;

    /** Every change of the popup's visibility. */
    std::function<void (bool visible)> onVisibilityChanged;

    void setColoursAndFont (juce::Colour accent, juce::Colour background, juce::Colour text, const juce::Font& font);

    /** Marks row q as chosen; a value outside 0..3 marks none. */
    void setSelectedIndex (int q);

    /** Lays the rows out for an anchor (in the popup's coordinates) and a layout scale;
        changes neither the popup's bounds nor its visibility. */
    void showAt (juce::Rectangle<int> anchor, float scale);

    VelmorOptionsActionButton& getRow (int index) { return rows[(size_t) index]; }

    void mouseDown (const juce::MouseEvent&) override;
    void visibilityChanged() override;

private:
    std::array<VelmorOptionsActionButton, 4> rows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmorQualityPopup)
};
