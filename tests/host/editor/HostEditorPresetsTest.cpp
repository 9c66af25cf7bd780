#include "HostEditorTestSupport.h"

#include "gui/editor/NewProjectAudioProcessorEditor.h"
#include "gui/look/VelmorColourMath.h"
#include "presets/FavouritePresets.h"
#include "presets/VelmorPreferences.h"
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
            std::vector<std::string> steps;

            for (const auto& click : clicks)
                steps.insert (steps.end(), { "--editor-click", click });

            return screenshotAfterSteps (steps, name);
        }

        /** Runs the host with user steps in order (flag and value: "--editor-key", "Return")
            and returns its picture; the host must report every step. */
        juce::Image screenshotAfterSteps (const std::vector<std::string>& steps, const juce::String& name)
        {
            home().createDirectory();
            // The editor and the last step's answer get a moment more on a loaded machine.
            std::vector<std::string> arguments { "--editor-wait", "300" };
            arguments.insert (arguments.end(), steps.begin(), steps.end());
            arguments.insert (arguments.end(), { "--editor-wait", "300", "--screenshot", path (name + ".png") });
            const auto result = runHost ({ arguments, folder, { "HOME=" + home().getFullPathName().toStdString() } });
            EXPECT_TRUE (result.succeeded()) << result.describe();

            for (size_t i = 0; i + 1 < steps.size(); i += 2)
                EXPECT_NE (result.out.find (steps[i + 1]), std::string::npos) << steps[i] << " " << steps[i + 1] << "\n" << result.out;

            auto picture = juce::ImageFileFormat::loadFrom (file (name + ".png")).convertedToFormat (juce::Image::ARGB);
            EXPECT_TRUE (showsAPaintedEditor (picture));
            GuiTest::writePng (picture, "host-editor-" + name);
            return picture;
        }

        /** The width of the bar's text (its light pixels). */
        static int barTextWidth (const juce::Image& picture)
        {
            return GuiTest::boundsWhere (picture.getClippedImage ({ 300, 9, 340, 28 }), light).getWidth();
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
        static constexpr const char* okOfAnError = "470,286";
        static constexpr const char* savePreset = "300,53";         // the first sidebar button
        static constexpr const char* favourites = "300,188";        // the sixth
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

    // A 200 MB file named like a preset (sparse, so it costs no disk) is refused by its size
    // before it is read: the error notice comes up as for any damaged preset, and the
    // file stays as it was.
    TEST_F (HostEditorPresetsTest, AHugeFileNamedLikeAPresetIsRefusedUnread)
    {
        ASSERT_TRUE (presetsFolder().createDirectory().wasOk());
        const auto huge = presetsFolder().getChildFile ("zz Huge.velmorpreset");
        {
            juce::FileOutputStream out (huge);
            ASSERT_TRUE (out.openedOk());
            ASSERT_TRUE (out.setPosition (200 * 1024 * 1024 - 1));
            ASSERT_TRUE (out.writeByte (' '));
        }

        const auto shown = screenshotAfterClicks ({ previousArrow }, "preset-notice-too-large");
        EXPECT_GT (countIn (shown, { 237, 102, 25, 29 }, accentish), 20) << "the warning triangle";
        EXPECT_GT (countIn (shown, { 237, 140, 460, 25 }, light), 100) << "the message";
        EXPECT_EQ (huge.getSize(), (juce::int64) 200 * 1024 * 1024);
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

        // The pointer rests on "Restore" before it clicks, as a user's does, and the restore
        // (every factory preset written again) gets time to end before the picture.
        const auto reported = screenshotAfterSteps ({ "--editor-click", nameOfTheBar, "--editor-click", "300,161",
                                                      "--editor-hover", "470,133", "--editor-wait", "300",
                                                      "--editor-click", "470,133", "--editor-wait", "1500" },
                                                    "preset-notice-information");
        const juce::Rectangle<int> box (215, 107, 510, 192);
        EXPECT_GT (countIn (reported, { 237, 123, 25, 29 }, accentish), 20) << "the information circle";
        EXPECT_GT (countIn (reported, { 270, 123, 300, 29 }, light), 100) << "the title";
        EXPECT_GT (meanLevel (reported, box.reduced (30, 40)), meanLevel (reported, { 250, 88, 400, 12 }))
            << "above the shorter box the editor is dimmed";
        EXPECT_TRUE (presetsFolder().getChildFile ("Drums/Hot Snare.velmorpreset").existsAsFile());
    }

    // Init is a preset of the top level: a user folder "Init" does not open with it, and
    // "Save Preset..." proposes a name at the top level, as without that folder.
    TEST_F (HostEditorPresetsTest, ATopLevelPresetOpensNoFolderOfItsName)
    {
        const auto browserBefore = screenshotAfterClicks ({ nameOfTheBar }, "preset-browser-top-level");
        const auto proposedBefore = screenshotAfterClicks ({ nameOfTheBar, savePreset }, "preset-save-top-level");
        ASSERT_TRUE (presetsFolder().getChildFile ("Init").createDirectory().wasOk());

        const auto top = screenshotAfterClicks ({ nameOfTheBar }, "preset-browser-init-folder");

        // One column under the bar, Init to Vocals with the folder Init among the folders,
        // nothing opened: no row in the accent, and beside the column the editor as before.
        for (int row = 0; row < 9; ++row)
            EXPECT_GT (countIn (top, { 446, 40 + row * 27, 150, 27 }, light), 10) << "row " << row << " has a name";

        EXPECT_LT (countIn (top, { 436, 40, 269, 9 * 27 }, accentish), 200) << "no folder is open";
        EXPECT_LT (meanColourDifference (top, browserBefore, { 712, 40, 220, 9 * 27 }), 2.0) << "and no column beside the first";

        const auto proposed = screenshotAfterClicks ({ nameOfTheBar, savePreset }, "preset-save-beside-init-folder");
        EXPECT_GT (barTextWidth (proposedBefore), 40) << "New Preset";
        EXPECT_NEAR (barTextWidth (proposed), barTextWidth (proposedBefore), 3) << "New Preset, not Init/New Preset";
    }

    // A preset that cannot be read does not stop the arrows: after its notice, the next
    // press goes on to the entry before it.
    TEST_F (HostEditorPresetsTest, TheArrowsStepPastAPresetThatDoesNotLoad)
    {
        ASSERT_TRUE (presetsFolder().createDirectory().wasOk());
        ASSERT_TRUE (presetsFolder().getChildFile ("zz Broken.velmorpreset").replaceWithText ("<<<"));

        const auto plain = screenshotAfterClicks ({}, "preset-bar-before-broken");
        const auto once = screenshotAfterClicks ({ previousArrow, okOfAnError }, "preset-broken-notice-closed");
        const auto past = screenshotAfterClicks ({ previousArrow, okOfAnError, previousArrow }, "preset-stepped-past-broken");

        // The strip of the tabs at the bottom is the same for every preset.
        const juce::Rectangle<int> tabs (10, 376, 500, 26);
        EXPECT_NEAR (dimmingSlope (plain, once, tabs), 1.0, 0.02) << "OK closed the notice";
        EXPECT_NEAR (dimmingSlope (plain, past, tabs), 1.0, 0.02) << "no second notice";
        EXPECT_LT (meanColourDifference (plain, once, { 300, 9, 340, 28 }), 1.0) << "Init is still shown";
        EXPECT_GT (meanColourDifference (plain, past, { 300, 9, 340, 28 }), 2.0) << "the bar shows the preset before the broken one";
    }

    // Return in the open browser acts on the row under the pointer: on "Drums" it opens
    // the folder's column (it does not start "Save Preset...").
    TEST_F (HostEditorPresetsTest, ReturnInTheBrowserActsOnTheHighlightedRow)
    {
        const auto drums = screenshotAfterSteps ({ "--editor-click", nameOfTheBar, "--editor-hover", "600,110",
                                                   "--editor-hover", "500,134", "--editor-key", "Return" },
                                                 "preset-browser-return-on-drums");

        EXPECT_GT (countIn (drums, { 255, 122, 270, 25 }, accentish), 2000) << "the open Drums row";

        for (int row = 0; row < 12; ++row)
            EXPECT_GT (countIn (drums, { 536, 40 + row * 27, 200, 27 }, light), 10) << "Drums preset " << row;
    }

    // After the notice for a refused name, Return closes the notice and the name field takes
    // the typing again.
    TEST_F (HostEditorPresetsTest, ARefusedNameKeepsTheFieldForTyping)
    {
        const std::vector<std::string> refused { "--editor-click", nameOfTheBar, "--editor-click", savePreset,
                                                 "--editor-type", "../escape", "--editor-key", "Return" };
        auto closed = refused;
        closed.insert (closed.end(), { "--editor-key", "Return" });
        auto typed = closed;
        typed.insert (typed.end(), { "--editor-type", "xyz" });

        const auto notice = screenshotAfterSteps (refused, "preset-refused-name-notice");
        EXPECT_GT (countIn (notice, { 418, 269, 104, 35 }, accentish), 20) << "OK has the focus";

        const auto afterNotice = screenshotAfterSteps (closed, "preset-refused-name-closed");
        const auto afterTyping = screenshotAfterSteps (typed, "preset-refused-name-typed-on");
        const juce::Rectangle<int> outside (10, 60, 190, 250);
        EXPECT_GT (dimmingSlope (notice, afterNotice, outside), 1.6) << "Return closed the notice (it dims by 125 / 255)";
        EXPECT_GT (barTextWidth (afterNotice), 40) << "../escape";
        EXPECT_GT (barTextWidth (afterTyping), barTextWidth (afterNotice) + 15) << "../escapexyz";
    }

    // The browser, a window of its own, shows the tip of what the pointer rests on, in the
    // editor's look: on "Favourites", a box beside the pointer (right of it and above, the
    // button being left of the browser's middle and low), filled with the editor's darkened
    // background and edged in its accent. "Open Preset Folder..." has no tip.
    TEST_F (HostEditorPresetsTest, APointerRestingInTheBrowserShowsItsTooltip)
    {
        // The pointer comes to the button once the browser is open and moves a little on it,
        // then rests for 3 s (scaled, for slow builds and busy machines), the tip's delay
        // being 0.7 s.
        const auto rest = std::to_string (3000 * getTimeScale());
        const auto restOn = [&] (const char* nearby, const char* target)
        {
            return std::vector<std::string> { "--editor-click", nameOfTheBar, "--editor-wait", "500", "--editor-hover", nearby,
                                              "--editor-hover", target, "--editor-wait", rest };
        };
        const auto none = screenshotAfterSteps (restOn ("296,134", "300,134"), "preset-browser-resting-without-tip");
        const auto resting = screenshotAfterSteps (restOn ("296,188", favourites), "preset-browser-resting-on-favourites");

        // What changed beside the sidebar's rows that the pointer highlights: the tip.
        const juce::Rectangle<int> highlighted (230, 120, 205, 82);
        juce::Rectangle<int> tip;

        for (int y = 0; y < resting.getHeight(); ++y)
            for (int x = 0; x < resting.getWidth(); ++x)
                if (! highlighted.contains (x, y) && GuiTest::channelDistance (none.getPixelAt (x, y), resting.getPixelAt (x, y)) > 12)
                    tip = tip.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : tip.getUnion ({ x, y, 1, 1 });

        ASSERT_FALSE (tip.isEmpty()) << "no tooltip shows";
        EXPECT_GT (tip.getX(), 300) << tip.toString();
        EXPECT_LT (tip.getBottom(), 188 + 2) << tip.toString();
        EXPECT_GT (tip.getRight(), highlighted.getRight() + 20) << tip.toString();
        EXPECT_LT (tip.getRight(), 300 + 0.46 * 940) << tip.toString();
        EXPECT_GT (tip.getHeight(), 20) << tip.toString();
        EXPECT_LT (tip.getHeight(), 60) << tip.toString();

        const auto palette = NewProjectAudioProcessorEditor::makePalette();
        const auto fill = VelmorColourMath::scaledRgb (palette.background, 0.75f);
        // The browser's window has no share in the editor's contrast: the fill shows as painted.
        EXPECT_LE (GuiTest::channelDistance (resting.getPixelAt (tip.getRight() - 4, tip.getCentreY()), fill), 3) << "the fill";
        const auto edge = resting.getPixelAt (tip.getRight() - 10, tip.getY());
        EXPECT_GT (edge.getRed(), edge.getBlue() + 40) << "an accent edge";
    }

    // Unstarring the last favourite under the filter empties the columns and shrinks the
    // browser to one column at once; the editor beside it is painted again, without any
    // trace of the wider browser, before the pointer moves.
    TEST_F (HostEditorPresetsTest, UnstarringTheLastFavouriteLeavesNoGhost)
    {
        home().createDirectory();
        {
            VelmorPreferences preferences (home().getChildFile (".config/Vantoril/Velmor.settings"));
            toggleFavouritePreset (preferences, "Drums/Hot Snare");
        }

        const auto plain = screenshotAfterClicks ({}, "preset-favourites-plain");
        const std::vector<std::string> opened { nameOfTheBar, favourites, "500,53" };
        const auto wide = screenshotAfterClicks (opened, "preset-favourites-two-columns");
        auto unstarred = opened;
        unstarred.push_back ("869,53");
        const auto narrow = screenshotAfterClicks (unstarred, "preset-favourites-unstarred");

        // Beside the one column left, where the second column and the wide sidebar were.
        for (const auto area : { juce::Rectangle<int> (60, 45, 170, 150), juce::Rectangle<int> (715, 45, 160, 150) })
        {
            const auto covered = meanColourDifference (wide, plain, area);
            EXPECT_GT (covered, 3.0) << "the wide browser covered " << area.toString();
            EXPECT_LT (meanColourDifference (narrow, plain, area), covered / 4.0) << "the editor is painted again at " << area.toString();
        }

        EXPECT_GT (countIn (narrow, { 446, 40, 250, 27 }, [] (juce::Colour c) { return c.getGreen() > 80; }), 10)
            << "No favourites yet";
    }

    /** A folder that nobody may change while this lives, not even the superuser (the
        file system's immutable attribute, through chattr); false when that cannot be set. */
    struct ScopedImmutableFolder
    {
        explicit ScopedImmutableFolder (const juce::File& folderToLock) : folder (folderToLock)
        {
            locked = run ("+i") && ! folder.getChildFile ("probe").create().wasOk();
        }

        ~ScopedImmutableFolder() { run ("-i"); }

        bool run (const char* change) const
        {
            juce::ChildProcess chattr;
            return chattr.start (juce::StringArray { "chattr", change, folder.getFullPathName() }, 0)
                   && chattr.waitForProcessToFinish (10000) && chattr.getExitCode() == 0;
        }

        juce::File folder;
        bool locked = false;
    };

    // An overwrite typed into the name field that the folder refuses: the notice's "OK" has
    // the focus, so Return closes the notice (and asks nothing over it); the typed name
    // stays in the field. As a user's does, the pointer rests on "Overwrite" once the menu
    // is there before it clicks, and Return comes once the notice is there. The menu can
    // miss a click that comes through XTEST on a loaded machine (about one run in seven),
    // so the pointer clicks a second time, as a user does when nothing happened; when the
    // first click was taken, the second lands on the notice, which leaves "OK" the focus.
    TEST_F (HostEditorPresetsTest, ReturnClosesTheNoticeOfARefusedOverwrite)
    {
        screenshotAfterClicks ({}, "preset-bar-before-locked");
        const auto locked = presetsFolder().getChildFile ("Locked");
        ASSERT_TRUE (locked.createDirectory().wasOk());
        ASSERT_TRUE (presetsFolder().getChildFile ("Drums/Hot Snare.velmorpreset").copyFileTo (locked.getChildFile ("Soft.velmorpreset")));
        const ScopedImmutableFolder lock (locked);

        if (! lock.locked)
            GTEST_SKIP() << "no immutable folders here";

        const std::vector<std::string> refused { "--editor-click", nameOfTheBar, "--editor-click", savePreset,
                                                 "--editor-type", "Locked/Soft", "--editor-key", "Return", "--editor-wait", "500",
                                                 "--editor-hover", "470,80", "--editor-wait", "300",
                                                 "--editor-click", "470,80", "--editor-wait", "700",
                                                 "--editor-click", "470,80", "--editor-wait", "700" };
        auto closed = refused;
        closed.insert (closed.end(), { "--editor-key", "Return" });

        const auto notice = screenshotAfterSteps (refused, "preset-refused-overwrite-notice");
        EXPECT_GT (countIn (notice, { 418, 269, 104, 35 }, accentish), 20) << "OK has the focus";

        const auto afterReturn = screenshotAfterSteps (closed, "preset-refused-overwrite-closed");
        const juce::Rectangle<int> outside (10, 60, 190, 250);
        EXPECT_GT (dimmingSlope (notice, afterReturn, outside), 1.6) << "Return closed the notice";
        EXPECT_EQ (countIn (afterReturn, { 300, 42, 340, 24 }, light), 0) << "and no Overwrite menu opened";
        EXPECT_GT (barTextWidth (afterReturn), 60) << "Locked/Soft stays in the field";
    }
}
