/*
 * Runs the installer of the bundled presets against a temporary home and checks the files, the
 * marker of each version from 1 to 29 and the message it returns, where an empty string means
 * success. Most tests take a snapshot of the folder before and after an install and compare the
 * two, so a file rewritten with the same bytes still shows. Expected preset texts are made by
 * applying the record to a copy of the parameter state and writing it with the program's own
 * writer, so they follow the records. The tests on the shared fixture begin without any installed
 * preset and call the installer themselves, while the first-run test leaves that to the
 * processor's constructor.
 */
#include "support/PresetTestSupport.h"

#include "presets/FactoryPresetInstaller.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetFile.h"
#include "presets/PresetFileSystem.h"
#include "presets/PresetLibrary.h"
#include "presets/StagedFileWrite.h"
#include "support/TestUserFolders.h"

#include <functional>
#include <map>

#if ! defined (_WIN32)
 #include <sys/stat.h>
#endif

namespace
{
    using presettest::readBytes;

    /** Inode, size and modification time of every file below a folder: a file that was
        rewritten or replaced shows a different entry. */
    std::map<juce::String, juce::String> fileStamps (const juce::File& folder)
    {
        // Keyed by path relative to the folder, so comparing two maps also finds files that were
        // added or removed, not only changed ones.
        std::map<juce::String, juce::String> stamps;

        for (const auto& path : presettest::listTree (folder))
        {
           #if defined (_WIN32)
            // The file index stands for the inode; modification times in milliseconds.
            const auto file = folder.getChildFile (path);
            stamps[path] = juce::String ((juce::int64) file.getFileIdentifier()) + "/" + juce::String (file.getSize()) + "/"
                         + juce::String (file.getLastModificationTime().toMilliseconds());
           #else
            // Zeroed first, so a failed call gives zeros instead of random memory. lstat describes
            // a link itself and opens nothing, so dangling links and pipes get a stamp too.
            struct stat info {};
            ::lstat (folder.getChildFile (path).getFullPathName().toRawUTF8(), &info);
            // The nanoseconds tell apart two writes within the same second, which is likely in a
            // test that installs twice in a row.
            stamps[path] = juce::String ((juce::int64) info.st_ino) + "/" + juce::String ((juce::int64) info.st_size) + "/"
                         + juce::String ((juce::int64) info.st_mtim.tv_sec) + "." + juce::String ((juce::int64) info.st_mtim.tv_nsec);
           #endif
        }

        return stamps;
    }

    juce::StringArray presetFilesIn (const juce::File& folder)
    {
        // Goes by the end of the name alone. Markers and names ending in .retired drop out, but a
        // link or a pipe with the preset extension can be listed, and so is a temporary file that
        // kept the extension.
        juce::StringArray files;

        for (const auto& path : presettest::listTree (folder))
            if (path.endsWith (".velmorpreset"))
                files.add (path);

        return files;
    }

    // The installer ends the line with CR LF on every platform, and callers compare raw bytes.
    // Version 7 gives "Velmor bundled presets installed (v7)" and the line end.
    juce::String expectedMarkerText (int version)
    {
        return "Velmor bundled presets installed (v" + juce::String (version) + ")\r\n";
    }

    /** The file that a fresh installation writes for a record. */
    juce::String freshPresetText (juce::AudioProcessorValueTreeState& parameters, const juce::File& scratch, const char* id)
    {
        // Works on a copy, so the live parameters keep their values. The final true turns on the
        // reduction-limit rule, as a first installation does.
        auto state = parameters.copyState();
        applyFactoryPreset (parameters, state, *findFactoryPreset (id), true);
        // Callers pass the same scratch file for many records, so the previous one has to go
        // before the writer gets the path.
        scratch.deleteFile();
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ (writePresetFile (parameters, state, scratch, false), juce::String());
        return readBytes (scratch);
    }

    // Binds the installer to the fixture's processor and presets folder, so a test states only
    // whether it forces the restore.
    class FactoryPresetInstallerTest : public presettest::PresetFolderTest
    {
    protected:
        juce::String install (bool force = false)
        {
            return installFactoryPresets (parameters(), force);
        }

        juce::File marker (int version) const
        {
            return getInstallMarkerFile (presets(), version);
        }
    };

    //==============================================================================
    TEST (FactoryPresetFirstRun, FirstInstanceInstallsTheSetAndTheSecondChangesNothing)
    {
        // Must exist before the first processor is constructed, because the constructor installs
        // into the user's folder.
        const ScopedTestHome home;
        const auto presets = presettest::presetsFolderOf (home.getFolder());
        std::map<juce::String, juce::String> afterFirst;

        {
            // Constructed while the folder is still missing; after a normal instance the check
            // below could not tell who made it.
            NewProjectAudioProcessor band (true);
            EXPECT_FALSE (presets.exists()) << "band children install nothing";

            // Nothing calls the installer here: constructing the processor is enough to fill the
            // folder.
            NewProjectAudioProcessor first (false);
            const auto files = presettest::listTree (presets);
            const auto presetFiles = presetFilesIn (presets);

            EXPECT_EQ (presetFiles.size(), 65) << "64 factory presets and Guitar Crunch";
            // 65 presets and 29 markers make 94 entries. Subfolders such as Guitars are not
            // counted, so one stray file is enough to fail this.
            EXPECT_EQ (files.size(), 65 + 29) << files.joinIntoString ("\n") << "\nonly presets and markers, no temporary files";
            EXPECT_TRUE (presetFiles.contains ("Guitars/Guitar Crunch.velmorpreset"));
            // One name more than there are files: the list holds an entry that needs no file, and
            // it is there even in a folder without presets.
            EXPECT_EQ (listPresetNames().size(), 66);

            for (int version = 1; version <= 29; ++version)
                EXPECT_EQ (readBytes (getInstallMarkerFile (presets, version)), expectedMarkerText (version)) << version;

            // Every factory preset is exactly what the writer makes of its record, with the
            // reduction-limit rule; no migration changed any of them.
            const auto scratch = home.getFolder().getChildFile ("scratch.velmorpreset");

            // The table has no stored length; a record with a null fullName ends it.
            for (const auto* record = factoryPresets; record->fullName != nullptr; ++record)
            {
                const auto id = getFactoryPresetId (*record);
                EXPECT_EQ (readBytes (presets.getChildFile (id + ".velmorpreset")),
                           freshPresetText (first.parameters, scratch, id.toRawUTF8())) << id;
            }

            const auto smooth = readBytes (presets.getChildFile ("Vocals/Smooth Vocal.velmorpreset"));
            // The stored number is not the dB figure: 20 dB stands in the file as 4, written with
            // nine decimals.
            EXPECT_TRUE (smooth.contains ("  <Parameter id=\"grLimit\" value=\"4.000000000\"/>\r\n")) << "20 dB by the rule";
            EXPECT_TRUE (smooth.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<VelmorPreset version=\"1\">\r\n"));

            const auto crunch = readBytes (presets.getChildFile ("Guitars/Guitar Crunch.velmorpreset"));
            // The built-in text has bare LF line ends and the file has CR LF, so the text is
            // converted before the byte comparison.
            EXPECT_EQ (crunch, juce::String (guitarCrunchPresetText).replace ("\n", "\r\n"));
            EXPECT_EQ (crunch.getNumBytesAsUTF8(), (size_t) 4402);
            // Each CR LF that becomes LF shortens the text by one character, so the difference of
            // 88 is the number of line ends.
            EXPECT_EQ (crunch.replace ("\r\n", "\n").length() + 88, crunch.length()) << "88 lines, all ending in CR LF";

            // Declared outside this block, so the snapshot outlives the processors and can be
            // compared again after they are gone.
            afterFirst = fileStamps (presets);
            NewProjectAudioProcessor second (false);
            EXPECT_EQ (fileStamps (presets), afterFirst);
        }

        // By now the earlier processors have been destroyed, so a preset file written while they
        // shut down would show here as well.
        NewProjectAudioProcessor later (false);
        EXPECT_EQ (fileStamps (presets), afterFirst);
    }

    TEST_F (FactoryPresetInstallerTest, WithEveryMarkerPresentNothingIsTouched)
    {
        ASSERT_TRUE (presets().createDirectory().wasOk());

        // The text "x" is not what an install writes. A marker counts by being there, not by its
        // content.
        for (int v = 1; v <= 29; ++v)
            ASSERT_TRUE (marker (v).replaceWithText ("x"));

        const auto before = fileStamps (presets());
        EXPECT_EQ (install(), juce::String());
        EXPECT_EQ (fileStamps (presets()), before);
        // With all markers present the installer returns before it reaches the lock, so no lock
        // file appears.
        EXPECT_FALSE (PresetInstallLock::getLockFile (getPresetInstallLockName (presets())).exists()) << "no lock was taken";
        EXPECT_EQ (listPresetNames().size(), 1);
    }

    TEST_F (FactoryPresetInstallerTest, ADeletedPresetStaysDeletedUntilItsMarkerGoes)
    {
        ASSERT_EQ (install(), juce::String());
        const auto kick = presets().getChildFile ("Drums/Kick Control.velmorpreset");
        ASSERT_TRUE (kick.deleteFile());

        // Marker 1 is still there, so the missing preset is taken as the user's decision and not
        // as a gap to fill.
        ASSERT_EQ (install(), juce::String());
        EXPECT_FALSE (kick.exists());

        // Without its marker version 1 is carried out again. Presets of that version that still
        // exist must keep their inode and time; only the missing one is written.
        ASSERT_TRUE (marker (1).deleteFile());
        const auto before = fileStamps (presets());
        ASSERT_EQ (install(), juce::String());
        EXPECT_TRUE (kick.existsAsFile());

        auto after = fileStamps (presets());
        // The snapshot before was taken with this preset and marker 1 already deleted, so these
        // two keys are the only ones that may be new. Erasing an absent key from a map does
        // nothing.
        after.erase ("Drums/Kick Control.velmorpreset");
        after.erase (".bundled-presets-v1");
        auto expected = before;
        expected.erase (".bundled-presets-v1");
        EXPECT_EQ (after, expected) << "only the preset and the marker of its version were written";
    }

    TEST_F (FactoryPresetInstallerTest, AMissingMarkerWithoutRecordsOnlyRewritesTheMarker)
    {
        ASSERT_EQ (install(), juce::String());
        ASSERT_TRUE (marker (28).deleteFile());
        // Taken after the marker was deleted, so it has no entry for version 28, and removing that
        // key from the later snapshot must make both equal.
        auto before = fileStamps (presets());

        ASSERT_EQ (install(), juce::String());
        EXPECT_EQ (readBytes (marker (28)), expectedMarkerText (28));

        auto after = fileStamps (presets());
        after.erase (".bundled-presets-v28");
        EXPECT_EQ (after, before);
    }

    TEST_F (FactoryPresetInstallerTest, APresetInAnotherCaseIsNeitherOverwrittenNorDuplicated)
    {
        // Values unlike the factory preset's, so an overwrite would show in the bytes.
        const auto text = presettest::presetText ({ { "ratio", "2" }, { "auto", "1" }, { "mbCount", "1" } });
        const auto mine = writePreset ("vocals/smooth vocal", text);
        ASSERT_EQ (install(), juce::String());

        EXPECT_EQ (readBytes (mine), text);
        EXPECT_FALSE (presets().getChildFile ("Vocals").exists());
        // Other presets of the same group go into the folder the user already has, in its
        // spelling, instead of a second one beside it.
        EXPECT_TRUE (presets().getChildFile ("vocals/Forward Vocal.velmorpreset").existsAsFile());
        // Still 65: the user's file takes the place of the factory preset of that name.
        EXPECT_EQ (presetFilesIn (presets()).size(), 65);

        // A normal install respects the user's content, while the forced one replaces it. The file
        // keeps its lower-case path, so the count does not grow.
        ASSERT_EQ (install (true), juce::String());
        EXPECT_TRUE (readBytes (mine).contains ("id=\"grLimit\" value=\"4.000000000\"")) << "the restore rewrites it under its name";
        EXPECT_EQ (presetFilesIn (presets()).size(), 65);
    }

    TEST_F (FactoryPresetInstallerTest, AFolderNamedLikeAMarkerCountsAsMissing)
    {
        // A folder at the marker's path cannot be read as a marker nor replaced by one, so version
        // 12 can never be recorded.
        ASSERT_TRUE (marker (12).createDirectory().wasOk());

        EXPECT_EQ (install(), juce::String ("Could not record preset installation."));
        // Versions run in ascending order and a marker that cannot be written ends the run: 11 is
        // recorded, 13 is never reached. This differs from an odd entry at a preset's path, which
        // does not stop the later versions.
        EXPECT_EQ (readBytes (marker (11)), expectedMarkerText (11));
        EXPECT_FALSE (marker (13).exists());
        // Presets are written before the marker of their version. The other order could record a
        // version whose presets never arrived.
        EXPECT_TRUE (presets().getChildFile ("Vocals/Fat Vocal.velmorpreset").existsAsFile()) << "version 12's record was written";

        EXPECT_EQ (install(), juce::String ("Could not record preset installation.")) << "carried out again at every call";
    }

    /** Something other than a preset file at a factory preset's path. */
    struct OddEntryCase
    {
        const char* name;
        // Creates the entry at path, using home for a link's target, and returns false where the
        // system cannot make it, which skips the test.
        std::function<bool (const juce::File& path, const juce::File& home)> make;
        // Only the beginning of the message; the test appends the preset's id.
        const char* message;   ///< what the install reports
    };

    // GoogleTest finds this function by its name and uses it in failure output instead of dumping
    // the bytes of the struct.
    void PrintTo (const OddEntryCase& c, std::ostream* os) { *os << c.name; }

    class OddFactoryPresetPath : public FactoryPresetInstallerTest, public ::testing::WithParamInterface<OddEntryCase> {};

    // One odd entry is reported and left as it is; every other preset and every other
    // marker is installed. Its version keeps no marker, so the next run reports it again
    // (and would install the preset once the path is free).
    TEST_P (OddFactoryPresetPath, IsLeftAloneAndTheRestOfTheSetInstalls)
    {
        const auto odd = presets().getChildFile ("Drums/Kick Control.velmorpreset");
        // Links and pipes can only be made in a folder that exists.
        ASSERT_TRUE (odd.getParentDirectory().createDirectory().wasOk());

        if (! GetParam().make (odd, home.getFolder()))
            GTEST_SKIP() << "this system cannot make that entry";

        // Covers the whole home and not only the presets folder, because the target of a link lies
        // outside the presets.
        const auto before = fileStamps (home.getFolder());
        const auto expected = juce::String (GetParam().message) + "Drums/Kick Control";
        const auto countRegularPresets = [this]
        {
            // Needed because the list goes by name: a link or a pipe at the Kick Control path has
            // the preset extension but is no regular file. 65 less that one gives 64.
            auto count = 0;

            for (const auto& path : presetFilesIn (presets()))
                count += isRegularFilePath (presets().getChildFile (path)) ? 1 : 0;

            return count;
        };

        EXPECT_EQ (install(), expected);
        EXPECT_EQ (countRegularPresets(), 64) << "all but the odd one";
        EXPECT_FALSE (marker (1).exists()) << "the version of the odd preset";

        for (int version = 2; version <= 29; ++version)
            EXPECT_EQ (readBytes (marker (version)), expectedMarkerText (version)) << version;

        // The second run has just version 1 to do, since the others have markers, and must end
        // with the same message.
        EXPECT_EQ (install(), expected);
        auto after = fileStamps (home.getFolder());

        // Drops what the installs added and keeps entries that were there before. An entry that
        // vanished is missing from after and fails the comparison. Erasing returns the next
        // iterator, as the erased one may no longer be used.
        for (auto entry = after.begin(); entry != after.end();)
            entry = before.count (entry->first) == 0 ? after.erase (entry) : std::next (entry);

        EXPECT_EQ (after, before) << "the odd entry, and whatever it points to, are unchanged";
    }

    INSTANTIATE_TEST_SUITE_P (Entries, OddFactoryPresetPath, ::testing::Values (
        OddEntryCase { "Folder", [] (const juce::File& path, const juce::File&)
        {
            // Creating the file also creates its parent folders, so the preset's own path becomes
            // a folder that is not empty.
            return path.getChildFile ("inside.txt").create().wasOk();
        }, "Factory preset skipped, its path is not a preset file: " },
        OddEntryCase { "LinkToAFile", [] (const juce::File& path, const juce::File& home)
        {
            const auto target = home.getChildFile ("elsewhere.velmorpreset");
            // The target is made first and has known content, so a write that followed the link
            // would change its stamp.
            return target.replaceWithText ("keep me") && testfolders::makeLink (target, path);
        }, "Unsafe preset path: " },
        OddEntryCase { "DanglingLink", [] (const juce::File& path, const juce::File& home)
        {
            // A check that follows links would report this path as free, and the installer might
            // then write through the link.
            return testfolders::makeLink (home.getChildFile ("nothing-here"), path);
        }, "Unsafe preset path: " }
       #if ! defined (_WIN32)
        , OddEntryCase { "Fifo", [] (const juce::File& path, const juce::File&)
        {
            // Opening a pipe for reading waits until someone writes to it, so an installer that
            // opened the entry before checking its type would hang here.
            return ::mkfifo (path.getFullPathName().toRawUTF8(), 0600) == 0;
        }, "Factory preset skipped, its path is not a preset file: " }
       #endif
        ), [] (const auto& info) { return std::string (info.param.name); });

    // The hidden temporary files that killed installs leave beside factory presets and
    // markers go at the next install; anything else stays: other names, a user preset's
    // temporary file, a link or a folder named like a leftover.
    TEST_F (FactoryPresetInstallerTest, TheNextInstallRemovesTheLeftoversOfKilledOnes)
    {
        const auto drums = presets().getChildFile ("Drums");
        ASSERT_TRUE (drums.createDirectory().wasOk());

        // A name exactly as a staged write of the Kick Control preset makes it.
        juce::String realName;
        {
            // Staging a real write yields the current naming scheme, so the test notices if the
            // writer's names and the cleanup's pattern drift apart.
            StagedFileWrite write (drums.getChildFile ("Kick Control.velmorpreset"));
            ASSERT_TRUE (write.stage ("half a preset"));

            // The folder was just created, so the staged file is the only entry and the loop ends
            // with its name.
            for (const auto& path : presettest::listTree (drums))
                realName = path;
        }
        ASSERT_TRUE (realName.startsWith (".Kick Control_temp")) << realName;
        // Written anew after the staged write has gone out of scope, so the test does not depend
        // on what that does with its file.
        presettest::writeBytes (drums.getChildFile (realName), "half a preset");

        // The pattern is a dot, the name, _temp, hexadecimal digits and the extension. In a marker
        // such as .bundled-presets-v7 the whole name counts as the extension, which leaves nothing
        // between the dot and _temp.
        const juce::StringArray leftovers { "Drums/.Snare Punch_temp1a2b3c4d.velmorpreset", "._tempffffffff.bundled-presets-v7",
                                            "Guitars/.Guitar Crunch_temp0.velmorpreset" };
        // Each name misses the pattern in one way: xyz is not hexadecimal, My Kick is not a
        // bundled preset, .old follows the extension, the marker has _temp at its end, and the
        // last lacks the leading dot.
        const juce::StringArray kept { "Drums/.Snare Punch_tempxyz.velmorpreset", "Drums/.My Kick_temp1234.velmorpreset",
                                       "Drums/.Snare Punch_temp1a2b.velmorpreset.old", ".bundled-presets-v7_temp12",
                                       "Drums/Snare Punch_temp1a2b.velmorpreset" };

        for (const auto& path : leftovers)
            presettest::writeBytes (presets().getChildFile (path), "left over");

        for (const auto& path : kept)
            presettest::writeBytes (presets().getChildFile (path), "mine");

        const auto folderLikeALeftover = drums.getChildFile (".Kick Control_temp99.velmorpreset");
        ASSERT_TRUE (folderLikeALeftover.createDirectory().wasOk());
        const auto linkLikeALeftover = drums.getChildFile (".Kick Control_tempabc.velmorpreset");
        // False where links cannot be made; the check after the install compares with this value,
        // so it holds there too.
        const auto linked = testfolders::makeLink (home.getFolder().getChildFile ("elsewhere"), linkLikeALeftover);

        EXPECT_EQ (install(), juce::String());
        EXPECT_FALSE (drums.getChildFile (realName).exists());

        for (const auto& path : leftovers)
            EXPECT_FALSE (presets().getChildFile (path).exists()) << path;

        for (const auto& path : kept)
            EXPECT_EQ (readBytes (presets().getChildFile (path)), juce::String ("mine")) << path;

        EXPECT_TRUE (folderLikeALeftover.isDirectory());
        EXPECT_EQ (isSymbolicLinkPath (linkLikeALeftover), linked);
        EXPECT_TRUE (drums.getChildFile ("Kick Control.velmorpreset").existsAsFile());
        // The last version's marker shows that the entries left in place did not cut the
        // installation short.
        EXPECT_TRUE (marker (29).existsAsFile());
    }

    // The size limit of the reader is far above every preset the installer writes.
    TEST_F (FactoryPresetInstallerTest, EveryFactoryPresetIsFarBelowTheSizeLimit)
    {
        ASSERT_EQ (install(), juce::String());

        // One sixteenth of the limit leaves room for presets to grow before the reader would
        // refuse one.
        for (const auto& path : presetFilesIn (presets()))
            EXPECT_LT (presets().getChildFile (path).getSize(), (juce::int64) maximumPresetFileBytes / 16) << path;
    }

    TEST_F (FactoryPresetInstallerTest, ABusyLockInstallsNothing)
    {
        ASSERT_TRUE (presets().createDirectory().wasOk());
        // The lock's name comes from the presets folder, so this second lock object competes with
        // the installer for the same lock.
        PresetInstallLock other (getPresetInstallLockName (presets()));
        ASSERT_TRUE (other.tryEnter());

        EXPECT_EQ (install(), juce::String ("Preset installation is already running."));
        EXPECT_TRUE (presettest::listTree (presets()).isEmpty());

        other.exit();
        // Succeeds in full because the refused attempt left no marker behind.
        EXPECT_EQ (install(), juce::String());
        EXPECT_EQ (presetFilesIn (presets()).size(), 65);
    }

    TEST_F (FactoryPresetInstallerTest, ForcedRestore)
    {
        ASSERT_EQ (install(), juce::String());
        const auto markerTexts = [this]
        {
            juce::StringArray texts;

            // Version v ends up at index v - 1.
            for (int v = 1; v <= 29; ++v)
                texts.add (readBytes (marker (v)));

            return texts;
        };
        const auto scratch = home.getFolder().getChildFile ("scratch.velmorpreset");

        // From here the folder gets one example of each state a restore can meet: an edited
        // preset, a deleted one, a retired one, an Init file, a user's own preset and a missing
        // marker.
        writePreset ("Drums/Snare Punch", presettest::presetText ({ { "ratio", "9" } }));
        ASSERT_TRUE (presets().getChildFile ("Bass/Even Bass.velmorpreset").deleteFile());
        writePreset ("Guitars/Guitar Crunch", "edited");
        const auto ess = writePreset ("Creative/Ess Control", "old ess");
        // Takes the name the retired file would get, so the restore has to choose Ess Control2 and
        // must not overwrite the older copy.
        presettest::writeBytes (presets().getChildFile ("Creative/Ess Control.velmorpreset.retired"), "retired before");
        const auto init = writePreset ("Init", presettest::presetText ({ { "ratio", "2" } }));
        const auto mine = writePreset ("Mine/Lead", presettest::presetText ({ { "ratio", "3" } }));
        ASSERT_TRUE (marker (5).deleteFile());
        const auto textsBefore = markerTexts();

        // A value and a preset name unlike the defaults, so a restore that loaded presets into the
        // live state would be noticed below.
        setValue ("ratio", 7.0f);
        parameters().state.setProperty ("ui_currentPresetName", "Mine/Lead", nullptr);
        ASSERT_EQ (install (true), juce::String());

        EXPECT_EQ (readBytes (presets().getChildFile ("Drums/Snare Punch.velmorpreset")), freshPresetText (parameters(), scratch, "Drums/Snare Punch"));
        EXPECT_EQ (readBytes (presets().getChildFile ("Bass/Even Bass.velmorpreset")), freshPresetText (parameters(), scratch, "Bass/Even Bass"));
        EXPECT_EQ (readBytes (presets().getChildFile ("Guitars/Guitar Crunch.velmorpreset")), juce::String (guitarCrunchPresetText).replace ("\n", "\r\n"));
        EXPECT_FALSE (ess.exists());
        EXPECT_EQ (readBytes (presets().getChildFile ("Creative/Ess Control2.velmorpreset.retired")), juce::String ("old ess"));
        EXPECT_EQ (readBytes (presets().getChildFile ("Creative/Ess Control.velmorpreset.retired")), juce::String ("retired before"));
        EXPECT_FALSE (init.exists());
        EXPECT_EQ (readBytes (mine), presettest::presetText ({ { "ratio", "3" } }));

        auto texts = markerTexts();
        // Index 4 is version 5, the deleted marker. A restore writes its own text there, not the
        // one of a normal installation.
        EXPECT_EQ (texts[4], juce::String ("Velmor bundled presets restored.\r\n"));
        // Puts back what was read while the marker was missing, so one comparison covers the other
        // 28.
        texts.set (4, textsBefore[4]);
        EXPECT_EQ (texts, textsBefore) << "markers that were present keep their text";

        EXPECT_FLOAT_EQ (valueOf ("ratio"), 7.0f);
        EXPECT_EQ (parameters().state.getProperty ("ui_currentPresetName").toString(), juce::String ("Mine/Lead"));
        // The 65 bundled presets and Mine/Lead. Init is gone, and the retired files no longer end
        // in the preset extension.
        EXPECT_EQ (presetFilesIn (presets()).size(), 66);
    }

    TEST_F (FactoryPresetInstallerTest, RestoreFailsWhenInitIsAFolder)
    {
        ASSERT_TRUE (presets().getChildFile ("Init.velmorpreset").createDirectory().wasOk());
        EXPECT_EQ (install (true), juce::String ("Could not restore Init."));
    }

    TEST_F (FactoryPresetInstallerTest, InstallationNeverChangesTheLiveParameters)
    {
        // Settings away from the presets' own, so a value leaking in either direction shows: from
        // a preset into the parameters, or from the parameters into a file.
        setValue ("threshold", 12.5f);
        setValue ("mbCount", 3.0f);
        ASSERT_EQ (install(), juce::String());
        EXPECT_FLOAT_EQ (valueOf ("threshold"), 12.5f);
        EXPECT_FLOAT_EQ (valueOf ("mbCount"), 3.0f);

        // The presets do not depend on the instance's settings.
        const auto scratch = home.getFolder().getChildFile ("scratch.velmorpreset");
        EXPECT_EQ (readBytes (presets().getChildFile ("Drums/Kick Focus.velmorpreset")), freshPresetText (parameters(), scratch, "Drums/Kick Focus"));
    }

    TEST (FactoryPresetWithoutHome, NoUserFolderCreatesNothingAnywhere)
    {
        const ScopedTestHome home;
        // Made while the valid home is in force and without installing, so the calls below are the
        // first to meet the missing folder.
        auto processor = presettest::makeProcessorWithoutInstall (home.getFolder());
        const auto missing = home.getFolder().getChildFile ("no-such-home");
        // Replaces the home for the rest of the test. It is destroyed before the outer one, so the
        // settings are undone in reverse order.
        const presettest::ScopedHome scoped (missing.getFullPathName());
        // An empty folder path joined with a file name could turn into a relative path or one at
        // the root, so both places are checked.
        const auto workingFolder = juce::File::getCurrentWorkingDirectory();
        const auto before = presettest::listTree (workingFolder);

        EXPECT_EQ (installFactoryPresets (processor->parameters, false), juce::String ("The user's application-data folder could not be found."));
        EXPECT_EQ (installFactoryPresets (processor->parameters, true), juce::String ("The user's application-data folder could not be found."));
        EXPECT_EQ (getInstallMarkerFile (getPresetsFolder(), 1), juce::File());
        EXPECT_FALSE (missing.exists());
        EXPECT_FALSE (juce::File ("/.bundled-presets-v1").exists());
        EXPECT_EQ (presettest::listTree (workingFolder), before);
    }
}
