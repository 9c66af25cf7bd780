#include "HostEditorTestSupport.h"

#include "support/GuiTestSupport.h"

namespace
{
    struct ScreenshotCase
    {
        const char* name;
        int width;
        EditorShape shape;
        bool play;
    };

    void PrintTo (const ScreenshotCase& c, std::ostream* os) { *os << c.name; }

    class HostEditorScreenshotTest : public HostEditorTest, public ::testing::WithParamInterface<ScreenshotCase>
    {
    };

    // What the window shows, at the size the editor took: the picture a user would see.
    // The pictures are kept in the build's test-renders folder to be looked at.
    TEST_P (HostEditorScreenshotTest, SavesWhatTheWindowShows)
    {
        const auto& c = GetParam();
        const auto state = makeEditorState (940, c.shape);
        std::vector<std::string> arguments { "--state-in", writeState ("shape.state", state), "--editor-width", std::to_string (c.width),
                                             "--screenshot", path ("shots/editor.png") };

        if (c.play)
            arguments.push_back ("--play");

        const auto result = runEditor (arguments);
        const auto size = parseEditorSize (findReportValue (result.out, "editor size"));
        ASSERT_TRUE (size.has_value()) << result.out;
        EXPECT_EQ (size->width, c.width);
        EXPECT_TRUE (EditorLimits::read (state).allows (*size));

        EXPECT_EQ (findReportValue (result.out, "screenshot"), file ("shots/editor.png").getFullPathName().toStdString() + " ("
                                                                  + std::to_string (size->width) + "x" + std::to_string (size->height) + ")");

        const auto picture = juce::ImageFileFormat::loadFrom (file ("shots/editor.png"));
        ASSERT_TRUE (picture.isValid());
        EXPECT_EQ (picture.getWidth(), size->width);
        EXPECT_EQ (picture.getHeight(), size->height);
        EXPECT_TRUE (showsAPaintedEditor (picture));
        GuiTest::writePng (picture, juce::String ("host-editor-") + c.name);

        // Pixel for pixel what the same editor paints here: the grab is the window's area
        // at its size and place, with everything painted. (Two for the time-of-day shade,
        // which may move between the two pictures; playing audio moves the meter.)
        if (! c.play)
        {
            const auto here = renderEditorHere (state, *size);
            ASSERT_EQ (here.getBounds(), picture.getBounds());
            EXPECT_LE (GuiTest::maxDifference (here, picture.convertedToFormat (juce::Image::ARGB)), 2);
        }
    }

    INSTANTIATE_TEST_SUITE_P (Widths, HostEditorScreenshotTest,
                              ::testing::Values (ScreenshotCase { "Folded500", 500, EditorShape::folded, false },
                                                 ScreenshotCase { "Folded940", 940, EditorShape::folded, false },
                                                 ScreenshotCase { "Folded1880", 1880, EditorShape::folded, false },
                                                 ScreenshotCase { "Unfolded500", 500, EditorShape::unfolded, false },
                                                 ScreenshotCase { "Unfolded940", 940, EditorShape::unfolded, false },
                                                 ScreenshotCase { "Unfolded1880", 1880, EditorShape::unfolded, false },
                                                 ScreenshotCase { "Unfolded940WhileAudioPlays", 940, EditorShape::unfolded, true }),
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

    struct FailureCase
    {
        const char* name;
        std::vector<std::string> arguments;     ///< "{dir}" stands for the test's folder
        const char* message;
        std::vector<std::string> environmentChanges = {};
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

        const auto result = runHost ({ arguments, folder, GetParam().environmentChanges });
        ASSERT_TRUE (result.exited()) << result.describe();
        EXPECT_EQ (result.exitCode, 1) << result.describe();
        EXPECT_NE (result.err.find (GetParam().message), std::string::npos) << result.err;
        EXPECT_FALSE (file ("shot.png").exists());
        EXPECT_FALSE (file ("occupied/shot.png").exists());
    }

    INSTANTIATE_TEST_SUITE_P (Cases, HostEditorScreenshotFailureTest, ::testing::Values (
        // The tests' screen is 2400 pixels wide.
        FailureCase { "WindowLargerThanTheScreen", { "--editor-width", "3000", "--screenshot", "{dir}/shot.png" }, "does not fit on the screen" },
        FailureCase { "FolderIsAFile", { "--screenshot", "{dir}/occupied/shot.png" }, "cannot write the screenshot" },
        FailureCase { "DisplayThatIsNotThere", { "--screenshot", "{dir}/shot.png" }, "cannot open the X display \":4095\"", { "DISPLAY=:4095" } }),
        [] (const ::testing::TestParamInfo<FailureCase>& p) { return std::string (p.param.name); });
}
