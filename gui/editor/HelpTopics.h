#pragma once

#include <juce_core/juce_core.h>

/** A help entry's title and its explanation; an explanation may end in a tip line,
    marked by "\nTip: ", which the help popup shows as a paragraph of its own. */
struct HelpTopic
{
    const char* title;
    const char* text;
};

/** The texts of the editor's help mode. */
namespace HelpTopics
{
    /** The editor's own controls, in the order the editor registers them. */
    enum class EditorTopic
    {
        options,               ///< the options button (only when it exists)
        power,                 ///< the power button (only when it exists)
        help,                  ///< the help button
        about,                 ///< the about button
        presets,               ///< the preset selector (only when it exists)
        style,                 ///< the compressor-style button
        threshold,             ///< the threshold knob and its label
        ratio,                 ///< the ratio knob and its label
        attack,                ///< the attack knob and its label
        release,               ///< the release knob and its label
        knee,                  ///< the knee knob and its label
        lookahead,             ///< the lookahead knob and its label
        saturation,            ///< the saturation knob and its label
        dryWet,                ///< the dry/wet knob and its label
        link,                  ///< the link knob and its label
        gain,                  ///< the gain knob and its label
        autoGain,              ///< the per-band "auto" toggle
        captureAutoGain,       ///< the AutoGain capture button
        stereo,                ///< the "Stereo" switch and the "Channels" label
        midSide,               ///< the "M/S" switch
        gainReductionMeter,    ///< the gain-reduction meter (only when it exists)
        gainReductionLimit,    ///< the limit slider
        multiband,             ///< the multiband tab button
        sidechain,             ///< the sidechain-EQ tab button and the sidechain fold button
        detectorMode,          ///< the detector-mode knob and the "Mode" label
        sidechainSource,       ///< the sidechain-mix knob and the "Source" label
        rms,                   ///< the "RMS" label
        peak,                  ///< the "Peak" label
        internalSidechain,     ///< the "Int" label
        externalSidechain,     ///< the "Ext" label
        sidechainEq,           ///< the spectrum analyzer (only when it exists)
    };

    const HelpTopic& editorTopic (EditorTopic topic) noexcept;

    /** Sub-areas of the multiband view, in the order they are tested. */
    enum class MultibandTopic
    {
        detectorRange,         ///< on the selected band's detector-range track
        addBand,               ///< on a "+" add-band button
        removeBand,            ///< on a band's remove button
        bandPower,             ///< on a band's power button
        soloBand,              ///< on a band's solo button
        crossoverFrequency,    ///< on an edge's frequency value
        bandBoundary,          ///< on the grip of an edge that is not linked
        linkedCrossover,       ///< on the grip of an edge linked to its neighbour
        unprocessedRange,      ///< anywhere else outside every band
        frequencyBand,         ///< anywhere else inside a band
    };

    const HelpTopic& multibandTopic (MultibandTopic topic) noexcept;

    /** Controls of the options panel, in the order they are tested. */
    enum class OptionsTopic
    {
        close,                 ///< the panel's close button
        brightness,            ///< the "GUI BRIGHTNESS" slider or its caption
        contrast,              ///< the "GUI CONTRAST" slider or its caption
        autoFrameRate,         ///< the automatic frame-rate switch or its caption
        frameRate,             ///< the "FRAME RATE" slider or its caption
        showValues,            ///< the "SHOW VALUES" button, its popup or its caption
        graphicsDefault,       ///< the "GRAPHICS" section's "Set as default" button
        graphicsApplyToAll,    ///< the "GRAPHICS" section's "Apply to all instances" button
        quality,               ///< the "QUALITY" button, its popup or its caption
        linearPhase,           ///< the "Linear Phase" button
        minimumPhase,          ///< the "Minimum Phase" button
        filterPhase,           ///< the "FILTER PHASE" caption
        randomness,            ///< the "RANDOMNESS" slider or its caption
        autoGainAtStartup,     ///< either "AUTOGAIN AT STARTUP" switch or its caption
        processingDefault,     ///< the "PROCESSING" section's "Set as default" button
        processingApplyToAll,  ///< the "PROCESSING" section's "Apply to all instances" button
    };

    const HelpTopic& optionsTopic (OptionsTopic topic) noexcept;
}
