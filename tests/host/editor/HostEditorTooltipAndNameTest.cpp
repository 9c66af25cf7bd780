#include "HostEditorTestSupport.h"

#include "gui/editor/NewProjectAudioProcessorEditor.h"
#include "processor/NewProjectAudioProcessor.h"
#include "support/GuiTestSupport.h"

namespace
{
    /** A folded 940 x 406 editor through the bundle, its preset bar at (263, 7, 414, 32)
        and the AutoGain capture button at (808, 301, 60, 26). */
    class HostEditorTooltipAndNameTest : public HostEditorTest
    {
    protected:
        /** The picture after the user steps, with the current preset's name as stored. */
        juce::Image grab (const juce::String& name, const juce::String& presetName, std::vector<std::string> steps)
        {
            NewProjectAudioProcessor processor;
            processor.editorWidth = 940;
            processor.editorHeight = 406;
            processor.sidechainPanelOpen = false;
            processor.parameters.state.setProperty ("ui_currentPresetName", presetName, nullptr);
            juce::MemoryBlock state;
            processor.getStateInformation (state);

            std::vector<std::string> arguments { "--state-in", writeState (name + ".state", state) };
            arguments.insert (arguments.end(), steps.begin(), steps.end());
            arguments.insert (arguments.end(), { "--screenshot", path (name + ".png") });
            run (arguments);

            auto picture = juce::ImageFileFormat::loadFrom (file (name + ".png")).convertedToFormat (juce::Image::ARGB);
            EXPECT_EQ (picture.getBounds(), juce::Rectangle<int> (0, 0, 940, 406));
            GuiTest::writePng (picture, "host-editor-" + name);
            return picture;
        }

        /** Runs the host in a home of the test's own (where the plug-in installs its
            factory presets). */
        void run (const std::vector<std::string>& arguments)
        {
            home().createDirectory();
            const auto result = runHost ({ arguments, folder, { "HOME=" + home().getFullPathName().toStdString() } });
            ASSERT_TRUE (result.succeeded()) << result.describe();
        }

        juce::File home() const { return file ("home"); }

        /** A user preset of that name (a copy of a factory preset) at the top of the
            user's presets. */
        void addPresetNamed (const juce::String& presetName)
        {
            const auto presets = home().getChildFile (".config/Vantoril/Velmor/Presets");

            if (! presets.getChildFile ("Drums/Hot Snare.velmorpreset").existsAsFile())
                run ({ "--screenshot", path ("install.png") });

            ASSERT_TRUE (presets.getChildFile ("Drums/Hot Snare.velmorpreset")
                             .copyFileTo (presets.getChildFile (presetName + ".velmorpreset")));
        }

        static int changed (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
        {
            auto count = 0;

            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    if (GuiTest::channelDistance (a.getPixelAt (x, y), b.getPixelAt (x, y)) > 12)
                        ++count;

            return count;
        }
    };

    // The pointer resting on a control shows its tooltip: a box beside the pointer (left
    // of and above it, the button being right of the middle and low), inside the window,
    // filled with the editor's darkened background and edged in its accent.
    TEST_F (HostEditorTooltipAndNameTest, APointerRestingOnAControlShowsItsTooltipInTheEditorsLook)
    {
        // A rest of 3 s (scaled, for slow builds and busy machines), the tip's delay being 0.7 s;
        // away, the pointer rests on the plain background above the meter.
        const auto rest = std::to_string (3000 * getTimeScale());
        const auto away = grab ("tooltip-away", "Init", { "--editor-hover", "470,60", "--editor-wait", rest });
        const auto resting = grab ("tooltip-resting", "Init", { "--editor-hover", "838,314", "--editor-wait", rest });

        // What changed outside the button itself: the tip.
        const juce::Rectangle<int> button (808, 301, 60, 26);
        juce::Rectangle<int> tip;

        for (int y = 0; y < 406; ++y)
            for (int x = 0; x < 940; ++x)
                if (! button.expanded (4).contains (x, y)
                    && GuiTest::channelDistance (away.getPixelAt (x, y), resting.getPixelAt (x, y)) > 12)
                    tip = tip.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : tip.getUnion ({ x, y, 1, 1 });

        ASSERT_FALSE (tip.isEmpty()) << "no tooltip shows";
        EXPECT_LT (tip.getRight(), 838 + 2) << tip.toString();
        EXPECT_LT (tip.getBottom(), 314 + 2) << tip.toString();
        EXPECT_GT (tip.getWidth(), 0.2 * 940) << tip.toString();
        EXPECT_LT (tip.getWidth(), 0.46 * 940) << tip.toString();
        EXPECT_GT (tip.getHeight(), 20) << tip.toString();
        EXPECT_LT (tip.getHeight(), 60) << tip.toString();
        EXPECT_GT (changed (away, resting, tip), tip.getWidth() * tip.getHeight() / 5) << "a box, not a few pixels";

        const auto palette = NewProjectAudioProcessorEditor::makePalette();
        const auto fill = juce::Colour ((juce::uint8) (palette.background.getRed() * 0.75f), (juce::uint8) (palette.background.getGreen() * 0.75f),
                                        (juce::uint8) (palette.background.getBlue() * 0.75f));
        EXPECT_TRUE (showsPaintedColour (resting.getPixelAt (tip.getX() + 3, tip.getCentreY()), fill)) << "the fill";
        const auto edge = resting.getPixelAt (tip.getCentreX(), tip.getY());
        EXPECT_GT (edge.getRed(), edge.getBlue() + 40) << "an accent edge";
        EXPECT_GT (GuiTest::countWhere (resting.getClippedImage (tip.reduced (3)), [&] (juce::Colour c)
                                        { return GuiTest::channelDistance (c, palette.text) < 70; }), 100) << "its text";
    }

    // A name with letters outside the embedded face shows them in the bar and the
    // browser: the Latin letters with marks, and three different characters drawn as
    // three different glyphs (in another order, the picture changes, which the face's
    // identical "missing glyph" boxes would not do).
    TEST_F (HostEditorTooltipAndNameTest, NamesWithLettersTheFaceLacksShowThemInTheBarAndTheBrowser)
    {
        const auto name = [] (const char* utf8) { return juce::String (juce::CharPointer_UTF8 (utf8)); };
        const auto written = name ("\xc3\x9c" "ber Gr\xc3\xb6\xc3\x9f" "e \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e");
        const auto reordered = name ("\xc3\x9c" "ber Gr\xc3\xb6\xc3\x9f" "e \xe8\xaa\x9e\xe6\x9c\xac\xe6\x97\xa5");
        addPresetNamed (written);
        addPresetNamed (reordered);
        const auto first = grab ("name-cjk", written, {});
        const auto swapped = grab ("name-cjk-swapped", reordered, {});

        const juce::Rectangle<int> bar (263, 7, 414, 32);
        const auto ink = [&] (const juce::Image& picture)
        {
            return GuiTest::boundsWhere (picture.getClippedImage (bar), [] (juce::Colour c) { return c.getGreen() > 140; });
        };

        ASSERT_FALSE (ink (first).isEmpty()) << "no name in the bar";
        EXPECT_GT (ink (first).getWidth(), 100);
        EXPECT_GT (changed (first, swapped, bar), 30) << "the characters are drawn as identical boxes";

        // The same in the browser, whose top level lists both presets last, after the
        // folders (rows of 27 from y 40, the list from x 436): the two rows differ.
        const auto browsed = grab ("name-cjk-browser", "Init", { "--editor-click", "470,23" });
        const juce::Rectangle<int> row (436, 40 + 8 * 27, 270, 27), nextRow = row.translated (0, 27);
        EXPECT_GT (GuiTest::countWhere (browsed.getClippedImage (row), [] (juce::Colour c) { return c.getGreen() > 140; }), 50) << "no name in the list";
        auto differ = 0;

        for (int y = 0; y < row.getHeight(); ++y)
            for (int x = 0; x < row.getWidth(); ++x)
                if (GuiTest::channelDistance (browsed.getPixelAt (row.getX() + x, row.getY() + y),
                                              browsed.getPixelAt (nextRow.getX() + x, nextRow.getY() + y)) > 12)
                    ++differ;

        EXPECT_GT (differ, 30) << "the characters are drawn as identical boxes";
    }
}
