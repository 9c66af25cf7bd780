#pragma once

#include "MenuPanelBackdrop.h"
#include "VelmorKnobValuesPopup.h"
#include "VelmorMenuCloseButton.h"
#include "VelmorMenuScrollbarLookAndFeel.h"
#include "VelmorOptionsActionButton.h"
#include "VelmorOptionsContent.h"
#include "VelmorQualityPopup.h"
#include "gui/look/CustomLookAndFeel.h"
#include "gui/look/VelmorOptionsLookAndFeel.h"
#include "presets/VelmorGraphicsSettings.h"

#include <functional>

/** The overlay in which the user sets the graphics and processing preferences.

    Two columns in a vertically scrolling viewport: "GRAPHICS" (value display, GUI
    brightness and contrast, frame rate with its "Auto (monitor)" switch) and
    "PROCESSING" (quality, filter phase, randomness, AutoGain at start-up), each closed by
    "Set as default" and "Apply to all instances". Everything is laid out in units of
    k = width / 940.

    The panel stores no preference and touches no parameter: every user action goes out
    through one of the std::function hooks, which the editor fills, and the editor pushes
    the current values in through the setters. While the panel applies pushed-in values
    it raises its syncing flag, and no hook fires for them. The controls are public so
    that the editor can name them (its help registry); only the panel changes them.

    Message thread only.
*/
class OptionsPanel : public juce::Component
{
public:
    OptionsPanel (juce::Colour background, juce::Colour accent, juce::Font textFont, juce::Font menuFont,
                  CustomLookAndFeel& switchLook);
    ~OptionsPanel() override;

    //==============================================================================
    // Hooks. A hook that is not set is skipped. The button hooks fire on every click,
    // also when the clicked option is already the chosen one.

    /** A graphics control was changed (applyToAll false) or "Apply to all instances"
        of the GRAPHICS column was clicked (true). */
    std::function<void (const VelmorGraphicsSettings&, bool applyToAll)> onGraphicsChanged;

    /** "Set as default" of the GRAPHICS column. */
    std::function<void (const VelmorGraphicsSettings&)> onGraphicsSetAsDefault;

    /** A quality was chosen (applyToAll false) or "Apply to all instances" of the
        PROCESSING column was clicked (true). */
    std::function<void (int quality, bool applyToAll)> onQualityChanged;

    /** "Set as default" of the PROCESSING column. */
    std::function<void (int quality)> onQualitySetAsDefault;

    /** "Linear Phase" (0) or "Minimum Phase" (1) was clicked. */
    std::function<void (int phase)> onFilterPhaseChanged;

    /** The randomness slider moved (percent). */
    std::function<void (float percent)> onRandomnessChanged;

    /** "On" (true) or "Off" (false) of AUTOGAIN AT STARTUP was clicked. */
    std::function<void (bool)> onAutoGainAtStartupChanged;

    /** The close button was clicked. */
    std::function<void()> onClose;

    //==============================================================================
    // Values pushed in by the editor; none of them fires a hook.

    /** Shows the settings: brightness and contrast in percent, the frame rate (the known
        monitor rate while Auto is on), the Auto switch, the value display mode. */
    void setGraphicsSettings (const VelmorGraphicsSettings& settings);

    /** The time-of-day brightness offset (clamped to 0..0.05) added to the panel's
        brightness. */
    void setBrightnessOffset (float offset);

    /** The display's refresh rate in Hz (0 or below: none; else clamped to 30..1000).
        While Auto is on, the frame-rate slider shows it. */
    void setMonitorRefreshRate (int hz);

    /** The quality shown on the QUALITY button (clamped to 0..3). */
    void setQuality (int quality);

    /** The value display mode shown on the SHOW VALUES button (clamped to 0..2). */
    void setShowValuesMode (int mode);

    /** Marks the phase button (0 linear, else minimum) and shows the randomness (clamped
        to 0..100; the slider moves only for a change above 0.05). */
    void setFilterPhaseAndRandomness (int phase, float randomness);

    /** Marks the AutoGain-at-start-up buttons. */
    void setAutoGainAtStartup (bool on);

    /** Recolours the accents of the buttons, popups, sliders, switch and scroll bar. */
    void setAccentColour (juce::Colour accent);

    //==============================================================================
    /** The settings the controls show; the size fields are 940 x 416 (the editor puts in
        its own size). While Auto is on, manualFps is the monitor rate the slider shows. */
    VelmorGraphicsSettings getGraphicsSettings() const;

    /** onGraphicsChanged with the shown settings and false, unless syncing. */
    void notifyGraphicsChanged();

    /** The panel's brightness: x plus the time-of-day offset, clamped to 0.6..1.3. */
    void setBrightnessFactor (float x);

    //==============================================================================
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;

    /** Presses beside the rows of an open list (which covers the panel): one on the other
        drop-down's button opens that list. */
    void mouseDown (const juce::MouseEvent&) override;

    //==============================================================================
    juce::Colour backgroundColour, accentColour;
    juce::Font textFont, menuFont;

private:
    friend struct OptionsPanelTestAccess;

    MenuPanelBackdrop backdrop;
    VelmorOptionsLookAndFeel optionsLook;
    CustomLookAndFeel& switchLook;
    VelmorMenuScrollbarLookAndFeel scrollbarLook;

public:
    juce::Viewport viewport;
    VelmorOptionsContent content;
    VelmorMenuCloseButton closeButton;

    juce::Label graphicsTitle, brightnessLabel, contrastLabel, frameRateLabel, showValuesLabel, processingTitle,
                qualityLabel, filterPhaseLabel, randomnessLabel, autoGainLabel, autoFrameRateLabel;

    juce::Slider brightnessSlider, contrastSlider, frameRateSlider, randomnessSlider;
    juce::ToggleButton autoFrameRateSwitch;

    VelmorOptionsActionButton graphicsDefaultButton, graphicsApplyAllButton, processingDefaultButton,
                              processingApplyAllButton, qualityButton, showValuesButton, linearPhaseButton,
                              minimumPhaseButton, autoGainOffButton, autoGainOnButton;

    VelmorQualityPopup qualityPopup;
    VelmorKnobValuesPopup showValuesPopup { juce::StringArray { "On Hover", "Always", "Never" }, false };

    /** The quality the QUALITY button shows, 0..3. */
    int quality = 1;

private:
    int showValuesMode = 0;
    int knownMonitorRate = 0;
    float brightnessFactor = 1.0f;
    float brightnessOffset = 0.0f;
    bool syncing = false;
    int textBoxWidth = 0, textBoxHeight = 0;

    float layoutScale() const noexcept { return (float) getWidth() / 940.0f; }

    void configureLabel (juce::Label& label, const juce::String& text, bool isTitle);
    void configureSlider (juce::Slider& slider, double minimum, double maximum, double interval, const juce::String& suffix);
    void installHandlers();

    /** A click on QUALITY (quality true) or SHOW VALUES: opens its list, or closes it when
        it is open; the other list closes. */
    void toggleDropDown (bool qualityList);
    void placeDropDown (bool qualityList);
    juce::Rectangle<int> anchorOf (const juce::Component& button) const;

    void autoFrameRateClicked();

    /** The frame-rate slider's range (30..360, or up to the monitor rate with Auto on). */
    void setFrameRateRange (bool automatic);
    static void markSelected (VelmorOptionsActionButton& button, bool shouldBeSelected);

    void layoutGraphicsColumn (int x0, int width, int gap);
    void layoutProcessingColumn (int x0, int width, int gap);
    void applyFonts (float k);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OptionsPanel)
};
