#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A toggle drawn as a power symbol: a ring with a gap at 12 o'clock and a stem in
    onColour when on, a smaller plain grey circle when off. Hover and press do not change
    the look. Message thread only. */
class PowerButton : public juce::Button
{
public:
    PowerButton();

    /** Colour of the symbol while on; owners replace it (the editor with its accent). */
    juce::Colour onColour { 0xffe4d317 };

protected:
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PowerButton)
};
