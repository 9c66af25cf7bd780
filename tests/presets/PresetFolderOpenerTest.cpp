/*
 * Checks how a folder is handed to the desktop's file manager on Linux, with a fake xdg-open set
 * up in a temporary home folder. The first test calls openFolderInFileManager() directly, the
 * second goes through EditorPresetOperations. Both build the fake opener before the call and
 * afterwards wait for the arguments it received.
 */
#include "support/FakeXdgOpen.h"
#include "support/PresetTestSupport.h"

#include "presets/PresetFolderOpener.h"
#include "processor/EditorPresetOperations.h"

namespace
{
    TEST (PresetFolderOpener, StartsXdgOpenWithThePathAsOneArgumentAndNoShell)
    {
        const ScopedTestHome home;
        FakeXdgOpen opener (home.getFolder(), true);
        // Quotes, $(...), backticks, ;, & and | all mean something to a shell. Had one parsed this
        // path, touch would leave pwned or pwned2 behind, which the checks below look for.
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
        FakeXdgOpen opener (home.getFolder(), true);
        auto processor = presettest::makeProcessorWithoutInstall (home.getFolder());
        juce::String notice;
        EditorPresetOperations::View view;
        view.showNotice = [&notice] (const juce::String&, const juce::String& text, bool) { notice = text; };
        EditorPresetOperations operations (*processor, view);

        // The test makes no presets folder itself, so this call has to create it before passing
        // the path on.
        operations.openPresetFolder();
        const auto presets = presettest::presetsFolderOf (home.getFolder());
        EXPECT_TRUE (presets.isDirectory());
        EXPECT_EQ (opener.waitForArguments(), juce::StringArray ("1", presets.getFullPathName()));
        EXPECT_TRUE (notice.isEmpty());
    }
}
