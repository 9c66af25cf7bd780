#pragma once

#include "gui/look/GrainRecord.h"
#include "gui/look/RoundedSurface.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The textured push button of the option panels: option switches, drop-down openers,
    choice rows and actions.

    A raised grained face with a rim and a soft shadow at rest; pressed (held down or
    selected) it turns into a recessed accent face. Style flags choose the variants: a
    row style for the choice popups, a flat style, a drop-down chevron, a filter-type icon
    left of the caption, or no face at all. Owners set the public flags directly and
    repaint. Layout units u are the parent's width / 940 unless scaleOverride is set.
    Message thread only.
*/
class VelmorOptionsActionButton : public juce::TextButton
{
public:
    VelmorOptionsActionButton();
    ~VelmorOptionsActionButton() override;

    juce::Colour accentColour { 0xffffff00 };
    juce::Colour backgroundColour { 0xff202124 };
    juce::Colour textColour { 0xffccc7af };

    /** Caption font; its height is an upper bound. */
    juce::Font font;

    /** Letter spacing of the caption (negative: the font's own, at least 0.105). */
    float tracking = -1.0f;

    /** Pixels below the face kept for its contact shadow; they do not take clicks. */
    int shadowMargin = 0;

    SurfaceCache surfaceCache;
    GrainTexture restGrain = makeGrainTexture (128, 5678, 3.0887206f, true, 1.0f);
    GrainTexture pressedGrain = makeGrainTexture (128, 5678, 3.0887206f, true, 1.0f);

    bool selected = false;       ///< drawn as pressed (chosen row, chosen switch)
    bool recessed = false;       ///< resting face a little darker
    bool showsMenuArrow = false; ///< draws a drop-down chevron and keeps room for it
    bool menuOpen = false;       ///< the menu this button opens is showing
    bool listItem = false;       ///< row style of the choice popups (full-bounds face, no shadow)
    bool faceHidden = false;     ///< paints nothing (rows of a self-painted popup)
    bool flat = false;           ///< no shadow, halo or rim; caption in the plain text colour
    float scaleOverride = 0.0f;  ///< layout unit u; 0: parent width / 940
    int iconType = -1;           ///< filter-type icon 0..5 left of the caption, -1 none

    /** Stores the four and repaints, only when one of them changed. */
    void setColoursAndFont (juce::Colour accent, juce::Colour background, juce::Colour caption, const juce::Font& newFont);

    /** Sets the bounds to the face plus a shadow margin of max(round(0.13 x face height), 2)
        pixels below it. */
    void setBoundsWithShadowMargin (juce::Rectangle<int> face);

    void setDrawOption (bool shouldShowMenuArrow);
    void setMenuOpen (bool isOpen);
    void setIconType (int type);

    /** The shadow margin takes no clicks. */
    bool hitTest (int x, int y) override;

protected:
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    void paintRow (juce::Graphics& g, bool active);
    void paintRegular (juce::Graphics& g, bool active);
    float layoutUnit() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmorOptionsActionButton)
};
