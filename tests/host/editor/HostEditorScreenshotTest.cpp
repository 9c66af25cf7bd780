#include "HostEditorTestSupport.h"

#include "processor/NewProjectAudioProcessor.h"
#include "support/GuiTestSupport.h"

namespace
{
    struct ScreenshotCase
    {
        const char* name;
        int width;
        bool play;
    };

    void PrintTo (const ScreenshotCase& c, std::ostream* os) { *os << c.name; }

    class HostEditorScreenshotTest : public HostEditorTest, public ::testing::WithParamInterface<ScreenshotCase>
    {
    };

    // What the window shows, at the size the editor took: the picture a user would see.
    TEST_P (HostEditorScreenshotTest, SavesWhatTheWindowShows)
    {
        const auto& c = GetParam();
        std::vector<std::string> arguments { "--editor-width", std::to_string (c.width), "--screenshot", path ("shots/editor.png") };

        if (c.play)
            arguments.push_back ("--play");

        const auto result = runEditor (arguments);
        const auto size = parseEditorSize (findReportValue (result.out, "editor size"));
        ASSERT_TRUE (size.has_value()) << result.out;
        EXPECT_EQ (size->width, c.width);
        EXPECT_TRUE (EditorLimits::read().allows (*size));

        EXPECT_EQ (findReportValue (result.out, "screenshot"), file ("shots/editor.png").getFullPathName().toStdString() + " ("
                                                                  + std::to_string (size->width) + "x" + std::to_string (size->height) + ")");

        const auto picture = juce::ImageFileFormat::loadFrom (file ("shots/editor.png"));
        ASSERT_TRUE (picture.isValid());
        EXPECT_EQ (picture.getWidth(), size->width);
        EXPECT_EQ (picture.getHeight(), size->height);
        EXPECT_TRUE (showsAPaintedEditor (picture));
        GuiTest::writePng (picture, juce::String ("host-editor-") + c.name);
    }

    INSTANTIATE_TEST_SUITE_P (Widths, HostEditorScreenshotTest,
                              ::testing::Values (ScreenshotCase { "Smallest500", 500, false },
                                                 ScreenshotCase { "Default940", 940, false },
                                                 ScreenshotCase { "Double1880", 1880, false },
                                                 ScreenshotCase { "Default940WhileAudioPlays", 940, true }),
                              [] (const ::testing::TestParamInfo<ScreenshotCase>& p) { return std::string (p.param.name); });

    using HostEditorScreenshotRunTest = HostEditorTest;

    // Without a display the host starts a virtual one of its own, large enough for the
    // window.
    TEST_F (HostEditorScreenshotRunTest, RunsUnderItsOwnVirtualDisplayWithoutOne)
    {
        HostInvocation invocation { { "--editor-width", "2600", "--screenshot", path ("wide.png") }, folder, { "DISPLAY" } };
        const auto result = runHost (invocation);
        ASSERT_TRUE (result.succeeded()) << result.describe();

        const auto size = parseEditorSize (findReportValue (result.out, "editor size"));
        ASSERT_TRUE (size.has_value()) << result.out;
        const auto picture = juce::ImageFileFormat::loadFrom (file ("wide.png"));
        EXPECT_EQ (picture.getWidth(), 2600) << "wider than the 2400 pixels of the tests' screen";
        EXPECT_EQ (picture.getHeight(), size->height);
        EXPECT_TRUE (showsAPaintedEditor (picture));
    }

    // A saved project opens the editor at the size it was saved with.
    TEST_F (HostEditorScreenshotRunTest, OpensAtTheSizeOfTheRestoredState)
    {
        const auto limits = EditorLimits::read();
        juce::MemoryBlock state;
        {
            NewProjectAudioProcessor processor;
            processor.editorWidth = 1234;
            processor.editorHeight = (int) std::lround (limits.aspect > 0.0 ? limits.heightFor (1234) : 777.0);
            processor.getStateInformation (state);
        }
        ASSERT_TRUE (file ("saved.state").replaceWithData (state.getData(), state.getSize()));

        const auto result = runEditor ({ "--state-in", path ("saved.state"), "--screenshot", path ("saved.png") });
        const auto opened = parseEditorSize (findReportValue (result.out, "editor opened"));
        ASSERT_TRUE (opened.has_value()) << result.out;
        EXPECT_EQ (opened->width, 1234);
        EXPECT_TRUE (limits.allows (*opened));

        if (limits.aspect <= 0.0)
        {
            EXPECT_EQ (opened->height, 777);
        }

        EXPECT_EQ (juce::ImageFileFormat::loadFrom (file ("saved.png")).getWidth(), 1234);
    }

    struct FailureCase
    {
        const char* name;
        std::vector<std::string> arguments;     ///< "{dir}" stands for the test's folder
        const char* message;
    };

    void PrintTo (const FailureCase& c, std::ostream* os) { *os << c.name; }

    class HostEditorScreenshotFailureTest : public HostEditorTest, public ::testing::WithParamInterface<FailureCase>
    {
    };

    // A picture that cannot be what the window shows is refused, and no file is left.
    TEST_P (HostEditorScreenshotFailureTest, FailsWithAClearMessageAndWritesNoFile)
    {
        ASSERT_TRUE (file ("occupied").replaceWithText ("a file where a folder should be\n"));
        std::vector<std::string> arguments;

        for (const auto& argument : GetParam().arguments)
            arguments.push_back (juce::String (argument).replace ("{dir}", folder.getFullPathName()).toStdString());

        const auto result = run (arguments);
        ASSERT_TRUE (result.exited()) << result.describe();
        EXPECT_EQ (result.exitCode, 1) << result.describe();
        EXPECT_NE (result.err.find (GetParam().message), std::string::npos) << result.err;
        EXPECT_FALSE (file ("shot.png").exists());
        EXPECT_FALSE (file ("occupied/shot.png").exists());
    }

    INSTANTIATE_TEST_SUITE_P (Cases, HostEditorScreenshotFailureTest, ::testing::Values (
        // The tests' screen is 2400 pixels wide.
        FailureCase { "WindowLargerThanTheScreen", { "--editor-width", "3000", "--screenshot", "{dir}/shot.png" }, "does not fit on the screen" },
        FailureCase { "FolderIsAFile", { "--screenshot", "{dir}/occupied/shot.png" }, "cannot write the screenshot" }),
        [] (const ::testing::TestParamInfo<FailureCase>& p) { return std::string (p.param.name); });
}
