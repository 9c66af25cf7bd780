/*
 * Checks what happens to a settings file that cannot be read. The tests write a file into a fresh
 * temporary folder, construct VelmorPreferences on it in an inner block and look at the folder
 * once that object is gone. A refused file is moved to the same name with .unreadable added, and
 * the defaults apply; a readable one keeps its place and its values. Brightness tells the two
 * apart: 1.1 is the default, 1.2 the value the readable files store.
 */
#include "presets/VelmorPreferences.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
#endif

namespace
{
    /** Settings files that the XML parser would crash on (deep nesting) or loop on forever
        (an instruction followed by text) are set aside, not read. */
    TEST (SettingsFileSafety, AnUnreadableFileIsSetAsideAndTheDefaultsApply)
    {
        // The second text stores a brightness of 1.2 ahead of the instruction. Finding 1.1 below
        // shows that nothing is picked out of a file that was refused.
        const juce::String texts[] {
            "<PROPERTIES>" + juce::String::repeatedString ("<VALUE>", 100000),
            "<PROPERTIES><VALUE name=\"graphics.brightness\" val=\"1.2\"/><?pi?>text</PROPERTIES>",
            "<PROPERTIES>" + juce::String::repeatedString ("<a>/>", 40000),
            // The framework parses every value when it saves the file.
            "<PROPERTIES><VALUE name=\"presets.favourites\" val=\"&lt;Favourites&gt;"
                + juce::String::repeatedString ("&lt;a&gt;/&gt;", 40000) + "\"/></PROPERTIES>",
            "not XML at all",
            // The framework turns a value stored as an element back into text on one line,
            // and crashes on text before an element there.
            "<PROPERTIES><VALUE name=\"presets.favourites\"><Favourites>text<Preset><a/></Preset></Favourites></VALUE></PROPERTIES>",
        };

        for (const auto& text : texts)
        {
            // A new folder for each text, so an .unreadable file from the text before cannot
            // satisfy the checks.
            const auto folder = makeTemporaryFolder ("velmor-settings-");
            const auto file = folder.getChildFile ("Velmor.settings");
            ASSERT_TRUE (file.replaceWithText (text));

            {
                // The inner block destroys preferences before the folder is inspected, so whatever
                // is written up to that point is already on disk.
                VelmorPreferences preferences (file);
                EXPECT_FLOAT_EQ (preferences.graphics.brightness, 1.1f);
            }

            // The text has to survive unchanged, so its contents can still be recovered by hand.
            EXPECT_EQ (folder.getChildFile ("Velmor.settings.unreadable").loadFileAsString(), text);
            EXPECT_TRUE (file.existsAsFile()) << "the first save writes a new file";
            folder.deleteRecursively();
        }
    }

    TEST (SettingsFileSafety, AReadableFileStaysWhereItIs)
    {
        const auto folder = makeTemporaryFolder ("velmor-settings-");
        const auto file = folder.getChildFile ("Velmor.settings");
        ASSERT_TRUE (file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n"
                                           "  <VALUE name=\"graphics.brightness\" val=\"1.2\"/>\n</PROPERTIES>\n"));
        {
            VelmorPreferences preferences (file);
            EXPECT_FLOAT_EQ (preferences.graphics.brightness, 1.2f);
        }

        // The counterpart to the test above: without this check, a file wrongly set aside after
        // its values were read would go unnoticed.
        EXPECT_FALSE (folder.getChildFile ("Velmor.settings.unreadable").exists());
        folder.deleteRecursively();
    }

    TEST (SettingsFileSafety, AFileThatIsNotUtf8IsSetAsideByteForByte)
    {
        // In the first, 0xe0 opens a three-byte UTF-8 sequence but a plain s follows. The second
        // begins with the UTF-16 little-endian byte order mark, and the third has a zero byte in
        // the middle. These two give their lengths, because a string built from the pointer alone
        // would stop at the first zero: 10 bytes, and 12 + 1 + 13 = 26.
        const std::string files[] {
            "<PROPERTIES><VALUE name=\"graphics.brightness\" val=\"1.2\"/><VALUE name=\"a\" val=\"\xe0s\"/></PROPERTIES>",
            std::string ("\xff\xfe<\0P\0/\0>\0", 10),
            std::string ("<PROPERTIES>\0</PROPERTIES>", 26),
        };

        for (const auto& bytes : files)
        {
            const auto folder = makeTemporaryFolder ("velmor-settings-");
            const auto file = folder.getChildFile ("Velmor.settings");
            // Written as raw data, since writing it as text would need a valid String first.
            ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));

            {
                VelmorPreferences preferences (file);
                EXPECT_FLOAT_EQ (preferences.graphics.brightness, 1.1f);
            }

            juce::MemoryBlock kept;
            ASSERT_TRUE (folder.getChildFile ("Velmor.settings.unreadable").loadFileAsData (kept));
            // Compared as bytes: loading the file as text would decode it and could hide a change.
            EXPECT_TRUE (kept == juce::MemoryBlock (bytes.data(), bytes.size()));
            folder.deleteRecursively();
        }
    }

    TEST (SettingsFileSafety, FavouritesAndTextOutsideAsciiStay)
    {
        const auto folder = makeTemporaryFolder ("velmor-settings-");
        const auto file = folder.getChildFile ("Velmor.settings");
        // The favourites are XML stored inside an attribute. Undoing the entities once gives
        // <Favourites><Preset id="Café"/></Favourites>, and the id is read from that inner text.
        ASSERT_TRUE (file.replaceWithText (juce::String (juce::CharPointer_UTF8 (
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
            "  <VALUE name=\"graphics.brightness\" val=\"1.2\"/>\n"
            "  <VALUE name=\"presets.favourites\" val=\"&lt;Favourites&gt;&lt;Preset id=&quot;Caf\xc3\xa9&quot;/&gt;&lt;/Favourites&gt;\"/>\n"
            "</PROPERTIES>\n"))));
        {
            VelmorPreferences preferences (file);
            EXPECT_FLOAT_EQ (preferences.graphics.brightness, 1.2f);
            EXPECT_EQ (preferences.getFavouritePresets(), juce::StringArray (juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9"))));
        }

        // Bytes above 127 are no reason to refuse a file as long as they form proper UTF-8.
        EXPECT_FALSE (folder.getChildFile ("Velmor.settings.unreadable").exists());
        folder.deleteRecursively();
    }

   #if ! JUCE_WINDOWS
    // A FIFO at the settings path would block the first read for ever: it is set aside
    // unopened, and a link to a readable file is still read through.
    TEST (SettingsFileSafety, AFifoIsSetAsideUnopenedAndALinkIsFollowed)
    {
        const auto folder = makeTemporaryFolder ("velmor-settings-");
        const auto file = folder.getChildFile ("Velmor.settings");
        // Opening a FIFO for reading waits until a writer appears, and there is none here. If the
        // path were opened that way, the test would hang instead of failing.
        ASSERT_EQ (mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
        {
            VelmorPreferences preferences (file);
            EXPECT_FLOAT_EQ (preferences.graphics.brightness, 1.1f);
        }

        const auto aside = folder.getChildFile ("Velmor.settings.unreadable");
        struct stat info {};
        // lstat() looks at the entry itself and opens nothing. The type shows that the FIFO was
        // moved aside as it is, not replaced by a regular file.
        ASSERT_EQ (lstat (aside.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_TRUE (S_ISFIFO (info.st_mode));

        const auto target = folder.getChildFile ("kept.settings");
        ASSERT_TRUE (target.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                             "  <VALUE name=\"graphics.brightness\" val=\"1.2\"/>\n</PROPERTIES>\n"));
        // Uses a name of its own, so the files left by the FIFO part cannot affect the checks on
        // the link.
        const auto linked = folder.getChildFile ("Linked.settings");
        // Called on the file the link points to; the argument is where the link is made, and false
        // means that an existing entry there is not overwritten.
        ASSERT_TRUE (target.createSymbolicLink (linked, false));
        {
            VelmorPreferences preferences (linked);
            EXPECT_FLOAT_EQ (preferences.graphics.brightness, 1.2f);
        }

        EXPECT_FALSE (folder.getChildFile ("Linked.settings.unreadable").exists());
        folder.deleteRecursively();
    }
   #endif
}
