#include "HostEditorTestSupport.h"

#include "support/GuiTestSupport.h"

namespace
{
    /** The preset bar of the editor through the bundle, clicked as a user clicks it, in a
        home of its own (the plug-in installs the factory presets there). The editor opens
        folded at 940 x 406: the bar is at (263, 7, 414, 32), its browser opens under it
        with rows of 27 pixels, and a notice box is 510 pixels wide, centred. */
    class HostEditorPresetsTest : public HostEditorTest
    {
    protected:
        juce::File home() const { return file ("home"); }
        juce::File presetsFolder() const { return home().getChildFile (".config/Vantoril/Velmor/Presets"); }

        /** Runs the host with the clicks (editor coordinates) and returns its picture. */
        juce::Image screenshotAfterClicks (const std::vector<std::string>& clicks, const juce::String& name)
        {
            home().createDirectory();
            std::vector<std::string> arguments;

            for (const auto& click : clicks)
            {
                arguments.push_back ("--editor-click");
                arguments.push_back (click);
            }

            arguments.insert (arguments.end(), { "--screenshot", path (name + ".png") });
            const auto result = runHost ({ arguments, folder, { "HOME=" + home().getFullPathName().toStdString() } });
            EXPECT_TRUE (result.succeeded()) << result.describe();

            for (const auto& click : clicks)
                EXPECT_NE (result.out.find ("editor click: " + click), std::string::npos) << result.out;

            auto picture = juce::ImageFileFormat::loadFrom (file (name + ".png")).convertedToFormat (juce::Image::ARGB);
            EXPECT_TRUE (showsAPaintedEditor (picture));
            GuiTest::writePng (picture, "host-editor-" + name);
            return picture;
        }

        static int countIn (const juce::Image& picture, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& test)
        {
            return GuiTest::countWhere (picture.getClippedImage (area), test);
        }

        static bool accentish (juce::Colour c) { return c.getRed() > 90 && c.getRed() > c.getBlue() + 40; }
        static bool light (juce::Colour c) { return c.getGreen() > 140; }

        /** The mean brightness of an area, 0..255. */
        static double meanLevel (const juce::Image& picture, juce::Rectangle<int> area)
        {
            double sum = 0.0;

            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    sum += picture.getPixelAt (x, y).getPerceivedBrightness() * 255.0;

            return sum / (double) juce::jmax (1, area.getWidth() * area.getHeight());
        }

        /** How much darker the area of after is than that of before: the least-squares
            slope of after's colour channels against before's. A cover of black at alpha A
            over the editor makes it 1 - A / 255, whatever the editor paints over both (its
            time-of-day brightness, a white of some alpha) and whatever its contrast
            filter does after that: both map every channel through the same straight line,
            which moves the offset only. */
        static double dimmingSlope (const juce::Image& before, const juce::Image& after, juce::Rectangle<int> area)
        {
            double n = 0.0, sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;

            for (int y = area.getY(); y < area.getBottom(); ++y)
            {
                for (int x = area.getX(); x < area.getRight(); ++x)
                {
                    const auto b = before.getPixelAt (x, y), a = after.getPixelAt (x, y);

                    for (const auto& [u, v] : { std::pair { b.getRed(), a.getRed() }, std::pair { b.getGreen(), a.getGreen() },
                                                std::pair { b.getBlue(), a.getBlue() } })
                    {
                        n += 1.0;
                        sx += u;
                        sy += v;
                        sxx += (double) u * u;
                        sxy += (double) u * v;
                    }
                }
            }

            const auto variance = sxx - sx * sx / n;
            return variance > 0.0 ? (sxy - sx * sy / n) / variance : 0.0;
        }

        static constexpr const char* nameOfTheBar = "470,23";
        static constexpr const char* previousArrow = "278,23";
    };

    // A click on the name opens the browser under the bar with the factory folders; a click
    // on "Drums" opens its column of presets beside it.
    TEST_F (HostEditorPresetsTest, TheBrowserListsTheFactoryPresetsByFolder)
    {
        const auto plain = screenshotAfterClicks ({}, "preset-bar");
        const auto top = screenshotAfterClicks ({ nameOfTheBar }, "preset-browser");

        // One column beside the sidebar, centred under the bar: eight rows, Init to Vocals.
        const juce::Rectangle<int> firstColumn (436, 40, 269, 8 * 27);
        EXPECT_GT (GuiTest::maxDifference (plain.getClippedImage (firstColumn), top.getClippedImage (firstColumn)), 40);

        for (int row = 0; row < 8; ++row)
            EXPECT_GT (countIn (top, { 446, 40 + row * 27, 150, 27 }, light), 10) << "row " << row << " has a name";

        EXPECT_EQ (countIn (top, { 446, 40 + 8 * 27, 150, 27 }, light), 0) << "and no ninth row";

        const auto drums = screenshotAfterClicks ({ nameOfTheBar, "500,134" }, "preset-browser-drums");

        // Now two columns, wider, still centred: the Drums row is highlighted in the accent
        // and the Drums column holds its twelve presets.
        EXPECT_GT (countIn (drums, { 255, 122, 270, 25 }, accentish), 2000) << "the open Drums row";

        for (int row = 0; row < 12; ++row)
            EXPECT_GT (countIn (drums, { 536, 40 + row * 27, 200, 27 }, light), 10) << "Drums preset " << row;
    }

    // A preset file that cannot be read, reached with the previous arrow from Init (it is
    // the last entry), ends in the error notice over the dimmed editor.
    TEST_F (HostEditorPresetsTest, AFailedLoadShowsTheErrorNotice)
    {
        ASSERT_TRUE (presetsFolder().createDirectory().wasOk());
        ASSERT_TRUE (presetsFolder().getChildFile ("zz Broken.velmorpreset").replaceWithText ("<<<"));

        const auto plain = screenshotAfterClicks ({}, "preset-bar-before-notice");
        const auto shown = screenshotAfterClicks ({ previousArrow }, "preset-notice-error");

        // The editor around the box is dimmed by black at alpha 125 (under the editor's
        // time-of-day brightness and its contrast filter, which lifts the darkest parts a
        // little: the slope sees through both, at any hour); the box (510 x 234 for an
        // error) carries the warning triangle and the focused "OK" in the accent colour.
        const juce::Rectangle<int> outside (10, 60, 190, 250);
        EXPECT_NEAR (dimmingSlope (plain, shown, outside), 1.0 - 125.0 / 255.0, 0.02);

        const juce::Rectangle<int> box (215, 86, 510, 234);
        EXPECT_GT (meanLevel (shown, box.reduced (30, 40)), meanLevel (shown, outside));
        EXPECT_GT (countIn (shown, { 237, 102, 25, 29 }, accentish), 20) << "the warning triangle";
        EXPECT_GT (countIn (shown, { 270, 102, 300, 29 }, light), 100) << "the title";
        EXPECT_GT (countIn (shown, { 237, 140, 460, 25 }, light), 100) << "the message";
        EXPECT_GT (countIn (shown, { 418, 269, 104, 35 }, accentish), 20) << "OK has the focus";
    }

    // A preset whose nesting is hidden behind "/>" in its text (the XML parser would
    // recurse once per level and crash the host) is refused with the same notice and
    // left as it is.
    TEST_F (HostEditorPresetsTest, AHostilePresetShowsTheErrorNoticeAndStays)
    {
        ASSERT_TRUE (presetsFolder().createDirectory().wasOk());
        const auto hostile = presetsFolder().getChildFile ("zz Hostile.velmorpreset");
        const auto text = "<VelmorPreset version=\"1\">" + juce::String::repeatedString ("<a>/>", 40000);
        ASSERT_TRUE (hostile.replaceWithText (text));

        const auto shown = screenshotAfterClicks ({ previousArrow }, "preset-notice-hostile");
        EXPECT_GT (countIn (shown, { 237, 102, 25, 29 }, accentish), 20) << "the warning triangle";
        EXPECT_GT (countIn (shown, { 237, 140, 460, 25 }, light), 100) << "the message";
        EXPECT_EQ (hostile.loadFileAsString(), text);
    }

    // "Restore Factory Presets..." asks in a menu under the bar; "Restore" ends in the
    // information notice (the shorter box, with the information circle).
    TEST_F (HostEditorPresetsTest, ARestoreIsConfirmedAndReported)
    {
        const auto asking = screenshotAfterClicks ({ nameOfTheBar, "300,161" }, "preset-restore-confirmation");
        EXPECT_GT (countIn (asking, { 300, 40, 300, 30 }, light), 200) << "Restore Factory Presets and Init?";

        const auto reported = screenshotAfterClicks ({ nameOfTheBar, "300,161", "470,133" }, "preset-notice-information");
        const juce::Rectangle<int> box (215, 107, 510, 192);
        EXPECT_GT (countIn (reported, { 237, 123, 25, 29 }, accentish), 20) << "the information circle";
        EXPECT_GT (countIn (reported, { 270, 123, 300, 29 }, light), 100) << "the title";
        EXPECT_GT (meanLevel (reported, box.reduced (30, 40)), meanLevel (reported, { 250, 88, 400, 12 }))
            << "above the shorter box the editor is dimmed";
        EXPECT_TRUE (presetsFolder().getChildFile ("Drums/Hot Snare.velmorpreset").existsAsFile());
    }
}
