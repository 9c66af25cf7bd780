#pragma once

#include "BandControlBinding.h"
#include "ChannelModeSwitch.h"
#include "ContrastCachedImage.h"
#include "EditorBackgroundColours.h"
#include "EditorLayout.h"
#include "EmbeddedEditorConstrainer.h"
#include "FramePacing.h"
#include "GainReductionMeterSync.h"
#include "HelpRegistry.h"
#include "LocalTimeOfDay.h"
#include "PresetNoticeContent.h"
#include "PresetResetSlider.h"
#include "ShadedContrastMapping.h"
#include "VelmorContrastEffect.h"
#include "VelmorHelpButton.h"
#include "VelmorHelpPopup.h"
#include "gui/look/CustomKnob.h"
#include "gui/look/CustomLookAndFeel.h"
#include "gui/look/DitheredShade.h"
#include "gui/look/EditorTooltipWindow.h"
#include "gui/look/GainReductionMeter.h"
#include "gui/look/GrainRecord.h"
#include "gui/look/MeasuredTextWidth.h"
#include "gui/look/OptionsButton.h"
#include "gui/look/PowerButton.h"
#include "gui/panels/AboutPanel.h"
#include "gui/panels/OptionsPanel.h"
#include "gui/panels/PresetSelector.h"
#include "gui/panels/VelmorKnobValuesPopup.h"
#include "gui/panels/VelmorOptionsActionButton.h"
#include "gui/panels/VelmorPresetNotice.h"
#include "gui/views/SidechainEqDetailPanel.h"
#include "gui/views/FrequencyAnalyzer.h"
#include "gui/views/VelmorMultibandView.h"
#include "presets/VelmorGraphicsSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class EditorPresetOperations;
class NewProjectAudioProcessor;

/** The plug-in's editor window.

    Owns every control of the window, builds and wires them in a fixed order, hands them
    the palette, the typefaces and their values, and tears them down in a fixed order.
    The host resizes it freely within 500..6400 pixels of width; the height follows the
    width (0.743 x W with the lower panel open, 0.432 x W folded) and every child is laid
    out from the width alone, in units of W / 940. A display-synchronised frame callback
    paces the window's animations and read-outs; all open editors of the process are kept
    in a registry so that background windows run at a lower frame rate.

    Message thread only. The editor takes no lock; what it reads from the audio thread is
    atomic, and every host gesture it opens it also closes, also when it is destroyed in
    the middle of a drag.
*/
class NewProjectAudioProcessorEditor : public juce::AudioProcessorEditor,
                                       public juce::Timer,
                                       private ContrastCachedImage::FoldedLayers
{
public:
    explicit NewProjectAudioProcessorEditor (NewProjectAudioProcessor& processor);
    ~NewProjectAudioProcessorEditor() override;

    using EmbeddedEditorConstrainer = ::EmbeddedEditorConstrainer;
    using PresetResetSlider = ::PresetResetSlider;

    //==============================================================================
    // Palette and typefaces, shared by every child.
    struct Palette
    {
        juce::Colour background, accent, text, secondary;
    };

    /** The four palette colours, derived from their base colours as the look wants them. */
    static Palette makePalette();

    /** Montserrat Regular, decoded once per process; null when the embedded data is bad. */
    static juce::Typeface::Ptr getSharedTypeface();

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    /** Takes over graphics settings (look, frame pacing, size) pushed in by the
        preferences or the options panel. */
    void applyGraphicsSettings (const VelmorGraphicsSettings& settings);

    const VelmorGraphicsSettings& getGraphicsSettings() const noexcept { return graphicsSettings; }

    //==============================================================================
    // Sizing.

    /** Resizes the editor to round (width x ratio) high, holding the size in the embedded
        constrainer for a moment so that a host's transitional answer is overruled. */
    void applyHeightRatio (float ratio);

    /** Height limits of the active constrainer (the width limits are fixed). */
    void setHeightLimits (int lowestHeight, int highestHeight);

    /** The areas of the layout for the current size (also of children that the editor
        does not hold yet). */
    const EditorLayout& getLayout() const noexcept { return layout; }

    //==============================================================================
    // Frame loop.

    /** One display frame at frameTime (seconds of the steady clock). */
    void onFrame (double frameTime);

    /** Recolours the editor between grey (0, power off) and its accent (1). */
    void setPowerFade (float amount);

    /** The brightness drift of the time of day: 0.05 + 0.02 cos ((hours - 12) pi / 12),
        0.07 at noon and 0.03 at midnight. */
    static float timeOfDayBrightness (int hour, int minute, double second) noexcept;
    static float timeOfDayBrightness (const LocalTimeOfDay& time) noexcept;

    /** The channel switches' handler: "msMode" of the selected band (and of the linked
        bands) as one host gesture each. */
    void setChannelMode (bool midSide);

    /** An integer view property of the parameter state ("ui_..."), clamped. */
    int getUiStateInt (const juce::Identifier& key, int defaultValue, int minimum, int maximum) const;

    //==============================================================================
    // ---- Control sync, band binding, graphics settings and overlays -----------------
    // Declarations of the control sync, the band binding and linked edits, the graphics
    // settings and the overlay panels, tabs and notices. Their bodies live in their own
    // files: EditorBandBinding.cpp, EditorControlSync.cpp, EditorGraphicsSettings.cpp
    // and EditorOverlays.cpp.

    /** Binds the knob panel to band (mask 0 or one band) or links it to the bands of mask,
        ending every open drag first; nothing when band and mask are already bound. */
    void bindBandControls (int band, unsigned int mask);

    /** Asks for bindBandControls from the message loop, once, however many requests come
        in before it runs; while a band-layout edit is open the request waits for the
        frame sync. */
    void queueBandControlBinding (int band, unsigned int mask);

    /** Shows the lower panel's controls that belong to its open tab, and clears the solo
        band and the sidechain listen where their view is hidden. */
    void updateSidechainPanelVisibility();

    /** Switches the lower panel to the sidechain EQ (0) or the multiband view (1),
        unfolding it when folded; nothing while an overlay panel is wanted. */
    void showSidechainTab (int tab);

    /** The analyzer's point selection: opens the sidechain-EQ detail panel of band beside
        anchor (analyzer coordinates), or closes it for band -1, a folded panel or no
        analyzer; leaves it alone while the panel drags its point. */
    void showEqDetailPanel (int band, juce::Point<float> anchor);

    /** Renews the detail panel's blurred backdrop: at most every 160 ms while the panel
        moves, once a second while it stands. Called by the throttled control sync. */
    void layoutEqDetailPanel();

    /** Every press in the editor or its children: a press outside the detail panel and
        its lists deselects the EQ point, which closes the panel. */
    void mouseDown (const juce::MouseEvent& e) override;

    /** Starts folding or unfolding the window to the height its panel state wants. */
    void startSidechainPanelAnimation();

    /** Shows the options (1) or the about (2) panel over the compressor panel, or none
        (0), with the fold and the fade; nothing until both panels exist. */
    void showOverlayPanel (int which);

    /** One step of the overlay fade; called every paced frame with the steady clock. */
    void animateOverlayPanel (double now);

    /** The frame's control sync: a throttled pass (about 62 a second) over the controls
        without an attachment and the band selection, then the meter pass. */
    void syncFromProcessor (int elapsedMs, double frameTime);

    /** Shows the selected band's compressor style on the style button and its popup. */
    void updateStyleButton();

    /** The double-click reset of a control to the current preset's value. */
    void resetControlToPresetValue (juce::Slider& control, const juce::String& baseId, int controlIndex);

    /** Closes the host gestures a linked drag of a control holds open. */
    void endLinkedGestures (int controlIndex, const juce::String& baseId);

    /** A knob gesture step: the processor treats the parameter jumps that follow as the user's. */
    void noteKnobGesture();

    /** Fills the click and choice hooks of the buttons, popups and areas handled here. */
    void installInteractionHooks();

    /** Shows a preset operation's result over the editor; nothing while closing. */
    void showNotice (const juce::String& title, const juce::String& message, bool isError);

    /** Escape closes the style popup, then an overlay panel; with a notice shown, Escape
        or Return closes it and every key is taken. */
    bool keyPressed (const juce::KeyPress& key) override;

    // The options panel's hooks: a change applies to this instance (and with applyToAll
    // to every instance of the process); "set as default" writes the preferences only.
    void handleGraphicsChanged (const VelmorGraphicsSettings& settings, bool applyToAll);
    void handleGraphicsSetAsDefault (const VelmorGraphicsSettings& settings);
    void handleQualityChanged (int quality, bool applyToAll);
    void handleQualitySetAsDefault (int quality);
    void handleAutoGainAtStartupChanged (bool on);
    void setFilterPhase (int phase);
    void setRandomness (float percent);
    // ---- end of control sync, band binding, graphics settings and overlays ----------

    // ---- Help mode (EditorHelp.cpp) ---------------------------------------------------

    /** True while the help button is toggled on. */
    bool isHelpModeOn() const noexcept { return helpButton.getToggleState(); }

    /** Hides the help popup and forgets the entry it followed. */
    void hideHelpPopup();

    /** Registers the help of an options-panel control (and of its caption or popup, when
        given) for the panel shown as the editor's options overlay. */
    void addOptionsPanelHelp (HelpTopics::OptionsTopic topic, juce::Component* control, juce::Component* caption);
    // ---- end of help mode -------------------------------------------------------------

private:
    friend struct EditorTestAccess;

    /** The base ids of the per-band controls, by control index. */
    static inline const std::array<const char*, 11> bandControlIds {
        "threshold", "ratio", "attack", "release", "knee", "saturation", "drywet", "link", "gain", "grLimit",
        "scDetectorMode"
    };

    /** The per-band control of a control index (0 .. 10). */
    juce::Slider& getBandControl (int controlIndex);
    std::array<CustomKnob*, 12> getAllKnobs();
    std::array<juce::Label*, 17> getAllLabels();

    /** The body face (Regular, else Light) and the light face (Light, else the body face). */
    juce::Typeface::Ptr getBodyTypeface() const;
    juce::Typeface::Ptr getLightTypeface() const;

    /** The steps of a frame after the visibility check; now is the steady clock. */
    void runFrame (double frameTime, double now);

    /** Whether the editor's window shows (its parents visible, the window not minimised,
        asked of the window system at most every 0.1 s). */
    bool windowShows (double now);
    /** This editor while a frame runs from the display callback, which has checked that
        the window shows: its children need not ask the window system again. */
    const juce::Component* shownAncestor() const noexcept { return frameShowing ? this : nullptr; }
    bool frameShowing = false, windowMinimised = false;
    double minimisedCheckTime = 0.0;
    void resetFrameTimers();
    bool isInFront() const;
    void noteMonitorRate (int rate);
    int queryDisplayRefreshRateOfEditor() const;
    bool overlayCoversEditor() const noexcept;

    void configureLabel (juce::Label& label, const juce::String& text);
    void registerPresetReset (juce::Slider& control, const juce::String& baseId, int controlIndex);
    juce::String selectedBandParameterId (const juce::String& baseId) const;
    float getParameterValue (const juce::String& id, float fallback) const;
    juce::RangedAudioParameter* getParameter (const juce::String& id) const;

    /** Ends every knob and slider drag in progress, closing its host gesture. */
    void endAllDrags();

    void applyLayout();
    void storeEditorSize (int width, int height);

    /** The size to store for a size the host gave: itself when the rules allow it, else
        the allowed size for it (EmbeddedEditorConstrainer::allowedSizeFor), which the
        next frame asks the host for, once for each host size: a host that comes back with
        the same size within a second keeps it. A host that keeps a size too low for the
        open lower panel gets the panel folded by the next frame. */
    juce::Rectangle<int> answerHostSize (int width, int height);

    /** The frame loop's part of answerHostSize: the request, or the fold. */
    void askHostForAllowedSize();
    void setActiveHeightRatio (float ratio);

    /** 0.743 with the lower panel open and no overlay wanted, else 0.432. */
    float targetHeightRatio() const noexcept;

    juce::Colour dimmedAccent() const;
    void updateAutoGainRing();

    // Painting (EditorPainting.cpp).

    /** The layers behind the children but the top bar (fill, gradient, grain, split line,
        separators, heading row), painted directly. */
    void paintBackgroundLayers (juce::Graphics& g, float pixelScale);
    /** Takes the opaque insides of the spectrum analyzer and the gain-reduction meter out of
        the clip: the editor's layers there are always covered. */
    void excludeOpaqueChildren (juce::Graphics& g) const;

    /** Draws those layers from their cached picture, rebuilt when its key changes; false
        (nothing drawn) when the picture would exceed maximumBackgroundPixels. */
    bool paintCachedBackgroundLayers (juce::Graphics& g, float pixelScale);

    /** Writes into key (cleared first) everything the background layers depend on: size,
        display scale, palette, heading state, fonts and where the grain keeps clear of texts,
        controls and knob faces. */
    void backgroundLayersKey (float pixelScale, std::vector<juce::int64>& key);

    /** Writes into boxes (cleared first) the boxes the grain keeps clear of: the top bar, the
        heading strip, the separators, texts and controls. */
    void grainExclusions (int margin, std::vector<juce::Rectangle<int>>& boxes);
    std::vector<juce::Rectangle<int>> grainBoxes;   ///< grainExclusions' storage, kept between paints

    void paintBackgroundGradient (juce::Graphics& g, int split, float scale);
    void paintGrain (juce::Graphics& g, int split, int margin);
    void paintSeparators (juce::Graphics& g, float density);
    void paintHeadingRow (juce::Graphics& g, int split);
    void paintTopBar (juce::Graphics& g, int topBar);
    float getOverlayStrength() const;

    /** The options and the about panel (null until the editor holds them). */
    std::array<const juce::Component*, 2> getOverlayPanels() const { return { optionsPanelComponent, aboutPanelComponent }; }
    juce::RectangleList<int> getVisibleOverlayBounds() const;

    /** Seconds of the steady clock (replaceable by tests). */
    double steadySeconds() const { return clock(); }

    /** Reads the wall clock and, when the time-of-day drift has moved, applies the new one
        to the editor, the preset bar and the panels. */
    void updateTimeOfDayOffset();

    //==============================================================================
    NewProjectAudioProcessor& processorRef;
    std::function<double()> clock;
    LocalTimeOfDaySource wallClock;     ///< the local time of day (replaceable by tests)

    bool closing = false;
    bool layoutReady = false;     ///< the construction has ended; layout passes run from then on
    EmbeddedEditorConstrainer embeddedConstrainer;

    // Power fade.
    bool lastPowerOn = true;
    bool powerFadeTarget = true;
    bool powerFading = false;
    double powerFadeStart = 0.0;
    float powerFadeFrom = 1.0f;
    float powerFade = -1.0f;

    juce::Colour backgroundColour;

    // Paint caches.
    struct BackgroundCache
    {
        juce::Image image;
        float scale = 0.0f, split = 0.0f, fadeLength = 0.0f, dipLength = 0.0f;
        juce::uint32 colours[4] {};
        int rows = 0;
        int builds = 0;
    };
    BackgroundCache backgroundCache;

    /** The background layers at device resolution, with the key they were painted for. */
    struct BackgroundLayersCache
    {
        juce::Image image;
        std::vector<juce::int64> key;
        std::vector<juce::int64> nextKey;   ///< the key of the paint in progress
        int builds = 0;
    };
    BackgroundLayersCache backgroundLayers;
    /** The text widths of getAllLabels(), in its order, for the grain's exclusions. */
    std::array<MeasuredTextWidth, 17> labelTextWidths;
    static constexpr juce::int64 maximumBackgroundPixels = 1 << 25;

    ShadeCache lowerPanelShade;
    static constexpr float lowerPanelShadeStrength = 0.045f;

    // The lower panel's shade and the brightness tint, applied by the contrast picture's
    // mapping instead of painted while it renders (EditorPainting.cpp).
    juce::Colour brightnessTint() const;
    bool beginFolding (float deviceScale) override;
    void endFolding() override { overLayersFolded = false; }
    void mapFolded (const juce::Image::BitmapData& pixels, juce::Point<int> origin) const override;
    ShadedContrastMapping overLayerMapping;
    bool overLayersFolded = false;
    GrainTexture panelGrain = makeGrainTexture (256, 1234, 2.0725384f, false, 1.0f);
    GrainTexture fineGrain = makeGrainTexture (256, 1234, 1.5018394f, false, 1.0f);

    juce::Colour accentColour, textColour, secondaryColour;

    juce::Typeface::Ptr lightTypeface, regularTypeface, mediumTypeface;
    juce::Font titleFont, textFont, labelFont;

    CustomLookAndFeel lookAndFeel;

    /** Shows the controls' tooltips as a child of the editor, drawn by lookAndFeel. */
    std::unique_ptr<EditorTooltipWindow> tooltipWindow;

    float knobScale = 0.13f;
    float largeKnobScale = 0.164f;

    std::unique_ptr<PowerButton> powerButton;
    std::unique_ptr<OptionsButton> optionsButton;

    int helpPopupWidth = 450;
    int helpPopupHeight = 0;

    ChannelModeSwitch stereoSwitch, midSideSwitch;
    juce::ToggleButton autoToggle;
    VelmorOptionsActionButton autoGainCaptureButton;
    VelmorOptionsActionButton styleButton;
    VelmorKnobValuesPopup stylePopup { juce::StringArray { "Clean", "Warm", "Punch", "Vintage", "Fat" }, true };
    int shownStyle = -1;

    CustomKnob ratioKnob { {} }, thresholdKnob { {} }, attackKnob { {} }, releaseKnob { {} }, kneeKnob { {} },
               lookaheadKnob { {} }, saturationKnob { {} }, dryWetKnob { {} }, linkKnob { {} }, gainKnob { {} };

    juce::Label thresholdLabel, ratioLabel, attackLabel, releaseLabel, kneeLabel, aheadLabel, saturationLabel,
                dryWetLabel, linkLabel, gainLabel, sourceLabel;

    std::unique_ptr<GainReductionMeter> gainReductionMeter;
    PresetResetSlider grLimitSlider;

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    std::unique_ptr<SliderAttachment> lookaheadAttachment;
    std::unique_ptr<ButtonAttachment> powerAttachment;
    std::unique_ptr<juce::ParameterAttachment> autoAttachment;
    std::unique_ptr<SliderAttachment> sidechainMixAttachment;

    // Overlay panels (shown over the compressor panel), with their fade.
    std::unique_ptr<OptionsPanel> optionsPanel;
    bool optionsWanted = false;
    bool aboutWanted = false;
    int overlayShown = 0;            ///< 0 none, 1 options, 2 about
    bool overlayFading = false;
    float overlayFadeFromAlpha = 0.0f;
    double overlayFadeStart = 0.0;
    std::unique_ptr<AboutPanel> aboutPanel;

    juce::ImageButton aboutArea;

    // Lower panel fold animation.
    bool sidechainPanelOpen = false;
    bool sidechainAnimating = false;
    double animationStart = 0.0;
    double animationDuration = 0.22;
    float animationFromRatio = 0.743f;
    float animationToRatio = 0.743f;

    // Size guard: raised, with the width being applied, around the editor's own resizes.
    bool applyingSize = false;
    int appliedWidth = 0;

    // Host sizes off the rules (answerHostSize): the last one answered, the allowed size
    // still to ask for, the guard around asking, and a fold the host's size calls for.
    juce::Rectangle<int> hostSizeAnswered;
    double hostSizeAnsweredTime = 0.0;
    juce::Rectangle<int> hostSizeToAsk;
    bool askingHostForSize = false;
    bool foldForHostSize = false;

    VelmorGraphicsSettings graphicsSettings;
    float timeOfDayOffset = 0.0f;

    // Frame pacing and window moves.
    double lastFrameTime = 0.0;
    double lastBrightnessCheck = 0.0;
    bool monitorRateKnown = false;
    double lastMonitorQuery = 0.0;
    int monitorRefreshRate = 0;
    FramePacing::RefreshRateEstimator rateEstimator;
    FramePacing::FramePacer pacer;
    juce::Point<int> lastScreenPosition;
    bool screenPositionKnown = false;
    double lastPositionCheck = 0.0;
    int fullRepaintsLeft = 0;
    double nextFullRepaintTime = 0.0;
    double lastPulseTime = 0.0;

    /** Replaceable source of the display's refresh rate (tests). */
    std::function<int()> displayRefreshRate;

    juce::ImageButton sidechainFoldArea;

    std::unique_ptr<SpectrumAnalyzer> spectrumAnalyzer;
    std::unique_ptr<VelmorMultibandView> multibandView;     ///< the multiband tab, over the analyzer's spectrum

    // The sidechain-EQ detail panel (EditorEqDetailPanel.cpp) and its backdrop bookkeeping:
    // when the last backdrop was made (milliseconds of the steady clock, 0 never) and for
    // which panel bounds.
    std::unique_ptr<SidechainEqDetailPanel> eqDetailPanel;
    double lastBackdropTime = 0.0;
    juce::Rectangle<int> lastBackdropBounds;

    void buildEqDetailPanel();
    void releaseEqDetailPanel();
    void colourEqDetailPanel (juce::Colour accent);

    /** The sync's step: the panel goes back to its point, unless the analyzer's mouse drags it. */
    void anchorEqDetailPanel();

    /** The layout's step: a visible panel goes back to its point and to the front (closed
        when the lower panel is folded). */
    void placeEqDetailPanel();

    juce::ImageButton sidechainEqTabArea, multibandTabArea;
    int multibandTab = 0;
    int selectedBand = 0;
    unsigned int selectedBandMask = 1;

    CustomKnob sidechainMixKnob { {} }, detectorModeKnob { {} };
    juce::Label intLabel, extLabel, channelsLabel, modeLabel, rmsLabel, peakLabel;

    EditorLayout layout;

    // ---- Control sync, band binding, graphics settings and overlays: members ---------
    friend struct EditorBindTestAccess;

    // Band binding (EditorBandBinding.cpp). The bindings are declared after the controls,
    // so they go (ending any drag) while the controls still exist.
    BandControlBinding& getBandBinding (int controlIndex);
    void autoToggleClicked();
    void captureAutoGain();

    std::array<std::unique_ptr<BandControlBinding>, 11> bandBindings;
    bool boundOnce = false;
    bool bindingRequested = false;
    bool bindingCallPosted = false;
    bool bindingInProgress = false;
    int requestedBand = 0;
    unsigned int requestedBandMask = 0;

    // Control sync (EditorControlSync.cpp).
    void runControlSync (int elapsedMs, double frameTime);
    void syncThrottledControls();

    double lastSyncTime = 0.0;
    GainReductionMeterSync meterSync;     ///< the meter's two 60 ms smoothers and the limit hold

    // Graphics settings (EditorGraphicsSettings.cpp).
    VelmorGraphicsSettings withCurrentSize (VelmorGraphicsSettings settings) const;

    VelmorContrastEffect contrastEffect;

    // Overlays, tabs and notices (EditorOverlays.cpp).
    void setSidechainPanelOpen (bool open);
    void toggleSidechainPanel();
    juce::Component* getOverlayPanel (int which) const noexcept;
    juce::Rectangle<int> getOverlayBounds() const;

    /** Layout pass: the overlay panels (only the visible ones with onlyVisible) take the
        overlay area below the top bar; a wanted panel comes to the front. */
    void placeOverlayPanels (bool onlyVisible);
    void toggleStylePopup();
    void chooseStyle (int index);
    PresetNoticeContent makeNoticeContent (const juce::String& title, const juce::String& message, bool isError) const;
    bool isNoticeShown() const noexcept;
    void hideNotice();

    /** The options and about panels, once they are part of the editor. */
    juce::Component* optionsPanelComponent = nullptr;
    juce::Component* aboutPanelComponent = nullptr;

    // The options and about panels (EditorPanels.cpp).
    /** Builds both panels hidden, fills their hooks and pushes the current values in. */
    void createOverlayPanels();
    /** The options panel's controls in the help mode's list of options-panel entries. */
    void registerOptionsPanelHelp();

    /** Clears the panels' hooks; the panels themselves go with the members. */
    void clearOverlayPanelHooks();

    /** Pushes quality, filter phase, randomness and the AutoGain preference into the
        options panel while it is visible. */
    void syncOptionsPanel();

    /** The panels' brightness: the time-of-day offset plus the graphics brightness. */
    void applyPanelBrightness();

    /** What the preset notice shows now (or showed last). */
    PresetNoticeContent noticeContent;

    // Preset bar and notice (EditorPresets.cpp).
    /** Builds the preset selector with its look, brings the factory presets up to date,
        fills the list and installs the preset operations as the selector's hooks. */
    void createPresetSelector();
    void installPresetHooks();

    /** Hides the notice, clears the selector's hooks and deletes the selector. */
    void removePresetSelector();

    std::unique_ptr<PresetSelector> presetSelector;
    VelmorPresetNotice presetNotice;
    std::unique_ptr<EditorPresetOperations> presetOperations;
    // ---- end of control sync, band binding, graphics settings and overlays: members --

    // ---- Help mode: members (EditorHelp.cpp) -------------------------------------------
    friend struct EditorHelpTestAccess;

    /** The mouse as the hover tracker sees it: the front-most window (desktop component)
        at its position, null when none, and the position in logical screen coordinates.
        The component that help explains is found in that window by the position. */
    struct HelpMouse
    {
        juce::Component* window = nullptr;
        juce::Point<float> screenPosition;
    };

    /** The component that help explains under the mouse: the front-most one at its
        position, captions that ignore clicks included. */
    juce::Component* findHelpComponentUnder (const HelpMouse& mouse) const;

    /** Builds the help button and popup, fills their hooks and the help registry. */
    void createHelp();
    void removeHelp();

    /** Layout pass: the help button's place, the popup's scale, and the popup in front. */
    void layoutHelp();
    void recolourHelp (juce::Colour accent);

    void buildHelpRegistry();
    void addHelpEntry (juce::Component* component, juce::Component* label, HelpTopics::EditorTopic topic);
    void helpButtonClicked();
    void storeHelpPopupSize (int width, int height);

    /** The entry for the component under the mouse at position (editor coordinates):
        target, title and text; false when there is none. */
    bool findHelpEntry (juce::Component* under, juce::Point<float> position, juce::Component*& target,
                        juce::String& title, juce::String& text) const;

    /** Shows the popup for the current entry at the mouse (editor coordinates). */
    void showHelpPopup (juce::Point<float> mouse, const juce::String& title, const juce::String& text);

    static bool assignHelpText (const juce::String& title, const juce::String& text,
                                juce::String& titleOut, juce::String& textOut);
    static HelpMouse readDesktopMouse();

    /** Replaceable source of the mouse (tests). */
    std::function<HelpMouse()> helpMouse;

    VelmorHelpButton helpButton;
    VelmorHelpPopup helpPopup;
    HelpRegistry helpRegistry;
    HelpRegistry optionsPanelHelp;
    juce::Component* helpTarget = nullptr;
    juce::String helpTitle;
    double helpTargetTime = 0.0;      ///< milliseconds of the steady clock
    // ---- end of help mode: members -----------------------------------------------------

    juce::VBlankAttachment vblankAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewProjectAudioProcessorEditor)
};
