#pragma once

#include "GrainRecord.h"
#include "RoundedSurface.h"
#include "VelmorLabelLookAndFeel.h"

/** The editor's own look, inherited by every plain child of the editor.

    Text buttons have no body (their owners paint it) and a letter-spaced caption; toggle
    buttons are pill switches with a grained thumb, and the per-band "auto" toggle can
    pulse; popup menus and combo boxes are flat in the editor's palette. A slider with the
    component id "velmor-gr-limit" is drawn as the gain-reduction limit: a bevelled line
    across the meter's bar area with a triangular marker beside it, placed on the meter's
    dB scale; every other linear slider is a thin bar with a pointer.

    The editor writes the public fields directly (meter area, range, limit light, pulse
    target) and calls advancePulse from its frame loop. Message thread only.
*/
class CustomLookAndFeel : public VelmorLabelLookAndFeel
{
public:
    CustomLookAndFeel() = default;
    ~CustomLookAndFeel() override;

    /** Component id of the gain-reduction limit slider. */
    static constexpr const char* grLimitSliderId = "velmor-gr-limit";

    /** Component id of a toggle drawn as an option switch (no pulse, darker base). */
    static constexpr const char* optionsSwitchId = "velmor-options-switch";

    /** Stores the palette and font; repaints nothing. */
    void setColours (juce::Colour background, juce::Colour accent, juce::Colour text, juce::Font font);

    /** The button whose colour pulses (held weakly); null clears it. */
    void setPulsingButton (juce::Component* button);
    void clearPulsingButton();

    /** The editor that owns this look (held weakly): its popup menus take their font size
        from its width. Without one (or once it is gone) menus use a 16 pixel font. */
    void setMenuSizeReference (juce::Component* editor);

    /** One pulse step of dt seconds towards pulseTarget; repaints the pulsing button while
        the pulse runs, on the steps that change the colours it is drawn with. A caller that
        knows an ancestor of the button shows passes it (see isShowingWithin). */
    void advancePulse (double dt, const juce::Component* shownAncestor = nullptr);

    /** The meter's bar area in the limit slider's own coordinates (empty: not known yet). */
    juce::Rectangle<float> grMeterArea;

    /** The meter's range in dB. */
    float grRangeDb = 24.0f;

    /** The limit is holding the gain reduction back right now. */
    bool grLimitEngaged = false;

    /** Colour of the limit line while engaged. */
    juce::Colour grLimitColour { 0xff808080 };

    /** Wanted pulse level 0..1 of the pulsing button. */
    float pulseTarget = 0.0f;

    /** The pulse of the "auto" toggle: a level that follows its target and a phase that
        runs at 0.48 + 2.25 x level cycles per second; the brightness dips to
        1 - 0.76 x level at the darkest point of each cycle. */
    struct Pulse
    {
        float phase = 0.03f;
        float brightness = 1.0f;
        float level = 0.0f;

        /** One step of dt seconds (clamped to 0..0.1) towards target while the button is
            on; true when the button needs a repaint. */
        bool advance (float target, double dt);
    };

    /** The current pulse; advancePulse moves it, plain toggles are drawn with its brightness. */
    Pulse pulse;

    /** The colours a toggle is drawn with: its track's gradient and, while on, the glow and
        ring of its thumb (emphasis: the pulse's brightness, 1 for an option switch). */
    struct ToggleColours
    {
        juce::Colour trackTop, trackBottom, glow, ring;

        bool operator== (const ToggleColours& o) const noexcept
        {
            return trackTop == o.trackTop && trackBottom == o.trackBottom && glow == o.glow && ring == o.ring;
        }

        bool operator!= (const ToggleColours& o) const noexcept { return ! operator== (o); }
    };

    ToggleColours toggleColours (bool on, bool optionSwitch, float emphasis) const;

    //==============================================================================
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;

    /** Tooltips in the editor's palette and body face, sized by the editor's width:
        wrapped to at most 0.42 of it, placed beside the pointer inside the editor. */
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;

    //==============================================================================
    /** Cache records, exposed for tests that count rebuilds. */
    const SurfaceCache& getToggleSurface() const noexcept { return toggleSurface; }
    const SurfaceCache& getSwitchSurface() const noexcept { return switchSurface; }

private:
    bool isLimitSlider (const juce::Slider&) const;
    float referenceWidth() const;
    juce::TextLayout layoutTooltip (const juce::String& text) const;
    void drawLimitMarker (juce::Graphics&, juce::Slider&);
    void drawPlainLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, juce::Slider&);

    SurfaceCache toggleSurface;
    SurfaceCache switchSurface;
    GrainTexture toggleGrain = makeGrainTexture (128, 5054, 1.1258906f, false, 1.0f);
    GrainTexture switchGrain = makeGrainTexture (128, 5054, 0.9626365f, false, 1.0f);
    GrainTexture markerGrain = makeGrainTexture (128, 6061, 10.722768f, false, 1.0f);

    juce::Colour backgroundColour { 0xff000000 };
    juce::Colour accentColour { 0xffffff00 };
    juce::Colour textColour { 0xffffffff };
    juce::Font font;

    juce::Component::SafePointer<juce::Component> pulsingButton;
    juce::Component::SafePointer<juce::Component> menuSizeReference;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel)
};
