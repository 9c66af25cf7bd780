/*
 * Builds, wires and tears down the plug-in editor's controls and passes channel-mode changes on to
 * the processor's parameters. The constructor goes from colours and fonts through size, controls,
 * global attachments and panels to the band binding, and only then joins the registry and starts
 * the frame callback. The per-band controls share one selected band, and a bit mask names the
 * bands edited together with it; parameter ids are derived from that selection when they are
 * needed. The destructor cuts callbacks and ends drags before it releases the attachments and
 * views they work with.
 */
#include "NewProjectAudioProcessorEditor.h"

#include "EditorRegistry.h"
#include "EditorSizeRules.h"
#include "HighResolutionClock.h"
#include "gui/look/TextPainters.h"
#include "gui/look/VelmorColourMath.h"
#include "gui/look/VelmorTypefaces.h"
#include "presets/ParameterIds.h"
#include "processor/EditorPresetOperations.h"
#include "processor/NewProjectAudioProcessor.h"

#include <chrono>

namespace
{
    double steadyClockSeconds()
    {
        return highResolutionClockSeconds();
    }

    const juce::Colour knobValueTextColour (0xff74756e);
    // The leading byte is alpha: 0x8c is 140 of 255, so these labels are drawn about 55 % opaque
    // over the background.
    const juce::Colour scaleLabelColour (0x8ccec9b3);
}

//==============================================================================
NewProjectAudioProcessorEditor::Palette NewProjectAudioProcessorEditor::makePalette()
{
    Palette p;
    // Each colour is a base RGB value with corrections applied from left to right. The order
    // matters, because every correction works on the result of the one before it.
    p.background = juce::Colour::fromRGB (20, 21, 25).brighter (0.055f).withMultipliedSaturation (0.96f).darker (0.035f);
    p.accent = juce::Colour::fromRGB (210, 153, 14).brighter (0.06f).withMultipliedSaturation (0.8256f);
    p.text = juce::Colour::fromRGB (204, 199, 175).withMultipliedSaturation (0.96f).brighter (0.047f);
    p.secondary = juce::Colour::fromRGB (139, 145, 146).darker (0.94f).withMultipliedSaturation (0.96f);
    return p;
}

juce::Typeface::Ptr NewProjectAudioProcessorEditor::getSharedTypeface()
{
    return VelmorTypefaces::getSharedRegular();
}

//==============================================================================
NewProjectAudioProcessorEditor::NewProjectAudioProcessorEditor (NewProjectAudioProcessor& owner)
    : juce::AudioProcessorEditor (owner),
      processorRef (owner),
      clock (&steadyClockSeconds),
      wallClock (getDefaultLocalTimeOfDaySource()),
      embeddedConstrainer ([this] { return steadySeconds(); })
{
    displayRefreshRate = [this] { return queryDisplayRefreshRateOfEditor(); };

    setMouseCursor (juce::MouseCursor::NormalCursor);
    // Opaque is a promise to JUCE that paint() fills the whole area, so nothing behind the editor
    // is drawn. A paint that left gaps would show stale pixels.
    setOpaque (true);
    timeOfDayOffset = timeOfDayBrightness (wallClock());

    // Palette, typefaces and fonts.
    const auto palette = makePalette();
    backgroundColour = palette.background;
    accentColour = palette.accent;
    textColour = palette.text;
    secondaryColour = palette.secondary;

    lightTypeface = VelmorTypefaces::createTypeface (VelmorTypefaces::Face::light);
    regularTypeface = getSharedTypeface();
    mediumTypeface = VelmorTypefaces::createTypeface (VelmorTypefaces::Face::medium);

    // Falls back from the regular face to the light one and then to JUCE's default font at height
    // 14, so there is a usable font even when no typeface could be created. The title and label
    // fonts below prefer the light face and end in this one.
    textFont = regularTypeface != nullptr ? fontFromTypeface (regularTypeface)
             : lightTypeface != nullptr   ? fontFromTypeface (lightTypeface)
                                          : juce::Font (14.0f);
    titleFont = lightTypeface != nullptr ? fontFromTypeface (lightTypeface) : textFont;
    labelFont = (lightTypeface != nullptr ? fontFromTypeface (lightTypeface) : textFont).withExtraKerningFactor (0.04f);

    const auto bodyFace = getBodyTypeface();

    // A stored width of 100 becomes 290 here. The height has no such floor and may be 0, which is
    // also its default.
    helpPopupWidth = getUiStateInt ("ui_helpPopupWidth", 450, 290, 1200);
    helpPopupHeight = getUiStateInt ("ui_helpPopupHeight", 0, 0, 1200);

    // Sizing: the host may resize; there is no corner resizer.
    setResizable (true, false);

    // Set for the VST3 wrapper only. The editor keeps a pointer to this member, so the destructor
    // has to take it off again.
    if (processorRef.wrapperType == juce::AudioProcessor::wrapperType_VST3)
        setConstrainer (&embeddedConstrainer);

    // Restored before the sizing below, because the panel state selects the height limits and the
    // height-to-width ratio.
    sidechainPanelOpen = processorRef.sidechainPanelOpen;
    multibandTab = getUiStateInt ("ui_multibandTab", 0, 0, 1);

    {
        // Only the stored width decides the size: it is clamped, and the height is then derived
        // from it and the panel state. The limits and the ratio are in place before setSize(),
        // which can already call resized() while the controls created further down do not exist.
        const auto width = EditorSizeRules::clampWidth (processorRef.editorWidth);
        const auto ratio = sidechainPanelOpen ? EditorSizeRules::openRatio : EditorSizeRules::closedRatio;
        setHeightLimits (EditorSizeRules::minimumHeight (sidechainPanelOpen), EditorSizeRules::maximumHeight (sidechainPanelOpen));
        setActiveHeightRatio (ratio);
        setSize (width, EditorSizeRules::heightForWidth (width, sidechainPanelOpen));
        processorRef.graphicsSettings.editorWidth = getWidth();
        processorRef.graphicsSettings.editorHeight = getHeight();
    }

    // Top bar buttons.
    optionsButton = std::make_unique<OptionsButton>();
    optionsButton->setClickingTogglesState (true);
    optionsButton->accentColour = textColour;
    addAndMakeVisible (*optionsButton);

    powerButton = std::make_unique<PowerButton>();
    powerButton->setClickingTogglesState (true);
    powerButton->onColour = accentColour;
    addAndMakeVisible (*powerButton);

    // Channel switches, the per-band "auto" toggle and the AutoGain capture button.
    stereoSwitch.setButtonText ("Stereo");
    midSideSwitch.setButtonText ("M/S");

    for (auto* s : { &stereoSwitch, &midSideSwitch })
    {
        // A click does not flip a switch by itself. setChannelMode() sets both together, so one is
        // selected exactly when the other is not.
        s->setClickingTogglesState (false);
        s->setColours (accentColour, backgroundColour, textColour, textFont);
        addAndMakeVisible (*s);
    }

    autoToggle.setClickingTogglesState (true);
    autoToggle.setLookAndFeel (&lookAndFeel);
    // At a width of 1000 this gives x = 915, y = 337 and a width of 40. The y position follows the
    // width, so it does not move when only the height changes.
    autoToggle.setBounds (juce::roundToInt (0.915f * (float) getWidth()), juce::roundToInt (0.337f * (float) getWidth()),
                          juce::roundToInt (0.04f * (float) getWidth()), juce::roundToInt (0.05f * (float) getHeight()));
    addAndMakeVisible (autoToggle);

    autoGainCaptureButton.setButtonText ("auto");
    autoGainCaptureButton.setClickingTogglesState (false);
    autoGainCaptureButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    autoGainCaptureButton.setColoursAndFont (accentColour, backgroundColour, textColour, labelFont);
    autoGainCaptureButton.setTooltip ("Capture each selected band's own Auto Gain correction into Gain and turn Auto off");
    addAndMakeVisible (autoGainCaptureButton);

    // The look of the editor and its plain children; its menus take their size from this editor.
    lookAndFeel.setColours (backgroundColour, accentColour, textColour, textFont);
    // The look now holds pointers to a child and to this editor; the destructor clears both.
    lookAndFeel.setPulsingButton (&autoToggle);
    lookAndFeel.setMenuSizeReference (this);
    setLookAndFeel (&lookAndFeel);

    // Gain-reduction meter and limit slider.
    gainReductionMeter = std::make_unique<GainReductionMeter> (processorRef.parameters, backgroundColour, accentColour);
    gainReductionMeter->setLabelTypeface (bodyFace);
    addAndMakeVisible (*gainReductionMeter);

    grLimitSlider.setComponentID (CustomLookAndFeel::grLimitSliderId);
    grLimitSlider.setSliderStyle (juce::Slider::LinearVertical);
    grLimitSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    grLimitSlider.setRange (0.0, 48.1, 0.1);
    grLimitSlider.setValue (0.0, juce::dontSendNotification);
    grLimitSlider.setLookAndFeel (&lookAndFeel);
    grLimitSlider.setColour (juce::Slider::backgroundColourId, juce::Colour (0x00000000));
    grLimitSlider.setColour (juce::Slider::trackColourId, juce::Colour (0x00000000));
    grLimitSlider.setColour (juce::Slider::thumbColourId, accentColour.darker (0.6f));
    grLimitSlider.setTooltip ("Gain Reduction Limit: bottom = unlimited. Zoom out to see off-scale limits.");
    lookAndFeel.grLimitColour = secondaryColour.brighter (0.4f).darker (0.4f).darker (0.06f);
    addAndMakeVisible (grLimitSlider);

    // Passes the meter's range to the slider and to the look that draws it, so all three work with
    // the same dB scale.
    gainReductionMeter->onZoomChanged = [this] (float rangeDb)
    {
        grLimitSlider.meterRangeDb = rangeDb;
        lookAndFeel.grRangeDb = rangeDb;
        grLimitSlider.repaint();
    };
    // Called once by hand, so the slider and the look start with the meter's present range instead
    // of waiting for the first zoom.
    gainReductionMeter->onZoomChanged (gainReductionMeter->getRangeDb());

    // Knobs.
    knobScale = 0.13f;
    largeKnobScale = 0.164f;

    // One table row per knob, applied by the loop below. A new knob needs a row here and an entry
    // in getAllKnobs(), otherwise it misses either its setup or the gesture hook and the drag end
    // at closing.
    struct KnobSetup
    {
        CustomKnob& knob;
        const char* unit;
        bool negated;
        double displayScale;
        // Pixels of mouse travel that sweep the knob's whole range, so 800 gives a finer drag than
        // 400.
        int dragPixels;
        juce::Colour highlight, background;
    };

    const auto bg = backgroundColour;
    const KnobSetup knobSetups[] {
        { thresholdKnob, "dB", true, 1.0, 700, accentColour, bg },
        { ratioKnob, "ratio", false, 1.0, 700, accentColour, bg },
        { attackKnob, "ms", false, 5.0, 400, accentColour, bg.darker (0.06f) },
        { releaseKnob, "ms", false, 1.0, 400, accentColour, bg.darker (0.06f) },
        { kneeKnob, "dB", false, 1.0, 400, accentColour, bg },
        { lookaheadKnob, "ms", false, 1.0, 800, accentColour, bg.darker (0.06f) },
        { saturationKnob, "%", false, 1.0, 600, accentColour, bg.brighter (0.01f) },
        { dryWetKnob, "%", false, 1.0, 400, accentColour, bg.darker (0.07f) },
        { linkKnob, "%", false, 1.0, 400, accentColour, bg.darker (0.07f) },
        { gainKnob, "dB", false, 1.0, 700, accentColour, bg.darker (0.03f) },
        { sidechainMixKnob, "%", false, 1.0, 600, accentColour.darker (0.59f), bg.darker (0.76f).brighter (0.01f) },
        { detectorModeKnob, "%", false, 100.0, 600, accentColour.darker (0.4f), bg.darker (0.4f) },
    };

    for (const auto& setup : knobSetups)
    {
        setup.knob.setHighlightColour (setup.highlight);
        setup.knob.setUnit (setup.unit, setup.negated);
        setup.knob.setValueDisplayScale (setup.displayScale);
        setup.knob.setValueTypeface (bodyFace);
        setup.knob.setTextColour (knobValueTextColour);
        setup.knob.setBackgroundColour (setup.background);
        setup.knob.setMouseDragSensitivity (setup.dragPixels);
        addAndMakeVisible (setup.knob);
    }

    gainKnob.setIndicatorCentered (true);

    // Labels.
    configureLabel (thresholdLabel, "Threshold");
    configureLabel (ratioLabel, "Ratio");
    configureLabel (attackLabel, "Attack");
    configureLabel (releaseLabel, "Release");
    configureLabel (kneeLabel, "Knee");
    configureLabel (aheadLabel, "Ahead");
    configureLabel (saturationLabel, "Saturation");
    configureLabel (sourceLabel, "Source");
    configureLabel (modeLabel, "Mode");
    // These two colours replace the one configureLabel() has just set, so they must come after it.
    sourceLabel.setColour (juce::Label::textColourId, textColour.brighter (0.06f).withAlpha (0.86f));
    modeLabel.setColour (juce::Label::textColourId, textColour.brighter (0.06f).withAlpha (0.86f).darker (0.06f));
    configureLabel (channelsLabel, "Channels");

    // Compressor style button and its popup.
    styleButton.setButtonText ("Clean");
    styleButton.setDrawOption (false);
    styleButton.setClickingTogglesState (false);
    styleButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    styleButton.setColoursAndFont (accentColour, backgroundColour.brighter (0.035f), textColour.brighter (0.1f), labelFont);
    styleButton.setTooltip ("Compressor Style: Clean / Warm / Punch / Vintage / Fat");
    addAndMakeVisible (styleButton);

    stylePopup.setColoursAndFont (accentColour, backgroundColour, textColour, labelFont);
    // Added without being made visible, so the popup stays hidden until something opens it.
    addChildComponent (stylePopup);

    configureLabel (dryWetLabel, "Dry/Wet");
    configureLabel (linkLabel, "Link");
    configureLabel (gainLabel, "Gain");

    for (auto* label : { &intLabel, &extLabel, &rmsLabel, &peakLabel })
    {
        label->getProperties().set (CustomLookAndFeel::trackingProperty, 0.04);
        label->setColour (juce::Label::textColourId, scaleLabelColour);
        addAndMakeVisible (*label);
    }

    intLabel.setText ("Int", juce::dontSendNotification);
    extLabel.setText ("Ext", juce::dontSendNotification);
    rmsLabel.setText ("RMS", juce::dontSendNotification);
    peakLabel.setText ("Peak", juce::dontSendNotification);
    intLabel.setFont (labelFont);
    extLabel.setFont (textFont);
    rmsLabel.setFont (labelFont);
    peakLabel.setFont (labelFont);
    intLabel.setJustificationType (juce::Justification::centredLeft);
    rmsLabel.setJustificationType (juce::Justification::centredLeft);
    extLabel.setJustificationType (juce::Justification::centredRight);
    peakLabel.setJustificationType (juce::Justification::centredRight);

    // Attachments of the global controls. The per-band controls and the "auto" toggle are
    // bound by the band binding below, which attaches them to the selected band.
    auto& state = processorRef.parameters;
    // An unknown id yields a null attachment and leaves the slider unbound. The destructor can
    // still reset the pointer, since resetting a null one does nothing.
    const auto attachSlider = [&state] (const juce::String& id, juce::Slider& slider) -> std::unique_ptr<SliderAttachment>
    {
        if (state.getParameter (id) == nullptr)
            return {};

        return std::make_unique<SliderAttachment> (state, id, slider);
    };

    lookaheadAttachment = attachSlider ("ahead", lookaheadKnob);

    if (state.getParameter ("power") != nullptr)
        powerAttachment = std::make_unique<ButtonAttachment> (state, "power", *powerButton);

    sidechainMixAttachment = attachSlider ("scMix", sidechainMixKnob);

    // Double-click resets and the gesture counter.
    for (int index = 0; index < (int) bandControlIds.size(); ++index)
        registerPresetReset (getBandControl (index), bandControlIds[(size_t) index], index);

    // These two controls are global, so they pass -1 in place of an index into bandControlIds.
    registerPresetReset (lookaheadKnob, "ahead", -1);
    registerPresetReset (sidechainMixKnob, "scMix", -1);

    for (auto* knob : getAllKnobs())
        knob->onUserGesture = [this] { noteKnobGesture(); };

    createOverlayPanels();
    updateStyleButton();

    // Invisible click areas over the painted title and the lower-panel headings.
    aboutArea.setButtonText ({});
    aboutArea.setTooltip ("About Velmor and Vantoril");
    aboutArea.setMouseCursor (juce::MouseCursor::NormalCursor);
    addAndMakeVisible (aboutArea);

    sidechainFoldArea.setTooltip ("Sidechain ein- oder ausklappen");
    sidechainFoldArea.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    addAndMakeVisible (sidechainFoldArea);

    sidechainEqTabArea.setTooltip ("Open Sidechain EQ");
    multibandTabArea.setTooltip ("Open multiband compressor; double-click to split a band");

    for (auto* tab : { &sidechainEqTabArea, &multibandTabArea })
    {
        tab->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        addAndMakeVisible (*tab);
    }

    createPresetSelector();
    installInteractionHooks();

    // Channel switches.
    {
        // A value above 0.5 means mid/side. If the parameter does not exist, the fallback of 0
        // selects "Stereo".
        const auto midSide = getParameterValue (selectedBandParameterId ("msMode"), 0.0f) > 0.5f;
        stereoSwitch.setSelected (! midSide);
        midSideSwitch.setSelected (midSide);
        stereoSwitch.onClick = [this] { setChannelMode (false); };
        midSideSwitch.onClick = [this] { setChannelMode (true); };
    }

    setWantsKeyboardFocus (true);

    // The spectrum analyzer of the sidechain-EQ tab, with its point selection.
    spectrumAnalyzer = std::make_unique<SpectrumAnalyzer> (processorRef);
    spectrumAnalyzer->setTypeface (getLightTypeface());
    spectrumAnalyzer->setColours (backgroundColour, accentColour, accentColour.darker (0.6f), textColour,
                                  secondaryColour, secondaryColour.darker (0.72f));
    spectrumAnalyzer->setNumBands (10);
    spectrumAnalyzer->setDecibelRange (24.0f);
    addAndMakeVisible (*spectrumAnalyzer);
    // Tab 0 is the sidechain EQ, so the analyzer starts visible only if the panel is open on that
    // tab.
    spectrumAnalyzer->setVisible (sidechainPanelOpen && multibandTab == 0);
    spectrumAnalyzer->onPointSelected = [this] (int band, juce::Point<float> anchor) { showEqDetailPanel (band, anchor); };

    // The multiband view of the multiband tab; its selections rebind the knob panel.
    multibandView = std::make_unique<VelmorMultibandView> (processorRef, *spectrumAnalyzer);
    multibandView->setHelpMode (false);
    multibandView->backgroundColour = backgroundColour;
    multibandView->accentColour = accentColour;
    multibandView->textColour = textColour;
    multibandView->secondaryTextColour = secondaryColour;
    multibandView->typeface = getLightTypeface();
    multibandView->applyColours();
    multibandView->setMode (graphicsSettings.knobValuesMode);
    // This callback knows only the band and passes 0 as the mask, while the next one passes on the
    // real mask. Mind the argument order there: the view reports the mask first, but
    // queueBandControlBinding() takes the band first.
    multibandView->onBandSelected = [this] (int band) { queueBandControlBinding (band, 0); };
    multibandView->onBandSelectionChanged = [this] (unsigned int mask, int band) { queueBandControlBinding (band, mask); };
    addAndMakeVisible (*multibandView);

    // The detail panel of the selected point, then help mode; the editor sees the presses
    // of the whole editor.
    buildEqDetailPanel();
    createHelp();
    addMouseListener (this, true);

    // The tooltips of every control, shown inside the editor in its look, above all else.
    tooltipWindow = std::make_unique<EditorTooltipWindow> (*this);

    // Band selection.
    {
        // Limited to the bands that exist now: with three bands a stored 4 becomes 2.
        const auto band = getUiStateInt ("ui_multibandSelected", 0, 0, processorRef.getBandCount() - 1);
        bindBandControls (band, 0);
        // The mask has one bit per band, so band 2 alone is 1u << 2 = 4. The binding comes first
        // because selectedBand is read here.
        multibandView->setSelectedBands (1u << selectedBand, selectedBand);
        updateSidechainPanelVisibility();
    }

    applyGraphicsSettings (processorRef.graphicsSettings);
    // Marked ready only now that the controls, panels and views above exist. The explicit
    // resized() then lays them out, since the setSize() near the top ran too early for that.
    layoutReady = true;
    resized();

    // Power.
    {
        const auto on = getParameterValue ("power", 1.0f) > 0.5f;
        // The last state, the fade target and the fade itself all start at the present power
        // state, so opening the editor shows the final look at once and does not begin with a
        // fade.
        lastPowerOn = powerFadeTarget = on;
        setPowerFade (on ? 1.0f : 0.0f);
    }

    updateAutoGainRing();

    // Last: join the registry and start the frame callback, so no frame sees a half-built editor.
    editorRegistry().add (this);
    // Must be balanced by the removeFrequentCaller() in the destructor.
    processorRef.latencyReportPoller.addFrequentCaller();
    vblankAttachment = juce::VBlankAttachment (this, [this]
    {
        // The callback runs inside the host's event loop: nothing may escape it.
        try
        {
            onFrame (steadySeconds());
        }
        catch (...)
        {
        }
    });
}

// Takes the editor apart in stages: the frame callback and the registry entry go first, then the
// hooks of popups and panels, then open drags, then the attachments, and the views last. Moving a
// step up or down risks a callback that reaches something already released.
NewProjectAudioProcessorEditor::~NewProjectAudioProcessorEditor()
{
    closing = true;

    // Here -1 stands for no solo band. The processor outlives the editor, so without these two
    // lines soloing or listening to the sidechain could stay on with no control left on screen to
    // end it.
    processorRef.soloBand.store (-1);
    processorRef.sidechainListen.store (false);

    // Assigning an empty attachment ends the frame callback, so onFrame() cannot run during the
    // steps below.
    vblankAttachment = juce::VBlankAttachment();
    processorRef.latencyReportPoller.removeFrequentCaller();
    editorRegistry().remove (this);
    tooltipWindow.reset();

    // The filtered picture refers to the contrast effect, which goes before the base class.
    setCachedComponentImage (nullptr);
    setComponentEffect (nullptr);
    stopTimer();

    // Takes off only the editor's own constrainer; one set by somebody else is left alone.
    if (getConstrainer() == &embeddedConstrainer)
        setConstrainer (nullptr);

    // The look is a member and is destroyed before the base class, so the base must let go of it
    // here.
    setLookAndFeel (nullptr);
    lookAndFeel.clearPulsingButton();
    lookAndFeel.setMenuSizeReference (nullptr);

    // The callbacks are cleared before the popup is hidden, so hiding it does not call back into
    // the closing editor.
    stylePopup.onChoice = nullptr;
    stylePopup.onVisibilityChanged = nullptr;
    styleButton.onClick = nullptr;
    stylePopup.setVisible (false);
    removeHelp();

    removeMouseListener (this);

    if (spectrumAnalyzer != nullptr)
        spectrumAnalyzer->onPointSelected = nullptr;

    releaseEqDetailPanel();

    if (spectrumAnalyzer != nullptr)
        spectrumAnalyzer->endPointDrag();

    powerFading = false;

    // An empty size is not stored, so the next editor starts from the last usable one.
    if (getWidth() > 0 && getHeight() > 0)
    {
        processorRef.editorWidth = getWidth();
        processorRef.editorHeight = getHeight();
    }

    clearOverlayPanelHooks();
    removePresetSelector();

    // These two children were given the look directly, so resetting it on the editor does not
    // release them.
    grLimitSlider.setLookAndFeel (nullptr);
    autoToggle.setLookAndFeel (nullptr);

    // A drag still open holds a host gesture that only the slider's drag end closes, and
    // the attachments below stop listening when they go: end every drag first.
    endAllDrags();

    for (int index = 0; index < (int) bandControlIds.size(); ++index)
    {
        // The gestures on linked bands end before the drag hooks are cleared, because after that
        // no drag end would be reported to the editor.
        endLinkedGestures (index, bandControlIds[(size_t) index]);
        auto& control = getBandControl (index);
        control.onValueChange = nullptr;
        control.onDragStart = nullptr;
        control.onDragEnd = nullptr;
    }

    autoAttachment.reset();
    lookaheadAttachment.reset();
    powerAttachment.reset();
    sidechainMixAttachment.reset();

    // The view's destructor ends its drags and clears the solo band.
    if (multibandView != nullptr)
    {
        // Cleared before the view is destroyed: a selection reported while it goes would rebind
        // controls whose attachments are already gone.
        multibandView->onBandSelected = nullptr;
        multibandView->onBandSelectionChanged = nullptr;
    }

    // The view was constructed from the analyzer, so it is destroyed first, in the reverse order
    // of creation.
    multibandView.reset();
    spectrumAnalyzer.reset();

    if (gainReductionMeter != nullptr)
        gainReductionMeter->onZoomChanged = nullptr;

    gainReductionMeter.reset();
}

//==============================================================================
juce::Typeface::Ptr NewProjectAudioProcessorEditor::getBodyTypeface() const
{
    // Null when neither face could be created.
    return regularTypeface != nullptr ? regularTypeface : lightTypeface;
}

juce::Typeface::Ptr NewProjectAudioProcessorEditor::getLightTypeface() const
{
    // Reverses the preference of getBodyTypeface() and is null only if both faces are null.
    return lightTypeface != nullptr ? lightTypeface : getBodyTypeface();
}

juce::Slider& NewProjectAudioProcessorEditor::getBandControl (int controlIndex)
{
    // The order must match bandControlIds, because one index picks both the control here and its
    // parameter id elsewhere, and that list may not be longer than these eleven entries. An index
    // out of range is clamped, so -1 gives the threshold knob.
    juce::Slider* const controls[] { &thresholdKnob, &ratioKnob, &attackKnob, &releaseKnob, &kneeKnob, &saturationKnob,
                                     &dryWetKnob, &linkKnob, &gainKnob, &grLimitSlider, &detectorModeKnob };
    return *controls[juce::jlimit (0, (int) bandControlIds.size() - 1, controlIndex)];
}

std::array<CustomKnob*, 12> NewProjectAudioProcessorEditor::getAllKnobs()
{
    // The limit slider is not among these, so endAllDrags() handles it separately. The size in the
    // return type must match the list: a larger one would leave null pointers at the end, and the
    // loops over this array do not test for them.
    return { &thresholdKnob, &ratioKnob, &attackKnob, &releaseKnob, &kneeKnob, &lookaheadKnob,
             &saturationKnob, &dryWetKnob, &linkKnob, &gainKnob, &sidechainMixKnob, &detectorModeKnob };
}

std::array<juce::Label*, 17> NewProjectAudioProcessorEditor::getAllLabels()
{
    return { &thresholdLabel, &ratioLabel, &attackLabel, &releaseLabel, &kneeLabel, &aheadLabel, &saturationLabel,
             &dryWetLabel, &linkLabel, &gainLabel, &channelsLabel, &modeLabel, &sourceLabel,
             &rmsLabel, &peakLabel, &intLabel, &extLabel };
}

// Applies the common look and shows the label. Calling it again would overwrite a colour set
// afterwards, as is done for the "Source" and "Mode" labels.
void NewProjectAudioProcessorEditor::configureLabel (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (labelFont);
    label.getProperties().set (CustomLookAndFeel::trackingProperty, 0.04);
    label.setColour (juce::Label::textColourId, textColour);
    label.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (label);
}

void NewProjectAudioProcessorEditor::registerPresetReset (juce::Slider& control, const juce::String& baseId, int controlIndex)
{
    // The control is captured by reference and has to live as long as the callback, while the id
    // and the index are copied. A slider that is neither of the two types below gets no reset.
    auto reset = [this, &control, baseId, controlIndex] { resetControlToPresetValue (control, baseId, controlIndex); };

    if (auto* knob = dynamic_cast<CustomKnob*> (&control))
        knob->onDoubleClickReset = std::move (reset);
    else if (auto* slider = dynamic_cast<PresetResetSlider*> (&control))
        slider->onDoubleClickReset = std::move (reset);
}

void NewProjectAudioProcessorEditor::endAllDrags()
{
    for (auto* knob : getAllKnobs())
        knob->endDrag();

    grLimitSlider.endDrag();
}

int NewProjectAudioProcessorEditor::getUiStateInt (const juce::Identifier& key, int defaultValue, int minimum, int maximum) const
{
    const auto& tree = processorRef.parameters.state;
    const auto value = tree.hasProperty (key) ? (int) tree.getProperty (key) : defaultValue;
    // Stored state may hold any number, so it is limited on every read. If the maximum lies below
    // the minimum, the minimum wins: with no bands, 0 .. -1 becomes 0 .. 0 and the result is 0.
    return juce::jlimit (minimum, juce::jmax (minimum, maximum), value);
}

juce::String NewProjectAudioProcessorEditor::selectedBandParameterId (const juce::String& baseId) const
{
    // Built anew on each call, so an id kept across a change of selection still names the old
    // band.
    return bandParameterId (selectedBand, baseId);
}

juce::RangedAudioParameter* NewProjectAudioProcessorEditor::getParameter (const juce::String& id) const
{
    return processorRef.parameters.getParameter (id);
}

float NewProjectAudioProcessorEditor::getParameterValue (const juce::String& id, float fallback) const
{
    // The raw value is in the parameter's own units, not normalised to 0 .. 1. A relaxed load is
    // enough, because the number is used alone and orders no other data. An unknown id gives the
    // fallback.
    if (auto* value = processorRef.parameters.getRawParameterValue (id))
        return value->load (std::memory_order_relaxed);

    return fallback;
}

//==============================================================================
void NewProjectAudioProcessorEditor::setChannelMode (bool midSide)
{
    auto* selected = getParameter (selectedBandParameterId ("msMode"));

    if (selected == nullptr)
        return;

    const auto value = midSide ? 1.0f : 0.0f;
    const auto writeAsGesture = [value] (juce::RangedAudioParameter& p)
    {
        // The begin and end calls let the host record the write as one complete edit.
        // setValueNotifyingHost() expects a normalised value, hence the conversion.
        p.beginChangeGesture();
        p.setValueNotifyingHost (p.convertTo0to1 (value));
        p.endChangeGesture();
    };

    // Clicking the switch that is already active writes nothing to the selected band, so it adds
    // no needless edit in the host.
    if ((selected->convertFrom0to1 (selected->getValue()) > 0.5f) != midSide)
        writeAsGesture (*selected);

    const auto bandCount = processorRef.getBandCount();

    for (int band = 0; band < bandCount; ++band)
        if (band != selectedBand && (selectedBandMask & (1u << band)) != 0)
            if (auto* linked = getParameter (bandParameterId (band, "msMode")))
                writeAsGesture (*linked);

    stereoSwitch.setSelected (! midSide);
    midSideSwitch.setSelected (midSide);

    if (gainReductionMeter != nullptr)
    {
        gainReductionMeter->midSide = midSide;
        gainReductionMeter->repaint();
    }
}

void NewProjectAudioProcessorEditor::updateAutoGainRing()
{
    const auto band = selectedBand;
    float db = 0.0f;

    // The per-band values are read only for bands 0 to 4; for any other selection the ring gets 0
    // dB.
    if (band >= 0 && band < 5)
    {
        const auto autoOn = getParameterValue (bandParameterId (band, "auto"), 0.0f) > 0.5f;
        // The ring shows one figure while the band's "auto" is on and the other while it is off,
        // so this has to run again whenever the toggle, the band or the power changes.
        db = autoOn ? processorRef.bandAutoGainAppliedDb[(size_t) band].load (std::memory_order_relaxed)
                    : processorRef.bandAutoGainSuggestedDb[(size_t) band].load (std::memory_order_relaxed);
    }

    gainKnob.setAutoGainRing (db, getParameterValue ("power", 1.0f) > 0.5f);
}
