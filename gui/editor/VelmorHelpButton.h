#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The question-mark toggle of the top bar that switches the editor's help mode.

    The glyph sits where the options button draws its gear, so the two buttons line up;
    it is drawn in the accent colour while help mode is on and in the text colour while
    it is off, with a soft shadow, and a press darkens it. Message thread only.
*/
class VelmorHelpButton : public juce::Button
{
public:
    VelmorHelpButton();

    /** Colour of the glyph while help mode is on. */
    juce::Colour accentColour { 0xffffd700 };

    /** Colour of the glyph while help mode is off. */
    juce::Colour textColour { 0xffc8c3aa };

    /** The question mark for a button of the given size (local coordinates). */
    static juce::Path makeGlyph (juce::Rectangle<float> bounds);

protected:
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmorHelpButton)
};
