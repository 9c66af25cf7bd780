#pragma once

#include "gui/look/GrainTexture.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The editor's message overlay: it dims the whole editor and shows a centred box with
    an icon (a warning triangle for errors, an information circle otherwise), a title, a
    read-only text and an "OK" button. The preset operations report their results here.

    The editor adds it as a hidden child covering the editor, writes the fields (title,
    isError, colours, fonts, the button's colours and font, the message text), makes it
    visible and calls resized. "OK", Escape or Return hide it again; while it is shown it
    takes every click and every key, so nothing below it reacts, and once hidden it hands
    the keyboard focus back to where it was. The box scales with the
    editor: s = max (0.1, min (H / 340, W / 940)), 510 x 192 units (234 high for an error).

    Message thread only.
*/
class VelmorPresetNotice : public juce::Component,
                           private juce::FocusChangeListener
{
public:
    /** The "OK" button: a small raised face with grain, its text in the accent colour
        while hovered, pressed or focused. */
    class OkayButton : public juce::TextButton
    {
    public:
        OkayButton();
        ~OkayButton() override;

        juce::Colour panelColour { juce::Colours::transparentBlack };
        juce::Colour textColour { juce::Colours::transparentBlack };
        juce::Colour accentColour { juce::Colours::transparentBlack };
        juce::Font font;
        GrainTexture grain;

    protected:
        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    };

    VelmorPresetNotice();
    ~VelmorPresetNotice() override;

    juce::TextEditor messageText;
    OkayButton okButton;
    GrainTexture grain;

    juce::Colour backgroundColour { juce::Colours::transparentBlack };   ///< box base colour
    juce::Colour textColour { juce::Colours::transparentBlack };         ///< title colour
    juce::Colour accentColour { juce::Colours::transparentBlack };       ///< icon colour
    juce::Font bodyFont;
    juce::Font titleFont;
    juce::String title;
    bool isError = false;

    /** The layout scale s and the areas of the last layout (only while visible). */
    float getScale() const noexcept { return scale; }
    juce::Rectangle<int> getBoxBounds() const noexcept { return boxBounds; }
    juce::Rectangle<int> getTitleBounds() const noexcept { return titleBounds; }

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;

    /** While shown, the notice is modal and "OK" keeps the keyboard focus; on hiding, the
        component that had it before the notice showed gets it back (when still showing). */
    void visibilityChanged() override;
    void inputAttemptWhenModal() override;

private:
    void globalFocusChanged (juce::Component* focusedComponent) override;

    float scale = 1.0f;
    juce::Component::SafePointer<juce::Component> focusBeforeShowing;
    juce::Rectangle<int> boxBounds;
    juce::Rectangle<int> titleBounds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmorPresetNotice)
};
