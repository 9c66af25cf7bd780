// The Linux opener's tests: a fake "xdg-open" shell script on PATH records what it is given.
#if ! defined (_WIN32)

#include "support/PresetTestSupport.h"

#include "presets/PresetFolderOpener.h"
#include "processor/EditorPresetOperations.h"

#include <cstdlib>

namespace
{
    /** Puts a fake "xdg-open" first on PATH that records its arguments, one per line. */
    class FakeOpener
    {
    public:
        explicit FakeOpener (const juce::File& folder)
            : bin (folder.getChildFile ("bin")), record (folder.getChildFile ("opened.txt"))
        {
            bin.createDirectory();
            const auto script = bin.getChildFile ("xdg-open");
            script.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" + record.getFullPathName() + ".part\"\n"
                                    "mv \"" + record.getFullPathName() + ".part\" \"" + record.getFullPathName() + "\"\n",
                                    false, false, "\n");
            script.setExecutePermission (true);

            previousPath = std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "";
            ::setenv ("PATH", (bin.getFullPathName() + ":" + previousPath).toRawUTF8(), 1);
        }

        ~FakeOpener()
        {
            ::setenv ("PATH", previousPath.toRawUTF8(), 1);
        }

        /** The recorded argument count and arguments, once the fake has run. */
        juce::StringArray waitForArguments()
        {
            for (int i = 0; i < 5000 && ! record.existsAsFile(); ++i)
                juce::Thread::sleep (1);

            juce::StringArray lines;
            lines.addLines (record.loadFileAsString());
            lines.removeEmptyStrings (false);
            return lines;
        }

        juce::File bin, record;
        juce::String previousPath;
    };

    TEST (PresetFolderOpener, StartsXdgOpenWithThePathAsOneArgumentAndNoShell)
    {
        const ScopedTestHome home;
        FakeOpener opener (home.getFolder());
        const auto folder = home.getFolder().getChildFile ("it's \"odd\" $(touch pwned); `touch pwned2` & |x");
        ASSERT_TRUE (folder.createDirectory().wasOk());

        ASSERT_TRUE (openFolderInFileManager (folder));
        EXPECT_EQ (opener.waitForArguments(), juce::StringArray ("1", folder.getFullPathName()));
        EXPECT_FALSE (home.getFolder().getChildFile ("pwned").exists());
        EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());
        EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned2").exists());

        EXPECT_FALSE (openFolderInFileManager (home.getFolder().getChildFile ("missing")));
        EXPECT_FALSE (openFolderInFileManager (juce::File()));
    }

    TEST (PresetFolderOpener, TheOpenOperationCreatesThePresetsFolderFirst)
    {
        const ScopedTestHome home;
        FakeOpener opener (home.getFolder());
        auto processor = presettest::makeProcessorWithoutInstall (home.getFolder());
        juce::String notice;
        EditorPresetOperations::View view;
        view.showNotice = [&notice] (const juce::String&, const juce::String& text, bool) { notice = text; };
        EditorPresetOperations operations (*processor, view);

        operations.openPresetFolder();
        const auto presets = presettest::presetsFolderOf (home.getFolder());
        EXPECT_TRUE (presets.isDirectory());
        EXPECT_EQ (opener.waitForArguments(), juce::StringArray ("1", presets.getFullPathName()));
        EXPECT_TRUE (notice.isEmpty());
    }
}

#endif
