#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A toggle drawn as a gear (makeGearPath) with a soft shadow; while the mouse is over
    it and it is off, an accent ring outlines the gear; a press darkens it. Message
    thread only. */
class OptionsButton : public juce::Button
{
public:
    explicit OptionsButton (const juce::String& buttonName = "Options");

    /** Colour of the hover ring. */
    juce::Colour accentColour { 0xffe4d317 };

    /** Colour of the gear. */
    juce::Colour iconColour { 0xffc8c3aa };

protected:
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OptionsButton)
};
