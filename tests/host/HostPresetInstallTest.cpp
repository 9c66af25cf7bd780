#include "HostTestSupport.h"

#if ! defined (_WIN32)
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace
{
    /** The plug-in loaded by the host in a home of its own, where its first instance
        installs the factory presets. */
    class HostPresetInstallTest : public HostTest
    {
    protected:
        juce::File home() const { return file ("home"); }
        juce::File presets() const { return home().getChildFile (".config/Vantoril/Velmor/Presets"); }

        HostResult loadPlugin() const
        {
            return runHost ({ { "--input", path ("in.wav"), "--output", path ("out.wav") }, folder,
                              { "HOME=" + home().getFullPathName().toStdString() } });
        }

        /** Regular preset files below the presets folder (not links, folders or FIFOs). */
        int countPresetFiles() const
        {
            auto count = 0;

            for (const auto& found : presets().findChildFiles (juce::File::findFiles, true, "*.velmorpreset"))
            {
               #if defined (_WIN32)
                count += found.isSymbolicLink() ? 0 : 1;
               #else
                struct stat info {};
                count += ::lstat (found.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode) ? 1 : 0;
               #endif
            }

            return count;
        }
    };

    // A home where odd entries stand at three factory presets' paths (a folder, a link to
    // a file of the user's, a FIFO) and killed installs left their temporary files: the
    // plug-in loads without waiting on the FIFO, installs the other 62 presets and every
    // marker of a version without an odd entry, removes its own leftovers only and leaves
    // the odd entries and the user's file as they were.
    TEST_F (HostPresetInstallTest, OddEntriesAndLeftoversDoNotStopTheInstall)
    {
        writeInput ("in.wav", 2);
        const auto drums = presets().getChildFile ("Drums");
        ASSERT_TRUE (drums.getChildFile ("Kick Control.velmorpreset").createDirectory().wasOk());

        const auto usersFile = home().getChildFile ("notes.txt");
        ASSERT_TRUE (usersFile.replaceWithText ("the user's own"));
        ASSERT_TRUE (usersFile.createSymbolicLink (drums.getChildFile ("Snare Punch.velmorpreset"), false));

        const auto leftover = drums.getChildFile (".Hot Snare_temp7f3a9c01.velmorpreset");
        const auto markerLeftover = presets().getChildFile ("._temp1234abcd.bundled-presets-v5");
        ASSERT_TRUE (leftover.replaceWithText ("half"));
        ASSERT_TRUE (markerLeftover.replaceWithText ("half"));
        const auto usersHidden = drums.getChildFile (".notes_temp1234.txt");
        ASSERT_TRUE (usersHidden.replaceWithText ("mine"));

        auto oddCount = 2;
       #if ! defined (_WIN32)
        ASSERT_EQ (::mkfifo (drums.getChildFile ("Drum Bus Glue.velmorpreset").getFullPathName().toRawUTF8(), 0600), 0);
        oddCount = 3;
       #endif

        const auto result = loadPlugin();
        ASSERT_TRUE (result.succeeded()) << result.describe();
        EXPECT_TRUE (file ("out.wav").existsAsFile());

        EXPECT_EQ (countPresetFiles(), 65 - oddCount) << "every factory preset but the odd ones";
        EXPECT_TRUE (drums.getChildFile ("Hot Snare.velmorpreset").existsAsFile());
        EXPECT_TRUE (presets().getChildFile (".bundled-presets-v29").existsAsFile());
        EXPECT_FALSE (leftover.exists());
        EXPECT_FALSE (markerLeftover.exists());
        EXPECT_EQ (usersHidden.loadFileAsString(), juce::String ("mine"));

        EXPECT_TRUE (drums.getChildFile ("Kick Control.velmorpreset").isDirectory());
        EXPECT_TRUE (drums.getChildFile ("Snare Punch.velmorpreset").isSymbolicLink());
        EXPECT_EQ (usersFile.loadFileAsString(), juce::String ("the user's own"));

        // The next load does the same again, no more.
        const auto again = loadPlugin();
        ASSERT_TRUE (again.succeeded()) << again.describe();
        EXPECT_EQ (countPresetFiles(), 65 - oddCount);
        EXPECT_EQ (usersFile.loadFileAsString(), juce::String ("the user's own"));
    }
}
