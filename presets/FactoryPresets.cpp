/*
 * Expands the compact factory records into complete parameter states and answers lookups by preset
 * id. applyFactoryPreset starts from the defaults and lays the settings over them in a fixed
 * order: global values, sidechain EQ, the single band, then the multiband blocks, with later steps
 * overwriting earlier ones. After the reset, values pass through setStateParameterValue, which
 * makes them legal for the parameter's range. The parameter objects serve only for lookup,
 * defaults and ranges; results go into the caller's ValueTree. The reduction-limit rule is also
 * used by the version 27 migration, so changing it affects both new installs and migrated files.
 */
#include "FactoryPresets.h"

#include "ParameterIds.h"
#include "PresetNames.h"
#include "PresetParameters.h"

#include <cmath>

namespace
{
    // Consulted for single-band records only; a multiband record takes its default from its first
    // band. A factory preset not listed here gets AutoGain on.
    const char* const autoGainOffPresets[] {
        "Drums/Kick Control", "Mix Bus/Mid Side Control", "Creative/Pump Machine", "Creative/Transient Sculptor",
        "Creative/Low End Tamer", "Creative/Peak Catcher", "Vocals/Precision De-Esser", "Vocals/Plosive Control",
        "Drums/Cymbal Control", "Bass/Upper Bass Control", "Bass/Kick Sidechain Ducking", "Guitars/Harshness Tamer",
        "Creative/Resonance Control", "Creative/Harmonic Contrast", "Mastering/Transparent Glue",
        "Mastering/Transient Control", "Mastering/Analog Polish", "Mastering/Low Mid Cleanup",
        "Mastering/High End Smoothness"
    };

    // Presets, categories and bands whose limits the factory reduction-limit rule keeps.
    const char* const limitRuleExcludedPrefixes[] { "Mastering/", "Mix Bus/" };

    const char* const limitRuleExcludedIds[] {
        "Drums/Drum Bus Glue", "Drums/Tape Drum Bus", "Drums/Parallel Drum Color", "Vocals/Precision De-Esser",
        "Vocals/Plosive and Sibilance Control", "Drums/Cymbal Control", "Drums/Cymbal and Low Mid Control",
        "Guitars/Harshness Tamer", "Creative/Resonance Control"
    };

    struct ExcludedBand
    {
        const char* id;
        int bandIndex;
    };

    // Band indices count from zero, so these are the fourth and the third band. The other bands of
    // the two presets still follow the rule.
    const ExcludedBand limitRuleExcludedBands[] {
        { "Vocals/Body Presence and Air", 3 },
        { "Bass/Dirty Mids Clean Sub", 2 }
    };

    // The comparisons are case-sensitive, so ids must be spelled exactly as in the record table.
    bool isLimitRuleExcluded (const juce::String& id, int bandIndex)
    {
        for (auto* prefix : limitRuleExcludedPrefixes)
            if (id.startsWith (prefix))
                return true;

        for (auto* excluded : limitRuleExcludedIds)
            if (id == excluded)
                return true;

        for (const auto& band : limitRuleExcludedBands)
            if (id == band.id && bandIndex == band.bandIndex)
                return true;

        return false;
    }

    /** The stored limit 24 - limitDb (single precision) as a parameter value. */
    float limitParameterValue (float limitDb)
    {
        // The result falls as the limit rises: a limit of 8 gives 16 and a limit of 24 gives 0,
        // before the conversion to a parameter value.
        const float stored = 24.0f - limitDb;
        return (float) grLimitFromStored ((double) stored);
    }

    float recordBandLimitDb (const FactoryPresetRecord& record, int bandIndex)
    {
        if (record.bandCount < 2)
            return record.limitDb;

        // The index is clamped to the five array slots, so an index out of range reads the nearest
        // block and not memory outside the array.
        return record.bands[(size_t) juce::jlimit (0, 4, bandIndex)].limitDb;
    }

    /** Applies the record's sidechain-EQ entries to bands 1..5 after switching all ten off. */
    void applyEqEntries (juce::AudioProcessorValueTreeState& parameters, juce::ValueTree& state,
                         const FactoryPresetRecord& record)
    {
        auto set = [&] (const juce::String& id, float value) { setStateParameterValue (parameters, state, id, value); };

        // All ten bands are switched off although a record fills at most five, so no band enabled
        // by the defaults stays active beside the entries.
        for (int n = 1; n <= 10; ++n)
            set ("scEq" + juce::String (n) + "_en", 2.0f);

        for (int k = 1; k <= 5; ++k)
        {
            const auto& entry = record.eqBands[(size_t) (k - 1)];

            // The first negative type ends the list; entries after it are ignored even if they are
            // filled in.
            if (entry.eqType < 0)
                break;

            const auto prefix = "scEq" + juce::String (k);
            set (prefix + "_type", (float) entry.eqType);
            set (prefix + "_freq", entry.frequencyHz);
            set (prefix + "_gain", entry.gainDb);
            set (prefix + "_q", entry.q);
            set (prefix + "_order", (float) entry.order);

            if (entry.eqType == 5)
            {
                set (prefix + "_spread", entry.spread);
                set (prefix + "_parity", (float) entry.parity);
            }

            // Here 0 switches the band on, while the 2 written above switches it off.
            set (prefix + "_en", 0.0f);
        }
    }

    /** Writes bands 1..5 of a multiband record. */
    void applyBandBlocks (juce::AudioProcessorValueTreeState& parameters, juce::ValueTree& state,
                          const FactoryPresetRecord& record, bool useLimitRule)
    {
        auto set = [&] (const juce::String& id, float value) { setStateParameterValue (parameters, state, id, value); };

        for (int b = 1; b <= 5; ++b)
        {
            // The flag is written for all five bands, so bands beyond the record's count are
            // switched off. Their other settings keep what the reset gave them.
            set (bandEnabledParameterId (b - 1), b <= record.bandCount ? 1.0f : 0.0f);

            if (b > record.bandCount)
                continue;

            const auto& s = record.bands[(size_t) (b - 1)];
            const auto band = b - 1;
            auto bandSet = [&] (const char* id, float value) { set (bandParameterId (band, id), value); };

            set (bandRangeParameterId (band, false), s.lowHz);
            set (bandRangeParameterId (band, true), s.highHz);

            // The record array and the id helpers count bands from zero, while the loop counts
            // from one.
            const auto limitDb = useLimitRule ? factoryReductionLimitDb (record, band) : s.limitDb;

            // Records hold thresholds as zero or negative and the parameter takes the opposite
            // sign: -18 is written as 18.
            bandSet ("threshold", -s.thresholdDb);
            bandSet ("ratio", s.ratio);
            // The parameter takes one fifth of the record's attack: 30 is written as 6.
            bandSet ("attack", s.attackMs * 0.2f);
            bandSet ("release", s.releaseMs);
            bandSet ("knee", s.kneeDb);
            bandSet ("saturation", s.saturationPercent);
            bandSet ("drywet", s.dryWetPercent);
            bandSet ("scDetectorMode", s.detectorMode);
            // An unlimited 24 is written directly as 0. The exact comparison holds because the
            // rule returns limits of 22 and above unchanged.
            bandSet ("grLimit", limitDb == 24.0f ? 0.0f : limitParameterValue (limitDb));
            bandSet ("compressorHarmonics", (float) s.style);
            bandSet ("auto", s.autoGain ? 1.0f : 0.0f);
            bandSet ("link", 100.0f);
            bandSet ("msMode", 0.0f);
            bandSet ("gain", 0.0f);
            bandSet ("scMix", 0.0f);
        }
    }
}

juce::String getFactoryPresetId (const FactoryPresetRecord& record)
{
    if (record.fullName == nullptr)
        return {};

    const juce::String fullName (juce::CharPointer_UTF8 (record.fullName));

    // Only the length is checked, not the prefix text. "Factory/Compression/Drums/Hot Snare" gives
    // "Drums/Hot Snare", and a name of exactly the prefix length gives an empty id.
    if (fullName.length() < factoryFullNamePrefixLength)
        return {};

    return fullName.substring (factoryFullNamePrefixLength);
}

const FactoryPresetRecord* findFactoryPreset (const juce::String& id)
{
    // The match is case-sensitive, unlike the one in getFactoryAutoGainDefault. The null name of
    // the terminating record ends the walk.
    for (const auto* record = factoryPresets; record->fullName != nullptr; ++record)
        if (getFactoryPresetId (*record) == id)
            return record;

    return nullptr;
}

void setStateParameterValue (juce::AudioProcessorValueTreeState& parameters, juce::ValueTree& state,
                             const juce::String& id, float value)
{
    auto* parameter = parameters.getParameter (id);

    // An unknown id is ignored, and so is a parameter without a child in the state. No child is
    // created, so the set of entries in the state stays the same.
    if (parameter == nullptr)
        return;

    auto child = findStateChild (state, id);

    if (! child.isValid())
        return;

    const auto& range = parameter->getNormalisableRange();
    auto normalised = range.convertTo0to1 (range.snapToLegalValue (value));

    // Written as a negated comparison so that NaN, which fails every comparison, also ends up as
    // 0.
    if (! (normalised >= 0.0f))
        normalised = 0.0f;
    else if (normalised > 1.0f)
        normalised = 1.0f;

    // Converting back from the 0 to 1 form can land slightly off a step, so the value is snapped
    // again. The state holds the real value, not the normalised one.
    const auto legal = range.snapToLegalValue (range.convertFrom0to1 (normalised));
    child.setProperty (stateValueProperty(), (double) legal, nullptr);
}

void resetStateToDefaults (juce::AudioProcessorValueTreeState& parameters, juce::ValueTree& state)
{
    // A ValueTree is a handle to shared data, so setting a property on the loop's copy changes the
    // state itself.
    for (auto child : state)
    {
        const auto id = child.getProperty (stateIdProperty()).toString();

        // Excluded parameters keep the value the state already has, so loading a factory preset
        // does not reset them.
        if (isPresetExcludedParameterId (id))
            continue;

        auto* parameter = parameters.getParameter (id);

        if (parameter == nullptr)
            continue;

        // JUCE gives the default in the 0 to 1 form, so it is converted through the range before
        // it is stored.
        auto normalised = parameter->getDefaultValue();

        if (! (normalised >= 0.0f))
            normalised = 0.0f;
        else if (normalised > 1.0f)
            normalised = 1.0f;

        const auto& range = parameter->getNormalisableRange();
        child.setProperty (stateValueProperty(), (double) range.snapToLegalValue (range.convertFrom0to1 (normalised)), nullptr);
    }
}

float factoryReductionLimitDb (const FactoryPresetRecord& record, int bandIndex)
{
    const auto limit = recordBandLimitDb (record, bandIndex);

    // Records introduced with version 27 or later already carry their final limit. The negated
    // test also returns zero, negative and NaN limits unchanged.
    if (record.installVersion >= 27 || ! (limit > 0.0f) || limit >= 22.0f)
        return limit;

    if (isLimitRuleExcluded (getFactoryPresetId (record), bandIndex))
        return limit;

    // Examples: 8 becomes 12, 12 becomes 18, and 18 would become 24 but is held at 22, so the rule
    // cannot turn a limit into the unlimited 24.
    return juce::jmin (limit >= 12.0f ? limit + 6.0f : limit + 4.0f, 22.0f);
}

int getFactoryAutoGainDefault (const juce::String& id)
{
    for (const auto* record = factoryPresets; record->fullName != nullptr; ++record)
    {
        // Case is ignored here, so an id that differs from the record only in case still finds its
        // default.
        if (! presetNamesEqualIgnoringCase (getFactoryPresetId (*record), id))
            continue;

        if (record->bandCount > 1)
            return record->bands[0].autoGain ? 1 : 0;

        for (auto* off : autoGainOffPresets)
            if (presetNamesEqualIgnoringCase (id, off))
                return 0;

        return 1;
    }

    // Tells an unknown id apart from a factory preset whose AutoGain is off, which gives 0.
    return -1;
}

void applyFactoryPreset (juce::AudioProcessorValueTreeState& parameters, juce::ValueTree& state,
                         const FactoryPresetRecord& record, bool useLimitRule)
{
    auto set = [&] (const juce::String& id, float value) { setStateParameterValue (parameters, state, id, value); };

    // 1-2: defaults, then the AutoGain default of the preset.
    resetStateToDefaults (parameters, state);
    // Must follow the reset, which would otherwise overwrite this value with the parameter's own
    // default.
    set ("auto", (float) getFactoryAutoGainDefault (getFactoryPresetId (record)));

    // 3-7: global compressor settings.
    set ("threshold", -record.thresholdDb);
    set ("ratio", record.ratio);
    set ("attack", record.attackMs * 0.2f);
    set ("release", record.releaseMs);
    set ("knee", record.kneeDb);
    set ("saturation", record.saturationPercent);
    set ("drywet", record.dryWetPercent);
    set ("scDetectorMode", record.detectorMode);
    set ("ahead", record.lookahead);
    set ("link", record.linkPercent);
    // For a single-band record this is the limit that counts, so the rule is asked for band 0.
    set ("grLimit", limitParameterValue (useLimitRule ? factoryReductionLimitDb (record, 0) : record.limitDb));

    if (record.externalSidechain)
        set ("scMix", 100.0f);

    set ("msMode", record.midSide ? 1.0f : 0.0f);
    set ("compressorHarmonics", (float) record.style);

    // 8-10: sidechain EQ.
    set ("scEq1_freq", record.sidechainHighPassHz);

    // Either edge is enough: a range of 20 to 8000 counts as limited, and 20 to 20000 does not.
    const bool bandLimited = record.bandLowHz > 20.0f || record.bandHighHz < 20000.0f;

    // The range is repeated in the sidechain EQ, with the lower edge as the frequency of band 1
    // and the upper edge on band 3 as a Low Pass. Hot Snare is left out, so its range reaches only
    // the compressor band below.
    if (bandLimited && juce::String (record.fullName) != "Factory/Compression/Drums/Hot Snare")
    {
        set ("scEq1_freq", record.bandLowHz);
        set ("scEq1_order", 2.0f);
        set ("scEq3_type", 4.0f);
        set ("scEq3_freq", record.bandHighHz);
        set ("scEq3_order", 2.0f);
    }

    const bool hasEqEntries = record.eqBands[0].eqType >= 0;

    // Comes after the range settings, so where an entry uses band 1 or 3 its own values win.
    if (hasEqEntries)
        applyEqEntries (parameters, state, record);

    // 11: single band over the record's range.
    set ("mbCount", 1.0f);
    set ("mbEnabled1", 1.0f);
    set ("compBandLow", record.bandLowHz);
    set ("compBandHigh", record.bandHighHz);
    // Style 0 gets no randomness and the other styles get 15. A multiband record replaces this
    // with its own value below.
    set ("analogRandomness", record.style != 0 ? 15.0f : 0.0f);

    // 12: multiband records.
    if (record.bandCount > 1)
    {
        set ("mbCount", (float) record.bandCount);
        set ("analogRandomness", record.randomness);

        // Without entries of its own, a multiband record runs with the sidechain EQ off, and the
        // frequency set from sidechainHighPassHz goes back to 20. With entries, the bands set up
        // by applyEqEntries must stay.
        if (! hasEqEntries)
        {
            set ("scEq1_freq", 20.0f);

            for (int n = 1; n <= 10; ++n)
                set ("scEq" + juce::String (n) + "_en", 2.0f);
        }

        applyBandBlocks (parameters, state, record, useLimitRule);
    }
}
