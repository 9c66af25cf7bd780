#pragma once

#include <juce_graphics/juce_graphics.h>

/** Where everything of the editor sits for one editor size, in editor pixels.

    Computed from the width W alone (a few areas are capped by the height), in units of
    W / 940, with the rounding each area needs: round is juce::roundToInt (halves to
    even), roundAway rounds halves away from zero, trunc drops the fraction; the products
    are single-precision floats of W times the constant. The areas of children that are
    placed beside the gain-reduction meter need the meter's bar area and are completed by
    placeBesideMeter. Pure value; any thread.
*/
struct EditorLayout
{
    /** The layout of a W x H editor with the given knob sizes (fractions of W). */
    static EditorLayout compute (int width, int height, float knobScale, float largeKnobScale);

    /** Completes the limit slider and the channel switches from the meter's bar area
        (editor coordinates) and the top of its zoom buttons (editor coordinates). */
    void placeBesideMeter (juce::Rectangle<float> meterBarArea, int zoomButtonTop);

    int width = 0, height = 0;

    // Shared quantities.
    int lift = 0;                       ///< every row of the compressor panel is raised by it
    int columnA = 0, columnB = 0;       ///< x of the saturation and the gain columns
    int knobSize = 0, largeKnobSize = 0;
    int labelWidth = 0, labelHeight = 0;
    float ringPad = 0.0f, ringGap = 0.0f;        ///< pad and q of the knob rings (link knob width)
    int leftAnchor = 0;
    float rightAnchor = 0.0f;

    // Top bar.
    juce::Rectangle<int> optionsButton, helpButton, powerButton, aboutArea, presetSelector;

    // Compressor panel.
    juce::Rectangle<int> thresholdLabel, ratioLabel, attackLabel, releaseLabel, kneeLabel, aheadLabel,
                         saturationLabel, dryWetLabel, linkLabel, gainLabel, channelsLabel;
    juce::Rectangle<int> thresholdKnob, ratioKnob, attackKnob, releaseKnob, kneeKnob, lookaheadKnob, linkKnob,
                         saturationKnob, dryWetKnob, gainKnob;
    juce::Rectangle<int> autoGainCaptureFace, autoToggle;
    juce::Rectangle<int> meter;
    juce::Rectangle<int> styleFace;     ///< the style button's face (its shadow margin comes below)
    int switchWidth = 0;

    // Filled by placeBesideMeter.
    juce::Rectangle<int> limitSlider;
    juce::Rectangle<float> limitBarArea;    ///< the meter's bar area relative to the limit slider
    juce::Rectangle<int> stereoSwitch, midSideSwitch;

    // Overlays over the compressor panel, below the top bar.
    juce::Rectangle<int> overlay;

    // Lower panel.
    juce::Rectangle<int> sidechainFoldArea, sidechainEqTab, multibandTab;
    juce::Rectangle<int> modeLabel, sourceLabel, detectorModeKnob, sidechainMixKnob;
    juce::Rectangle<int> rmsLabel, peakLabel, intLabel, extLabel;
    juce::Rectangle<int> spectrumAnalyzer, multibandView;

    // Fonts of the pass.
    float titleFontHeight = 0.0f, textFontHeight = 0.0f, scaleLabelFontHeight = 0.0f,
          switchFontHeight = 0.0f, captureFontHeight = 0.0f, stylePopupFontHeight = 0.0f;
};
