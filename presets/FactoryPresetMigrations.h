#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/*  One-off migrations of installed factory presets, one per install version of the
    factory-preset installer. Each changes an installed preset only while the file still
    holds what an older release wrote there (within the migration's tolerance), so a
    preset the user edited keeps the user's values and a deleted one stays deleted.

    Each returns an error text: empty when finished (also when there was nothing to do),
    otherwise the text of the first write that failed; presets migrated before it keep
    their new content. The parameter state is read only (lookup and ranges); the working
    state is the installer's copy of it, which the migrations only copy.

    They run only inside installFactoryPresets, under its installation lock, on its
    thread.
*/

/** Version 4: rewrites "Drums/Snare Punch" from its current record when every stored
    value equals the old factory preset within 0.00001; the file's AutoGain carries over. */
juce::String migrateSnarePunchPreset (juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& workingState);

/** Version 5: appends the factory AutoGain value to installed factory presets without one. */
juce::String addFactoryAutoGainValues();

/** The id of the preset that version 6 installs from its embedded text. */
inline const char* const guitarCrunchPresetId = "Guitars/Guitar Crunch";

/** Version 6: installs "Guitars/Guitar Crunch" from its embedded text when it is not
    installed, or over the installed one when forced. */
juce::String installGuitarCrunchPreset (bool force);

/** Version 7: moves the reduction limit of 19 presets from an old to a new value. */
juce::String updateFactoryReductionLimits();

/** Version 8: appends mbCount 1 and mbEnabled1 1 to factory presets without any "mb" value. */
juce::String migratePresetsToMultiband();

/** Version 10: "Creative/Peak Catcher" lookahead 3 -> 11. */
juce::String updatePeakCatcherLookahead();

/** Version 13: sidechain EQ of "Vocals/Plosive Control". */
juce::String updatePlosiveControlEq (juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& workingState);

/** Version 14: band range, limit and EQ band 1 of "Vocals/Plosive Control". */
juce::String updatePlosiveControlLimits (juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& workingState);

/** Version 15: band range and EQ of "Vocals/Plosive and Sibilance Control". */
juce::String updatePlosiveAndSibilanceControl (juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& workingState);

/** Version 16: attack and EQ band 2 of "Vocals/Plosive Control". */
juce::String updatePlosiveControlAttack (juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& workingState);

/** Versions 17 (false, false), 18 (true, false) and 19 (true, true): ratio, knee,
    threshold and limit of the two plosive presets. */
juce::String updatePlosiveRatio (juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& workingState,
                                 bool secondStep, bool thirdStep);

/** Versions 20 (false, false), 21 (true, false) and 22 (true, true): threshold, release,
    detector and lookahead of the two plosive presets. */
juce::String alignPlosivePresets (juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& workingState,
                                  bool secondStep, bool thirdStep);

/** Version 24: band range of "Drums/Hot Snare" 20..20000 -> 134..19850. */
juce::String updateHotSnareBand();

/** Version 25: sidechain-EQ bands 1 to 3 of "Drums/Hot Snare". */
juce::String updateHotSnareEq (juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& workingState);

/** Version 26: upper band edge 11000 -> 14000 of "Vocals/Precision De-Esser" and of band 2
    of "Vocals/Plosive and Sibilance Control". */
juce::String updateDeEsserBand();

/** Version 27: per-band reduction limits of installed presets by the factory
    reduction-limit rule. */
juce::String updateTrackReductionLimits();
