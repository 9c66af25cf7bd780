/*
 * Tests loading, saving, deleting and restoring presets as an editor asks for them, against a real
 * processor and a preset folder on disk. The operations report back through a set of callbacks,
 * which a recorder turns into an ordered list of calls, so the tests can check what the editor is
 * told and in which order. They also look at the preset files and at the state tree, where
 * ui_currentPresetName names the current preset and ui_presetResetValues keeps the values a reset
 * returns to. A failed load, save or delete returns false and shows an error notice.
 */
#include "support/PresetTestSupport.h"

#include "presets/FactoryPresetInstaller.h"
#include "presets/PresetFile.h"
#include "presets/PresetLibrary.h"
#include "processor/EditorPresetOperations.h"

#include <map>

namespace
{
    using presettest::presetText;
    using presettest::readBytes;

    /** Records what the operations ask of the editor. */
    struct RecordingView
    {
        juce::StringArray calls;
        juce::StringArray list;
        juce::String noticeTitle, noticeText;
        bool noticeIsError = false;

        // The callbacks capture this, so the recorder must stay at its address for as long as the
        // operations may call them. Assigning a fresh RecordingView to it is fine, since that
        // changes the contents and not the address.
        EditorPresetOperations::View make()
        {
            EditorPresetOperations::View view;
            view.showNotice = [this] (const juce::String& title, const juce::String& text, bool isError)
            {
                calls.add ("notice");
                noticeTitle = title;
                noticeText = text;
                noticeIsError = isError;
            };
            view.setPresetList = [this] (const juce::StringArray& names) { calls.add ("list"); list = names; };
            // Looks the index up in the recorded list, so a list has to arrive first; an index
            // outside it gives an empty name.
            view.markPreset = [this] (int index) { calls.add ("mark " + list[index]); };
            view.bindBandControls = [this] (int band, unsigned int mask) { calls.add ("bind " + juce::String (band) + " " + juce::String (mask)); };
            view.showMultibandTab = [this] { calls.add ("multibandTab"); };
            view.resetMultibandView = [this] { calls.add ("multibandView"); };
            view.resetSpectrumAnalyzer = [this] { calls.add ("analyzer"); };
            view.hideSidechainEqDetail = [this] { calls.add ("detail"); };
            view.updateSidechainPanelVisibility = [this] { calls.add ("visibility"); };
            view.repaint = [this] { calls.add ("repaint"); };
            return view;
        }
    };

    /** The last value the host was told for each parameter index. */
    struct HostRecorder : juce::AudioProcessorListener
    {
        // Holds normalised values. An index that is absent was not reported at all, which the load
        // test relies on.
        std::map<int, float> lastValues;

        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override { lastValues[index] = newValue; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    };

    // Fixture that ties a recorder to the operations under test. The members below are built
    // before SetUp runs, so the base class must already have its processor by then.
    class EditorPresetOperationsTest : public presettest::PresetFolderTest
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (presets().createDirectory().wasOk());
        }

        // Must stay declared before operations, whose initialiser calls view.make(), and which is
        // then destroyed first.
        RecordingView view;
        EditorPresetOperations operations { *processor, view.make() };

        juce::var stateProperty (const char* name) { return parameters().state.getProperty (name); }

        // For failures; it insists on the error flag, so the success notice of a restore is
        // checked field by field instead.
        void expectNotice (const char* title, const juce::String& text)
        {
            EXPECT_EQ (view.noticeTitle, juce::String (title));
            EXPECT_EQ (view.noticeText, text);
            EXPECT_TRUE (view.noticeIsError);
        }
    };

    //==============================================================================
    TEST_F (EditorPresetOperationsTest, ACorruptPresetShowsTheErrorAndChangesNothing)
    {
        writePreset ("Broken", "<<<");
        setValue ("ratio", 5.0f);
        // Taken after the ratio is changed, so a load that reset or half-applied values before
        // failing would show up as a difference. copyState first brings the tree up to date with
        // the parameters.
        const auto before = parameters().copyState();

        EXPECT_FALSE (operations.loadPreset (3, "Broken"));
        expectNotice ("Cannot load preset", "Invalid or unsupported preset file.");
        EXPECT_EQ (view.calls, juce::StringArray ("notice"));
        EXPECT_TRUE (parameters().copyState().isEquivalentTo (before));
    }

    TEST_F (EditorPresetOperationsTest, ASingleBandPresetClearsTheSoloAndKeepsTheTab)
    {
        writePreset ("Single", presetText ({ { "ratio", "4" } }));
        processor->soloBand.store (2);

        ASSERT_TRUE (operations.loadPreset (0, "Single"));
        EXPECT_EQ (processor->soloBand.load(), -1);
        // The joined string fixes the order as well as the set of calls. A load neither refreshes
        // the list nor marks an entry; saving and deleting do.
        EXPECT_EQ (view.calls.joinIntoString (","), juce::String ("bind 0 0,multibandView,analyzer,detail,visibility,repaint"));
        EXPECT_FALSE (parameters().state.hasProperty ("ui_multibandTab"));
        EXPECT_EQ (stateProperty ("ui_currentPresetName").toString(), juce::String ("Single"));
    }

    TEST_F (EditorPresetOperationsTest, MultibandPresetsSwitchToTheMultibandTab)
    {
        struct Case { const char* id; juce::String text; };
        // A band count of 3 is one way to qualify; the other two cases set just one band edge, low
        // or high.
        const Case cases[] {
            { "Three", presetText ({ { "mbCount", "3" } }) },
            { "Narrow", presetText ({ { "compBandLow", "100" } }) },
            { "LowPassed", presetText ({ { "compBandHigh", "15000" } }) },
        };

        for (const auto& c : cases)
        {
            // Clears the flag that the previous case set, or a later case would pass without its
            // load doing anything.
            parameters().state.removeProperty ("ui_multibandTab", nullptr);
            view.calls.clear();
            writePreset (c.id, c.text);

            ASSERT_TRUE (operations.loadPreset (0, c.id)) << c.id;
            EXPECT_TRUE (view.calls.contains ("multibandTab")) << c.id;
            EXPECT_TRUE ((bool) stateProperty ("ui_multibandTab")) << c.id;
        }
    }

    TEST_F (EditorPresetOperationsTest, LoadingChangesTheSoundButNeverQualityPhaseOrRandomnessAndTheHostSeesOneState)
    {
        // These three must survive the load. The threshold of 3 is there to be replaced: it has to
        // end at 20.
        setValue ("oversampling", 2.0f);
        setValue ("filterPhase", 1.0f);
        setValue ("analogRandomness", 60.0f);
        setValue ("threshold", 3.0f);
        setValue ("mbCount", 3.0f);
        ASSERT_EQ (installFactoryPresets (parameters(), false), juce::String());

        HostRecorder host;
        processor->addListener (&host);
        const auto layoutSequence = processor->bandLayoutSequence.load();

        ASSERT_TRUE (operations.loadPreset (0, "Drums/Three Band Punch"));
        processor->removeListener (&host);

        EXPECT_FLOAT_EQ (valueOf ("oversampling"), 2.0f);
        EXPECT_FLOAT_EQ (valueOf ("filterPhase"), 1.0f);
        EXPECT_FLOAT_EQ (valueOf ("analogRandomness"), 60.0f);
        EXPECT_FLOAT_EQ (valueOf ("threshold"), 20.0f);
        EXPECT_FLOAT_EQ (valueOf ("mbCount"), 3.0f);
        EXPECT_EQ (processor->bandLayoutSequence.load(), layoutSequence + 2) << "the layout edit was opened and closed";

        const auto& all = processor->getParameters();

        for (int i = 0; i < all.size(); ++i)
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (all[i]);
            const auto id = ranged->getParameterID();
            // Finding no entry is allowed for the other parameters too: one whose value did not
            // change need not be reported. Where there is an entry, the last value told must be
            // the final one, so no intermediate value sticks in the host.
            const auto told = host.lastValues.find (i);

            if (id == "oversampling" || id == "filterPhase" || id == "analogRandomness")
            {
                EXPECT_TRUE (told == host.lastValues.end()) << id << " was sent to the host";
            }
            else if (told != host.lastValues.end())
            {
                EXPECT_FLOAT_EQ (told->second, ranged->getValue()) << id;
            }

            // The parameter and the state tree agree.
            const auto inTree = (float) (double) parameters().state.getChildWithProperty ("id", id).getProperty ("value");
            // The tolerance grows with the value, about 0.02 for 20000 and 1.0e-6 near zero, to
            // absorb the rounding of the normalised conversion.
            EXPECT_NEAR (ranged->convertFrom0to1 (ranged->getValue()), inTree, std::abs (inTree) * 1.0e-6f + 1.0e-6f) << id;
        }

        // The saved state holds the loaded preset.
        juce::MemoryBlock saved;
        processor->getStateInformation (saved);
        auto restored = presettest::makeProcessorWithoutInstall (home.getFolder());
        restored->setStateInformation (saved.getData(), (int) saved.getSize());

        for (int i = 0; i < all.size(); ++i)
            EXPECT_NEAR (restored->getParameters()[i]->getValue(), all[i]->getValue(), 1.0e-6) << i;

        EXPECT_EQ (restored->parameters.state.getProperty ("ui_currentPresetName").toString(), juce::String ("Drums/Three Band Punch"));
    }

    //==============================================================================
    TEST_F (EditorPresetOperationsTest, SavingANewNameInANewFolder)
    {
        setValue ("ratio", 6.0f);
        const auto before = parameters().copyState();

        // Spaces at the ends are trimmed, the backslash counts as a folder separator and the
        // missing folder is created.
        ASSERT_TRUE (operations.savePreset (" Mine\\Lead ", false));
        EXPECT_TRUE (presets().getChildFile ("Mine/Lead.velmorpreset").existsAsFile());
        EXPECT_EQ (view.calls.joinIntoString (","), juce::String ("list,mark Mine/Lead"));
        EXPECT_EQ (view.list, listPresetNames());
        EXPECT_EQ (stateProperty ("ui_currentPresetName").toString(), juce::String ("Mine/Lead"));

        const auto snapshot = getPresetResetValues (parameters());
        ASSERT_NE (snapshot, nullptr);
        EXPECT_EQ (snapshot->getStringAttribute ("ratio"), juce::String ("6.000000000"));

        // A save may touch just the two properties removed here; without them the state must equal
        // the one before.
        auto after = parameters().copyState();
        after.removeProperty ("ui_currentPresetName", nullptr);
        after.removeProperty ("ui_presetResetValues", nullptr);
        EXPECT_TRUE (after.isEquivalentTo (before)) << "saving changes no parameter";
    }

    TEST_F (EditorPresetOperationsTest, SaveErrors)
    {
        const auto existing = writePreset ("Vocals/Lead", "original");
        // A file in the folder's place makes the Drums/Kick case fail on its folder.
        presettest::writeBytes (presets().getChildFile ("Drums"), "a file, not a folder");

        struct Case { const char* name; bool overwrite; const char* error; };
        // Names are compared without regard to case, so vocals/lead collides with Vocals/Lead. The
        // name init is taken even though this test writes no such file. Overwriting needs an
        // existing target, hence the error for Vocals/Gone.
        const Case cases[] {
            { "vocals/lead", false, "A preset with this name already exists." },
            { "Vocals/Gone", true, "The preset no longer exists." },
            { "init", false, "A preset with this name already exists." },
            { "Bad:Name", false, "Use a valid preset name or Folder/Preset name." },
            { "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false, "Use a valid preset name or Folder/Preset name." },
            { "Drums/Kick", false, "Invalid or unsafe preset folder." },
        };

        for (const auto& c : cases)
        {
            // Wipes the previous notice, or cases that share an error text could pass on the older
            // one.
            view = {};
            EXPECT_FALSE (operations.savePreset (c.name, c.overwrite)) << c.name;
            expectNotice ("Cannot save preset", c.error);
        }

        EXPECT_EQ (readBytes (existing), juce::String ("original"));
        EXPECT_FALSE (parameters().state.hasProperty ("ui_currentPresetName"));
    }

    TEST_F (EditorPresetOperationsTest, OverwritingInitWithoutAFileCreatesIt)
    {
        // Init is exempt from the rule that an overwrite needs an existing file, and its name is
        // stored as Init however it was typed.
        ASSERT_TRUE (operations.savePreset ("INIT", true));
        EXPECT_TRUE (presets().getChildFile ("Init.velmorpreset").existsAsFile());
        EXPECT_EQ (stateProperty ("ui_currentPresetName").toString(), juce::String ("Init"));

        ASSERT_TRUE (operations.savePreset ("Init", true)) << "and overwrites it once it exists";
    }

    TEST_F (EditorPresetOperationsTest, OverwritingKeepsTheStoredSpelling)
    {
        writePreset ("Vocals/Lead", presetText ({ { "ratio", "2" } }));
        setValue ("ratio", 8.0f);

        ASSERT_TRUE (operations.savePreset ("VOCALS/LEAD", true));
        EXPECT_TRUE (readBytes (presets().getChildFile ("Vocals/Lead.velmorpreset")).contains ("id=\"ratio\" value=\"8.000000000\""));
        EXPECT_EQ (stateProperty ("ui_currentPresetName").toString(), juce::String ("Vocals/Lead"));
        EXPECT_FALSE (presets().getChildFile ("VOCALS").exists());
    }

    //==============================================================================
    TEST_F (EditorPresetOperationsTest, DeletingAPresetKeepsTheSoundAndResetsToInit)
    {
        writePreset ("Drums/Kick", presetText ({ { "ratio", "9" } }));
        ASSERT_TRUE (operations.loadPreset (0, "Drums/Kick"));
        view.calls.clear();

        ASSERT_TRUE (operations.deletePreset ("drums/kick"));
        EXPECT_FALSE (presets().getChildFile ("Drums/Kick.velmorpreset").exists());
        EXPECT_TRUE (presets().getChildFile ("Drums").isDirectory()) << "folders are never removed";
        EXPECT_EQ (view.calls.joinIntoString (","), juce::String ("list,mark Init"));
        EXPECT_EQ (stateProperty ("ui_currentPresetName").toString(), juce::String ("Init"));
        EXPECT_FALSE (parameters().state.hasProperty ("ui_presetResetValues"));
        EXPECT_FLOAT_EQ (valueOf ("ratio"), 9.0f);

        // With the stored values gone, the reset value for the ratio falls back to the parameter's
        // default, although the parameter itself still stands at 9.
        const auto snapshot = getPresetResetValues (parameters());
        auto* ratio = parameters().getParameter ("ratio");
        EXPECT_FLOAT_EQ (getPresetResetValue (*ratio, "ratio", snapshot.get()), ratio->getDefaultValue()) << "a reset now goes to Init";
    }

    TEST_F (EditorPresetOperationsTest, DeleteErrors)
    {
        struct Case { const char* name; const char* error; };
        // The name is trimmed and compared without case before Init is refused. An empty part
        // between slashes makes a name invalid, which is reported differently from a valid name
        // without a file.
        const Case cases[] {
            { " init ", "Init cannot be deleted." },
            { "A//B", "Invalid preset name." },
            { "Nothing/Here", "Preset file not found." },
        };

        for (const auto& c : cases)
        {
            view = {};
            EXPECT_FALSE (operations.deletePreset (c.name)) << c.name;
            expectNotice ("Cannot delete preset", c.error);
        }
    }

    //==============================================================================
    TEST_F (EditorPresetOperationsTest, RestoreKeepsTheSoundAndTheMarkedPreset)
    {
        setValue ("ratio", 7.0f);
        // Set by hand, with no preset called Mine written to disk: a restore has to leave both
        // properties as they are.
        parameters().state.setProperty ("ui_currentPresetName", "Mine", nullptr);
        parameters().state.setProperty ("ui_presetResetValues", "<PresetResetValues ratio=\"7\"/>", nullptr);

        operations.restoreFactoryPresets();
        EXPECT_EQ (view.noticeTitle, juce::String ("Factory presets restored"));
        EXPECT_EQ (view.noticeText, juce::String ("Factory presets and Init have been restored. User presets and the current sound are unchanged."));
        EXPECT_FALSE (view.noticeIsError);
        // This number has to change along with the set of factory presets.
        EXPECT_EQ (view.list.size(), 66);
        EXPECT_FLOAT_EQ (valueOf ("ratio"), 7.0f);
        EXPECT_EQ (stateProperty ("ui_currentPresetName").toString(), juce::String ("Mine"));
        EXPECT_EQ (stateProperty ("ui_presetResetValues").toString(), juce::String ("<PresetResetValues ratio=\"7\"/>"));

        // A directory in the place of Init's file makes its restore fail. Creating it can work
        // only if the first restore left no Init file behind.
        ASSERT_TRUE (presets().getChildFile ("Init.velmorpreset").createDirectory().wasOk());
        operations.restoreFactoryPresets();
        expectNotice ("Cannot restore all factory presets", "Could not restore Init.");
    }

    TEST (EditorPresetOperationsWithoutHome, SaveAndOpenFailWithTheirTexts)
    {
        const ScopedTestHome home;
        // Made while the home folder still exists; the next line then points the home at a folder
        // that does not.
        auto processor = presettest::makeProcessorWithoutInstall (home.getFolder());
        const presettest::ScopedHome missing (home.getFolder().getChildFile ("no-such-home").getFullPathName());
        RecordingView view;
        EditorPresetOperations operations (*processor, view.make());

        EXPECT_FALSE (operations.savePreset ("Lead", false));
        EXPECT_EQ (view.noticeText, juce::String ("Invalid or unsafe preset folder."));

        operations.openPresetFolder();
        EXPECT_EQ (view.noticeTitle, juce::String ("Cannot open preset folder"));
        EXPECT_EQ (view.noticeText, juce::String ("The user's application-data folder could not be found."));

        operations.restoreFactoryPresets();
        EXPECT_EQ (view.noticeTitle, juce::String ("Cannot restore all factory presets"));

        // Init loads even here, where no preset file can be read.
        EXPECT_TRUE (operations.loadPreset (0, "Init"));
        EXPECT_FALSE (home.getFolder().getChildFile ("no-such-home").exists());
    }
}
