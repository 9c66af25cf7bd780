/*
 * Edits installed preset files through their XML. A migration opens a preset by id with
 * MigratingPreset, finds the Parameter elements it needs, compares them with what it expects, and
 * only then sets new values and writes the file back. A preset that does not open or does not
 * match is passed over without an error, while a failed write ends the migration with its text.
 * The record table supplies the ids for the walks over all factory presets, and the limits for the
 * last migration. Guitar Crunch is different: it is written as a whole file from embedded text
 * through StagedFileWrite.
 */
#include "FactoryPresetMigrations.h"

#include "FactoryPresets.h"
#include "MigratingPreset.h"
#include "ParameterIds.h"
#include "PresetFileSystem.h"
#include "PresetLibrary.h"
#include "PresetParameters.h"
#include "PresetXml.h"
#include "StagedFileWrite.h"

namespace
{
    const char* const guitarCrunchId = guitarCrunchPresetId;

    // The limits here are decibels of reduction, while the file stores 24 minus that amount.
    // Smooth Vocal going from 8 to 14 therefore means that a stored 16 becomes 10.
    struct ReductionLimitUpdate
    {
        const char* id;
        double oldDb;
        double newDb;
    };

    // Limits that earlier releases shipped and the limits that replaced them.
    const ReductionLimitUpdate reductionLimitUpdates[] {
        { "Vocals/Smooth Vocal", 8, 14 },
        { "Vocals/Forward Vocal", 10, 16 },
        { "Vocals/Vintage Leveler", 10, 16 },
        { "Vocals/Velvet Vocal", 7, 14 },
        { "Vocals/Vocal Presence", 7, 14 },
        { "Vocals/Midrange Leveler", 7, 12 },
        { "Drums/Snare Punch", 10, 18 },
        { "Drums/Hot Snare", 10, 18 },
        { "Drums/Parallel Crush", 18, 24 },
        { "Drums/Dirty Parallel", 18, 24 },
        { "Drums/Kick Focus", 8, 14 },
        { "Bass/Even Bass", 8, 14 },
        { "Bass/Thick Bass", 8, 16 },
        { "Bass/Rich Bass", 7, 14 },
        { "Bass/Driven Bass", 10, 18 },
        { "Guitars/Acoustic Detail", 5, 10 },
        { "Guitars/Electric Warmth", 8, 14 },
        { "Guitars/Console Guitar", 6, 14 },
        { "Creative/Dirty Texture", 12, 20 },
    };

    /** Counts the "Parameter" children and tells whether one of them has an id that
        passes the test. */
    template <typename IdTest>
    bool countParameters (juce::XmlElement& root, IdTest&& test, int& count)
    {
        count = 0;
        bool found = false;

        for (auto* child : root.getChildIterator())
        {
            if (! hasTagIgnoringCase (*child, "Parameter"))
                continue;

            // The loop does not stop at the first hit, so the count covers every Parameter child.
            // Callers use a count of zero to leave a file without parameters alone.
            ++count;

            if (test (child->getStringAttribute ("id")))
                found = true;
        }

        return found;
    }

    // Does not look for an existing element with this id. Callers first make sure that the id is
    // absent, otherwise the file would hold it twice.
    void appendParameter (juce::XmlElement& root, const juce::String& id, const juce::String& valueText)
    {
        auto* element = root.createNewChildElement ("Parameter");
        element->setAttribute ("id", id);
        element->setAttribute ("value", valueText);
    }

    /** One element's value moved from expected to replacement (tolerance 0.00001). */
    juce::String updateSingleValue (const juce::String& presetId, const juce::String& parameterId,
                                    double expected, double replacement,
                                    const juce::String& stagingError, const juce::String& replacingError)
    {
        MigratingPreset preset;

        // A preset that does not open is a normal case, so the result is the empty text and not an
        // error.
        if (! preset.open (presetId))
            return {};

        auto* element = findParameterElement (preset.getRoot(), parameterId);

        // This test also makes a repeated run harmless: once Peak Catcher's 3 has become 11, the
        // comparison with 3 fails and nothing is written.
        if (! valueAttributeWithin (element, expected, 0.00001))
            return {};

        element->setAttribute ("value", formatPresetValue (replacement));
        return preset.writeBack (stagingError, replacingError);
    }

    // With fewer than two bands the global limit counts and the band blocks are ignored. The index
    // is not clamped here, so callers must keep it below the record's band count.
    float recordBandLimitDb (const FactoryPresetRecord& record, int bandIndex)
    {
        return record.bandCount < 2 ? record.limitDb : record.bands[(size_t) bandIndex].limitDb;
    }
}

//==============================================================================
juce::String addFactoryAutoGainValues()
{
    for (const auto* record = factoryPresets; record->fullName != nullptr; ++record)
    {
        const auto id = getFactoryPresetId (*record);
        MigratingPreset preset;

        if (! preset.open (id))
            continue;

        int count = 0;

        // An existing "auto" element is enough to skip the file, whatever its value.
        if (countParameters (preset.getRoot(), [] (const juce::String& childId) { return childId == "auto"; }, count) || count == 0)
            continue;

        // The id comes from the table itself, so the lookup finds a record and gives 0 or 1, not
        // the -1 it returns for unknown ids.
        appendParameter (preset.getRoot(), "auto", juce::String (getFactoryAutoGainDefault (id)));

        if (auto error = preset.writeBack ("Could not stage AutoGain preset update.", "Could not update preset AutoGain."); error.isNotEmpty())
            return error;
    }

    return {};
}

juce::String installGuitarCrunchPreset (bool force)
{
    const auto installed = findPresetName (guitarCrunchId);

    if (installed.isNotEmpty() && ! force)
        return {};

    // An installed preset is addressed by the name the lookup returned, so a forced install
    // overwrites that file. The constant id is used only when nothing was found.
    const auto file = getPresetFile (installed.isNotEmpty() ? installed : juce::String (guitarCrunchId));

    // An empty File means the name gave no usable path. Stopping here keeps the folder creation
    // and the staged write from working on it.
    if (file == juce::File())
        return juce::String ("Unsafe preset path: ") + guitarCrunchId;

    // The lookup by name can come back empty although a file stands at the target path. Unless
    // forced, that file is kept too.
    if (! force && isRegularFilePath (file))
        return {};

    if (auto created = createPresetFolder (file.getParentDirectory()); created.failed())
        return created.getErrorMessage();

    StagedFileWrite write (file);

    // The embedded text has bare line feeds, and the installed file gets CR LF line ends. The
    // complete text is staged before the move that puts it in place.
    if (! write.stage (juce::String (guitarCrunchPresetText).replace ("\n", "\r\n")))
        return "Could not stage Guitar Crunch preset.";

    if (! force)
    {
        // Another process may have installed it meanwhile: never replace that file.
        const auto outcome = write.moveIntoPlaceIfAbsent();

        if (outcome == StagedFileWrite::Outcome::targetExists)
            return {};

        return outcome == StagedFileWrite::Outcome::moved ? juce::String() : juce::String ("Could not install Guitar Crunch preset.");
    }

    // When forced, an existing target is no reason to stop, so this branch replaces it instead of
    // using the move that gives way to a present file.
    if (write.replaceTarget() != StagedFileWrite::Outcome::moved)
        return "Could not install Guitar Crunch preset.";

    return {};
}

juce::String updateFactoryReductionLimits()
{
    for (const auto& update : reductionLimitUpdates)
    {
        // Raising a limit lowers the stored value. Parallel Crush goes from 18 to 24, so 6 becomes
        // 0, the stored form of an unlimited reduction.
        auto error = updateSingleValue (update.id, "grLimit", 24.0 - update.oldDb, 24.0 - update.newDb,
                                        "Could not stage preset reduction limit update.",
                                        "Could not update preset reduction limit.");

        if (error.isNotEmpty())
            return error;
    }

    return {};
}

juce::String migratePresetsToMultiband()
{
    juce::StringArray ids;

    for (const auto* record = factoryPresets; record->fullName != nullptr; ++record)
        ids.add (getFactoryPresetId (*record));

    // Guitar Crunch is installed from its embedded text and not from a record, so its id is added
    // by hand.
    ids.add (guitarCrunchId);

    for (const auto& id : ids)
    {
        MigratingPreset preset;

        if (! preset.open (id))
            continue;

        int count = 0;

        // A single id starting with "mb" marks the file as already converted; a file with only
        // some of these values is not completed.
        if (countParameters (preset.getRoot(), [] (const juce::String& childId) { return childId.startsWith ("mb"); }, count) || count == 0)
            continue;

        // Together the two values describe one enabled band, the same layout that
        // applyFactoryPreset writes for a single-band record.
        appendParameter (preset.getRoot(), "mbCount", "1");
        appendParameter (preset.getRoot(), "mbEnabled1", "1");

        if (auto error = preset.writeBack ("Could not stage multiband preset migration.", "Could not migrate preset to multiband."); error.isNotEmpty())
            return error;
    }

    return {};
}

juce::String updatePeakCatcherLookahead()
{
    return updateSingleValue ("Creative/Peak Catcher", "ahead", 3.0, 11.0,
                              "Could not stage Peak Catcher Ahead update.", "Could not update Peak Catcher Ahead.");
}

juce::String updateHotSnareBand()
{
    MigratingPreset preset;

    if (! preset.open ("Drums/Hot Snare"))
        return {};

    auto& root = preset.getRoot();
    auto* count = findParameterElement (root, "mbCount");
    auto* low = findParameterElement (root, "compBandLow");
    auto* high = findParameterElement (root, "compBandHigh");

    // All three values must still describe one band over the full range. If the user moved just
    // one edge, both edges stay as they are.
    if (! (valueAttributeMatches (count, 1.0) && valueAttributeMatches (low, 20.0) && valueAttributeMatches (high, 20000.0)))
        return {};

    // Both edges are set in memory and go out in one write, so they change together.
    low->setAttribute ("value", 134.0);
    high->setAttribute ("value", 19850.0);
    return preset.writeBack ("Could not stage Hot Snare band update.", "Could not update Hot Snare band.");
}

juce::String updateDeEsserBand()
{
    struct Target
    {
        const char* id;
        int bandIndex;
        double bandCount;
    };

    // Band indices count from zero: index 1 is the upper band of the two-band preset. The expected
    // band count keeps a preset with added or removed bands from being changed.
    const Target targets[] { { "Vocals/Precision De-Esser", 0, 1.0 }, { "Vocals/Plosive and Sibilance Control", 1, 2.0 } };

    for (const auto& target : targets)
    {
        MigratingPreset preset;

        if (! preset.open (target.id))
            continue;

        auto& root = preset.getRoot();
        auto* high = findParameterElement (root, bandRangeParameterId (target.bandIndex, true));
        auto* count = findParameterElement (root, "mbCount");
        auto* low = findParameterElement (root, bandRangeParameterId (target.bandIndex, false));

        // With a tolerance of 0.05, an upper edge stored as 11000.04 still counts as the old value
        // and 11000.1 does not. Band count and lower edge are only checked; the upper edge alone
        // is changed.
        if (! (valueAttributeWithin (count, target.bandCount, 0.05)
               && valueAttributeWithin (low, 4500.0, 0.05)
               && valueAttributeWithin (high, 11000.0, 0.05)))
            continue;

        high->setAttribute ("value", 14000.0);

        const juce::String id (target.id);
        auto error = preset.writeBack ("Could not stage de-esser band update: " + id, "Could not update de-esser band: " + id);

        if (error.isNotEmpty())
            return error;
    }

    return {};
}

juce::String updateTrackReductionLimits()
{
    for (const auto* record = factoryPresets; record->fullName != nullptr; ++record)
    {
        // Records with a band count of 0 are handled as one band, which agrees with the mbCount of
        // 1 stored for them.
        const auto bandCount = juce::jmax (record->bandCount, 1);
        const bool multiband = record->bandCount >= 2;
        bool ruleChangesLimit = false;

        // This looks at the record alone, so presets that the rule leaves as they are need not be
        // opened. Exact comparison works because the rule returns the very same limit where it
        // does not apply.
        for (int k = 0; k < bandCount; ++k)
            if (factoryReductionLimitDb (*record, k) != recordBandLimitDb (*record, k))
                ruleChangesLimit = true;

        if (! ruleChangesLimit)
            continue;

        const auto id = getFactoryPresetId (*record);
        MigratingPreset preset;

        if (! preset.open (id))
            continue;

        auto& root = preset.getRoot();

        // With a different number of bands, band k of the file may no longer be band k of the
        // record, so the whole preset is skipped.
        if (! valueAttributeMatches (findParameterElement (root, "mbCount"), (double) bandCount))
            continue;

        bool changed = false;

        for (int k = 0; k < bandCount; ++k)
        {
            const auto limit = recordBandLimitDb (*record, k);
            const auto ruled = factoryReductionLimitDb (*record, k);

            if (ruled == limit)
                continue;

            if (multiband)
            {
                const auto& band = record->bands[(size_t) k];

                // A band with an edge moved by more than 0.1 Hz keeps its limit, but the remaining
                // bands are still examined. Single-band presets are updated whatever their range.
                if (! valueAttributeWithin (findParameterElement (root, bandRangeParameterId (k, false)), band.lowHz, 0.1)
                    || ! valueAttributeWithin (findParameterElement (root, bandRangeParameterId (k, true)), band.highHz, 0.1))
                    continue;
            }

            auto* element = findParameterElement (root, bandParameterId (k, "grLimit"));

            // For a record limit of 8 the file must hold 16. The rule gives 12, so 24 - 12 = 12 is
            // written.
            if (! valueAttributeMatches (element, (double) (24.0f - limit)))
                continue;

            element->setAttribute ("value", formatPresetValue ((double) (24.0f - ruled)));
            changed = true;
        }

        // Without a matching band the file is not rewritten at all.
        if (! changed)
            continue;

        auto error = preset.writeBack ("Could not stage track reduction limit update: " + id,
                                       "Could not update track reduction limit: " + id);

        if (error.isNotEmpty())
            return error;
    }

    return {};
}
