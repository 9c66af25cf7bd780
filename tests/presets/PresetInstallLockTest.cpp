/*
 * Checks that a presets folder is installed by one holder at a time. The lock's name is derived
 * from the folder path, and the name in turn leads to a lock file under the user data folder. The
 * first tests cover the name and the lock inside this process. The later ones start worker
 * processes that wait for a shared go file and leave their outcome in a result file; the tests
 * then compare those outcomes with the files found in the presets folder.
 */
#include "support/PresetTestSupport.h"

#include "presets/FactoryPresetInstaller.h"
#include "presets/PresetInstallLock.h"
#include "presets/PresetLibrary.h"
#include "support/TestUserFolders.h"
#include "support/TestWaits.h"

#include <set>

#if ! defined (_WIN32)
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace
{
    TEST (PresetInstallLockName, IsTheHexHashOfTheFolderPath)
    {
        // The hash is h * 101 + c for each character in turn: 'a' is 97 and 'b' is 98, so 97 * 101
        // + 98 = 9895, or 26a7 in hexadecimal. Two processes that hashed differently would take
        // different locks for the same folder.
        EXPECT_EQ (juce::String ("ab").hashCode64(), (juce::int64) 9895);
        EXPECT_EQ (juce::String::toHexString ((juce::uint64) 9895), juce::String ("26a7"));

        const juce::File folder ("/home/someone/.config/Vantoril/Velmor/Presets");
        juce::uint64 hash = 0;

        // Repeats the framework's hash by hand. The type has to be unsigned: a path of this length
        // overflows 64 bits, and unsigned arithmetic wraps in a defined way.
        for (auto c : folder.getFullPathName())
            hash = hash * 101 + (juce::uint64) c;

        EXPECT_EQ (getPresetInstallLockName (folder), "VantorilVelmorPresetInstall-" + juce::String::toHexString (hash));
        EXPECT_NE (getPresetInstallLockName (folder), getPresetInstallLockName (juce::File ("/home/other/.config/Vantoril/Velmor/Presets")));
    }

    class PresetInstallLockTest : public ::testing::Test
    {
    protected:
        ScopedTestHome home;
    };

    TEST_F (PresetInstallLockTest, OneHolderAtATimeInsideTheProcess)
    {
        PresetInstallLock first ("VantorilVelmorPresetInstall-1");
        PresetInstallLock second ("VantorilVelmorPresetInstall-1");
        PresetInstallLock other ("VantorilVelmorPresetInstall-2");

        ASSERT_TRUE (first.tryEnter());
        EXPECT_FALSE (second.tryEnter());
        // A lock that someone else holds is a different answer from one whose file cannot be
        // opened, so this flag stays false after the refusal above.
        EXPECT_FALSE (second.wasUnavailable());
        EXPECT_TRUE (other.tryEnter());

        first.exit();
        EXPECT_TRUE (second.tryEnter());

        const auto lockFile = PresetInstallLock::getLockFile ("VantorilVelmorPresetInstall-1");
        EXPECT_EQ (lockFile, testfolders::userDataFolderOf (home.getFolder()).getChildFile ("Vantoril/.VantorilVelmorPresetInstall-1.lock"));
        EXPECT_TRUE (lockFile.existsAsFile());

       #if ! defined (_WIN32)
        struct stat info {};
        ASSERT_EQ (::stat (lockFile.getFullPathName().toRawUTF8(), &info), 0);
        // The mask drops the file type bits and leaves the permissions: the owner may read and
        // write, nobody else has access.
        EXPECT_EQ (info.st_mode & 0777, 0600u);
       #endif
    }

    TEST_F (PresetInstallLockTest, ALockFileThatCannotBeOpenedIsNeverReportedAsTaken)
    {
        const auto lockFile = PresetInstallLock::getLockFile ("VantorilVelmorPresetInstall-linked");
        ASSERT_TRUE (lockFile.getParentDirectory().createDirectory().wasOk());
       #if defined (_WIN32)
        // No link can be made here: a folder in the lock file's place cannot be opened either.
        ASSERT_TRUE (lockFile.createDirectory().wasOk());
       #else
        ASSERT_EQ (::symlink ("/tmp", lockFile.getFullPathName().toRawUTF8()), 0);
       #endif

        PresetInstallLock lock ("VantorilVelmorPresetInstall-linked");
        // Nobody holds this lock, yet it cannot be entered. The return value alone looks the same
        // as a taken lock; wasUnavailable() is what separates the two.
        EXPECT_FALSE (lock.tryEnter());
        EXPECT_TRUE (lock.wasUnavailable());
        EXPECT_FALSE (lock.isHeld());

        // From here on the home path names a folder that was never created, so there is no place
        // for a lock file. That too has to count as unavailable, not as taken.
        const presettest::ScopedHome missing (home.getFolder().getChildFile ("no-such-home").getFullPathName());
        PresetInstallLock withoutHome ("VantorilVelmorPresetInstall-3");
        EXPECT_FALSE (withoutHome.tryEnter());
        EXPECT_TRUE (withoutHome.wasUnavailable());
    }

    //==============================================================================
    /** Runs install workers in other processes on the test's home folder. */
    class CrossProcessInstallTest : public ::testing::Test
    {
    protected:
        ScopedTestHome home;
        // Initialised from home, so it must stay declared after it: members are built in the order
        // of their declaration.
        juce::File go = home.getFolder().getChildFile ("go");

        juce::File presets() const { return presettest::presetsFolderOf (home.getFolder()); }

        /** A worker creates <result>.ready once it waits for the go file. */
        bool isReady (const juce::String& resultName) const
        {
            return home.getFolder().getChildFile (resultName + ".ready").existsAsFile();
        }

        std::unique_ptr<juce::ChildProcess> startWorker (const juce::String& resultName)
        {
            // Result names are used again in later rounds. A .ready file left from the round
            // before would make isReady() true before the new worker is waiting.
            home.getFolder().getChildFile (resultName + ".ready").deleteFile();
            auto process = std::make_unique<juce::ChildProcess>();
            const juce::StringArray arguments { VELMOR_PRESET_INSTALL_WORKER, home.getFolder().getFullPathName(),
                                                go.getFullPathName(), home.getFolder().getChildFile (resultName).getFullPathName() };
            // Zero flags mean that the worker's output is not captured; its answer comes back
            // through the result file.
            EXPECT_TRUE (process->start (arguments, 0));
            return process;
        }

        // Waits for the worker to exit before reading its file, so a result is not picked up half
        // written.
        juce::String resultOf (juce::ChildProcess& process, const juce::String& resultName)
        {
            EXPECT_TRUE (process.waitForProcessToFinish ((int) testwait::scaled (std::chrono::seconds (60)).count()));
            EXPECT_EQ (process.getExitCode(), 0u);
            return home.getFolder().getChildFile (resultName).loadFileAsString();
        }
    };

    TEST_F (CrossProcessInstallTest, AnotherProcessHoldingTheLockKeepsThisOneOut)
    {
        ASSERT_TRUE (presets().createDirectory().wasOk());
        // The go file is there before a worker starts, so the workers in this test need not wait
        // for a signal.
        ASSERT_TRUE (go.create().wasOk());

        {
            // This process holds the lock of the folder while the worker tries.
            PresetInstallLock held (getPresetInstallLockName (presets()));
            ASSERT_TRUE (held.tryEnter());

            auto worker = startWorker ("blocked");
            EXPECT_EQ (resultOf (*worker, "blocked"), juce::String ("Preset installation is already running."));
            // The worker that was kept out must not have written anything into the folder.
            EXPECT_TRUE (presettest::listTree (presets()).isEmpty());
        }

        // held went out of scope with the block above, so the same installation can now go
        // through.
        auto worker = startWorker ("free");
        EXPECT_EQ (resultOf (*worker, "free"), juce::String ("ok"));
        // 65 preset files and 29 marker files, 94 entries together. The next test counts the two
        // kinds separately.
        EXPECT_EQ (presettest::listTree (presets()).size(), 65 + 29);
    }

    TEST_F (CrossProcessInstallTest, TwoProcessesInstallingAtOnceLeaveOneCompleteSet)
    {
        for (int round = 0; round < 3; ++round)
        {
            presets().deleteRecursively();
            go.deleteFile();

            auto first = startWorker ("first");
            auto second = startWorker ("second");
            // Both workers have to be waiting before the go file appears. Otherwise one could
            // finish before the other has started, and the round would not test an overlap.
            ASSERT_TRUE (testwait::until ([this] { return isReady ("first") && isReady ("second"); }, std::chrono::seconds (30)))
                << "both workers wait for the start";
            ASSERT_TRUE (go.create().wasOk());

            const juce::StringArray results { resultOf (*first, "first"), resultOf (*second, "second") };

            for (const auto& result : results)
                EXPECT_TRUE (result == "ok" || result == "Preset installation is already running.") << result;

            const auto files = presettest::listTree (presets());
            juce::StringArray presetFiles, markers, others;

            for (const auto& path : files)
            {
                // A preset file whose name starts with a dot does not count as a preset. Unless it
                // is a marker it ends up in others, where a leftover hidden file fails the last
                // check.
                if (path.endsWith (".velmorpreset") && ! juce::File (path).getFileName().startsWithChar ('.'))
                    presetFiles.add (path);
                else if (juce::File (path).getFileName().startsWith (".bundled-presets-v"))
                    markers.add (path);
                else
                    others.add (path);
            }

            // Holds the paths in upper case, so Kick.velmorpreset and KICK.velmorpreset collide
            // and insert() reports false for the second one.
            std::set<juce::String> upper;

            for (const auto& path : presetFiles)
                EXPECT_TRUE (upper.insert (path.toUpperCase()).second) << "duplicate " << path;

            // The process that got "already running" may finish first; the other one
            // still completes the set.
            EXPECT_EQ (presetFiles.size(), 65) << "round " << round;
            EXPECT_EQ (markers.size(), 29) << "round " << round;
            EXPECT_TRUE (others.isEmpty()) << others.joinIntoString (", ");
        }
    }
}
