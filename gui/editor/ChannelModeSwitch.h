#pragma once

#include "gui/look/GrainRecord.h"
#include "gui/look/RoundedSurface.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** One segment of the stacked channel-mode switch: "Stereo" on top, "M/S" below.

    The button text is the segment's label; "Stereo" rounds its top corners and every
    other label its bottom corners, so the two segments together form one pill. The
    selected segment is drawn pressed in the accent colour; hover and press are not drawn.
    The click goes through the framework's button click (the editor's hook sets the mode).
    Message thread only.
*/
class ChannelModeSwitch : public juce::TextButton
{
public:
    ChannelModeSwitch() = default;
    ~ChannelModeSwitch() override;

    /** Stores the palette and the label font and repaints. */
    void setColours (juce::Colour accent, juce::Colour background, juce::Colour label, juce::Font font);

    /** Marks the segment that shows the current mode; repaints only when it changes. */
    void setSelected (bool shouldBeSelected);
    bool isSelected() const noexcept { return selected; }

    const SurfaceCache& getSurfaceCache() const noexcept { return surface; }

protected:
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    bool selected = false;
    juce::Colour accentColour { 0xffffff00 };
    juce::Colour backgroundColour { 0xff202124 };
    juce::Colour textColour { 0xffc8c3aa };
    juce::Font labelFont;
    SurfaceCache surface;
    GrainTexture restGrain = makeGrainTexture (128, 5678, 3.8026726f, true, 1.0f);
    GrainTexture selectedGrain = makeGrainTexture (128, 5678, 3.8026726f, true, 1.0f);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelModeSwitch)
};
