// The migrations that compare an installed preset with rebuilt factory presets: an old
// reference record (what a release shipped) and a new one, each applied to a copy of
// the installer's working state.

#include "FactoryPresetMigrations.h"

#include "FactoryPresets.h"
#include "MigratingPreset.h"
#include "PresetFile.h"
#include "PresetParameters.h"
#include "PresetXml.h"

#include <cmath>
#include <functional>
#include <limits>

namespace
{
    const char* const plosiveControlId = "Vocals/Plosive Control";
    const char* const plosiveAndSibilanceId = "Vocals/Plosive and Sibilance Control";

    // Appended to a band number by eqId: band 1 with "_freq" gives "scEq1_freq". Ids count bands
    // from 1 while the record's array counts from 0, so a patch to eqBands[0] goes with the scEq1
    // ids.
    const char* const eqSuffixes[] { "_en", "_type", "_freq", "_gain", "_q", "_order" };

    juce::String eqId (int band, const char* suffix)
    {
        return "scEq" + juce::String (band) + suffix;
    }

    // Overwrites whole eqBands elements in an old record, so that nothing of the current EQ
    // settings is left in the old reference.
    constexpr FactoryEqBand noEqEntry {};

    /** A reference state: the record applied, without the limit rule, to a deep copy of
        the working state. */
    juce::ValueTree buildReferenceState (juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& workingState,
                                         const FactoryPresetRecord& record)
    {
        // The copy keeps the caller's working state untouched and gives the old and the new
        // reference the same starting point.
        auto state = workingState.createCopy();
        applyFactoryPreset (parameters, state, record, false);
        return state;
    }

    /** The "value" of the first child with the id; not a number when missing. */
    double referenceValue (const juce::ValueTree& state, const juce::String& id)
    {
        const auto child = findStateChild (state, id);

        // Zero is a legitimate value, so a missing one is reported as NaN. Comparisons with NaN
        // are false, which is why callers ask hasReferenceValue first.
        if (! child.isValid() || ! child.hasProperty (stateValueProperty()))
            return std::numeric_limits<double>::quiet_NaN();

        return (double) child.getProperty (stateValueProperty());
    }

    bool hasReferenceValue (const juce::ValueTree& state, const juce::String& id)
    {
        const auto child = findStateChild (state, id);
        return child.isValid() && child.hasProperty (stateValueProperty());
    }

    /** One installed preset with its old and new reference states. */
    class ReferenceEdit
    {
    public:
        // Holds the preset by reference, so the preset must outlive this object. The two states
        // are its own and are only read.
        ReferenceEdit (MigratingPreset& presetToEdit, juce::ValueTree oldReference, juce::ValueTree newReference)
            : preset (presetToEdit), oldState (std::move (oldReference)), newState (std::move (newReference))
        {
        }

        // Compares in the stored form, so the tolerance is in file units, also for a limit id that
        // toStoredPresetValue converts. It reads the live element tree: once an id has been
        // written, later calls see the new value. An id that the old reference lacks never
        // matches.
        bool matchesOldValue (const juce::String& id, double tolerance = 0.001) const
        {
            if (! hasReferenceValue (oldState, id))
                return false;

            const auto* element = findParameterElement (preset.getRoot(), id);
            return valueAttributeWithin (element, toStoredPresetValue (id, referenceValue (oldState, id)), tolerance);
        }

        /** True when every id matches the old reference (stopping at the first that does not). */
        bool matchOldValues (std::initializer_list<juce::String> ids, double tolerance = 0.001) const
        {
            for (const auto& id : ids)
                if (! matchesOldValue (id, tolerance))
                    return false;

            return true;
        }

        // Lets an edit test a whole group of ids before its first write, so that the group is
        // copied completely or not at all.
        bool canCopyNewValue (const juce::String& id) const
        {
            return findParameterElement (preset.getRoot(), id) != nullptr && hasReferenceValue (newState, id);
        }

        // A value that differs from the old reference is taken as the user's own and stays as it
        // is.
        void updateIfOldValue (const juce::String& id)
        {
            if (matchesOldValue (id, 0.001) && hasReferenceValue (newState, id))
                write (id);
        }

        // Does not look at the old value; the caller must have established that the setting may be
        // overwritten.
        void copyNewValue (const juce::String& id)
        {
            if (canCopyNewValue (id))
                write (id);
        }

        bool hasChanged() const noexcept { return changed; }

    private:
        void write (const juce::String& id)
        {
            if (auto* element = findParameterElement (preset.getRoot(), id))
            {
                // Attributes hold text in the stored form: a plain 250 becomes "250.000000000".
                element->setAttribute ("value", formatPresetValue (toStoredPresetValue (id, referenceValue (newState, id))));
                // Records that a write took place, not that the value differs, and it is what
                // makes migrateAgainstReferences write the file back.
                changed = true;
            }
        }

        MigratingPreset& preset;
        juce::ValueTree oldState, newState;
        bool changed = false;
    };

    using RecordPatch = std::function<void (FactoryPresetRecord&)>;

    /** The frame of the reference migrations: locate and read the preset, build the two
        reference states from patched copies of its record, compare and write, then
        stage, verify and replace when anything changed. */
    juce::String migrateAgainstReferences (juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& workingState,
                                           const juce::String& presetId, const RecordPatch& makeNew, const RecordPatch& makeOld,
                                           const std::function<void (ReferenceEdit&)>& edit,
                                           const juce::String& stagingError, const juce::String& replacingError)
    {
        MigratingPreset preset;

        // An empty string means "no error", so a preset that does not open is skipped in the same
        // way as one that needs no change.
        if (! preset.open (presetId))
            return {};

        const auto* record = findFactoryPreset (presetId);

        if (record == nullptr)
            return {};

        // The old record starts from the new one, not from the factory record. makeOld therefore
        // lists only what differs between the two steps, and a value pinned by makeNew is shared
        // by both references unless makeOld replaces it.
        auto newRecord = *record;
        makeNew (newRecord);
        auto oldRecord = newRecord;
        makeOld (oldRecord);

        ReferenceEdit reference (preset,
                                 buildReferenceState (parameters, workingState, oldRecord),
                                 buildReferenceState (parameters, workingState, newRecord));
        edit (reference);

        // Without a write the file is left alone, so values the user has changed do not even cause
        // a rewrite.
        if (! reference.hasChanged())
            return {};

        return preset.writeBack (stagingError, replacingError);
    }

    // Serves as makeNew where the factory record as it stands is the target.
    const RecordPatch unchanged = [] (FactoryPresetRecord&) {};
}

//==============================================================================
juce::String migrateSnarePunchPreset (juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& workingState)
{
    // Unlike the migrations below, this one replaces the whole file instead of single attributes.
    // It first proves that the file holds the old preset and nothing else: each parameter in it
    // must match the old reference, and each expected parameter must be in it. Any deviation
    // returns an empty string and leaves the file alone.
    const juce::String presetId ("Drums/Snare Punch");
    MigratingPreset preset;

    if (! preset.open (presetId))
        return {};

    const auto* record = findFactoryPreset (presetId);

    if (record == nullptr)
        return {};

    // The old preset is described by its differences from the factory record: a limit of 10 dB and
    // type -1 in the first EQ entry.
    auto oldRecord = *record;
    oldRecord.limitDb = 10.0f;
    oldRecord.eqBands[0].eqType = -1;
    const auto oldState = buildReferenceState (parameters, workingState, oldRecord);

    auto& root = preset.getRoot();

    // A child with another tag would be lost when the file is rebuilt, so its presence ends the
    // migration.
    for (auto* child : root.getChildIterator())
        if (! hasTagIgnoringCase (*child, "Parameter"))
            return {};

    juce::StringArray noted;
    auto autoValue = std::numeric_limits<double>::quiet_NaN();

    for (auto* child : root.getChildIterator())
    {
        const auto id = child->getStringAttribute ("id");
        const auto value = readValueAttribute (child);

        // "auto" is not compared with the reference. Its value is remembered and carried into the
        // new file; NaN, from a value that could not be read, is let through and later leaves the
        // new state's own value in place.
        if (id == "auto")
        {
            if (! std::isnan (value) && value != 0.0 && value != 1.0)
                return {};

            autoValue = value;
            continue;
        }

        // The rebuilt file could not preserve a second entry for the same id, so a repeated id
        // counts as a deviation.
        if (id == "oversampling" || id == "filterPhase" || noted.contains (id))
            return {};

        // The first two tests must precede the subtraction: a NaN difference is not greater than
        // 0.00001 and would pass as a match. The tolerance is much tighter than the 0.001 of
        // ReferenceEdit because a match here leads to the whole file being replaced.
        if (! hasReferenceValue (oldState, id) || ! std::isfinite (value)
            || std::abs (value - toStoredPresetValue (id, referenceValue (oldState, id))) > 0.00001)
            return {};

        noted.add (id);
    }

    // The reverse direction: a parameter the old reference has but the file lacks also counts as a
    // change. Ids starting with "mb" may be absent, though when present they had to match in the
    // loop above.
    for (const auto& child : oldState)
    {
        const auto id = child.getProperty (stateIdProperty()).toString();

        if (id == "auto" || id == "oversampling" || id == "filterPhase" || id.startsWith ("mb"))
            continue;

        // Only children with a value and a live parameter are expected in a file.
        if (! child.hasProperty (stateValueProperty()) || parameters.getParameter (id) == nullptr)
            continue;

        if (! noted.contains (id))
            return {};
    }

    // This path does not go through writeBack, so the preset is asked here, after all comparisons
    // and before anything is written.
    if (! preset.isUnchanged())
        return {};

    auto newState = workingState.createCopy();
    applyFactoryPreset (parameters, newState, *record, false);

    // findStateChild returns a handle into newState, so setting the property here changes what is
    // written below. The null argument means that no undo step is recorded.
    if (std::isfinite (autoValue))
        if (auto autoChild = findStateChild (newState, "auto"); autoChild.isValid())
            autoChild.setProperty (stateValueProperty(), autoValue, nullptr);

    return writePresetFile (parameters, newState, preset.getFile(), true);
}

juce::String updatePlosiveControlEq (juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& workingState)
{
    // Pins the 13 dB and 250 Hz that updatePlosiveControlLimits and updatePlosiveControlAttack
    // take as their old values. A file updated here can be matched by those two only when they run
    // after this one.
    auto makeNew = [] (FactoryPresetRecord& r)
    {
        r.eqBands[0].gainDb = 13.0f;
        r.eqBands[1].frequencyHz = 250.0f;
    };

    auto makeOld = [] (FactoryPresetRecord& r)
    {
        r.eqBands[0] = { 0, 25.0f, 0.0f, 0.707f, 2, 75.0f, 0 };
        r.eqBands[1] = { 2, 110.0f, 5.0f, 1.0f, 2, 75.0f, 0 };
        r.eqBands[2].eqType = 4;
        r.eqBands[2].frequencyHz = 250.0f;
        r.eqBands[2].q = 0.707f;
        r.eqBands[2].order = 4;
        r.eqBands[2].spread = 75.0f;
    };

    auto edit = [] (ReferenceEdit& e)
    {
        juce::StringArray checked;

        // All six settings of bands 1 to 3 and the enable ids of bands 4 to 10 make 18 + 7 = 25
        // ids. One mismatch means the EQ was edited, and then no band is touched.
        for (int band = 1; band <= 3; ++band)
            for (auto* suffix : eqSuffixes)
                checked.add (eqId (band, suffix));

        for (int band = 4; band <= 10; ++band)
            checked.add (eqId (band, "_en"));

        for (const auto& id : checked)
            if (! e.matchesOldValue (id))
                return;

        // Thirteen ids are written: six each for bands 1 and 2, and the enable of band 3. The
        // other settings of band 3 stay in the file as they are.
        juce::StringArray copied;

        for (int band = 1; band <= 2; ++band)
            for (auto* suffix : eqSuffixes)
                copied.add (eqId (band, suffix));

        copied.add ("scEq3_en");

        // A separate pass before the writes: if the file lacks one of the elements, returning from
        // inside the copying loop would leave a mixture of old and new EQ.
        for (const auto& id : copied)
            if (! e.canCopyNewValue (id))
                return;

        for (const auto& id : copied)
            e.copyNewValue (id);
    };

    return migrateAgainstReferences (parameters, workingState, plosiveControlId, makeNew, makeOld, edit,
                                     "Could not stage Plosive Control EQ update.", "Could not update Plosive Control EQ.");
}

juce::String updatePlosiveControlLimits (juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& workingState)
{
    // Old values are a limit of 6 dB, an upper band edge of 220 Hz and a first EQ gain of 13 dB;
    // the targets come from the factory record.
    auto makeOld = [] (FactoryPresetRecord& r)
    {
        r.limitDb = 6.0f;
        r.bandHighHz = 220.0f;
        r.eqBands[0].gainDb = 13.0f;
    };

    auto edit = [] (ReferenceEdit& e)
    {
        // The upper edge moves only while the band count and lower edge are also the old ones,
        // since it has no meaning apart from them. The limit below is judged on its own.
        if (e.matchOldValues ({ "mbCount", "compBandLow" }))
            e.updateIfOldValue ("compBandHigh");

        e.updateIfOldValue ("grLimit");

        // The gain is missing from this list because updateIfOldValue tests it itself.
        if (e.matchOldValues ({ "scEq1_en", "scEq1_type", "scEq1_freq", "scEq1_q", "scEq1_order" }))
            e.updateIfOldValue ("scEq1_gain");
    };

    return migrateAgainstReferences (parameters, workingState, plosiveControlId, unchanged, makeOld, edit,
                                     "Could not stage Plosive Control limits update.", "Could not update Plosive Control limits.");
}

juce::String updatePlosiveAndSibilanceControl (juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& workingState)
{
    auto makeOld = [] (FactoryPresetRecord& r)
    {
        r.bands[0].highHz = 190.0f;

        for (auto& entry : r.eqBands)
            entry = noEqEntry;
    };

    auto edit = [] (ReferenceEdit& e)
    {
        // An unconditional copy is enough, as compBandHigh has just been matched.
        if (e.matchOldValues ({ "mbCount", "compBandLow", "compBandHigh" }))
            e.copyNewValue ("compBandHigh");

        // Returning from here on does not undo the band edge written above: hasChanged is already
        // true, so that edit still reaches the file.
        for (int band = 1; band <= 10; ++band)
            if (! e.matchesOldValue (eqId (band, "_en")))
                return;

        juce::StringArray copied;

        for (int band = 1; band <= 2; ++band)
            for (auto* suffix : eqSuffixes)
                copied.add (eqId (band, suffix));

        for (const auto& id : copied)
            if (! e.canCopyNewValue (id))
                return;

        for (const auto& id : copied)
            e.copyNewValue (id);
    };

    return migrateAgainstReferences (parameters, workingState, plosiveAndSibilanceId, unchanged, makeOld, edit,
                                     "Could not stage Plosive and Sibilance Control update.",
                                     "Could not update Plosive and Sibilance Control.");
}

juce::String updatePlosiveControlAttack (juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& workingState)
{
    // The old values are a 3 ms attack and 250 Hz for the second EQ band. The edit treats them
    // separately, so a user's change to one does not hold back the other.
    auto makeOld = [] (FactoryPresetRecord& r)
    {
        r.attackMs = 3.0f;
        r.eqBands[1].frequencyHz = 250.0f;
    };

    auto edit = [] (ReferenceEdit& e)
    {
        if (e.matchesOldValue ("mbCount"))
            e.updateIfOldValue ("attack");

        if (e.matchesOldValue ("scEq2_type") && e.matchesOldValue ("scEq2_en"))
            e.updateIfOldValue ("scEq2_freq");
    };

    return migrateAgainstReferences (parameters, workingState, plosiveControlId, unchanged, makeOld, edit,
                                     "Could not stage Plosive Control attack update.", "Could not update Plosive Control attack.");
}

juce::String updatePlosiveRatio (juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& workingState,
                                 bool secondStep, bool thirdStep)
{
    // Runs Plosive Control first, then Plosive and Sibilance Control, whose record carries the
    // settings in bands[0] as well. With neither flag the ratio goes from 4 to 8; with secondStep
    // alone it goes from 8 to the record's ratio, and the knee from 6 dB to the record's; with
    // both flags only threshold and limit move. The steps must run in that order, since each takes
    // the previous result as its old value.
    for (const bool multiband : { false, true })
    {
        auto makeNew = [=] (FactoryPresetRecord& r)
        {
            if (thirdStep)
            {
                // The third step lowers the threshold by 5 dB: from -20 to -25, or from -25 to -30
                // in the multiband preset.
                r.thresholdDb = multiband ? -30.0f : -25.0f;

                if (multiband)
                    r.bands[0].thresholdDb = -30.0f;
            }
            else
            {
                r.limitDb = 12.0f;
                r.thresholdDb = multiband ? -25.0f : -20.0f;

                if (multiband)
                {
                    r.bands[0].thresholdDb = -25.0f;
                    r.bands[0].limitDb = 12.0f;
                }
            }

            // The first step pins ratio 8 and a 6 dB knee as its result. Without this the new
            // reference would take the factory record's values and pass over the state that the
            // second step looks for.
            if (! secondStep)
            {
                r.ratio = 8.0f;
                r.kneeDb = 6.0f;

                if (multiband)
                {
                    r.bands[0].ratio = 8.0f;
                    r.bands[0].kneeDb = 6.0f;
                }
            }
        };

        auto makeOld = [=] (FactoryPresetRecord& r)
        {
            if (thirdStep)
            {
                r.ratio = 25.0f;
                r.kneeDb = 0.0f;
                r.limitDb = 12.0f;
                r.thresholdDb = multiband ? -25.0f : -20.0f;

                if (multiband)
                {
                    r.bands[0].thresholdDb = -25.0f;
                    r.bands[0].limitDb = 12.0f;
                    r.bands[0].ratio = 25.0f;
                    r.bands[0].kneeDb = 0.0f;
                }
            }
            else
            {
                // With the knee at 6 dB in both references of the first step, the ratio is the
                // difference there; the knee is edited only in the second.
                const float ratio = secondStep ? 8.0f : 4.0f;
                r.ratio = ratio;
                r.kneeDb = 6.0f;

                if (multiband)
                {
                    r.bands[0].ratio = ratio;
                    r.bands[0].kneeDb = 6.0f;
                }
            }

            // In its first step the multiband preset also moves its attack from 3 ms, its limit
            // from 8 to 12 dB, and its first EQ band from 72 Hz and 14 dB.
            if (! secondStep && ! thirdStep && multiband)
            {
                r.bands[0].attackMs = 3.0f;
                r.bands[0].limitDb = 8.0f;
                r.eqBands[0].frequencyHz = 72.0f;
                r.eqBands[0].gainDb = 14.0f;
            }
        };

        auto edit = [=] (ReferenceEdit& e)
        {
            auto eqBandOne = [&e]
            {
                // All six settings must be old before either is written. Each update then tests
                // its own id again, which still holds because writing the frequency does not alter
                // the gain.
                if (e.matchOldValues ({ "scEq1_type", "scEq1_en", "scEq1_freq", "scEq1_gain", "scEq1_q", "scEq1_order" }))
                {
                    e.updateIfOldValue ("scEq1_freq");
                    e.updateIfOldValue ("scEq1_gain");
                }
            };

            // Dynamics values are updated only for the old band layout. The EQ band does not
            // depend on that layout, so the multiband preset still gets its EQ change when the
            // user has moved a band edge.
            if (! e.matchOldValues ({ "mbCount", "compBandLow", "compBandHigh" }))
            {
                if (multiband && ! secondStep)
                    eqBandOne();

                return;
            }

            if (thirdStep)
            {
                e.updateIfOldValue ("threshold");
                e.updateIfOldValue ("grLimit");
            }
            else
            {
                e.updateIfOldValue ("ratio");
            }

            if (secondStep)
            {
                if (! thirdStep)
                    e.updateIfOldValue ("knee");

                return;
            }

            if (multiband)
            {
                e.updateIfOldValue ("attack");
                e.updateIfOldValue ("grLimit");
                eqBandOne();
            }
        };

        auto error = migrateAgainstReferences (parameters, workingState, multiband ? plosiveAndSibilanceId : plosiveControlId,
                                               makeNew, makeOld, edit,
                                               "Could not stage plosive ratio update.", "Could not update plosive ratio.");

        // Stops before the next preset, but one already replaced stays replaced. Repeating the
        // first step is harmless to it: its ratio is now 8, no longer matches 4 and is left alone.
        if (error.isNotEmpty())
            return error;
    }

    return {};
}

juce::String alignPlosivePresets (juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& workingState,
                                  bool secondStep, bool thirdStep)
{
    for (const bool multiband : { false, true })
    {
        // Without secondStep only the multiband preset is concerned.
        if (! multiband && ! secondStep)
            continue;

        // Pins what a later step expects to find: lookahead 2 until the third step, and in the
        // first step also threshold -25 and release 100 ms, which the second step takes as old.
        auto makeNew = [=] (FactoryPresetRecord& r)
        {
            if (! thirdStep)
                r.lookahead = 2.0f;

            if (! secondStep)
            {
                r.thresholdDb = -25.0f;
                r.bands[0].thresholdDb = -25.0f;
                r.releaseMs = 100.0f;
                r.bands[0].releaseMs = 100.0f;
            }
        };

        auto makeOld = [=] (FactoryPresetRecord& r)
        {
            if (thirdStep)
            {
                r.lookahead = 2.0f;
            }
            else if (secondStep)
            {
                r.thresholdDb = -25.0f;
                r.releaseMs = 100.0f;

                if (multiband)
                {
                    r.bands[0].thresholdDb = -25.0f;
                    r.bands[0].releaseMs = 100.0f;
                }
            }
            else
            {
                // The threshold of -30 is what the third step of updatePlosiveRatio gives this
                // preset, so that step has to come earlier. From here the threshold goes to -25
                // and the lookahead from 1 to 2, while the detector mode goes from 0.65 to the
                // record's value.
                r.thresholdDb = -30.0f;
                r.bands[0].thresholdDb = -30.0f;
                r.detectorMode = 0.65f;
                r.bands[0].detectorMode = 0.65f;
                r.lookahead = 1.0f;
            }
        };

        auto edit = [=] (ReferenceEdit& e)
        {
            if (! e.matchOldValues ({ "mbCount", "compBandLow", "compBandHigh" }))
                return;

            // The third step changes the lookahead alone, from 2 to the record's value; threshold
            // and release are not consulted.
            if (thirdStep)
            {
                e.updateIfOldValue ("ahead");
                return;
            }

            e.updateIfOldValue ("threshold");

            if (secondStep)
            {
                e.updateIfOldValue ("release");
            }
            else
            {
                e.updateIfOldValue ("scDetectorMode");
                e.updateIfOldValue ("ahead");
            }
        };

        auto error = migrateAgainstReferences (parameters, workingState, multiband ? plosiveAndSibilanceId : plosiveControlId,
                                               makeNew, makeOld, edit,
                                               "Could not stage aligned plosive preset.", "Could not update aligned plosive preset.");

        if (error.isNotEmpty())
            return error;
    }

    return {};
}

juce::String updateHotSnareEq (juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& workingState)
{
    auto makeOld = [] (FactoryPresetRecord& r)
    {
        for (auto& entry : r.eqBands)
            entry = noEqEntry;
    };

    auto edit = [] (ReferenceEdit& e)
    {
        // Tests everything before the first write: the enable ids of all ten bands, and for bands
        // 1 to 3 all six settings plus whether each can be copied. The tolerance of 0.01 is ten
        // times the default.
        for (int band = 1; band <= 10; ++band)
        {
            if (! e.matchesOldValue (eqId (band, "_en"), 0.01))
                return;

            if (band <= 3)
                for (auto* suffix : eqSuffixes)
                    if (! e.matchesOldValue (eqId (band, suffix), 0.01) || ! e.canCopyNewValue (eqId (band, suffix)))
                        return;
        }

        // Writes 3 x 6 = 18 values, each already found copyable above, so none is skipped
        // silently.
        for (int band = 1; band <= 3; ++band)
            for (auto* suffix : eqSuffixes)
                e.copyNewValue (eqId (band, suffix));
    };

    return migrateAgainstReferences (parameters, workingState, "Drums/Hot Snare", unchanged, makeOld, edit,
                                     "Could not stage Hot Snare EQ update.", "Could not update Hot Snare EQ.");
}
