// The options panel: construction, the values the editor pushes in, the hooks that carry
// the user's actions out, and the two drop-down lists. Layout and painting are in
// OptionsPanelLayout.cpp.

#include "OptionsPanel.h"

#include <cmath>

namespace
{
    const juce::Colour titleColour (0xffdbd6c6);
    const juce::Colour captionColour (0xff919696);
    const juce::Colour buttonTextColour (0xffccc7af);
    const juce::Colour sliderTextColour (0xffd3d0bd);

    // The position in the list is the stored value, 0 to 3 here and 0 to 2 below. The setters
    // clamp before they index, so a change in length must also be made in their limits.
    const char* const qualityNames[] { "Eco", "Good", "Better", "Ultra" };
    const char* const showValuesNames[] { "On Hover", "Always", "Never" };

    /** Runs the body with the flag raised and puts the flag back as it was. */
    template <typename Body>
    void withFlagRaised (bool& flag, Body&& body)
    {
        // The earlier value comes back rather than plain false, so a nested call does not lower
        // the flag for the outer one.
        const juce::ScopedValueSetter<bool> raised (flag, true);
        body();
    }
}

//==============================================================================
OptionsPanel::OptionsPanel (juce::Colour background, juce::Colour accent, juce::Font text, juce::Font menu,
                            CustomLookAndFeel& look)
    : backgroundColour (background),
      accentColour (accent),
      textFont (text),
      menuFont (menu),
      optionsLook (text, menu, accent, background),
      switchLook (look)
{
    scrollbarLook.accentColour = accent;
    scrollbarLook.trackColour = background;

    // Viewport: vertical scrolling only, by the scroll bar or the wheel.
    viewport.setScrollBarsShown (true, false);
    viewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::never);
    viewport.getVerticalScrollBar().setLookAndFeel (&scrollbarLook);
    viewport.getVerticalScrollBar().setAutoHide (true);
    // The false leaves ownership with the panel; content is a member and must not be deleted by
    // the viewport.
    viewport.setViewedComponent (&content, false);
    addAndMakeVisible (viewport);

    closeButton.setColours (accent, buttonTextColour);
    addAndMakeVisible (closeButton);

    // Labels.
    configureLabel (graphicsTitle, "GRAPHICS", true);
    configureLabel (brightnessLabel, "GUI BRIGHTNESS", false);
    configureLabel (contrastLabel, "GUI CONTRAST", false);
    configureLabel (frameRateLabel, "FRAME RATE", false);
    configureLabel (showValuesLabel, "SHOW VALUES", false);
    configureLabel (processingTitle, "PROCESSING", true);
    configureLabel (qualityLabel, "QUALITY", false);
    configureLabel (filterPhaseLabel, "FILTER PHASE", false);
    configureLabel (randomnessLabel, "RANDOMNESS", false);
    configureLabel (autoGainLabel, "AUTOGAIN AT STARTUP", false);
    configureLabel (autoFrameRateLabel, "Auto (monitor)", false);

    // Action buttons.
    const auto buttonBackground = background.brighter (0.015f);

    // These buttons are children of content and scroll with it, unlike the close button and the
    // lists, which belong to the panel itself.
    for (auto* b : { &graphicsDefaultButton, &graphicsApplyAllButton, &processingDefaultButton, &processingApplyAllButton,
                     &qualityButton, &showValuesButton, &linearPhaseButton, &minimumPhaseButton, &autoGainOffButton,
                     &autoGainOnButton })
    {
        b->tracking = 0.015f;
        b->setColoursAndFont (accent, buttonBackground, buttonTextColour, textFont);
        content.addAndMakeVisible (*b);
    }

    for (auto* b : { &graphicsDefaultButton, &processingDefaultButton })
        b->setButtonText ("Set as default");

    for (auto* b : { &graphicsApplyAllButton, &processingApplyAllButton })
        b->setButtonText ("Apply to all instances");

    for (auto* b : { &graphicsDefaultButton, &graphicsApplyAllButton, &processingDefaultButton, &processingApplyAllButton })
        b->recessed = true;

    // setQuality returns early for an unchanged value, so the first caption is written here and
    // has to agree with the starting value of quality.
    qualityButton.setButtonText ("Good");
    showValuesButton.setButtonText ("On Hover");
    qualityButton.setDrawOption (true);
    showValuesButton.setDrawOption (true);

    linearPhaseButton.setButtonText ("Linear Phase");
    linearPhaseButton.setTooltip ("Linear-phase FIR oversampling and fourth-order DC filtering with host-reported latency. "
                                  "Multiband uses symmetric FIR crossovers.");
    minimumPhaseButton.setButtonText ("Minimum Phase");
    minimumPhaseButton.setTooltip ("Low-latency causal multiband crossover. Uses the same FIR saturation oversampling as "
                                   "Linear Phase; Ahead and OS can add latency.");
    linearPhaseButton.selected = true;

    autoGainOffButton.setButtonText ("Off");
    autoGainOnButton.setButtonText ("On");

    for (auto* b : { &autoGainOffButton, &autoGainOnButton })
        b->setTooltip ("Default AutoGain state for new Velmor instances. Saved projects and existing instances keep "
                       "their current state.");

    setAutoGainAtStartup (true);

    // Sliders.
    configureSlider (brightnessSlider, 60.0, 130.0, 1.0, " %");
    // Puts 100 % in the middle of the track. Without the skew it would sit at 40 / 70, about 57 %
    // of the way along.
    brightnessSlider.setSkewFactorFromMidPoint (100.0);
    brightnessSlider.setDoubleClickReturnValue (true, 100.0);

    configureSlider (contrastSlider, 60.0, 140.0, 1.0, " %");
    // 100 is already halfway between 60 and 140, so this skew leaves the track linear.
    contrastSlider.setSkewFactorFromMidPoint (100.0);
    contrastSlider.setDoubleClickReturnValue (true, 100.0);

    // The upper limit is provisional: setFrameRateRange raises it in automatic mode for a monitor
    // faster than 360 Hz.
    configureSlider (frameRateSlider, 30.0, 360.0, 1.0, " FPS");

    configureSlider (randomnessSlider, 0.0, 100.0, 0.1, " %");
    randomnessSlider.setDoubleClickReturnValue (true, 25.0);
    randomnessSlider.setTooltip ("25% is the subtle factory default. Increase for subtle left/right component variation, "
                                 "slow parameter drift and restrained tape wow/flutter. 0% is fully neutral.");

    // The Auto switch, drawn as an option switch by the editor's look.
    autoFrameRateSwitch.setButtonText ({});
    autoFrameRateSwitch.setComponentID (CustomLookAndFeel::optionsSwitchId);
    autoFrameRateSwitch.setLookAndFeel (&switchLook);
    // The button flips its state before onClick runs, so autoFrameRateClicked reads the new state.
    autoFrameRateSwitch.setClickingTogglesState (true);
    content.addAndMakeVisible (autoFrameRateSwitch);

    // The drop-down lists, above the viewport.
    qualityPopup.setColoursAndFont (accent, buttonBackground, buttonTextColour, textFont);
    showValuesPopup.setColoursAndFont (accent, buttonBackground, buttonTextColour, textFont);
    qualityPopup.setSelectedIndex (quality);
    showValuesPopup.setSelectedIndex (showValuesMode);
    // Added hidden, and to the panel rather than to content, so the viewport neither clips nor
    // scrolls an open list.
    addChildComponent (qualityPopup);
    addChildComponent (showValuesPopup);

    // An open list covers the panel; the panel hears the presses beside its rows.
    qualityPopup.addMouseListener (this, false);
    showValuesPopup.addMouseListener (this, false);

    // Comes last, so the starting values above are set before any handler exists.
    installHandlers();
}

OptionsPanel::~OptionsPanel()
{
    // The lists are hidden while onVisibilityChanged is still set, so the buttons can follow, and
    // the callbacks are cleared afterwards.
    qualityPopup.removeMouseListener (this);
    showValuesPopup.removeMouseListener (this);
    qualityPopup.setVisible (false);
    showValuesPopup.setVisible (false);
    qualityPopup.onChoice = nullptr;
    qualityPopup.onVisibilityChanged = nullptr;
    showValuesPopup.onChoice = nullptr;
    showValuesPopup.onVisibilityChanged = nullptr;

    // The looks are members too. Detaching them here means that no component points to a destroyed
    // look, whatever order the members are destroyed in.
    for (auto* s : { &brightnessSlider, &contrastSlider, &frameRateSlider, &randomnessSlider })
        s->setLookAndFeel (nullptr);

    autoFrameRateSwitch.setLookAndFeel (nullptr);
    viewport.getVerticalScrollBar().setLookAndFeel (nullptr);
    viewport.setViewedComponent (nullptr, false);
}

// Titles take the text font and captions the menu font. The letter spacing travels as a component
// property, and mouse clicks pass through the label to what lies beneath.
void OptionsPanel::configureLabel (juce::Label& label, const juce::String& text, bool isTitle)
{
    label.setText (text, juce::dontSendNotification);
    label.setColour (juce::Label::textColourId, isTitle ? titleColour : captionColour);
    label.setFont (isTitle ? textFont : menuFont);
    label.getProperties().set (VelmorLabelLookAndFeel::trackingProperty, 0.015);
    label.setJustificationType (juce::Justification::centredLeft);
    label.setInterceptsMouseClicks (false, false);
    content.addAndMakeVisible (label);
}

// The look set here is a member of the panel, so each slider configured this way must also be in
// the destructor's list that detaches it.
void OptionsPanel::configureSlider (juce::Slider& slider, double minimum, double maximum, double interval,
                                    const juce::String& suffix)
{
    slider.setLookAndFeel (&optionsLook);
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 68, 23);
    slider.setColour (juce::Slider::textBoxTextColourId, sliderTextColour);
    slider.setColour (juce::Slider::textBoxBackgroundColourId, backgroundColour.darker (0.42f));
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::black.withAlpha (0.52f));
    slider.setRange (minimum, maximum, interval);
    slider.setTextValueSuffix (suffix);
    content.addAndMakeVisible (slider);
}

// Handlers that change a setting update the panel first and call the hook second, so a hook that
// reads the panel back sees the new state. Each hook may be empty and is tested before the call.
void OptionsPanel::installHandlers()
{
    closeButton.onClick = [this]
    {
        if (onClose != nullptr)
            onClose();
    };

    // These three report through one snapshot of all graphics settings; randomness has a hook of
    // its own.
    for (auto* s : { &brightnessSlider, &contrastSlider, &frameRateSlider })
        s->onValueChange = [this] { notifyGraphicsChanged(); };

    randomnessSlider.onValueChange = [this]
    {
        if (! syncing && onRandomnessChanged != nullptr)
            onRandomnessChanged ((float) randomnessSlider.getValue());
    };

    autoFrameRateSwitch.onClick = [this] { autoFrameRateClicked(); };

    qualityButton.onClick = [this] { toggleDropDown (true); };
    showValuesButton.onClick = [this] { toggleDropDown (false); };

    // The button's open state follows the list's visibility, so it is right whether the list was
    // closed by a choice, a second click or hiding the panel.
    qualityPopup.onVisibilityChanged = [this] (bool visible) { qualityButton.setMenuOpen (visible); };
    showValuesPopup.onVisibilityChanged = [this] (bool visible) { showValuesButton.setMenuOpen (visible); };

    // Choosing the current quality again changes nothing in the panel but still calls the hook.
    // The false separates this from "Apply to all instances", which passes true.
    qualityPopup.onChoice = [this] (int q)
    {
        setQuality (q);

        if (onQualityChanged != nullptr)
            onQualityChanged (q, false);
    };

    showValuesPopup.onChoice = [this] (int mode)
    {
        setShowValuesMode (mode);
        notifyGraphicsChanged();
    };

    // Sends the complete snapshot directly, with true, and so does not pass through the syncing
    // test in notifyGraphicsChanged.
    graphicsApplyAllButton.onClick = [this]
    {
        if (onGraphicsChanged != nullptr)
            onGraphicsChanged (getGraphicsSettings(), true);
    };

    graphicsDefaultButton.onClick = [this]
    {
        if (onGraphicsSetAsDefault != nullptr)
            onGraphicsSetAsDefault (getGraphicsSettings());
    };

    processingApplyAllButton.onClick = [this]
    {
        if (onQualityChanged != nullptr)
            onQualityChanged (quality, true);
    };

    processingDefaultButton.onClick = [this]
    {
        if (onQualitySetAsDefault != nullptr)
            onQualitySetAsDefault (quality);
    };

    for (const auto phase : { 0, 1 })
    {
        (phase == 0 ? linearPhaseButton : minimumPhaseButton).onClick = [this, phase]
        {
            // Passing the slider's own value back leaves the randomness as it is, since the
            // difference is zero.
            setFilterPhaseAndRandomness (phase, (float) randomnessSlider.getValue());

            if (onFilterPhaseChanged != nullptr)
                onFilterPhaseChanged (phase);
        };
    }

    // on is captured by value, so each button keeps its own setting after the loop has ended.
    for (const auto on : { false, true })
    {
        (on ? autoGainOnButton : autoGainOffButton).onClick = [this, on]
        {
            setAutoGainAtStartup (on);

            if (onAutoGainAtStartupChanged != nullptr)
                onAutoGainAtStartupChanged (on);
        };
    }
}

//==============================================================================
void OptionsPanel::setFrameRateRange (bool automatic)
{
    // A monitor of 480 Hz gives an upper limit of 480 in automatic mode, while 144 or an unknown
    // rate (0) gives 360. Manual mode ends at 360 whatever the monitor.
    const auto top = automatic ? juce::jmax (knownMonitorRate, 360) : 360;
    frameRateSlider.setRange (30.0, (double) top, 1.0);
}

// Shows settings that come from outside without calling a hook: the values are set without
// notification and syncing is raised meanwhile.
void OptionsPanel::setGraphicsSettings (const VelmorGraphicsSettings& s)
{
    withFlagRaised (syncing, [&]
    {
        brightnessSlider.setValue (s.brightness * 100.0, juce::dontSendNotification);
        contrastSlider.setValue (s.contrast * 100.0, juce::dontSendNotification);

        // The range has to come before the value, because the slider limits a value to its current
        // range: 480 would end up as 360.
        setFrameRateRange (s.automaticFps);
        // With automatic on, a monitor at 144 and a manual rate of 60, the slider shows 144; while
        // the monitor is unknown it shows 60.
        const auto shownRate = s.automaticFps && knownMonitorRate > 0 ? knownMonitorRate : s.manualFps;
        frameRateSlider.setValue ((double) shownRate, juce::dontSendNotification);

        autoFrameRateSwitch.setToggleState (s.automaticFps, juce::dontSendNotification);
        frameRateSlider.setEnabled (! s.automaticFps);

        setShowValuesMode (s.knobValuesMode);
        setBrightnessFactor (s.brightness);
    });
}

// Starts again from the slider's value, as brightnessFactor already contains the previous offset
// and would add up. A slider at 100 with an offset of 0.03 gives 1.03.
void OptionsPanel::setBrightnessOffset (float offset)
{
    offset = juce::jlimit (0.0f, 0.05f, offset);

    if (std::abs (offset - brightnessOffset) <= 1.0e-6f)
        return;

    brightnessOffset = offset;
    setBrightnessFactor ((float) brightnessSlider.getValue() / 100.0f);
}

void OptionsPanel::setMonitorRefreshRate (int hz)
{
    // 0 stands for an unknown rate; known rates are limited, so 20 becomes 30 and 1200 becomes
    // 1000.
    const auto rate = hz <= 0 ? 0 : juce::jlimit (30, 1000, hz);

    if (rate == knownMonitorRate)
        return;

    // Stored before the update below, because setFrameRateRange reads it.
    knownMonitorRate = rate;

    // If the rate becomes unknown in automatic mode, the slider keeps the last value shown. No
    // hook is called in either case.
    if (autoFrameRateSwitch.getToggleState() && rate != 0)
    {
        withFlagRaised (syncing, [&]
        {
            setFrameRateRange (true);
            frameRateSlider.setValue ((double) rate, juce::dontSendNotification);
        });
    }
}

// An index out of range is clamped, so 5 selects "Ultra". The hook is left to the caller, which
// makes this usable for values coming from outside.
void OptionsPanel::setQuality (int q)
{
    q = juce::jlimit (0, 3, q);

    if (q == quality)
        return;

    quality = q;
    qualityButton.setButtonText (qualityNames[q]);
    qualityPopup.setSelectedIndex (q);
}

// Has no early return, so caption and marked row are refreshed even when the mode is unchanged.
void OptionsPanel::setShowValuesMode (int mode)
{
    showValuesMode = juce::jlimit (0, 2, mode);
    showValuesButton.setButtonText (showValuesNames[showValuesMode]);
    showValuesPopup.setSelectedIndex (showValuesMode);
}

// selected is a plain field, so the repaint has to be requested here; skipping unchanged buttons
// saves needless painting.
void OptionsPanel::markSelected (VelmorOptionsActionButton& button, bool shouldBeSelected)
{
    if (button.selected == shouldBeSelected)
        return;

    button.selected = shouldBeSelected;
    button.repaint();
}

void OptionsPanel::setFilterPhaseAndRandomness (int phase, float randomness)
{
    withFlagRaised (syncing, [&]
    {
        // Any phase other than 0 counts as minimum phase, so exactly one of the two buttons is
        // marked.
        markSelected (linearPhaseButton, phase == 0);
        markSelected (minimumPhaseButton, phase != 0);

        const auto r = juce::jlimit (0.0f, 100.0f, randomness);

        // The tolerance is half the slider's step of 0.1: at 25.0 an incoming 25.03 is ignored,
        // while 25.1 moves the slider.
        if (std::abs ((double) r - randomnessSlider.getValue()) > 0.05)
            randomnessSlider.setValue (r, juce::dontSendNotification);
    });
}

void OptionsPanel::setAutoGainAtStartup (bool on)
{
    markSelected (autoGainOffButton, ! on);
    markSelected (autoGainOnButton, on);
}

// Passes the colour to every holder of a copy. The looks are plain objects that repaint nothing
// themselves, so the components drawn with them are repainted here.
void OptionsPanel::setAccentColour (juce::Colour c)
{
    if (c == accentColour)
        return;

    accentColour = c;

    scrollbarLook.accentColour = c;
    scrollbarLook.trackColour = backgroundColour;
    viewport.getVerticalScrollBar().repaint();

    optionsLook.accentColour = c;
    optionsLook.surfaceColour = backgroundColour;

    const auto recolour = [c] (VelmorOptionsActionButton& b)
    {
        if (b.accentColour != c)
        {
            b.accentColour = c;
            b.repaint();
        }
    };

    for (auto* b : { &graphicsDefaultButton, &graphicsApplyAllButton, &processingDefaultButton, &processingApplyAllButton,
                     &qualityButton, &showValuesButton, &linearPhaseButton, &minimumPhaseButton, &autoGainOffButton,
                     &autoGainOnButton })
        recolour (*b);

    // The four rows match the four quality names; the other list recolours itself through its own
    // setter.
    for (int i = 0; i < 4; ++i)
        recolour (qualityPopup.getRow (i));

    showValuesPopup.setAccentColour (c);
    closeButton.setColours (c, buttonTextColour);

    for (auto* s : { &brightnessSlider, &contrastSlider, &frameRateSlider, &randomnessSlider })
        s->repaint();

    autoFrameRateSwitch.repaint();
}

//==============================================================================
VelmorGraphicsSettings OptionsPanel::getGraphicsSettings() const
{
    // The reverse of setGraphicsSettings: 85 % becomes 0.85. In automatic mode manualFps carries
    // the rate the slider shows, which is the monitor's when it is known.
    VelmorGraphicsSettings s;
    s.brightness = (float) brightnessSlider.getValue() * 0.01f;
    s.contrast = (float) contrastSlider.getValue() * 0.01f;
    s.automaticFps = autoFrameRateSwitch.getToggleState();
    s.manualFps = (int) frameRateSlider.getValue();
    s.knobValuesMode = showValuesMode;
    s.editorWidth = 940;
    s.editorHeight = 416;
    return s;
}

void OptionsPanel::notifyGraphicsChanged()
{
    // While syncing is raised, changes made by the panel itself are not reported back as user
    // actions.
    if (! syncing && onGraphicsChanged != nullptr)
        onGraphicsChanged (getGraphicsSettings(), false);
}

void OptionsPanel::setBrightnessFactor (float x)
{
    // The limit applies after the offset, so 1.28 with 0.05 gives 1.3 and not 1.33.
    const auto b = juce::jlimit (0.6f, 1.3f, x + brightnessOffset);

    if (std::abs (b - brightnessFactor) <= 1.0e-6f)
        return;

    brightnessFactor = b;
    repaint();
}

void OptionsPanel::autoFrameRateClicked()
{
    const auto on = autoFrameRateSwitch.getToggleState();

    withFlagRaised (syncing, [&]
    {
        // Range first, value second, as in setGraphicsSettings. Switching off keeps the shown rate
        // as the manual one, limited to 360.
        setFrameRateRange (on);

        if (on && knownMonitorRate > 0)
            frameRateSlider.setValue ((double) knownMonitorRate, juce::dontSendNotification);

        frameRateSlider.setEnabled (! on);
    });

    // Must stay outside the block above: with syncing still raised, the user's click would go
    // unreported.
    notifyGraphicsChanged();
}

//==============================================================================
juce::Rectangle<int> OptionsPanel::anchorOf (const juce::Component& button) const
{
    // Gives the button's area in panel coordinates, scroll position included, which suits lists
    // that are children of the panel.
    return getLocalArea (&button, button.getLocalBounds());
}

void OptionsPanel::placeDropDown (bool qualityList)
{
    const auto k = layoutScale();

    if (qualityList)
        qualityPopup.showAt (anchorOf (qualityButton), k);
    else
        showValuesPopup.showAt (anchorOf (showValuesButton), k);
}

void OptionsPanel::toggleDropDown (bool qualityList)
{
    juce::Component& popup = qualityList ? (juce::Component&) qualityPopup : (juce::Component&) showValuesPopup;
    juce::Component& other = qualityList ? (juce::Component&) showValuesPopup : (juce::Component&) qualityPopup;

    // Closing the other list first means that at most one is open.
    other.setVisible (false);

    if (popup.isVisible())
    {
        popup.setVisible (false);
        return;
    }

    // The list takes the panel's whole area and is placed and marked before it becomes visible, so
    // it does not appear in an old position.
    popup.setBounds (getLocalBounds());

    if (qualityList)
        qualityPopup.setSelectedIndex (quality);
    else
        showValuesPopup.setSelectedIndex (showValuesMode);

    placeDropDown (qualityList);
    popup.setVisible (true);
    popup.toFront (false);
    // The list covers the whole panel, so the close button is raised above it to stay clickable.
    closeButton.toFront (false);
}

void OptionsPanel::mouseDown (const juce::MouseEvent& e)
{
    // A press beside the rows of an open list has closed it; when it fell on the other
    // drop-down's button, that list opens at once, as if the list had not been in the way.
    const auto fromQualityList = e.eventComponent == &qualityPopup;

    // The panel's own presses arrive here as well and are ignored; only those reported by one of
    // the two lists count.
    if (! fromQualityList && e.eventComponent != &showValuesPopup)
        return;

    auto& otherButton = fromQualityList ? (juce::Component&) showValuesButton : (juce::Component&) qualityButton;
    auto& otherList = fromQualityList ? (juce::Component&) showValuesPopup : (juce::Component&) qualityPopup;

    // The position is relative to the list, so it is converted to the panel and then to the
    // button. Only the other button is tested: a press on the open list's own button just closes
    // that list and does not reopen it.
    if (! otherList.isVisible() && otherButton.isShowing()
        && otherButton.getLocalBounds().contains (otherButton.getLocalPoint (this, e.getEventRelativeTo (this).getPosition())))
        toggleDropDown (! fromQualityList);
}

void OptionsPanel::visibilityChanged()
{
    // Without this, a list left open would be there again when the panel is next shown.
    if (! isVisible())
    {
        qualityPopup.setVisible (false);
        showValuesPopup.setVisible (false);
    }
}
