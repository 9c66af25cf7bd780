#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The common base of the plug-in's looks: the framework's V4 look, except that labels
    draw their text letter-spaced and, on a single line, shrunk to fit.

    The letter spacing comes from the label property "velmorTracking" (an extra kerning
    factor); a label without it is drawn with the font's own spacing but at least 0.105.
    Message thread only.
*/
class VelmorLabelLookAndFeel : public juce::LookAndFeel_V4
{
public:
    VelmorLabelLookAndFeel() = default;

    /** Name of the label property that sets the letter spacing. */
    static constexpr const char* trackingProperty = "velmorTracking";

    void drawLabel (juce::Graphics& g, juce::Label& label) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmorLabelLookAndFeel)
};
