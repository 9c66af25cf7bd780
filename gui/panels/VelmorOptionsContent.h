#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The scrolled content of the options and about panels. It draws only the column
    divider, a dark groove with a light edge on its right, fading out at both ends. The
    owner sets the divider's position (content coordinates) in its resized; dividerX 0
    means no divider. Message thread only. */
class VelmorOptionsContent : public juce::Component
{
public:
    VelmorOptionsContent() = default;

    float dividerX = 0.0f;
    float dividerTop = 0.0f;
    float dividerBottom = 0.0f;
    float dividerUnit = 1.0f;

    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmorOptionsContent)
};
