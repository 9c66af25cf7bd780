#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/*  The preset file: one XML file per preset, root "VelmorPreset" version="1", one
    "Parameter" element {id, value} per saved parameter in the order of the parameter
    state, values with nine decimals (gain-reduction limits in their stored form),
    UTF-8 without byte-order mark, CR LF line ends. Quality, filter phase and randomness
    are never written and are ignored on load.

    Every function returns an error text (empty on success) or a value, never throws,
    and works on a copy of the parameter state; only a successful load without a target
    replaces the live state, in one step. Message thread, or the thread that constructs
    a processor for the factory installer.
*/

/** The largest preset file that is read: far above any preset this plug-in writes (the
    largest factory preset is about 12 KB), so a huge file named like a preset is refused
    before a byte of it is read. */
constexpr size_t maximumPresetFileBytes = 1 << 20;

/** Writes state (a copy of the parameter state) to file through a hidden temporary file
    and one rename. overwrite says whether the file is expected to exist already; a new
    preset never replaces a file that appeared meanwhile. Creates no folders. */
juce::String writePresetFile (juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& state,
                              const juce::File& file, bool overwrite);

/** Loads the preset name (resolved through resolvePresetName) onto a copy of the
    parameter state with the multiband layout reset. With target null the copy then
    replaces the parameter state, with "ui_currentPresetName" and the reset snapshot;
    otherwise it is assigned to *target and nothing else changes. On failure nothing
    changes. */
juce::String loadPresetFile (juce::AudioProcessorValueTreeState& parameters, const juce::String& name,
                             juce::ValueTree* target);

/** Stores the reset snapshot of state (one attribute per parameter, values as the file
    writes them) in state's property "ui_presetResetValues". */
void capturePresetResetValues (juce::AudioProcessorValueTreeState& parameters, juce::ValueTree& state);

/** The reset snapshot of the current preset; rebuilt from "ui_currentPresetName" (no
    parameter changes) when it is missing or damaged; nullptr when that preset no
    longer loads. */
std::unique_ptr<juce::XmlElement> getPresetResetValues (juce::AudioProcessorValueTreeState& parameters);

/** The normalised value 0..1 to reset the parameter to: its snapshot value when the
    snapshot has a finite one for id, else its default. */
float getPresetResetValue (const juce::RangedAudioParameter& parameter, const juce::String& id,
                           const juce::XmlElement* snapshot);
