#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The "Close menu" cross in the corner of the option, about and detail panels. The
    cross turns to the accent colour while hovered or pressed; the right 22 % of the
    button takes no clicks. Message thread only. */
class VelmorMenuCloseButton : public juce::Button
{
public:
    VelmorMenuCloseButton();

    juce::Colour accentColour { 0xffffff00 };
    juce::Colour textColour { 0xffccc7af };

    /** Stores both colours and repaints. */
    void setColours (juce::Colour accent, juce::Colour cross);

    bool hitTest (int x, int y) override;

protected:
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmorMenuCloseButton)
};
