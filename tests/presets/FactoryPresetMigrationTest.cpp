/*
 * Checks the steps by which the installer brings preset files of older releases up to date. A
 * table case writes fixture files, made from the current records plus edits, and notes the text
 * each must have afterwards; then all markers except those of the tested versions are written, so
 * one install runs just these versions. The expected text is the fixture with a second set of
 * edits applied, and files are compared byte for byte, so number formats, line ends and untouched
 * values count too. The last tests cover the element lookup, a file changed by someone else during
 * a migration and a first installation.
 */
#include "support/PresetTestSupport.h"

#include "presets/FactoryPresetInstaller.h"
#include "presets/FactoryPresetMigrations.h"
#include "presets/FactoryPresets.h"
#include "presets/MigratingPreset.h"
#include "presets/PresetFile.h"
#include "presets/PresetLibrary.h"
#include "presets/PresetParameters.h"

#include <functional>
#include <vector>

namespace
{
    using presettest::readBytes;

    /** An attribute edit of a preset file: a value text, or remove for deleting the element. */
    using Edits = std::vector<std::pair<juce::String, juce::String>>;
    // Recognised by its text, so no real value may be spelled this way.
    const juce::String remove ("<remove>");

    /** A value as the writer and the migrations write it. */
    juce::String text9 (double value)
    {
        // Gives 10 as "10.000000000". Files are compared as text, so the decimals matter.
        return juce::String (value, 9);
    }

    /** The preset text with the edits applied in the default XML format (CR LF). */
    juce::String edited (const juce::String& text, const Edits& edits)
    {
        // The text must be well-formed XML, since the root is used without a check. Edits apply in
        // order, so for an id given twice the last one wins.
        auto root = juce::parseXML (text);

        for (const auto& [id, value] : edits)
        {
            // Null means that the id is absent or that it occurs twice. A value edit on a doubled
            // id would therefore add a third element, so the case with two limits builds its text
            // by hand.
            auto* element = findParameterElement (*root, id);

            if (value == remove)
            {
                // The true also deletes the element; without it the caller would own it. Removing
                // an id that is not there is no error.
                if (element != nullptr)
                    root->removeChildElement (element, true);
            }
            else if (element != nullptr)
            {
                element->setAttribute ("value", value);
            }
            else
            {
                // A new element goes to the end of the root. The migrations that add values append
                // too, so the order of elements agrees.
                auto* added = root->createNewChildElement ("Parameter");
                added->setAttribute ("id", id);
                added->setAttribute ("value", value);
            }
        }

        return root->toString();
    }

    /** The lines in which two texts differ, for a readable failure. */
    juce::String lineDifferences (const juce::String& actual, const juce::String& expected)
    {
        // Splitting into lines drops the line ends, so texts that differ only in those would look
        // equal; they are compared separately at the end.
        juce::StringArray a, b;
        a.addLines (actual);
        b.addLines (expected);
        juce::String out;

        // Runs to the longer text. Reading past the end of a StringArray gives an empty string, so
        // surplus lines are shown against nothing.
        for (int i = 0; i < juce::jmax (a.size(), b.size()); ++i)
            if (a[i] != b[i])
                out << "\n  line " << i << ": actual   " << a[i] << "\n           expected " << b[i];

        if (actual.contains ("\r\n") != expected.contains ("\r\n"))
            out << "\n  line ends differ";

        return out;
    }

    // The case table sets up its files in lambdas outside the class, so the inherited members they
    // need are made public here.
    class MigrationTest : public presettest::PresetFolderTest
    {
    public:
        using PresetFolderTest::parameters;
        using PresetFolderTest::presets;
        using PresetFolderTest::processor;

        /** All markers but those of versions, so exactly these versions run. */
        void runVersions (const std::vector<int>& versions)
        {
            // A fatal assertion leaves only this function, not the test that called it; result
            // then stays empty.
            ASSERT_TRUE (presets().createDirectory().wasOk());

            for (int v = 1; v <= 29; ++v)
            {
                const auto marker = getInstallMarkerFile (presets(), v);

                // The installer carries out the versions whose marker is missing. An empty list
                // writes all 29 markers and leaves it nothing to do.
                if (std::find (versions.begin(), versions.end(), v) != versions.end())
                    marker.deleteFile();
                else
                    ASSERT_TRUE (marker.replaceWithText ("Velmor bundled presets installed (v" + juce::String (v) + ")\n"));
            }

            // Kept in a member instead of checked here, because fatal assertions need a void
            // function and the message is for the test to judge.
            result = installFactoryPresets (parameters(), false);
        }

        /** The file the current record gives without the limit rule, as a release that
            shipped it wrote it. */
        juce::String currentText (const char* id)
        {
            // Uses a copy of the state, so building a fixture does not alter the live parameters.
            // The final false leaves out the limit rule that a first installation applies.
            auto state = parameters().copyState();
            applyFactoryPreset (parameters(), state, *findFactoryPreset (id), false);
            const auto scratch = home.getFolder().getChildFile ("scratch.velmorpreset");
            scratch.deleteFile();
            EXPECT_EQ (writePresetFile (parameters(), state, scratch, false), juce::String());
            return readBytes (scratch);
        }

        /** Writes the current record's file with edits; returns its text. */
        juce::String writeFixture (const char* id, const Edits& edits = {})
        {
            // Returns the text that is now on disk, so a caller can derive the expected text from
            // it.
            const auto text = edited (currentText (id), edits);
            presettest::writeBytes (presets().getChildFile (juce::String (id) + ".velmorpreset"), text);
            return text;
        }

        /** The text of a value after the parameter's range (and the stored form) took it. */
        juce::String rangeText (const juce::String& id, float value)
        {
            // A number such as 0.707 may come out slightly different once the parameter's range
            // has taken it as a float. The expected text goes the same way; whole numbers that
            // pass unchanged use text9 directly.
            auto state = parameters().copyState();
            setStateParameterValue (parameters(), state, id, value);
            return text9 (toStoredPresetValue (id, (double) state.getChildWithProperty ("id", id).getProperty ("value")));
        }

        juce::String fileText (const char* id)
        {
            return readBytes (presets().getChildFile (juce::String (id) + ".velmorpreset"));
        }

        // What the last runVersions returned; empty after a success.
        juce::String result;
    };

    struct MigrationCase
    {
        const char* label;
        std::vector<int> versions;
        // Runs before any version does, writes the fixture files and adds one pair of preset id
        // and final text for each file to be compared.
        std::function<void (MigrationTest&, std::vector<std::pair<const char*, juce::String>>& expected)> setUp;
    };

    class FactoryPresetMigrationCaseTest : public MigrationTest, public ::testing::WithParamInterface<MigrationCase> {};

    // Gives, for example, "V6InstallsGuitarCrunch {version 6}" in test output, with "versions" and
    // a comma-separated list for more than one.
    void PrintTo (const MigrationCase& c, std::ostream* os)
    {
        *os << c.label << " {version" << (c.versions.size() == 1 ? "" : "s");

        for (size_t i = 0; i < c.versions.size(); ++i)
            *os << (i == 0 ? " " : ", ") << c.versions[i];

        *os << "}";
    }

    /** Each case writes a small folder as an older release left it, runs the versions
        and compares every fixture file byte for byte with its expected text. */
    TEST_P (FactoryPresetMigrationCaseTest, MigratesExactly)
    {
        const auto& c = GetParam();
        std::vector<std::pair<const char*, juce::String>> expected;
        // Must come before runVersions, which starts the install as soon as the markers are in
        // place.
        c.setUp (*this, expected);

        runVersions (c.versions);
        EXPECT_EQ (result, juce::String());

        for (const auto& [id, text] : expected)
        {
            const auto actual = fileText (id);
            // Compared inside EXPECT_TRUE so that a failure prints just the differing lines;
            // EXPECT_EQ would print both files in full.
            EXPECT_TRUE (actual == text) << id << lineDifferences (actual, text);
        }

        // Migrations replace files by way of a temporary one, and none of these may remain.
        for (const auto& path : presettest::listTree (presets()))
            EXPECT_FALSE (path.contains ("_temp")) << path;
    }

    using Expected = std::vector<std::pair<const char*, juce::String>>;

    /** A fixture file that must come out unchanged. */
    void keep (MigrationTest& t, Expected& expected, const char* id, const Edits& edits)
    {
        // The expected text is exactly what was written, so even a rewrite in another number
        // format fails.
        expected.emplace_back (id, t.writeFixture (id, edits));
    }

    /** A fixture file that must come out with the changes applied. */
    void change (MigrationTest& t, Expected& expected, const char* id, const Edits& before, const Edits& after)
    {
        // The second edits apply on top of the first, so a value named only in before must survive
        // the migration as it was written.
        expected.emplace_back (id, edited (t.writeFixture (id, before), after));
    }

    // The sidechain EQ that version 13 looks for. The numbers are written short, as "25" and not
    // with nine decimals, so the migration has to compare values and not texts.
    const Edits plosiveControlBefore13 {
        { "scEq1_type", "0" }, { "scEq1_freq", "25" }, { "scEq1_gain", "0" }, { "scEq1_q", "0.707" }, { "scEq1_order", "2" },
        { "scEq2_type", "2" }, { "scEq2_freq", "110" }, { "scEq2_gain", "5" }, { "scEq2_q", "1" }, { "scEq2_order", "2" },
        { "scEq3_en", "0" }, { "scEq3_type", "4" }, { "scEq3_freq", "250" }, { "scEq3_q", "0.707" }, { "scEq3_order", "4" },
    };

    // Three bands with zero gain, the state in which version 25 replaces the EQ of Hot Snare.
    const Edits hotSnareDefaultEq {
        { "scEq1_type", "0" }, { "scEq1_freq", "90" }, { "scEq1_gain", "0" }, { "scEq1_q", "0.8" }, { "scEq1_order", "2" },
        { "scEq2_type", "2" }, { "scEq2_freq", "1000" }, { "scEq2_gain", "0" }, { "scEq2_q", "0.8" }, { "scEq2_order", "2" },
        { "scEq3_type", "3" }, { "scEq3_freq", "10000" }, { "scEq3_gain", "0" }, { "scEq3_q", "0.8" }, { "scEq3_order", "2" },
    };

    Edits plus (Edits a, const Edits& b)
    {
        // The second list goes last, so it overrides the first: scEq2_gain is set to 5 and then to
        // 4.
        a.insert (a.end(), b.begin(), b.end());
        return a;
    }

    // The label says which version runs and what is expected. Cases run in folders of their own,
    // so they may use the same preset ids.
    const MigrationCase migrationCases[] {
        { "V5AppendsTheFactoryAutoGain", { 5 }, [] (MigrationTest& t, Expected& e)
          {
              // The value comes from each preset's record, 1 here and 0 for Kick Control, so a
              // fixed default would fail one of the two.
              change (t, e, "Vocals/Smooth Vocal", { { "auto", remove } }, { { "auto", "1" } });
              change (t, e, "Drums/Kick Control", { { "auto", remove } }, { { "auto", "0" } });
              // Already has the value and must not be touched.
              keep (t, e, "Bass/Even Bass", {});
              // A file without any Parameter element is not taken for a factory preset, so nothing
              // may be appended to it.
              presettest::writeBytes (t.presets().getChildFile ("Bass/Thick Bass.velmorpreset"), "<VelmorPreset version=\"1\"><Other/></VelmorPreset>");
              e.emplace_back ("Bass/Thick Bass", juce::String ("<VelmorPreset version=\"1\"><Other/></VelmorPreset>"));
          } },

        { "V6InstallsGuitarCrunch", { 6 }, [] (MigrationTest&, Expected& e)
          {
              // No fixture is written: version 6 has to create the file, and with CR LF line ends.
              e.emplace_back ("Guitars/Guitar Crunch", juce::String (guitarCrunchPresetText).replace ("\n", "\r\n"));
          } },

        { "V6LeavesAnInstalledGuitarCrunch", { 6 }, [] (MigrationTest& t, Expected& e)
          {
              // The existing file is spelled in lower case. Where the file system ignores case, an
              // install that missed it would overwrite "mine".
              presettest::writeBytes (t.presets().getChildFile ("guitars/guitar crunch.velmorpreset"), "mine");
              e.emplace_back ("guitars/guitar crunch", juce::String ("mine"));
          } },

        { "V7MovesShippedLimitsOnly", { 7 }, [] (MigrationTest& t, Expected& e)
          {
              // The shipped limits move down by six, 16 to 10 here and 6 to 0 for Parallel Crush.
              // The 15 of Forward Vocal was not shipped, so it is the user's and stays.
              change (t, e, "Vocals/Smooth Vocal", { { "grLimit", "16.000000000" } }, { { "grLimit", "10.000000000" } });
              keep (t, e, "Vocals/Forward Vocal", { { "grLimit", "15.000000000" } });
              change (t, e, "Drums/Parallel Crush", { { "grLimit", "6.000000000" } }, { { "grLimit", "0.000000000" } });

              // Two limit elements: not one preset of ours.
              const auto twice = t.writeFixture ("Vocals/Vintage Leveler", { { "grLimit", "14.000000000" } })
                                     .replace ("</VelmorPreset>", "  <Parameter id=\"grLimit\" value=\"14.000000000\"/>\r\n</VelmorPreset>");
              // The lookup returns nothing for a doubled id, so the migration has no element to
              // change and leaves the file.
              presettest::writeBytes (t.presets().getChildFile ("Vocals/Vintage Leveler.velmorpreset"), twice);
              e.emplace_back ("Vocals/Vintage Leveler", twice);
          } },

        { "V8AddsTheMultibandValues", { 8 }, [] (MigrationTest& t, Expected& e)
          {
              // Collects the parameters whose id starts with mb, which makes the fixture a file
              // from before multiband existed.
              Edits noMultiband;

              for (auto* parameter : t.processor->getParameters())
                  if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                      if (ranged->getParameterID().startsWith ("mb"))
                          noMultiband.emplace_back (ranged->getParameterID(), remove);

              const auto before = t.writeFixture ("Bass/Even Bass", noMultiband);
              // Only two of the removed values come back, mbCount and mbEnabled1, both as "1"; a
              // migration that added the whole set would fail.
              e.emplace_back ("Bass/Even Bass", edited (before, { { "mbCount", "1" }, { "mbEnabled1", "1" } }));
              keep (t, e, "Bass/Rich Bass", {});
          } },

        { "V10PeakCatcherLookahead", { 10 }, [] (MigrationTest& t, Expected& e)
          {
              change (t, e, "Creative/Peak Catcher", { { "ahead", "3.000000000" } }, { { "ahead", "11.000000000" } });
          } },

        { "V24HotSnareBand", { 24 }, [] (MigrationTest& t, Expected& e)
          {
              // 20.005 instead of 20 shows that an edge need not match exactly. The new edges are
              // written with one decimal, "134.0", so the usual nine would fail the comparison.
              change (t, e, "Drums/Hot Snare", { { "compBandLow", "20.005" }, { "compBandHigh", "20000" } },
                      { { "compBandLow", "134.0" }, { "compBandHigh", "19850.0" } });
          } },

        { "V26DeEsserBand", { 26 }, [] (MigrationTest& t, Expected& e)
          {
              change (t, e, "Vocals/Precision De-Esser", { { "compBandHigh", "11000.000000000" } }, { { "compBandHigh", "14000.0" } });
              // With mbCount at 1 the second band is not in use, so its edge stays at 11000
              // although the value is the shipped one.
              keep (t, e, "Vocals/Plosive and Sibilance Control", { { "mbCount", "1" }, { "mbRange2High", "11000" } });
          } },

        { "V26SecondBandOfTheMultibandPreset", { 26 }, [] (MigrationTest& t, Expected& e)
          {
              // Here the multiband count is left as the record has it, so the second band's edge
              // does move, and 11000.02 still passes for 11000.
              change (t, e, "Vocals/Plosive and Sibilance Control", { { "mbRange2High", "11000.02" } }, { { "mbRange2High", "14000.0" } });
          } },

        { "V27RaisesLimitsByTheRule", { 27 }, [] (MigrationTest& t, Expected& e)
          {
              // Continues the step of version 7: 16 became 10 there, and 10 becomes 4 here. A
              // smaller stored number allows more reduction.
              change (t, e, "Vocals/Smooth Vocal", { { "grLimit", "10.000000000" } }, { { "grLimit", "4.000000000" } });
              // The empty list takes the record as it stands without the limit rule. The rule
              // reaches the limit of a single band as well as the main one.
              change (t, e, "Bass/Dirty Mids Clean Sub", {}, { { "grLimit", "12.000000000" }, { "mb2_grLimit", "6.000000000" } });
              // A user's change to a band edge does not stop the rule from raising the limits.
              change (t, e, "Bass/Sub Anchor", { { "mbRange2Low", "130" } }, { { "grLimit", "10.000000000" }, { "mb3_grLimit", "14.000000000" } });
              keep (t, e, "Mix Bus/Gentle Glue", {});
          } },

        { "V4RewritesAnUneditedSnarePunch", { 4 }, [] (MigrationTest& t, Expected& e)
          {
              // A copy, so the edits below do not reach the shared table of records.
              auto old = *findFactoryPreset ("Drums/Snare Punch");
              old.limitDb = 10.0f;
              old.eqBands[0].eqType = -1;
              auto state = t.parameters().copyState();
              applyFactoryPreset (t.parameters(), state, old, false);
              const auto file = t.presets().getChildFile ("Drums/Snare Punch.velmorpreset");
              ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
              ASSERT_EQ (writePresetFile (t.parameters(), state, file, false), juce::String());
              // Adds the two values that the record alone does not give, so the file looks like
              // one an old release wrote.
              presettest::writeBytes (file, edited (readBytes (file), { { "auto", "0" }, { "analogRandomness", "15" } }));

              // The whole file becomes the current record, but auto is expected at 0, the value
              // the old file carried, now in the writer's format.
              e.emplace_back ("Drums/Snare Punch", edited (t.currentText ("Drums/Snare Punch"), { { "auto", "0.000000000" } }));
          } },

        { "V4KeepsAnEditedSnarePunch", { 4 }, [] (MigrationTest& t, Expected& e)
          {
              // The threshold of 16.5 marks the file as edited, so version 4 may not replace any
              // of it.
              keep (t, e, "Drums/Snare Punch", { { "grLimit", "14.000000000" }, { "threshold", "16.5" }, { "analogRandomness", "15" } });
          } },

        { "V4KeepsASnarePunchWithoutRandomness", { 4 }, [] (MigrationTest& t, Expected& e)
          {
              // The old limit alone is not enough to identify the old file; without its
              // analogRandomness value it is left alone.
              keep (t, e, "Drums/Snare Punch", { { "grLimit", "14.000000000" } });
          } },

        { "V13PlosiveControlEq", { 13 }, [] (MigrationTest& t, Expected& e)
          {
              // The former third band moves into the second: type 4, 250, 0.707 and order 4 appear
              // there with its switch at 0, and the third band's switch becomes 2. The other
              // values of the third band are not listed, so they must stay.
              change (t, e, "Vocals/Plosive Control", plosiveControlBefore13,
                      { { "scEq1_type", text9 (1) }, { "scEq1_freq", t.rangeText ("scEq1_freq", 50.0f) }, { "scEq1_gain", text9 (13) },
                        { "scEq1_q", t.rangeText ("scEq1_q", 0.707f) }, { "scEq1_order", text9 (2) }, { "scEq1_en", text9 (0) },
                        { "scEq2_type", text9 (4) }, { "scEq2_freq", t.rangeText ("scEq2_freq", 250.0f) }, { "scEq2_gain", text9 (0) },
                        { "scEq2_q", t.rangeText ("scEq2_q", 0.707f) }, { "scEq2_order", text9 (4) }, { "scEq2_en", text9 (0) },
                        { "scEq3_en", text9 (2) } });
          } },

        { "V13KeepsAUserGain", { 13 }, [] (MigrationTest& t, Expected& e)
          {
              // One gain of 4 instead of 5 shows that the user tuned this EQ, so the whole EQ is
              // kept and not just that band.
              keep (t, e, "Vocals/Plosive Control", plus (plosiveControlBefore13, { { "scEq2_gain", "4" } }));
          } },

        { "V13KeepsAUserBandSix", { 13 }, [] (MigrationTest& t, Expected& e)
          {
              // The first three bands match, but a sixth band switched by the user also makes the
              // EQ theirs.
              keep (t, e, "Vocals/Plosive Control", plus (plosiveControlBefore13, { { "scEq6_en", "0" } }));
          } },

        { "V14KeepsAUserLimit", { 14 }, [] (MigrationTest& t, Expected& e)
          {
              // Here the values are judged one by one: 15 is not the limit version 14 looks for
              // and stays, while the band edge moves from 220 to 120 and the gain from 13 to 18.
              change (t, e, "Vocals/Plosive Control", { { "compBandHigh", "220" }, { "grLimit", "15" }, { "scEq1_gain", "13" } },
                      { { "compBandHigh", t.rangeText ("compBandHigh", 120.0f) }, { "scEq1_gain", text9 (18) } });
          } },

        { "V15AsShipped", { 15 }, [] (MigrationTest& t, Expected& e)
          {
              Edits before { { "compBandHigh", "190" } };

              // Sets the switch of all ten bands to 2, since a band switched otherwise would count
              // as the user's.
              for (int n = 1; n <= 10; ++n)
                  before.emplace_back ("scEq" + juce::String (n) + "_en", "2");

              before.emplace_back ("scEq1_type", "0");
              before.emplace_back ("scEq1_freq", "20");
              before.emplace_back ("scEq1_gain", "0");
              before.emplace_back ("scEq1_q", "0.8");
              before.emplace_back ("scEq2_type", "2");
              before.emplace_back ("scEq2_freq", "1000");
              before.emplace_back ("scEq2_gain", "0");
              before.emplace_back ("scEq2_q", "0.8");
              before.emplace_back ("scEq2_order", "2");

              // The new EQ is read from the current record's file, so the expectation follows the
              // record if it is tuned again.
              const auto current = juce::parseXML (t.currentText ("Vocals/Plosive and Sibilance Control"));
              Edits after { { "compBandHigh", t.rangeText ("compBandHigh", 120.0f) } };

              // Two bands with six values each, so twelve values are expected besides the band
              // edge.
              for (int band = 1; band <= 2; ++band)
                  for (auto* suffix : { "_en", "_type", "_freq", "_gain", "_q", "_order" })
                  {
                      const auto id = "scEq" + juce::String (band) + suffix;
                      after.emplace_back (id, findParameterElement (*current, id)->getStringAttribute ("value"));
                  }

              change (t, e, "Vocals/Plosive and Sibilance Control", before, after);
          } },

        { "V15MovedEdgesStillGetTheEq", { 15 }, [] (MigrationTest& t, Expected& e)
          {
              // 200 is not the shipped 190, so the edge is the user's. The expected edits below
              // leave it out, which requires it to stay at 200.
              Edits before { { "compBandHigh", "200" } };

              for (int n = 1; n <= 10; ++n)
                  before.emplace_back ("scEq" + juce::String (n) + "_en", "2");

              const auto written = t.writeFixture ("Vocals/Plosive and Sibilance Control", before);
              const auto current = juce::parseXML (t.currentText ("Vocals/Plosive and Sibilance Control"));
              Edits after;

              for (int band = 1; band <= 2; ++band)
                  for (auto* suffix : { "_en", "_type", "_freq", "_gain", "_q", "_order" })
                  {
                      const auto id = "scEq" + juce::String (band) + suffix;
                      after.emplace_back (id, findParameterElement (*current, id)->getStringAttribute ("value"));
                  }

              e.emplace_back ("Vocals/Plosive and Sibilance Control", edited (written, after));
          } },

        { "V16PlosiveControlAttack", { 16 }, [] (MigrationTest& t, Expected& e)
          {
              // Both values change in one version, the attack from 0.6 to 0.2 and the frequency
              // from 250 to 120.
              change (t, e, "Vocals/Plosive Control", { { "attack", "0.6" }, { "scEq2_freq", "250" } },
                      { { "attack", t.rangeText ("attack", 0.2f) }, { "scEq2_freq", t.rangeText ("scEq2_freq", 120.0f) } });
          } },

        { "V17To22PlosiveControlChain", { 17, 18, 19, 20, 21, 22 }, [] (MigrationTest& t, Expected& e)
          {
              // Six versions run in one install on the same file, each finding what the one before
              // it left. Only the end state is compared.
              change (t, e, "Vocals/Plosive Control",
                      { { "ratio", "4" }, { "knee", "6" }, { "threshold", "20" }, { "grLimit", "12" }, { "release", "100" }, { "ahead", "2" } },
                      { { "ratio", text9 (25) }, { "knee", text9 (0) }, { "threshold", text9 (40) }, { "grLimit", text9 (0) },
                        { "release", t.rangeText ("release", 250.0f) }, { "ahead", text9 (4) } });
          } },

        { "V17MovedEdgesMoveOnlyTheEq", { 17 }, [] (MigrationTest& t, Expected& e)
          {
              // The edge of 150 is the user's, so ratio, knee, attack, limit and threshold keep
              // their old values although they match the shipped ones. Only the EQ moves, from 72
              // to 50 and from 14 to 18.
              change (t, e, "Vocals/Plosive and Sibilance Control",
                      { { "compBandHigh", "150" }, { "ratio", "4" }, { "knee", "6" }, { "attack", "0.6" }, { "grLimit", "16" },
                        { "threshold", "25" }, { "scEq1_freq", "72" }, { "scEq1_gain", "14" } },
                      { { "scEq1_freq", t.rangeText ("scEq1_freq", 50.0f) }, { "scEq1_gain", text9 (18) } });
          } },

        { "V17PlosiveAndSibilanceAsShipped", { 17 }, [] (MigrationTest& t, Expected& e)
          {
              // The same file with the shipped edge: now ratio, attack and limit move as well.
              // Knee 6 and threshold 25 are not in the second list and must stay.
              change (t, e, "Vocals/Plosive and Sibilance Control",
                      { { "ratio", "4" }, { "knee", "6" }, { "attack", "0.6" }, { "grLimit", "16" }, { "threshold", "25" },
                        { "scEq1_freq", "72" }, { "scEq1_gain", "14" } },
                      { { "ratio", text9 (8) }, { "attack", t.rangeText ("attack", 0.2f) }, { "grLimit", text9 (12) },
                        { "scEq1_freq", t.rangeText ("scEq1_freq", 50.0f) }, { "scEq1_gain", text9 (18) } });
          } },

        { "V20DoesNotOpenPlosiveControl", { 20 }, [] (MigrationTest& t, Expected& e)
          {
              // Both presets get the same three values, but version 20 applies to only one of
              // them, so a migration that ignored the preset's name would fail here.
              keep (t, e, "Vocals/Plosive Control", { { "threshold", "30" }, { "scDetectorMode", "0.65" }, { "ahead", "1" } });
              change (t, e, "Vocals/Plosive and Sibilance Control",
                      { { "threshold", "30" }, { "scDetectorMode", "0.65" }, { "ahead", "1" } },
                      { { "threshold", text9 (25) }, { "scDetectorMode", t.rangeText ("scDetectorMode", 0.55f) }, { "ahead", text9 (2) } });
          } },

        { "V25HotSnareEq", { 25 }, [] (MigrationTest& t, Expected& e)
          {
              // The expected bands are read from the current record: three bands with six values
              // each.
              const auto current = juce::parseXML (t.currentText ("Drums/Hot Snare"));
              Edits after;

              for (int band = 1; band <= 3; ++band)
                  for (auto* suffix : { "_en", "_type", "_freq", "_gain", "_q", "_order" })
                  {
                      const auto id = "scEq" + juce::String (band) + suffix;
                      after.emplace_back (id, findParameterElement (*current, id)->getStringAttribute ("value"));
                  }

              Edits before = hotSnareDefaultEq;

              // Bands 4 to 10 get the switch value 2, so that no band beyond the three looks
              // touched by the user.
              for (int n = 4; n <= 10; ++n)
                  before.emplace_back ("scEq" + juce::String (n) + "_en", "2");

              change (t, e, "Drums/Hot Snare", before, after);
          } },

        { "V25KeepsAUserSwitchedBand", { 25 }, [] (MigrationTest& t, Expected& e)
          {
              // Bands 1 to 3 still hold the old values, but band 7 has a switch set to 0, and that
              // alone keeps the file from being changed.
              keep (t, e, "Drums/Hot Snare", plus (hotSnareDefaultEq, { { "scEq7_en", "0" } }));
          } },
    };

    // GoogleTest puts the label into the test's name, so labels must be unique and consist of
    // letters, digits and underscores.
    INSTANTIATE_TEST_SUITE_P (Releases, FactoryPresetMigrationCaseTest, ::testing::ValuesIn (migrationCases),
                              [] (const ::testing::TestParamInfo<MigrationCase>& p) { return std::string (p.param.label); });

    //==============================================================================
    TEST (MigrationElements, FindParameterElementAndValueMatches)
    {
        auto root = juce::parseXML ("<VelmorPreset version=\"1\"><Parameter id=\"a\" value=\"4.005\"/><parameter id=\"b\" value=\"4.02\"/>"
                                    "<Parameter id=\"c\"/><Parameter id=\"d\" value=\"1\"/><Parameter id=\"d\" value=\"1\"/></VelmorPreset>");

        // Values are compared with a small tolerance: 4.005 counts as 4, while 4.02 below does
        // not.
        EXPECT_TRUE (valueAttributeMatches (findParameterElement (*root, "a"), 4.0));
        EXPECT_FALSE (valueAttributeMatches (findParameterElement (*root, "b"), 4.0));
        EXPECT_NE (findParameterElement (*root, "b"), nullptr) << "the tag in another case counts";
        // A missing value attribute is not read as zero, so the element does not match even 0.
        EXPECT_FALSE (valueAttributeMatches (findParameterElement (*root, "c"), 0.0));
        EXPECT_EQ (findParameterElement (*root, "d"), nullptr) << "two elements of one id";
        // Ids are compared with case, unlike the tag name.
        EXPECT_EQ (findParameterElement (*root, "A"), nullptr);
    }

    TEST_F (MigrationTest, AFileChangedBetweenReadingAndWritingIsLeftAsTheOtherWriterMadeIt)
    {
        writeFixture ("Vocals/Smooth Vocal", { { "grLimit", "16.000000000" } });
        MigratingPreset preset;
        // The path is given in lower case, and the file is found under its own spelling.
        ASSERT_TRUE (preset.open ("vocals/smooth vocal"));

        // Changes only the tree in memory. The file on disk changes next, so what was read and
        // what is there no longer agree.
        findParameterElement (preset.getRoot(), "grLimit")->setAttribute ("value", "10.000000000");
        presettest::writeBytes (preset.getFile(), "edited elsewhere");

        // Giving way to another writer is not an error: the message is empty, and the migrated
        // text is dropped.
        EXPECT_EQ (preset.writeBack ("staging", "replacing"), juce::String());
        EXPECT_EQ (readBytes (preset.getFile()), juce::String ("edited elsewhere"));
    }

    TEST_F (MigrationTest, AFirstInstallationIsNotChangedByTheMigrations)
    {
        runVersions ({});
        // Removes the markers that runVersions has just written along with the folder, so the next
        // install starts from nothing.
        ASSERT_TRUE (presets().deleteRecursively());
        ASSERT_EQ (installFactoryPresets (parameters(), false), juce::String());

        auto state = parameters().copyState();
        // With the limit rule on, because a first installation writes the rule's result directly.
        applyFactoryPreset (parameters(), state, *findFactoryPreset ("Vocals/Plosive Control"), true);
        const auto scratch = home.getFolder().getChildFile ("scratch.velmorpreset");
        ASSERT_EQ (writePresetFile (parameters(), state, scratch, false), juce::String());
        // All versions run after one another in that install, and none may find old values in a
        // preset that was written moments before.
        EXPECT_EQ (fileText ("Vocals/Plosive Control"), readBytes (scratch));
    }
}
