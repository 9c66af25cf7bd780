/*
 * Drives the preset writer, the loader, the staged file write and the reset snapshot against real
 * files and a real processor. The usual path is to put a file in the presets folder, load it by
 * name, then compare the returned error text, the live parameter values and two properties of the
 * state tree: the current preset name and the snapshot of reset values. For both writer and loader
 * an empty string means success. The presets folder must exist before a test writes to it, which
 * the fixtures see to. A table of cases covers the rules of the file format.
 */
#include "support/PresetTestSupport.h"

#include "presets/ParameterIds.h"
#include "presets/PresetFile.h"
#include "presets/PresetLibrary.h"
#include "presets/StagedFileWrite.h"
#include "support/TestUserFolders.h"

#include <cmath>

#if ! defined (_WIN32)
 #include <sys/stat.h>
#endif

namespace
{
    using presettest::presetText;
    using presettest::readBytes;

    class PresetFileTest : public presettest::PresetFolderTest
    {
    protected:
        void SetUp() override
        {
            // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs
            // without its folder.
            ASSERT_TRUE (presets().createDirectory().wasOk());
        }

        // The null target makes the load act on the live parameters and state.
        // LoadingIntoATargetChangesNothingLive covers the other mode.
        juce::String load (const juce::String& name)
        {
            return loadPresetFile (parameters(), name, nullptr);
        }

        // The name is a property of the state tree, not a parameter. It reads as an empty string
        // while the property is absent, which is how the tests see that a refused load has not set
        // it.
        juce::String currentPresetName()
        {
            return parameters().state.getProperty ("ui_currentPresetName").toString();
        }

        /** Every hidden file left in the presets folder tree (temporary files). */
        juce::StringArray hiddenFiles()
        {
            juce::StringArray hidden;

            // Looks for a leading dot in the file name and also for a dot after any slash, which
            // catches ordinary files inside a hidden folder.
            for (const auto& path : presettest::listTree (presets()))
                if (juce::File (path).getFileName().startsWithChar ('.') || path.contains ("/."))
                    hidden.add (path);

            return hidden;
        }
    };

    //==============================================================================
    TEST_F (PresetFileTest, WriterBytesForAHandMadeState)
    {
        juce::ValueTree state ("Parameters");

        auto add = [&state] (const char* id, double value)
        {
            juce::ValueTree child ("PARAM");
            child.setProperty ("id", id, nullptr);
            child.setProperty ("value", value, nullptr);
            state.appendChild (child, nullptr);
        };

        // Five entries go in and three come out: oversampling is one of the excluded parameters
        // and unknownId matches no parameter. The limit is written in its stored form, 34.1 - 24.1
        // = 10, and one third is rounded to nine decimals.
        add ("threshold", 18.0);
        add ("oversampling", 2.0);
        add ("grLimit", 34.1);
        add ("unknownId", 1.0);
        add ("scEq4_order", 1.0 / 3.0);

        const auto file = presets().getChildFile ("Bytes.velmorpreset");
        ASSERT_EQ (writePresetFile (parameters(), state, file, false), juce::String());

        EXPECT_EQ (readBytes (file),
                   juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                 "\r\n"
                                 "<VelmorPreset version=\"1\">\r\n"
                                 "  <Parameter id=\"threshold\" value=\"18.000000000\"/>\r\n"
                                 "  <Parameter id=\"grLimit\" value=\"10.000000000\"/>\r\n"
                                 "  <Parameter id=\"scEq4_order\" value=\"0.333333333\"/>\r\n"
                                 "</VelmorPreset>\r\n"));
        EXPECT_TRUE (hiddenFiles().isEmpty());
    }

    TEST_F (PresetFileTest, WriterSavesEveryParameterButTheThreeExcluded)
    {
        setValue ("threshold", 18.0f);
        const auto file = presets().getChildFile ("All.velmorpreset");
        ASSERT_EQ (writePresetFile (parameters(), parameters().copyState(), file, false), juce::String());

        const auto text = readBytes (file);
        EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<VelmorPreset version=\"1\">\r\n"));
        EXPECT_TRUE (text.contains ("  <Parameter id=\"threshold\" value=\"18.000000000\"/>\r\n"));
        EXPECT_FALSE (text.contains ("oversampling") || text.contains ("filterPhase") || text.contains ("analogRandomness"));
        // Taking out the CR LF pairs first means that a line feed still found must have stood
        // alone.
        EXPECT_EQ (text.replace ("\r\n", "").indexOfChar ('\n'), -1) << "every line ends in CR LF";

        juce::StringArray lines;
        lines.addLines (text);
        // Three lines come first (declaration, blank line, root tag), then one for each parameter
        // but the three excluded. The final 2 is the closing tag plus the empty string that
        // addLines adds after the last line break.
        EXPECT_EQ (lines.size(), 3 + (int) processor->getParameters().size() - 3 + 2);
    }

    // The last argument of writePresetFile says what is expected of the target: false creates a
    // file and refuses an existing one, true replaces a file and refuses a missing one.
    TEST_F (PresetFileTest, WriterErrors)
    {
        const auto existing = writePreset ("Existing", "old");
        const auto state = parameters().copyState();

        // A state without PARAM children leaves nothing to save. The target exists and may be
        // replaced, so the check that its old bytes survive shows that the writer gave up before
        // touching it.
        EXPECT_EQ (writePresetFile (parameters(), juce::ValueTree ("Parameters"), existing, true),
                   juce::String ("No plugin parameters could be saved."));
        EXPECT_EQ (writePresetFile (parameters(), state, existing, false), juce::String ("A preset with this name already exists."));
        EXPECT_EQ (writePresetFile (parameters(), state, presets().getChildFile ("Missing.velmorpreset"), true),
                   juce::String ("The preset no longer exists."));
        // A folder that bears a preset's file name does not count as an existing preset.
        ASSERT_TRUE (presets().getChildFile ("Folder.velmorpreset").createDirectory().wasOk());
        EXPECT_EQ (writePresetFile (parameters(), state, presets().getChildFile ("Folder.velmorpreset"), true),
                   juce::String ("The preset no longer exists."));
        EXPECT_EQ (writePresetFile (parameters(), state, presets().getChildFile ("No Folder/New.velmorpreset"), false),
                   juce::String ("Could not write the preset file."));
        EXPECT_EQ (writePresetFile (parameters(), state, juce::File(), false), juce::String ("Could not write the preset file."));

        EXPECT_EQ (readBytes (existing), juce::String ("old"));
        // A failed write must neither create the parent folder nor leave a staged file behind.
        EXPECT_FALSE (presets().getChildFile ("No Folder").exists());
        EXPECT_TRUE (hiddenFiles().isEmpty());
    }

    TEST_F (PresetFileTest, AStagedNewFileNeverReplacesOneThatAppearedMeanwhile)
    {
        const auto target = presets().getChildFile ("Race.velmorpreset");

        {
            // The inner scope destroys the writer before the folder is checked again. By then the
            // staged file must be gone, even though the move was refused.
            StagedFileWrite write (target);
            ASSERT_TRUE (write.stage (juce::String ("mine")));
            EXPECT_TRUE (hiddenFiles().size() == 1) << "the staged file is hidden beside the target";
            EXPECT_EQ (listPresetNames().size(), 1);

            // Plays the part of another program that creates the target between staging and
            // moving. A check made before staging would miss it, so the refusal has to come at the
            // move.
            presettest::writeBytes (target, "theirs");
            EXPECT_EQ (write.moveIntoPlaceIfAbsent(), StagedFileWrite::Outcome::targetExists);
        }

        EXPECT_EQ (readBytes (target), juce::String ("theirs"));
        EXPECT_TRUE (hiddenFiles().isEmpty());

        // replaceTarget is the counterpart that may overwrite, so here the staged text wins over
        // the file already there.
        StagedFileWrite replace (target);
        ASSERT_TRUE (replace.stage (juce::String ("mine")));
        EXPECT_EQ (replace.replaceTarget(), StagedFileWrite::Outcome::moved);
        EXPECT_EQ (readBytes (target), juce::String ("mine"));
    }

    //==============================================================================
    struct LoadCase
    {
        const char* label;
        juce::String text;
        juce::String error;                 ///< empty: loads
        const char* checkedId = nullptr;    ///< a value to check after a successful load
        double expected = 0.0;
    };

    // The fixture already derives from ::testing::Test, so only the parameter interface is added.
    // TestWithParam would bring in a second Test base.
    class PresetLoadRuleTest : public PresetFileTest, public ::testing::WithParamInterface<LoadCase> {};

    // GoogleTest finds this overload through the namespace of its argument, so it must stay in the
    // same namespace as LoadCase. It prints the label and outcome but not the text, which can run
    // to hundreds of kilobytes.
    void PrintTo (const LoadCase& c, std::ostream* os)
    {
        *os << c.label << " {";

        if (c.error.isNotEmpty())
            *os << "error \"" << c.error << "\"";
        else if (c.checkedId != nullptr)
            *os << "loads, " << c.checkedId << " = " << c.expected;
        else
            *os << "loads";

        *os << "}";
    }

    TEST_P (PresetLoadRuleTest, LoadsOrReportsTheError)
    {
        const auto& c = GetParam();
        writePreset ("Case", c.text);
        setValue ("threshold", 3.0f);
        // Must be copied after the change above, because a failed load is compared with the state
        // as it stood just before loading.
        const auto before = parameters().copyState();

        const auto error = load ("Case");
        EXPECT_EQ (error, c.error);

        if (c.error.isEmpty())
        {
            EXPECT_EQ (currentPresetName(), juce::String ("Case"));

            if (c.checkedId != nullptr)
            {
                // The tolerance allows for the trip through a normalised float, which need not
                // give back values such as 34.1 or 1/6 exactly.
                EXPECT_NEAR (valueOf (c.checkedId), c.expected, 1.0e-5) << c.checkedId;
            }
        }
        else
        {
            EXPECT_TRUE (parameters().copyState().isEquivalentTo (before)) << "a failed load changes nothing";
            EXPECT_EQ (currentPresetName(), juce::String());
        }
    }

    // Both strings are defined ahead of loadCases because objects in one source file are
    // initialised in order. Placed below the table, they would be used before they were
    // constructed.
    const juce::String invalidValue ("Preset contains an invalid value for ");
    // Reported for a wrong root or version and for XML that is not accepted. The cases with
    // repeated tags open 40000 or 100000 elements that stay open, because "/>" in text or in an
    // attribute value, or a closing tag in a comment, closes nothing. A parser that recursed for
    // each level could run out of stack on them.
    const juce::String unsupported ("Invalid or unsupported preset file.");

    // The version is read as a leading integer, so " 1abc" counts as 1. A value may pass its range
    // by a rounding error: 100.0000005 becomes 100, but 100.00001 is refused. The threshold has a
    // wider allowance, with 65 brought down to 60 and 71 refused. A stored limit of 30 would mean
    // 54.1, above the top value 48.1. Slopes depend on the type of the same filter: 0.1 becomes
    // 1/6 for type 0, 0.5 rises to 1 for type 2, and 2.6 rounds to 3 for type 5.
    const LoadCase loadCases[] {
        { "Plain", presetText ({ { "threshold", "18.000000000" } }), {}, "threshold", 18.0 },
        { "LowerCaseRootAndVersionText", presetText ({ { "ratio", "4" } }, "velmorpreset", " 1abc"), {}, "ratio", 4.0 },
        { "LowerCaseElement", juce::String ("<VelmorPreset version=\"1\"><parameter id=\"knee\" value=\"6\"/></VelmorPreset>"), {}, "knee", 6.0 },
        { "VersionTwo", presetText ({ { "ratio", "4" } }, "VelmorPreset", "2"), unsupported },
        { "OtherRoot", presetText ({ { "ratio", "4" } }, "OtherPreset"), unsupported },
        { "NoVersion", juce::String ("<VelmorPreset><Parameter id=\"ratio\" value=\"4\"/></VelmorPreset>"), unsupported },
        { "NotXml", juce::String ("not xml at all"), unsupported },
        { "BlankFile", juce::String (" "), unsupported },
        { "DeeplyNested", juce::String ("<VelmorPreset version=\"1\">") + juce::String::repeatedString ("<a>", 100000), unsupported },
        { "InstructionBeforeText", juce::String ("<VelmorPreset version=\"1\"><?pi?>text</VelmorPreset>"), unsupported },
        { "ClosesHiddenInText", juce::String ("<VelmorPreset version=\"1\">") + juce::String::repeatedString ("<a>/>", 40000), unsupported },
        { "ClosesHiddenInValues", juce::String ("<VelmorPreset version=\"1\">") + juce::String::repeatedString ("<a v=\"/>\">", 40000), unsupported },
        { "ClosesHiddenInComments", juce::String ("<VelmorPreset version=\"1\">") + juce::String::repeatedString ("<a><!--</a>-->", 40000), unsupported },
        { "EntityExpandingToMarkup", juce::String ("<VelmorPreset version=\"1\">&") + juce::String::repeatedString ("<a>", 40000) + ";</VelmorPreset>", unsupported },
        { "DocumentType", juce::String ("<!DOCTYPE r [<!ENTITY e \"<Parameter id='ratio' value='4'/>\">]><VelmorPreset version=\"1\">&e;</VelmorPreset>"), unsupported },
        { "MarkupInCommentsAndCharacterReferences",
          juce::String ("<?xml version=\"1.0\"?><VelmorPreset version=\"1\"><!-- </VelmorPreset> --><![CDATA[</x>]]>"
                        "<Parameter id=\"ratio\" value=\"&#52;\"/></VelmorPreset>"), {}, "ratio", 4.0 },
        { "SecondDeclaration", presetText ({ { "ratio", "4" } }) + "<?xml version=\"1.0\"?>", unsupported },
        { "OnlyUnknownIds", presetText ({ { "noSuchId", "1" }, { "Threshold", "5" } }), "Preset does not contain any valid parameters." },
        { "OnlyExcludedIds", presetText ({ { "oversampling", "3" } }), "Preset does not contain any valid parameters." },
        { "LegacyThresholdAboveRange", presetText ({ { "threshold", "65" } }), {}, "threshold", 60.0 },
        { "LegacyThresholdTooHigh", presetText ({ { "threshold", "71" } }), invalidValue + "threshold" },
        { "NegativeThreshold", presetText ({ { "threshold", "-5" } }), invalidValue + "threshold" },
        { "JustAboveTheRange", presetText ({ { "drywet", "100.0000005" } }), {}, "drywet", 100.0 },
        { "TooFarAboveTheRange", presetText ({ { "drywet", "100.00001" } }), invalidValue + "drywet" },
        { "MissingValue", juce::String ("<VelmorPreset version=\"1\"><Parameter id=\"knee\"/></VelmorPreset>"), invalidValue + "knee" },
        { "NotANumberReadsAsZero", presetText ({ { "knee", "soft" } }), {}, "knee", 0.0 },
        { "InfiniteValue", presetText ({ { "knee", "inf" } }), invalidValue + "knee" },
        { "StoredLimit", presetText ({ { "grLimit", "10.000000000" } }), {}, "grLimit", 34.1 },
        { "StoredUnlimited", presetText ({ { "grLimit", "0.000000000" } }), {}, "grLimit", 0.0 },
        { "StoredLimitOutOfRange", presetText ({ { "mb3_grLimit", "30" } }), invalidValue + "mb3_grLimit" },
        { "LegacySlopeBelowRange", presetText ({ { "scEq1_type", "0" }, { "scEq1_order", "0.1" } }), {}, "scEq1_order", 1.0 / 6.0 },
        { "HarmonicPeakSlopeRounds", presetText ({ { "scEq2_type", "5" }, { "scEq2_order", "2.6" } }), {}, "scEq2_order", 3.0 },
        { "HarmonicPeakSlopeAtLeastOne", presetText ({ { "scEq2_type", "5" }, { "scEq2_order", "0.4" } }), {}, "scEq2_order", 1.0 },
        { "PeakSlopeAtLeastOne", presetText ({ { "scEq2_type", "2" }, { "scEq2_order", "0.5" } }), {}, "scEq2_order", 1.0 },
        { "HighPassSlopeAtMostSixteen", presetText ({ { "scEq1_type", "0" }, { "scEq1_order", "20" } }), {}, "scEq1_order", 16.0 },
        { "FirstInvalidValueStops", presetText ({ { "ratio", "4" }, { "knee", "-1" }, { "release", "-2" } }), invalidValue + "knee" },
    };

    // The labels become part of the test names, so each must be unique and use only letters,
    // digits or underscores.
    INSTANTIATE_TEST_SUITE_P (Files, PresetLoadRuleTest, ::testing::ValuesIn (loadCases),
                              [] (const ::testing::TestParamInfo<LoadCase>& p) { return std::string (p.param.label); });

    TEST_F (PresetFileTest, NameAndFileErrors)
    {
        ASSERT_TRUE (presets().getChildFile ("Folder.velmorpreset").createDirectory().wasOk());

        // No file has this name either, yet the message is about the name, so the name check takes
        // precedence over the search for a file.
        EXPECT_EQ (load ("Bad:Name"), juce::String ("Invalid preset name."));
        EXPECT_EQ (load ("Missing"), juce::String ("Preset file not found."));
        EXPECT_EQ (load ("Folder"), juce::String ("Preset file not found."));
        EXPECT_EQ (currentPresetName(), juce::String());
    }

    // Only a regular file is read, never through a link and never blocking on the open (a
    // FIFO would wait for a writer for ever), and at most 1 MiB of it, refused by its size
    // before a byte is read. A refused load changes nothing.
    TEST_F (PresetFileTest, OnlyRegularFilesUpToTheSizeLimitAreRead)
    {
        const auto good = presetText ({ { "ratio", "4" } });
        // Spaces after the root element are valid XML, so the padding changes only the size. The
        // text is ASCII, one byte per character, so the file comes to exactly
        // maximumPresetFileBytes and one more space tips it over.
        const auto atLimit = good + juce::String::repeatedString (" ", (int) maximumPresetFileBytes - good.getNumBytesAsUTF8());
        writePreset ("At Limit", atLimit);
        writePreset ("Over Limit", atLimit + " ");
        // Four bytes repeated 1,048,576 times make 4 MiB.
        writePreset ("Huge", juce::String::repeatedString ("<a/>", 1 << 20));

        ASSERT_EQ (load ("At Limit"), juce::String());
        EXPECT_EQ (load ("Over Limit"), juce::String ("Preset file is too large (over 1 MB)."));
        EXPECT_EQ (load ("Huge"), juce::String ("Preset file is too large (over 1 MB)."));

       #if ! defined (_WIN32)
        // mkfifo is a POSIX call, hence the guard here and around its header.
        ASSERT_EQ (::mkfifo (presets().getChildFile ("Pipe.velmorpreset").getFullPathName().toRawUTF8(), 0600), 0);
        EXPECT_EQ (load ("Pipe"), juce::String ("Preset file not found."));
       #endif

        if (testfolders::canMakeLinks())
        {
            // The link leads to a valid preset outside the presets folder, with ratio 8. The ratio
            // of 4 checked at the end shows that it was not applied.
            const auto elsewhere = home.getFolder().getChildFile ("elsewhere.velmorpreset");
            presettest::writeBytes (elsewhere, presetText ({ { "ratio", "8" } }));
            ASSERT_TRUE (testfolders::makeLink (elsewhere, presets().getChildFile ("Linked.velmorpreset")));
            EXPECT_EQ (load ("Linked"), juce::String ("Preset file not found."));
        }

        // At Limit was the last load to succeed, so its name and ratio must outlast the refusals
        // that followed.
        EXPECT_EQ (currentPresetName(), juce::String ("At Limit"));
        EXPECT_FLOAT_EQ (valueOf ("ratio"), 4.0f);
    }

    TEST_F (PresetFileTest, ExcludedParametersKeepTheirValues)
    {
        setValue ("oversampling", 3.0f);
        setValue ("filterPhase", 1.0f);
        setValue ("analogRandomness", 42.0f);
        // The ratio entry is needed, because a preset with nothing but excluded ids is refused, as
        // the OnlyExcludedIds case shows.
        writePreset ("Excluded", presetText ({ { "oversampling", "0" }, { "filterPhase", "0" }, { "analogRandomness", "0" }, { "ratio", "4" } }));

        ASSERT_EQ (load ("Excluded"), juce::String());
        EXPECT_FLOAT_EQ (valueOf ("oversampling"), 3.0f);
        EXPECT_FLOAT_EQ (valueOf ("filterPhase"), 1.0f);
        EXPECT_FLOAT_EQ (valueOf ("analogRandomness"), 42.0f);
    }

    TEST_F (PresetFileTest, InitWithoutFileResetsAllButQualityPhaseAndRandomness)
    {
        // A legal value away from the default for every parameter.
        auto legalNormalised = [] (juce::RangedAudioParameter& p, float n)
        {
            // Goes to the real value, snaps it and returns to 0..1, because a stepped parameter
            // cannot hold every normalised value.
            const auto& range = p.getNormalisableRange();
            return range.convertTo0to1 (range.snapToLegalValue (range.convertFrom0to1 (n)));
        };

        // Uses 0.77 unless the default lies within 0.1 of it, and then 0.2, to give the reset
        // something to change. A default of 0.8 gets 0.2, while a default of 0.5 gets 0.77.
        for (auto* parameter : processor->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                ranged->setValueNotifyingHost (legalNormalised (*ranged, std::abs (ranged->getDefaultValue() - 0.77f) < 0.1f ? 0.2f : 0.77f));

        // Init is matched without regard to case and recorded in its own spelling. With no such
        // file in the folder, the defaults are the whole preset.
        ASSERT_EQ (load ("init"), juce::String());
        EXPECT_EQ (currentPresetName(), juce::String ("Init"));

        for (auto* parameter : processor->getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            const auto id = ranged->getParameterID();

            const bool excluded = id == "oversampling" || id == "filterPhase" || id == "analogRandomness";
            // An excluded parameter must still hold the 0.77 set above, which relies on none of
            // the three having a default close to 0.77.
            const auto expected = excluded ? legalNormalised (*ranged, 0.77f) : legalNormalised (*ranged, ranged->getDefaultValue());
            EXPECT_NEAR (ranged->getValue(), expected, 1.0e-6) << id;
        }
    }

    TEST_F (PresetFileTest, ALinkedInitFileIsRefused)
    {
        // Has to come first, since it ends the test early on systems that cannot make links.
        VELMOR_SKIP_UNLESS_LINKS_CAN_BE_MADE();
        const auto elsewhere = home.getFolder().getChildFile ("elsewhere.velmorpreset");
        presettest::writeBytes (elsewhere, presetText ({ { "ratio", "4" } }));
        ASSERT_TRUE (testfolders::makeLink (elsewhere, presets().getChildFile ("Init.velmorpreset")));

        // An absent Init file means the plain defaults. A link is not treated as absent, which
        // would hide the problem, but gets a message of its own.
        EXPECT_EQ (load ("Init"), juce::String ("Unsafe Init preset path."));
        EXPECT_EQ (currentPresetName(), juce::String());
    }

    TEST_F (PresetFileTest, InitFileAppliesOnTopOfTheDefaults)
    {
        // The file has no knee entry, so the 32 checked below comes from the defaults applied
        // first and not from the 3 set here.
        setValue ("knee", 3.0f);
        writePreset ("Init", presetText ({ { "ratio", "4" } }));

        ASSERT_EQ (load ("Init"), juce::String());
        EXPECT_FLOAT_EQ (valueOf ("ratio"), 4.0f);
        EXPECT_FLOAT_EQ (valueOf ("knee"), 32.0f);
    }

    TEST_F (PresetFileTest, APresetWithoutMultibandEntriesLoadsAsOneFullBand)
    {
        // Sets up a layout of several bands that the file does not mention. The load must put it
        // back to one band from 20 to 20000 with the others enabled, or the old layout would carry
        // over into the new preset.
        setValue ("mbCount", 4.0f);
        setValue ("compBandLow", 200.0f);
        setValue ("mbRange2High", 900.0f);
        setValue ("mbEnabled3", 0.0f);
        writePreset ("Single", presetText ({ { "ratio", "4" } }));

        ASSERT_EQ (load ("Single"), juce::String());
        EXPECT_FLOAT_EQ (valueOf ("mbCount"), 1.0f);
        EXPECT_FLOAT_EQ (valueOf ("compBandLow"), 20.0f);
        // Floats near 20000 lie about 0.002 apart, so the tolerance is wider than for small
        // values.
        EXPECT_NEAR (valueOf ("mbRange2High"), 20000.0f, 0.01f);
        EXPECT_FLOAT_EQ (valueOf ("mbEnabled3"), 1.0f);
    }

    TEST_F (PresetFileTest, MissingAutoGainTakesTheFactoryDefaultOrStays)
    {
        // Starts at 1 so that the 0 after the first load must come from the default tied to the
        // factory name, as the file has no auto entry.
        setValue ("auto", 1.0f);
        writePreset ("Drums/Kick Control", presetText ({ { "ratio", "4" } }));
        ASSERT_EQ (load ("Drums/Kick Control"), juce::String());
        EXPECT_FLOAT_EQ (valueOf ("auto"), 0.0f);

        writePreset ("Mine", presetText ({ { "ratio", "5" } }));
        ASSERT_EQ (load ("Mine"), juce::String());
        EXPECT_FLOAT_EQ (valueOf ("auto"), 0.0f) << "a user preset keeps the current AutoGain";
    }

    TEST_F (PresetFileTest, OlderFactorySpellingsLoadTheCurrentPreset)
    {
        // The older spelling has no folder and ends in (Factory). The loader finds the file under
        // Vocals and records its current path, not the name that was asked for.
        writePreset ("Vocals/Smooth Vocal", presetText ({ { "ratio", "3" } }));
        ASSERT_EQ (load ("Smooth Vocal (Factory)"), juce::String());
        EXPECT_EQ (currentPresetName(), juce::String ("Vocals/Smooth Vocal"));
    }

    TEST_F (PresetFileTest, LoadingIntoATargetChangesNothingLive)
    {
        writePreset ("Target", presetText ({ { "ratio", "9" } }));
        setValue ("ratio", 2.0f);
        // Starts as an invalid tree. The load fills it with children that carry an id and a value
        // in real units, so ratio reads 9 and not a figure in 0..1.
        juce::ValueTree target;

        ASSERT_EQ (loadPresetFile (parameters(), "Target", &target), juce::String());
        EXPECT_FLOAT_EQ (valueOf ("ratio"), 2.0f);
        EXPECT_EQ (currentPresetName(), juce::String());
        EXPECT_FALSE (parameters().state.hasProperty ("ui_presetResetValues"));
        EXPECT_NEAR ((double) target.getChildWithProperty ("id", "ratio").getProperty ("value"), 9.0, 1.0e-9);
    }

    TEST_F (PresetFileTest, SaveThenLoadReproducesEverySavedParameter)
    {
        // The fixed seed gives the same values on each run, so a failure can be repeated.
        juce::Random random (1234);

        for (auto* parameter : processor->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                ranged->setValueNotifyingHost (ranged->convertTo0to1 (ranged->getNormalisableRange().snapToLegalValue (ranged->convertFrom0to1 (random.nextFloat()))));

        // Slopes the load pass would change, and the limit (kept on its 0.1 grid).
        for (int n = 1; n <= 10; ++n)
        {
            // A random slope could be altered on loading, as 2.6 is rounded to 3 for type 5, and
            // the comparison would then fail. Type 2 with order 2 passes through unchanged.
            setValue ("scEq" + juce::String (n) + "_type", 2.0f);
            setValue ("scEq" + juce::String (n) + "_order", 2.0f);
        }

        const auto saved = parameters().copyState();
        ASSERT_EQ (writePresetFile (parameters(), saved, presets().getChildFile ("Round.velmorpreset"), false), juce::String());

        // Puts the live values back to their defaults, so that a match afterwards has to come from
        // the file. The saved copy was taken before this and is not affected.
        for (auto* parameter : processor->getParameters())
            parameter->setValueNotifyingHost (parameter->getDefaultValue());

        ASSERT_EQ (load ("Round"), juce::String());

        for (auto* parameter : processor->getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            const auto id = ranged->getParameterID();

            if (id == "oversampling" || id == "filterPhase" || id == "analogRandomness")
                continue;

            const auto expected = (float) (double) saved.getChildWithProperty ("id", id).getProperty ("value");
            // Nine decimals and the float conversions leave small errors, so the tolerance grows
            // with the value: about 0.02 at 20000, and one millionth at 0.
            EXPECT_NEAR (valueOf (id), expected, std::abs (expected) * 1.0e-6f + 1.0e-6f) << id;
        }
    }

    //==============================================================================
    TEST_F (PresetFileTest, LoadStoresTheResetSnapshot)
    {
        writePreset ("Snap", presetText ({ { "ratio", "4" }, { "grLimit", "10" } }));
        ASSERT_EQ (load ("Snap"), juce::String());

        const auto snapshot = juce::parseXML (parameters().state.getProperty ("ui_presetResetValues").toString());
        ASSERT_NE (snapshot, nullptr);
        EXPECT_EQ (snapshot->getTagName(), juce::String ("PresetResetValues"));
        EXPECT_EQ (snapshot->getStringAttribute ("ratio"), juce::String ("4.000000000"));
        // The snapshot holds the limit in its stored form, like the file. getPresetResetValue
        // therefore has to convert it, 10 + 24.1 = 34.1, before scaling to 0..1.
        EXPECT_EQ (snapshot->getStringAttribute ("grLimit"), juce::String ("10.000000000"));
        EXPECT_FALSE (snapshot->hasAttribute ("oversampling"));
        EXPECT_TRUE (parameters().state.getProperty ("ui_presetResetValues").toString().startsWith ("<?xml version=\"1.0\""));

        auto* ratio = parameters().getParameter ("ratio");
        EXPECT_FLOAT_EQ (getPresetResetValue (*ratio, "ratio", snapshot.get()), ratio->convertTo0to1 (4.0f));
        auto* limit = parameters().getParameter ("grLimit");
        EXPECT_NEAR (getPresetResetValue (*limit, "grLimit", snapshot.get()), limit->convertTo0to1 (34.1f), 1.0e-6);
        // Without a snapshot the reset value is the parameter's own default.
        EXPECT_FLOAT_EQ (getPresetResetValue (*ratio, "ratio", nullptr), ratio->getDefaultValue());
    }

    TEST_F (PresetFileTest, MissingOrDamagedSnapshotIsRebuiltWithoutChangingParameters)
    {
        writePreset ("Snap", presetText ({ { "ratio", "4" } }));
        ASSERT_EQ (load ("Snap"), juce::String());
        // Moves the live value away from the preset. A snapshot taken from the live parameters
        // would then show 7 instead of 4, and a rebuild that loaded the preset for real would undo
        // the 7.
        setValue ("ratio", 7.0f);

        parameters().state.setProperty ("ui_presetResetValues", "<damaged", nullptr);
        auto snapshot = getPresetResetValues (parameters());
        ASSERT_NE (snapshot, nullptr);
        EXPECT_EQ (snapshot->getStringAttribute ("ratio"), juce::String ("4.000000000"));
        EXPECT_FLOAT_EQ (valueOf ("ratio"), 7.0f);
        // The rebuilt snapshot is also written back to the state, replacing the damaged text.
        EXPECT_EQ (parameters().state.getProperty ("ui_presetResetValues").toString(), snapshot->toString());

        // The state still names Snap, but with both the file and the snapshot gone there is
        // nothing left to rebuild from.
        presets().getChildFile ("Snap.velmorpreset").deleteFile();
        parameters().state.removeProperty ("ui_presetResetValues", nullptr);
        EXPECT_EQ (getPresetResetValues (parameters()), nullptr) << "the reset falls back to the defaults";

        // Init has no file here either, so its snapshot comes from the defaults, and 25 is the
        // default ratio.
        parameters().state.removeProperty ("ui_currentPresetName", nullptr);
        snapshot = getPresetResetValues (parameters());
        ASSERT_NE (snapshot, nullptr) << "no name means Init";
        EXPECT_EQ (snapshot->getStringAttribute ("ratio"), juce::String ("25.000000000"));
    }

    TEST (PresetFileWithoutHome, InitLoadsAndFilesFailWithoutAUserFolder)
    {
        const ScopedTestHome home;
        auto processor = presettest::makeProcessorWithoutInstall (home.getFolder());
        // The processor is built while its home folder still exists, and only then is the home
        // pointed at a folder that does not. Declared last, this object is also destroyed first,
        // before the processor and the real home.
        const presettest::ScopedHome missing (home.getFolder().getChildFile ("no-such-home").getFullPathName());

        // This 0.1 is a normalised position, not a ratio. Init can restore the default without any
        // file, while another name needs the presets folder and so is not found.
        processor->parameters.getParameter ("ratio")->setValueNotifyingHost (0.1f);
        EXPECT_EQ (loadPresetFile (processor->parameters, "Init", nullptr), juce::String());
        EXPECT_FLOAT_EQ (processor->parameters.getParameter ("ratio")->getValue(), processor->parameters.getParameter ("ratio")->getDefaultValue());
        EXPECT_EQ (loadPresetFile (processor->parameters, "Vocals/Lead", nullptr), juce::String ("Preset file not found."));
    }
}

namespace
{
    // Repeats the folder setup of PresetFileTest without its helpers, so these tests call
    // loadPresetFile directly.
    class PresetFileHostileTest : public presettest::PresetFolderTest
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (presets().createDirectory().wasOk());
        }
    };

    TEST_F (PresetFileHostileTest, AFileThatIsNotUtf8IsRefusedAndKept)
    {
        const auto file = presets().getChildFile ("Latin.velmorpreset");
        // In UTF-8 the byte e9 opens a three-byte sequence, which the space after it breaks. That
        // space also ends the hex escape in the source. The byte sits in an XML comment and the
        // rest is a valid preset, so the encoding alone is the reason for the refusal.
        const std::string bytes = "<VelmorPreset version=\"1\"><Parameter id=\"ratio\" value=\"4\"/><!-- caf\xe9 --></VelmorPreset>";
        // Writes the raw bytes, since going through a juce::String would not keep the invalid one
        // as it is.
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
        const auto before = parameters().copyState();

        EXPECT_EQ (loadPresetFile (parameters(), "Latin", nullptr), juce::String ("Invalid or unsupported preset file."));
        EXPECT_TRUE (parameters().copyState().isEquivalentTo (before));
        EXPECT_EQ (file.getSize(), (juce::int64) bytes.size());
    }

    TEST_F (PresetFileHostileTest, AHostileSnapshotInTheStateIsRebuiltFromThePreset)
    {
        presettest::writeBytes (presets().getChildFile ("Snap.velmorpreset"), presettest::presetText ({ { "ratio", "4" } }));
        ASSERT_EQ (loadPresetFile (parameters(), "Snap", nullptr), juce::String());

        // Each repeat opens an element, and the "/>" after it is plain text that closes nothing,
        // so 40000 levels stay open. The text must be dropped and the snapshot rebuilt from the
        // Snap file, which gives ratio 4.
        const auto hostile = "<PresetResetValues>" + juce::String::repeatedString ("<a>/>", 40000);
        parameters().state.setProperty ("ui_presetResetValues", hostile, nullptr);

        const auto snapshot = getPresetResetValues (parameters());
        ASSERT_NE (snapshot, nullptr);
        EXPECT_EQ (snapshot->getStringAttribute ("ratio"), juce::String ("4.000000000"));
    }
}
