/*
 * Checks how the preset library turns files in the presets folder into preset ids and back. The
 * tests write small preset files into a temporary home, then ask for the listing, for the file of
 * an id or for the stored spelling of a typed name. An id is the path below the presets folder,
 * with forward slashes and without the extension. Init heads the list even when there are no
 * files, and an id that cannot be used gives an empty File.
 */
#include "support/PresetTestSupport.h"

#include "presets/PresetLibrary.h"
#include "support/TestUserFolders.h"

namespace
{
    using presettest::PresetFolderTest;

    // One text serves for the preset files here, because the tests look at names and places, not
    // at the settings inside.
    const juce::String anyPreset = presettest::presetText ({ { "threshold", "10.000000000" } });

    juce::StringArray strings (std::initializer_list<const char*> items)
    {
        juce::StringArray result;

        for (auto* item : items)
            result.add (item);

        return result;
    }

    // A failed ASSERT_TRUE returns from this helper, not from the test that called it. The test is
    // marked as failed but runs on without the link.
    void makeLink (const juce::File& target, const juce::File& link)
    {
        ASSERT_TRUE (testfolders::makeLink (target, link));
    }

    class PresetLibraryTest : public PresetFolderTest {};

    TEST_F (PresetLibraryTest, MissingOrEmptyFolderListsOnlyInit)
    {
        EXPECT_EQ (getPresetsFolder(), presets());
        EXPECT_EQ (listPresetNames(), strings ({ "Init" }));
        EXPECT_TRUE (listPresetFolders().isEmpty());

        ASSERT_TRUE (presets().createDirectory().wasOk());
        EXPECT_EQ (listPresetNames(), strings ({ "Init" }));
    }

    TEST_F (PresetLibraryTest, InitFileAddsNoSecondEntry)
    {
        // Where the file system ignores case these two are one file, elsewhere they are two. In
        // both situations the listing keeps a single Init.
        writePreset ("Init", anyPreset);
        writePreset ("init", anyPreset);
        EXPECT_EQ (listPresetNames(), strings ({ "Init" }));
    }

    TEST_F (PresetLibraryTest, FolderPresetsComeFirstThenTopLevelSortedWithoutCase)
    {
        for (auto* id : { "b", "A", "Drums/Kick", "bass/Sub", "Drums/Init" })
            writePreset (id, anyPreset);

        // Without case, bass sorts before Drums; by character code 'D' (68) would come before 'b'
        // (98). Drums/Init stays in the list because it is a different id from the top-level Init.
        EXPECT_EQ (listPresetNames(), strings ({ "Init", "bass/Sub", "Drums/Init", "Drums/Kick", "A", "b" }));
        EXPECT_EQ (listPresetFolders(), strings ({ "bass", "Drums" }));
    }

    TEST_F (PresetLibraryTest, InvalidNamesHiddenFilesAndOtherExtensionsAreLeftOut)
    {
        writePreset ("Good", anyPreset);
        // A dot inside the preset's own name makes it invalid, and so does a dot at the end of a
        // folder name, as in Bad Folder. below.
        writePreset ("v1.2", anyPreset);
        writePreset (".Good_temp5f3a", anyPreset);
        writePreset ("Bad Folder./Kick", anyPreset);
        presettest::writeBytes (presets().getChildFile ("Other.xml"), anyPreset);
        presettest::writeBytes (presets().getChildFile ("Kick.velmorpreset.retired"), anyPreset);
        ASSERT_TRUE (presets().getChildFile ("Empty Folder").createDirectory().wasOk());

        EXPECT_EQ (listPresetNames(), strings ({ "Init", "Good" }));
        // A folder counts even when it holds no presets, while the one with the trailing dot is
        // left out.
        EXPECT_EQ (listPresetFolders(), strings ({ "Empty Folder" }));
    }

    TEST_F (PresetLibraryTest, SpellingsThatDifferOnlyInCaseAreListedOnce)
    {
        writePreset ("Kick", anyPreset);
        writePreset ("KICK", anyPreset);

        const auto names = listPresetNames();
        // The two entries are Init and one form of Kick. Which spelling is kept is not fixed, so
        // the next check accepts either.
        EXPECT_EQ (names.size(), 2);
        EXPECT_TRUE (names[1] == "Kick" || names[1] == "KICK");
    }

    TEST_F (PresetLibraryTest, LinksAreNeitherListedNorFollowedNorAddressed)
    {
        VELMOR_SKIP_UNLESS_LINKS_CAN_BE_MADE();
        const auto outside = home.getFolder().getChildFile ("outside");
        presettest::writeBytes (outside.getChildFile ("Secret.velmorpreset"), anyPreset);
        ASSERT_TRUE (presets().createDirectory().wasOk());

        makeLink (outside, presets().getChildFile ("Linked"));
        makeLink (outside.getChildFile ("Secret.velmorpreset"), presets().getChildFile ("Alias.velmorpreset"));
        writePreset ("Real/Kick", anyPreset);
        makeLink (outside, presets().getChildFile ("Real").getChildFile ("Deeper"));

        EXPECT_EQ (listPresetNames(), strings ({ "Init", "Real/Kick" }));
        EXPECT_EQ (listPresetFolders(), strings ({ "Real" }));

        EXPECT_EQ (getPresetFile ("Linked/Secret"), juce::File());
        // No file of this name exists behind the link, so the refusal has to come from the linked
        // folder in the path. Otherwise a preset saved under this id would land outside the
        // presets folder.
        EXPECT_EQ (getPresetFile ("Linked/New"), juce::File());
        EXPECT_EQ (getPresetFile ("Real/Deeper/Secret"), juce::File());
        EXPECT_EQ (getPresetFile ("Alias"), juce::File());
        EXPECT_EQ (findPresetName ("Alias"), juce::String());
    }

    TEST_F (PresetLibraryTest, DanglingLinkAsPresetFileIsRefused)
    {
        VELMOR_SKIP_UNLESS_LINKS_CAN_BE_MADE();
        ASSERT_TRUE (presets().createDirectory().wasOk());
        // The target is missing, so an existence check that follows the link would call the name
        // free, and a write could then create the target.
        makeLink (home.getFolder().getChildFile ("nowhere"), presets().getChildFile ("Ghost.velmorpreset"));
        EXPECT_EQ (getPresetFile ("Ghost"), juce::File());
    }

    TEST_F (PresetLibraryTest, SixteenLevelsAreScannedTheSeventeenthIsNot)
    {
        juce::String folder;

        for (int level = 1; level <= 17; ++level)
        {
            // After the loop folder reads L1/L2/ and so on up to L17/, with P1 in the first level
            // and P17 in the last.
            folder << "L" << level << "/";
            writePreset (folder + "P" + juce::String (level), anyPreset);
        }

        const auto names = listPresetNames();
        // Cutting off the final L17/ leaves the path with sixteen folders. P16 lies in the
        // sixteenth and is listed; P17 is one level deeper and is not.
        EXPECT_TRUE (names.contains (folder.upToLastOccurrenceOf ("L17/", false, false) + "P16"));
        EXPECT_FALSE (names.contains (folder + "P17"));
        EXPECT_EQ (listPresetFolders().size(), 16);
    }

    TEST_F (PresetLibraryTest, FindsTypedNamesWithoutCaseAndWithBackslashes)
    {
        writePreset ("Vocals/Lead", anyPreset);

        // The outer blanks go, the backslash becomes a slash, and the match without case then
        // returns the spelling on disk.
        EXPECT_EQ (findPresetName ("  vocals\\lead  "), juce::String ("Vocals/Lead"));
        EXPECT_EQ (findPresetName ("VOCALS/LEAD"), juce::String ("Vocals/Lead"));
        EXPECT_EQ (findPresetName ("init"), juce::String ("Init"));
        EXPECT_EQ (findPresetName ("Vocals/Missing"), juce::String());
    }

    TEST_F (PresetLibraryTest, FolderComponentsMatchExistingFoldersWithoutCase)
    {
        EXPECT_EQ (getPresetFile ("vocals/New"), presets().getChildFile ("vocals/New.velmorpreset"));

        ASSERT_TRUE (presets().getChildFile ("Vocals").createDirectory().wasOk());
        EXPECT_EQ (getPresetFile ("vocals/New"), presets().getChildFile ("Vocals/New.velmorpreset"));
        // The part that exists takes its spelling from the disk, so VOCALS becomes Vocals. No
        // folder matches sub, which stays as typed.
        EXPECT_EQ (getPresetFile ("VOCALS/sub/New"), presets().getChildFile ("Vocals/sub/New.velmorpreset"));
    }

    TEST_F (PresetLibraryTest, UnsafeOrInvalidIdsGiveNoFile)
    {
        // With a plain file in this place, Drums/Kick is well formed but can have no parent
        // folder.
        presettest::writeBytes (presets().getChildFile ("Drums"), "a file where a folder is expected");

        for (auto* id : { "Drums/Kick", "../Escape", "/etc/passwd", "A//B", "", "A/", "Vocals/../../x" })
            EXPECT_EQ (getPresetFile (id), juce::File()) << id;
    }

    TEST_F (PresetLibraryTest, ResolvesOlderFactorySpellings)
    {
        // No preset file has been written at this point, so the answers in this loop cannot come
        // from the folder's contents.
        for (auto* spelling : { "Factory/Compression/Vocals/Smooth Vocal", "factory/vocals/smooth vocal", "Smooth Vocal",
                                "smooth vocal (Factory)", "Vocals/Smooth Vocal (Factory)", "  Vocals\\Smooth Vocal " })
            EXPECT_EQ (resolvePresetName (spelling), juce::String ("Vocals/Smooth Vocal")) << spelling;

        // Now a file with other capitals exists, and its spelling wins over Vocals/Smooth Vocal.
        writePreset ("vocals/smooth vocal", anyPreset);
        EXPECT_EQ (resolvePresetName ("Smooth Vocal (Factory)"), juce::String ("vocals/smooth vocal"));

        EXPECT_EQ (resolvePresetName (" init"), juce::String ("Init"));
        // A name that matches nothing is not refused: it comes back with the blanks trimmed and
        // the backslash turned into a slash.
        EXPECT_EQ (resolvePresetName (" Mine\\Other "), juce::String ("Mine/Other"));
    }

    TEST (PresetLibraryWithoutHome, NoBaseFolderMeansNoPathsAndOnlyInit)
    {
        const ScopedTestHome home;
        const auto missing = home.getFolder().getChildFile ("no-such-home");
        const presettest::ScopedHome scoped (missing.getFullPathName());

        EXPECT_EQ (getPresetsFolder(), juce::File());
        EXPECT_EQ (listPresetNames(), strings ({ "Init" }));
        EXPECT_TRUE (listPresetFolders().isEmpty());
        EXPECT_EQ (getPresetFile ("Vocals/Lead"), juce::File());
        EXPECT_EQ (getPresetFile ("Init"), juce::File());
        // Asking for names and paths must not create the missing home as a side effect.
        EXPECT_FALSE (missing.exists());

        const presettest::ScopedHome empty ("");
        EXPECT_EQ (getPresetsFolder(), juce::File());
    }
}
