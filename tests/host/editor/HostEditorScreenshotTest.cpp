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

    class HostEditorScreenshotContentTest : public HostEditorTest, public ::testing::WithParamInterface<EditorShape>
    {
    protected:
        static bool light (juce::Colour c) { return c.getGreen() > 150 && c.getRed() > 150; }
        static bool accentish (juce::Colour c) { return c.getRed() > 110 && c.getRed() > c.getBlue() + 60; }

        static int count (const juce::Image& picture, juce::Rectangle<int> area, bool (*test) (juce::Colour))
        {
            return GuiTest::countWhere (picture.getClippedImage (area), test);
        }
    };

    // The bundle's picture at 940 shows each part where the editor's layout puts it, in
    // the editor's palette, independently of what the same code paints in this process:
    // the title and logo, the preset's name in the bar, the three top-bar buttons with the
    // power button in the accent, the background running from its top colour towards its
    // deep colour at the split, the heading row's tabs ("Sidechain" in the accent while the
    // sidechain EQ shows) and, open, the analyzer with no grain around it.
    TEST_P (HostEditorScreenshotContentTest, ShowsThePartsWhereTheLayoutPutsThemAt940)
    {
        const auto open = GetParam() == EditorShape::unfolded;
        runEditor ({ "--state-in", writeState ("shape.state", makeEditorState (940, GetParam())), "--screenshot", path ("shot.png") });
        const auto picture = juce::ImageFileFormat::loadFrom (file ("shot.png")).convertedToFormat (juce::Image::ARGB);
        ASSERT_EQ (picture.getBounds(), juce::Rectangle<int> (0, 0, 940, open ? 698 : 406));
        GuiTest::writePng (picture, "host-editor-content-" + juce::String (describeShape (GetParam())));

        // "VELMOR" in its box (67, 0, 188, 45), centred at 0.024 W; nothing light between
        // it and the bar.
        const auto title = GuiTest::boundsWhere (picture.getClippedImage ({ 67, 0, 188, 45 }), light);
        EXPECT_GT (title.getWidth(), 0.12 * 940) << title.toString();
        EXPECT_NEAR (title.getCentreY(), 0.024 * 940, 4.0) << title.toString();
        EXPECT_EQ (count (picture, { 257, 0, 5, 45 }, light), 0);
        EXPECT_GT (count (picture, { 0, 0, 67, 45 }, accentish), 10) << "the logo mark";

        // The preset's name, centred in the bar (263, 7, 414, 32).
        const auto name = GuiTest::boundsWhere (picture.getClippedImage ({ 263, 7, 414, 32 }), light);
        ASSERT_FALSE (name.isEmpty()) << "no preset name";
        EXPECT_NEAR (263 + name.getCentreX(), 263 + 207, 40) << name.toString();

        // Help (789, 9), options (837, 9) and power (885, 9), each 28 square; the gaps
        // between them are plain.
        for (const auto x : { 789, 837, 885 })
            EXPECT_GT (count (picture, { x, 9, 28, 28 }, [] (juce::Colour c) { return c.getBrightness() > 0.3f; }), 5) << x;

        EXPECT_GT (count (picture, { 885, 9, 28, 28 }, accentish), 10) << "the power button's accent";

        for (const auto x : { 819, 867 })
            EXPECT_EQ (count (picture, { x, 9, 16, 28 }, [] (juce::Colour c) { return c.getBrightness() > 0.3f; }), 0) << x;

        // The background beside the second column separator (x 519, kept free of grain
        // and lines) runs from 0xff212225 at the top towards 0xff101112 at the split (372),
        // as the brightness (white up to alpha 20 for the default 1.1 with the time of day)
        // and the default contrast 0.96 show it; darker at every step down.
        auto above = 256;

        for (const auto y : { 80, 150, 220, 290, 360 })
        {
            const auto t = juce::jlimit (0.0f, 1.0f, ((float) y + 0.5f) / 372.0f);
            const auto expected = juce::Colour (0xff212225).interpolatedWith (juce::Colour (0xff101112), t);
            const auto seen = picture.getPixelAt (519, y);
            EXPECT_TRUE (showsPaintedColour (seen, expected)) << "y " << y;
            EXPECT_LT (seen.getGreen(), above) << "y " << y;
            above = seen.getGreen();
        }

        // The heading row under the split: "Sidechain" (38, 372, 119, 34) in the accent
        // only while the sidechain EQ shows, "Multi-band" (176, 372, 119, 34) in the
        // inactive tab colour.
        EXPECT_EQ (count (picture, { 38, 374, 119, 30 }, accentish) > 20, open);
        EXPECT_EQ (count (picture, { 176, 374, 119, 30 }, accentish), 0);
        EXPECT_GT (GuiTest::countWhere (picture.getClippedImage ({ 176, 374, 119, 30 }), [] (juce::Colour c) { return c.getGreen() > 90; }), 20)
            << "no \"Multi-band\"";

        if (! open)
            return;

        // The analyzer (148, 396, 771, 313): the margin of 2 pixels left of it shows the
        // lower panel's smooth gradient, no grain: neighbours in a row differ by the
        // dither at most.
        auto rough = 0;

        for (int y = 420; y < 690; ++y)
            if (GuiTest::channelDistance (picture.getPixelAt (146, y), picture.getPixelAt (147, y)) > 2)
                ++rough;

        EXPECT_EQ (rough, 0) << "grain beside the analyzer";
    }

    INSTANTIATE_TEST_SUITE_P (Shapes, HostEditorScreenshotContentTest, ::testing::Values (EditorShape::folded, EditorShape::unfolded),
                              [] (const ::testing::TestParamInfo<EditorShape>& p) { return describeShape (p.param); });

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
