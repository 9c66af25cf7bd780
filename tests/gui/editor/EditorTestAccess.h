/*
 * Gives tests direct reach into a live editor through static functions that take it by reference
 * and keep nothing themselves, so a change made here stays in the editor for the next call.
 * Component accessors hand out references or raw pointers to objects the editor still owns, valid
 * no longer than the editor itself. Setters swap its time sources or write its fields; a test then
 * drives a step such as runFrame, syncThrottled or paintUncached and reads the outcome through the
 * getters.
 */
#pragma once

#include "gui/editor/NewProjectAudioProcessorEditor.h"

#include <functional>
#include <map>

/** The editor's insides for tests: its children by name, its clock, its frame steps and
    its state. Message thread. */
struct EditorTestAccess
{
    using Editor = NewProjectAudioProcessorEditor;

    /** Every child the editor holds, by member name. */
    static std::map<juce::String, juce::Component*> children (Editor& e)
    {
        /* Built anew on each call from the editor's current pointers. Entries taken with get() are
           null while the editor holds no such component, whereas those taken by address cannot be,
           so a loop over the map has to allow for null. */
        return {
            { "optionsButton", e.optionsButton.get() }, { "powerButton", e.powerButton.get() },
            { "stereoSwitch", &e.stereoSwitch }, { "midSideSwitch", &e.midSideSwitch },
            { "autoToggle", &e.autoToggle }, { "autoGainCaptureButton", &e.autoGainCaptureButton },
            { "styleButton", &e.styleButton }, { "stylePopup", &e.stylePopup },
            { "thresholdKnob", &e.thresholdKnob }, { "ratioKnob", &e.ratioKnob }, { "attackKnob", &e.attackKnob },
            { "releaseKnob", &e.releaseKnob }, { "kneeKnob", &e.kneeKnob }, { "lookaheadKnob", &e.lookaheadKnob },
            { "saturationKnob", &e.saturationKnob }, { "dryWetKnob", &e.dryWetKnob }, { "linkKnob", &e.linkKnob },
            { "gainKnob", &e.gainKnob }, { "sidechainMixKnob", &e.sidechainMixKnob },
            { "detectorModeKnob", &e.detectorModeKnob },
            { "thresholdLabel", &e.thresholdLabel }, { "ratioLabel", &e.ratioLabel }, { "attackLabel", &e.attackLabel },
            { "releaseLabel", &e.releaseLabel }, { "kneeLabel", &e.kneeLabel }, { "aheadLabel", &e.aheadLabel },
            { "saturationLabel", &e.saturationLabel }, { "dryWetLabel", &e.dryWetLabel }, { "linkLabel", &e.linkLabel },
            { "gainLabel", &e.gainLabel }, { "sourceLabel", &e.sourceLabel }, { "modeLabel", &e.modeLabel },
            { "channelsLabel", &e.channelsLabel }, { "intLabel", &e.intLabel }, { "extLabel", &e.extLabel },
            { "rmsLabel", &e.rmsLabel }, { "peakLabel", &e.peakLabel },
            { "gainReductionMeter", e.gainReductionMeter.get() }, { "grLimitSlider", &e.grLimitSlider },
            { "aboutArea", &e.aboutArea }, { "sidechainFoldArea", &e.sidechainFoldArea },
            { "sidechainEqTabArea", &e.sidechainEqTabArea }, { "multibandTabArea", &e.multibandTabArea },
            { "presetSelector", e.presetSelector.get() }, { "presetNotice", &e.presetNotice },
        };
    }

    static juce::Component& child (Editor& e, const juce::String& name)
    {
        /* at() throws std::out_of_range for an unknown name, where operator[] would add a null
           entry. The temporary map is gone after this line, but the copied pointer stays good
           because the editor owns the component. */
        auto* c = children (e).at (name);
        jassert (c != nullptr);
        return *c;
    }

    /* Casting to a reference makes a child of another type throw std::bad_cast here, so the caller
       never receives a null knob. */
    static CustomKnob& knob (Editor& e, const juce::String& name) { return dynamic_cast<CustomKnob&> (child (e, name)); }

    static std::array<CustomKnob*, 12> knobs (Editor& e) { return e.getAllKnobs(); }
    static juce::Slider& bandControl (Editor& e, int index) { return e.getBandControl (index); }
    static PresetResetSlider& limitSlider (Editor& e) { return e.grLimitSlider; }
    static GainReductionMeter& meter (Editor& e) { return *e.gainReductionMeter; }
    static CustomLookAndFeel& look (Editor& e) { return e.lookAndFeel; }
    /* Handed out as a pointer, so a test can see that there is no tooltip window. The accessors
       that dereference, such as meter and analyzer, need an editor that has already created the
       component. */
    static juce::TooltipWindow* tooltipWindow (Editor& e) { return e.tooltipWindow.get(); }
    static EmbeddedEditorConstrainer& constrainer (Editor& e) { return e.embeddedConstrainer; }
    static VelmorMultibandView& multibandView (Editor& e) { return *e.multibandView; }
    static SpectrumAnalyzer& analyzer (Editor& e) { return *e.spectrumAnalyzer; }

    /** The detail panel the analyzer's point selection opened: its band (-1 while it is
        hidden) and bounds. */
    static int eqDetailBand (const Editor& e) { return e.eqDetailPanel->isVisible() ? e.eqDetailPanel->getBand() : -1; }
    /* The bounds are returned for a hidden panel too; check eqDetailBand for -1 before taking them
       as something on screen. */
    static juce::Rectangle<int> eqDetailBounds (const Editor& e) { return e.eqDetailPanel->getBounds(); }

    /* The editor keeps this function, so whatever it captures by reference must outlive the editor
       or the next replacement. */
    static void setClock (Editor& e, std::function<double()> clock) { e.clock = std::move (clock); }

    /** Replaces the wall clock and applies the time of day it reads at once, as a frame does. */
    static void setWallClock (Editor& e, LocalTimeOfDaySource wallClock)
    {
        e.wallClock = std::move (wallClock);
        e.updateTimeOfDayOffset();
    }
    /* Stores the function without calling it, unlike setWallClock, so this call alone leaves
       monitorRefreshRate as it was. */
    static void setDisplayRefreshRate (Editor& e, std::function<int()> rate) { e.displayRefreshRate = std::move (rate); }

    /** One frame as if the editor were showing. */
    static void runFrame (Editor& e, double frameTime, double now) { e.runFrame (frameTime, now); }

    static float powerFade (const Editor& e) { return e.powerFade; }
    static int monitorRefreshRate (const Editor& e) { return e.monitorRefreshRate; }
    static int selectedBand (const Editor& e) { return e.selectedBand; }
    static int multibandTab (const Editor& e) { return e.multibandTab; }
    static void setSelection (Editor& e, int band, unsigned int mask)
    {
        /* Both values are written as given and neither is derived from the other, so the caller
           passes a band and a mask that belong together. */
        e.selectedBand = band;
        e.selectedBandMask = mask;
    }
    static float timeOfDayOffset (const Editor& e) { return e.timeOfDayOffset; }
    static void setTimeOfDayOffset (Editor& e, float offset) { e.timeOfDayOffset = offset; }
    static int helpPopupWidth (const Editor& e) { return e.helpPopupWidth; }
    static int helpPopupHeight (const Editor& e) { return e.helpPopupHeight; }
    static const juce::Font& textFont (const Editor& e) { return e.textFont; }
    static const juce::Font& labelFont (const Editor& e) { return e.labelFont; }
    static const juce::Font& titleFont (const Editor& e) { return e.titleFont; }
    /* A running count: take it before and after a step, and an unchanged number shows that the
       step reused the cached background. */
    static int backgroundBuilds (const Editor& e) { return e.backgroundCache.builds; }
    static int backgroundRows (const Editor& e) { return e.backgroundCache.rows; }
    static const juce::Image& backgroundImage (const Editor& e) { return e.backgroundCache.image; }
    static void setBrightness (Editor& e, float brightness) { e.graphicsSettings.brightness = brightness; }
    static int backgroundLayerBuilds (const Editor& e) { return e.backgroundLayers.builds; }
    static void backgroundLayersKey (Editor& e, float scale, std::vector<juce::int64>& key) { e.backgroundLayersKey (scale, key); }
    static void setBackgroundColour (Editor& e, juce::Colour c) { e.backgroundColour = c; }

    /** The editor's own paint without the cached background layers. */
    static void paintUncached (Editor& e, juce::Graphics& g)
    {
        /* Restores the graphics state on return, so a clip region narrowed below does not leak
           into whatever the test draws next with g. */
        const juce::Graphics::ScopedSaveState state (g);
        e.excludeOpaqueChildren (g);
        /* The scale comes from the context being drawn to, so an image rendered at twice the size
           gets layers for that size. */
        e.paintBackgroundLayers (g, g.getInternalContext().getPhysicalPixelScaleFactor());
        /* The bar height follows the width alone: 940 wide gives 45.12, rounded to 45. */
        e.paintTopBar (g, juce::roundToInt (0.048f * (float) e.getWidth()));
    }
    static juce::Colour dimmedAccent (const Editor& e) { return e.dimmedAccent(); }

    /** Sets the fold animation as the panel code starts it. */
    static void startFold (Editor& e, bool open, double start, double duration)
    {
        e.sidechainPanelOpen = open;
        e.sidechainAnimating = true;
        e.animationStart = start;
        e.animationDuration = duration;
        /* Starts from the shape the editor has now, not from the nominal ratio of the other state:
           940 x 406 gives about 0.4319. The width must not be 0. */
        e.animationFromRatio = (float) e.getHeight() / (float) e.getWidth();
        /* Height over width at the end of the fold: at 1000 wide, 743 open and 432 folded. Nothing
           is resized here; that is left to the frames that follow. */
        e.animationToRatio = open ? 0.743f : 0.432f;
    }
    static bool isFolding (const Editor& e) { return e.sidechainAnimating; }

    static SidechainEqDetailPanel& eqDetailPanel (Editor& e) { return *e.eqDetailPanel; }

    /** The throttled pass of the control sync, as if the editor were showing. */
    static void syncThrottled (Editor& e) { e.syncThrottledControls(); }
};
