/*
 * Checks the factory preset table and the code that writes one of its records into a parameter
 * state. The first tests walk the table as plain data, up to the record whose fullName is null,
 * and hold it to fixed counts, so adding or changing a record usually means changing numbers here
 * too. The later tests use a fixture: apply() copies the live state, finds a record by id and
 * writes it into the copy, which value() and expectValues() then read back by parameter id.
 */
#include "support/PresetTestSupport.h"

#include "presets/FactoryPresets.h"
#include "presets/ParameterIds.h"
#include "presets/PresetNames.h"

#include <map>
#include <set>

namespace
{
    using presettest::PresetFolderTest;

    // Steps through the records until the null fullName, so the terminator itself is not counted.
    int countRecords()
    {
        int n = 0;

        for (const auto* record = factoryPresets; record->fullName != nullptr; ++record)
            ++n;

        return n;
    }

    TEST (FactoryPresetTable, HoldsSixtyFourDistinctRecordsAndATerminator)
    {
        EXPECT_EQ (countRecords(), 64);
        // The constant and the terminator have to agree: 64 records fill indexes 0 to 63, and
        // index 64 holds the null name.
        EXPECT_EQ (factoryPresets[numFactoryPresets].fullName, nullptr);

        std::set<juce::String> upperIds;

        for (const auto* record = factoryPresets; record->fullName != nullptr; ++record)
        {
            const juce::String fullName (record->fullName);
            EXPECT_TRUE (fullName.startsWith ("Factory/Compression/")) << fullName;
            EXPECT_TRUE (isValidPresetName (getFactoryPresetId (*record))) << fullName;
            // insert() reports false in second when the id is already in the set. Folding to upper
            // case first makes two ids that differ just in case count as duplicates, which matters
            // because getFactoryAutoGainDefault() ignores case.
            EXPECT_TRUE (upperIds.insert (getFactoryPresetId (*record).toUpperCase()).second) << fullName;
        }
    }

    TEST (FactoryPresetTable, VersionsCarryTheirRecordCounts)
    {
        std::map<int, int> counts, multiband;

        for (const auto* record = factoryPresets; record->fullName != nullptr; ++record)
        {
            ++counts[record->installVersion];

            if (record->bandCount > 1)
                ++multiband[record->installVersion];
        }

        // The whole map is compared, so a record with a version not listed here fails the test as
        // surely as a wrong count. The counts add up to the 64 records of the table.
        const std::map<int, int> expected { { 1, 16 }, { 2, 12 }, { 3, 10 }, { 9, 12 }, { 11, 6 }, { 12, 1 }, { 23, 5 }, { 27, 1 }, { 29, 1 } };
        EXPECT_EQ (counts, expected);
        // Version 9 has 12 records in all, so this says that each of them has more than one band.
        EXPECT_EQ (multiband[9], 12);
    }

    TEST (FactoryPresetTable, EntriesAreWellFormed)
    {
        for (const auto* record = factoryPresets; record->fullName != nullptr; ++record)
        {
            SCOPED_TRACE (record->fullName);
            bool ended = false;

            // The entry list has a fixed size and ends at the first negative eqType. The loop
            // still visits the slots behind that mark, to prove that no real entry hides where a
            // reader would already have stopped.
            for (const auto& entry : record->eqBands)
            {
                if (entry.eqType < 0)
                    ended = true;

                EXPECT_FALSE (ended && entry.eqType >= 0) << "an entry after the end of the list";

                // Spread and parity belong to type 5. Other entries, the unused slots included,
                // must hold the neutral pair 75 and 0.
                if (entry.eqType != 5)
                {
                    EXPECT_FLOAT_EQ (entry.spread, 75.0f);
                    EXPECT_EQ (entry.parity, 0);
                }
            }

            EXPECT_GE (record->bandCount, 0);
            EXPECT_LE (record->bandCount, 5);

            // Band blocks: ascending bands that never overlap.
            for (int b = 0; b < record->bandCount; ++b)
            {
                EXPECT_LT (record->bands[(size_t) b].lowHz, record->bands[(size_t) b].highHz);

                if (b > 0)
                {
                    // Touching bands are allowed, so one band may end at 100 Hz and the next start
                    // at 100 Hz. A gap between bands passes too.
                    EXPECT_GE (record->bands[(size_t) b].lowHz, record->bands[(size_t) b - 1].highHz);
                }
            }
        }
    }

    TEST (FactoryPresetTable, AutoGainDefaults)
    {
        struct Case { const char* id; int expected; };
        // Expected is 1 for on, 0 for off and -1 when the id names no factory preset. Case is
        // ignored, but the id must otherwise match exactly: the full name with its folder prefix
        // and an id with a trailing space both give -1.
        const Case cases[] {
            { "drums/kick control", 0 },
            { "Vocals/Smooth Vocal", 1 },
            { "Mastering/Low End Stability", 0 },
            { "Mastering/Four Band Balance", 1 },
            { "Factory/Compression/Vocals/Smooth Vocal", -1 },
            { "Init", -1 },
            { "Vocals/Smooth Vocal ", -1 },
        };

        for (const auto& c : cases)
            EXPECT_EQ (getFactoryAutoGainDefault (c.id), c.expected) << c.id;

        int off = 0;

        // Counts the records with at most one band whose default is off; multiband records are
        // left out of the 19.
        for (const auto* record = factoryPresets; record->fullName != nullptr; ++record)
            if (record->bandCount <= 1 && getFactoryAutoGainDefault (getFactoryPresetId (*record)) == 0)
                ++off;

        EXPECT_EQ (off, 19);
    }

    TEST (FactoryPresetTable, ReductionLimitRuleRaisesFortyFiveBandsOfThirtyOnePresets)
    {
        int bands = 0;
        std::set<juce::String> presets;

        for (const auto* record = factoryPresets; record->fullName != nullptr; ++record)
        {
            // A bandCount of 0 still means one band to check, hence the lower bound of 1 on the
            // loop.
            for (int k = 0; k < juce::jmax (record->bandCount, 1); ++k)
            {
                // Records with fewer than two bands keep their limit in the record itself; the
                // others keep one in each band block.
                const auto own = record->bandCount < 2 ? record->limitDb : record->bands[(size_t) k].limitDb;

                // The comparison is exact, so a band the rule leaves alone must return its own
                // limit unchanged. A preset with several raised bands adds to bands each time but
                // enters the set once, which is why 45 bands come from 31 presets.
                if (factoryReductionLimitDb (*record, k) != own)
                {
                    ++bands;
                    presets.insert (getFactoryPresetId (*record));
                }
            }
        }

        EXPECT_EQ (bands, 45);
        EXPECT_EQ ((int) presets.size(), 31);

        struct Case { const char* id; int band; float expected; };
        // The size of the raise depends on the limit: 8 gains 4, 12 and 14 gain 6, and 18 gains
        // just 4 because it meets the ceiling of 22.
        const Case cases[] {
            { "Vocals/Smooth Vocal", 0, 20.0f },          // 14 -> 20
            { "Drums/Kick Control", 0, 12.0f },           // 8 -> 12
            { "Drums/Snare Punch", 0, 22.0f },            // 18 -> 22 (at most 22)
            { "Drums/Parallel Crush", 0, 24.0f },         // unlimited stays
            { "Mix Bus/Gentle Glue", 0, 2.0f },           // excluded category
            { "Drums/Drum Bus Glue", 0, 4.0f },           // excluded preset
            { "Bass/Dirty Mids Clean Sub", 1, 18.0f },    // 12 -> 18
            { "Bass/Dirty Mids Clean Sub", 2, 3.0f },     // excluded band
            { "Bass/Kick Sidechain Ducking", 0, 18.0f },  // version 27 and later keep theirs
        };

        // The lookup result is dereferenced directly, so each id in the list has to exist in the
        // table.
        for (const auto& c : cases)
            EXPECT_FLOAT_EQ (factoryReductionLimitDb (*findFactoryPreset (c.id), c.band), c.expected) << c.id << " band " << c.band;
    }

    //==============================================================================
    class ApplyFactoryPresetTest : public PresetFolderTest
    {
    protected:
        // Works on a copy of the state, so the live parameters stay as they were. EXPECT_NE is
        // used because the ASSERT macros need a function returning void; with an unknown id the
        // failure is recorded and the untouched copy comes back.
        juce::ValueTree apply (const char* id, bool useLimitRule = false)
        {
            auto state = parameters().copyState();
            const auto* record = findFactoryPreset (id);
            EXPECT_NE (record, nullptr) << id;

            if (record != nullptr)
                applyFactoryPreset (parameters(), state, *record, useLimitRule);

            return state;
        }

        // An id that the state does not hold reads as 0, since the invalid tree yields an empty
        // var. Check the spelling of an id when a 0 is unexpected.
        static double value (const juce::ValueTree& state, const juce::String& id)
        {
            return (double) state.getChildWithProperty ("id", id).getProperty ("value");
        }

        void expectValues (const juce::ValueTree& state, std::initializer_list<std::pair<const char*, double>> expected)
        {
            // The tolerance grows with the value but never falls below 0.0001: 20000 may be off by
            // 0.02, while 3 may be off by 0.0001.
            for (const auto& [id, v] : expected)
                EXPECT_NEAR (value (state, id), v, juce::jmax (1.0e-4, std::abs (v) * 1.0e-6)) << id;
        }

        /** The defaults of every parameter, for the ids a record must not touch. */
        juce::ValueTree defaults()
        {
            auto state = parameters().copyState();
            resetStateToDefaults (parameters(), state);
            return state;
        }
    };

    TEST_F (ApplyFactoryPresetTest, SingleBandRecordWithoutEntries)
    {
        const auto state = apply ("Vocals/Smooth Vocal");
        expectValues (state, { { "threshold", 18 }, { "ratio", 3 }, { "attack", 3 }, { "release", 140 }, { "knee", 12 },
                               { "saturation", 25 }, { "drywet", 100 }, { "scDetectorMode", 0.08 }, { "ahead", 1 },
                               { "link", 100 }, { "grLimit", 34.1 }, { "msMode", 0 }, { "compressorHarmonics", 1 },
                               { "scEq1_freq", 90 }, { "mbCount", 1 }, { "mbEnabled1", 1 }, { "compBandLow", 20 },
                               { "compBandHigh", 20000 }, { "analogRandomness", 15 }, { "auto", 1 } });

        // This record has no EQ entries, so the ten switches are compared with the defaults
        // instead of fixed numbers.
        const auto reference = defaults();

        for (int n = 1; n <= 10; ++n)
            EXPECT_EQ (value (state, "scEq" + juce::String (n) + "_en"), value (reference, "scEq" + juce::String (n) + "_en")) << n;

        // With the rule the limit is 20 dB: stored 4, parameter value 28.1.
        EXPECT_NEAR (value (apply ("Vocals/Smooth Vocal", true), "grLimit"), 28.1, 1.0e-4);
    }

    // The upper band edge of 180 Hz has to appear twice, in compBandHigh and as the frequency of
    // EQ slot 3.
    TEST_F (ApplyFactoryPresetTest, BandEdgeRuleForALimitedBand)
    {
        expectValues (apply ("Creative/Low End Tamer"),
                      { { "scEq1_freq", 20 }, { "scEq1_order", 2 }, { "scEq3_type", 4 }, { "scEq3_freq", 180 },
                        { "scEq3_order", 2 }, { "compBandHigh", 180 }, { "auto", 0 } });
    }

    // The band runs from 134 to 19850 Hz, yet slots 1 and 3 keep 90 and 10000, which shows that
    // the edges were not copied into them.
    TEST_F (ApplyFactoryPresetTest, HotSnareSkipsTheBandEdgeRule)
    {
        const auto state = apply ("Drums/Hot Snare");
        expectValues (state, { { "scEq1_type", 0 }, { "scEq1_freq", 90 }, { "scEq1_en", 0 },
                               { "scEq2_type", 2 }, { "scEq2_freq", 200 }, { "scEq2_gain", 10 }, { "scEq2_q", 1.25 }, { "scEq2_en", 0 },
                               { "scEq3_type", 3 }, { "scEq3_freq", 10000 }, { "scEq3_en", 0 },
                               { "compBandLow", 134 }, { "compBandHigh", 19850 } });

        // Slots beyond the three used ones must end at 2, where the used ones hold 0.
        for (int n = 4; n <= 10; ++n)
            EXPECT_EQ (value (state, "scEq" + juce::String (n) + "_en"), 2.0) << n;
    }

    // Order matters when a record is applied: the entries have to win over the band edges. If the
    // edges were written last, slot 1 would hold 4500 instead of 3500 and slot 3 would hold 14000
    // instead of 12500.
    TEST_F (ApplyFactoryPresetTest, EntriesOverwriteTheBandEdgeRule)
    {
        expectValues (apply ("Vocals/Precision De-Esser"),
                      { { "scEq1_type", 0 }, { "scEq1_freq", 3500 }, { "scEq1_order", 4 },
                        { "scEq3_type", 4 }, { "scEq3_freq", 12500 }, { "scEq3_order", 4 },
                        { "compBandLow", 4500 }, { "compBandHigh", 14000 } });
    }

    TEST_F (ApplyFactoryPresetTest, HarmonicPeakEntriesWriteSpreadAndParity)
    {
        expectValues (apply ("Creative/Harmonic Contrast"),
                      { { "scEq1_type", 5 }, { "scEq1_spread", 88.2 }, { "scEq1_parity", 2 },
                        { "scEq2_type", 5 }, { "scEq2_spread", 72.8 }, { "scEq2_parity", 2 }, { "scEq1_order", 32 } });
    }

    TEST_F (ApplyFactoryPresetTest, ExternalSidechain)
    {
        expectValues (apply ("Bass/Kick Sidechain Ducking"), { { "scMix", 100 } });
    }

    TEST_F (ApplyFactoryPresetTest, MultibandRecordWithoutEntries)
    {
        const auto state = apply ("Mastering/Four Band Balance");
        // Band one takes its range from compBandLow and compBandHigh, while the later bands use
        // the numbered mbRange ids. Neighbours share an edge, at 100, 500 and 4500 Hz, and the
        // unused fifth band must be switched off.
        expectValues (state, { { "mbCount", 4 }, { "mbEnabled1", 1 }, { "mbEnabled2", 1 }, { "mbEnabled3", 1 },
                               { "mbEnabled4", 1 }, { "mbEnabled5", 0 }, { "scEq1_freq", 20 },
                               { "compBandLow", 20 }, { "compBandHigh", 100 }, { "mbRange2Low", 100 }, { "mbRange2High", 500 },
                               { "mbRange3Low", 500 }, { "mbRange3High", 4500 }, { "mbRange4Low", 4500 }, { "mbRange4High", 20000 },
                               { "analogRandomness", 0 }, { "auto", 1 } });

        // Unlike the single-band record without entries, which keeps the default switches, a
        // multiband one must set all ten to 2.
        for (int n = 1; n <= 10; ++n)
            EXPECT_EQ (value (state, "scEq" + juce::String (n) + "_en"), 2.0) << n;

        for (int band = 0; band < 4; ++band)
        {
            // bandParameterId() counts bands from 0, whereas the numbers inside the parameter ids
            // count from 1.
            EXPECT_EQ (value (state, bandParameterId (band, "link")), 100.0) << band;
            EXPECT_EQ (value (state, bandParameterId (band, "msMode")), 0.0) << band;
        }
    }

    TEST_F (ApplyFactoryPresetTest, MultibandRecordWithEntriesKeepsThem)
    {
        expectValues (apply ("Vocals/Plosive and Sibilance Control"),
                      { { "scEq1_type", 1 }, { "scEq1_freq", 50 }, { "scEq1_gain", 18 }, { "scEq2_freq", 6800 },
                        { "scEq2_order", 8 }, { "mbRange2Low", 4500 }, { "mbRange2High", 14000 }, { "ahead", 4 } });
    }

    // These ids carry no band number, so a multiband record has two sources for them, its global
    // fields and its first band block. The block has to win.
    TEST_F (ApplyFactoryPresetTest, BandOneBlockReplacesTheGlobalFields)
    {
        expectValues (apply ("Creative/Split Personality"), { { "compressorHarmonics", 1 }, { "attack", 8 } });
    }

    TEST_F (ApplyFactoryPresetTest, MultibandRecordWithExternalSidechainEndsWithScMixZero)
    {
        // The record is copied by value, so setting the flag leaves the shared table alone. The
        // same flag gives scMix 100 on the single-band ducking preset; with several bands the
        // result must be 0.
        auto record = *findFactoryPreset ("Mastering/Four Band Balance");
        record.externalSidechain = true;
        auto state = parameters().copyState();
        applyFactoryPreset (parameters(), state, record, false);
        EXPECT_EQ (value (state, "scMix"), 0.0);
    }

    TEST_F (ApplyFactoryPresetTest, NeverTouchesTheLiveParametersAndKeepsQualityAndPhase)
    {
        // The live values are set first so that the copy made in apply() carries them.
        // Oversampling and filterPhase must come through the record unchanged, and the live
        // threshold must still be 7 afterwards.
        setValue ("oversampling", 3.0f);
        setValue ("filterPhase", 1.0f);
        setValue ("threshold", 7.0f);

        const auto state = apply ("Drums/Parallel Crush");

        EXPECT_EQ (value (state, "oversampling"), 3.0);
        EXPECT_EQ (value (state, "filterPhase"), 1.0);
        EXPECT_FLOAT_EQ (valueOf ("threshold"), 7.0f);
    }

    TEST_F (ApplyFactoryPresetTest, ValuesAreClampedAndSnapped)
    {
        auto state = parameters().copyState();
        // Values beyond the range land on its nearest end, 75 on 60 and -1 on 0. NaN has no
        // nearest end and must become 0 for the threshold.
        setStateParameterValue (parameters(), state, "threshold", 75.0f);
        EXPECT_EQ (value (state, "threshold"), 60.0);
        setStateParameterValue (parameters(), state, "threshold", std::nanf (""));
        EXPECT_EQ (value (state, "threshold"), 0.0);
        setStateParameterValue (parameters(), state, "auto", -1.0f);
        EXPECT_EQ (value (state, "auto"), 0.0);
        // An unknown id must be ignored and not leave a new child in the state.
        setStateParameterValue (parameters(), state, "noSuchParameter", 1.0f);
        EXPECT_FALSE (state.getChildWithProperty ("id", "noSuchParameter").isValid());
    }
}
