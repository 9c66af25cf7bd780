#pragma once

#include "FactoryPresetRecord.h"

#include <juce_audio_processors/juce_audio_processors.h>

/*  The factory presets as behaviour: writing a record into a private copy of the
    parameter state, the factory reduction-limit rule, the Init reset and the AutoGain
    defaults.

    Everything here reads the constant table and the parameter layout and writes only
    the caller's state copy: the live parameters and the host never see it. Reentrant;
    any thread.
*/

/** The preset id of a record: its fullName without "Factory/Compression/" (empty when
    the name is shorter or null). */
juce::String getFactoryPresetId (const FactoryPresetRecord& record);

/** The record whose id equals id (with case), or nullptr. */
const FactoryPresetRecord* findFactoryPreset (const juce::String& id);

/** Writes one value into the state copy: clamped to the parameter's range and snapped
    to its step in single precision, stored as a double without undo. Does nothing when
    the parameter or its child in state is missing. */
void setStateParameterValue (juce::AudioProcessorValueTreeState& parameters, juce::ValueTree& state,
                             const juce::String& id, float value);

/** Sets every parameter of state except quality, filter phase and randomness to its
    default (the default of "auto" being the AutoGain-at-start-up preference as it was
    when the instance was created). */
void resetStateToDefaults (juce::AudioProcessorValueTreeState& parameters, juce::ValueTree& state);

/** The reduction limit in dB that factory presets get for a band (index 0..4): the
    record's limit raised by 6 dB (12 dB and above) or 4 dB (below), at most 22 dB,
    except for unlimited or high limits, records of version 27 and later, and the
    excluded categories, presets and bands. */
float factoryReductionLimitDb (const FactoryPresetRecord& record, int bandIndex);

/** 1 when the factory preset of this id (compared without regard to case, otherwise
    unchanged) starts with AutoGain on, 0 when off, -1 when no record has the id. */
int getFactoryAutoGainDefault (const juce::String& id);

/** Writes the record into the state copy: a reset to the defaults, then the record's
    global settings, sidechain EQ, band range and, for multiband records, each band's
    block. With useLimitRule the limits come from factoryReductionLimitDb. */
void applyFactoryPreset (juce::AudioProcessorValueTreeState& parameters, juce::ValueTree& state,
                         const FactoryPresetRecord& record, bool useLimitRule);
