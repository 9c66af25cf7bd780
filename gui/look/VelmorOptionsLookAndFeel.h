#pragma once

#include "GrainRecord.h"
#include "RoundedSurface.h"
#include "VelmorLabelLookAndFeel.h"

/** The common look of the option panels.

    Recessed value boxes for numbers (components with the id "velmor-options-value"; the
    slider text boxes this look creates carry it), a rounded slider track with an accent
    fill and a round grained thumb, a dark rounded combo box with an accent chevron, dark
    rounded text buttons, and the fonts of labels, combo boxes, buttons and popup menus.
    Every size is a multiple of the public field scale, which the owner writes whenever it
    lays itself out. Message thread only.
*/
class VelmorOptionsLookAndFeel : public VelmorLabelLookAndFeel
{
public:
    VelmorOptionsLookAndFeel (juce::Font textFont, juce::Font menuFont, juce::Colour accent, juce::Colour surface);
    ~VelmorOptionsLookAndFeel() override;

    /** Component id of value boxes (labels, and the text editors that open inside them). */
    static constexpr const char* valueBoxId = "velmor-options-value";

    juce::Font textFont;
    juce::Font menuFont;
    juce::Colour accentColour;
    juce::Colour surfaceColour;

    /** Layout scale; every size of this look is a multiple of it. */
    float scale = 1.0f;

    //==============================================================================
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    juce::Font getPopupMenuFont() override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;

    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;

    //==============================================================================
    const SurfaceCache& getButtonSurfaceCache() const noexcept { return buttonSurfaceCache; }
    const GrainTexture& getThumbGrain() const noexcept { return thumbGrain; }

private:
    void drawValueBoxShading (juce::Graphics&, juce::Rectangle<float> r);
    void drawHorizontalSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, bool enabled);

    SurfaceCache buttonSurfaceCache;
    GrainTexture buttonGrain = makeGrainTexture (128, 5678, 3.0887206f, true, 1.0f);
    GrainTexture thumbGrain = makeGrainTexture (128, 5678, 3.0887206f, true, 1.0f);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmorOptionsLookAndFeel)
};
