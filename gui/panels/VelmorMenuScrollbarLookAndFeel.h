#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The look of the panels' viewport scrollbars: a thin dark rounded track and a grey
    thumb that warms towards the accent colour under the mouse. Message thread only. */
class VelmorMenuScrollbarLookAndFeel : public juce::LookAndFeel_V4
{
public:
    VelmorMenuScrollbarLookAndFeel() = default;

    juce::Colour accentColour { 0xffffd700 };
    juce::Colour trackColour { 0xff555555 };

    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical,
                        int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmorMenuScrollbarLookAndFeel)
};
