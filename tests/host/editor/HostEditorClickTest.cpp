#include "HostEditorTestSupport.h"

#include "gui/EditorPalette.h"

#include "gui/editor/EditorLayout.h"
#include "gui/editor/EqDetailPanelPlacement.h"
#include "gui/views/FrequencyAnalyzer.h"
#include "processor/NewProjectAudioProcessor.h"
#include "support/GuiTestSupport.h"

namespace
{
    using HostEditorClickTest = HostEditorTest;

    /** Band 2's EQ point in a 940 x 698 editor (a fresh state has it: a Peak at 1 kHz,
        0 dB), in editor pixels, and where its detail panel opens. */
    struct Band2Point
    {
        juce::Point<int> at;
        juce::Rectangle<int> panel;

        Band2Point()
        {
            const auto layout = EditorLayout::compute (940, 698, 0.13f, 0.164f);
            NewProjectAudioProcessor processor;
            SpectrumAnalyzer analyzer (processor);
            analyzer.setBounds (layout.spectrumAnalyzer);
            const juce::Point<float> point (analyzer.frequencyToX (1000.0f), analyzer.gainToY (0.0f));
            at = (point + layout.spectrumAnalyzer.getPosition().toFloat()).toInt();

            EqDetailPanelPlacement placement;
            placement.editorWidth = 940;
            placement.editorHeight = 698;
            placement.analyzerBounds = layout.spectrumAnalyzer;
            placement.anchor = point;
            panel = placement.compute();
        }

        std::string click() const { return std::to_string (at.x) + "," + std::to_string (at.y); }
    };

    // A click through the X server reaches the plug-in's view as a user's click does: on
    // the fold heading of a folded editor it opens the lower panel, and the window grows.
    TEST_F (HostEditorClickTest, AClickOnTheFoldHeadingUnfoldsTheEditor)
    {
        const auto state = makeEditorState (940, EditorShape::folded);
        const auto fold = EditorLayout::compute (940, 406, 0.13f, 0.164f).sidechainFoldArea.getCentre();
        const auto at = std::to_string (fold.x) + "," + std::to_string (fold.y);

        const auto result = runEditor ({ "--state-in", writeState ("folded.state", state), "--editor-click", at,
                                         "--editor-time", "800", "--screenshot", path ("unfolded.png") });

        EXPECT_EQ (findReportValue (result.out, "editor opened"), "940x406");
        EXPECT_EQ (findReportValue (result.out, "editor click"), at);
        EXPECT_EQ (findReportValue (result.out, "editor size"), "940x698");
        EXPECT_TRUE (result.err.empty()) << result.err;
    }

    // Through the bundle, a click on an EQ point opens its detail panel beside it: the
    // window shows the panel's title where the placement puts the panel, and a window
    // without the click shows no panel there.
    TEST_F (HostEditorClickTest, AClickOnAnEqPointOpensItsDetailPanelBesideIt)
    {
        const auto state = makeEditorState (940, EditorShape::unfolded);
        const Band2Point band2;
        const auto panel = band2.panel;

        const auto result = runEditor ({ "--state-in", writeState ("open.state", state), "--editor-click",
                                         band2.click(), "--editor-time", "1000", "--screenshot", path ("panel.png") });
        ASSERT_EQ (findReportValue (result.out, "editor size"), "940x698");

        const auto picture = juce::ImageFileFormat::loadFrom (file ("panel.png")).convertedToFormat (juce::Image::ARGB);
        ASSERT_TRUE (picture.isValid());
        GuiTest::writePng (picture, "host-editor-eq-detail-panel");

        // The title row: "EQ BAND 2" in light text on the panel's dark body.
        const auto title = juce::Rectangle<int> (panel.getX() + 7, panel.getY() + 5, 100, 23);
        const auto bright = [] (juce::Colour px) { return px.getBrightness() > 0.6f; };
        EXPECT_GT (GuiTest::countWhere (picture.getClippedImage (title), bright), 40);

        const auto without = renderEditorHere (state, { 940, 698 });
        EXPECT_LT (GuiTest::countWhere (without.getClippedImage (title), bright), 5);
        EXPECT_TRUE (result.err.empty()) << result.err;
    }

    // A slope typed on a half of a whole dB/oct into the detail panel shows as the even
    // number: the slope value after typing 14.5 is the picture of 14 typed, not of 15
    // (and 51.5 that of 52, not of 51).
    TEST_F (HostEditorClickTest, ATypedHalfSlopeShowsTheEvenNumber)
    {
        const auto state = writeState ("open.state", makeEditorState (940, EditorShape::unfolded));
        const Band2Point band2;
        const auto u = (float) band2.panel.getWidth() / 180.0f;
        const auto slope = juce::Rectangle<float> (105.0f * u, 32.0f * u, 68.0f * u, 24.0f * u).translated ((float) band2.panel.getX(), (float) band2.panel.getY())
                               .getSmallestIntegerContainer();
        const auto onSlope = std::to_string (slope.getCentreX()) + "," + std::to_string (slope.getCentreY());

        const auto typed = [&] (const std::string& text)
        {
            runEditor ({ "--state-in", state, "--editor-click", band2.click(), "--editor-double-click", onSlope, "--editor-key", "ctrl+a",
                         "--editor-type", text, "--editor-key", "Return", "--editor-hover", "470,60", "--screenshot", path ("slope.png") });
            const auto picture = juce::ImageFileFormat::loadFrom (file ("slope.png")).convertedToFormat (juce::Image::ARGB);
            GuiTest::writePng (picture.getClippedImage (slope.expanded (20)), "host-editor-eq-slope-" + juce::String (text));
            return picture.getClippedImage (slope);
        };

        struct Case { const char* half; const char* even; const char* odd; };

        for (const auto& c : { Case { "14.5", "14", "15" }, Case { "51.5", "52", "51" } })
        {
            const auto half = typed (c.half);
            const auto even = typed (c.even);
            const auto odd = typed (c.odd);
            ASSERT_GT (GuiTest::maxDifference (even, odd), 60) << "the value is not in the picture";
            EXPECT_LE (GuiTest::maxDifference (half, even), 12) << c.half << " is not shown as " << c.even;
        }
    }

    // A row of the detail panel's type menu held down with the mouse button draws its
    // icon in the accent, as every row but the chosen one does; the chosen row (Peak)
    // draws it in its dark text colour.
    TEST_F (HostEditorClickTest, AHeldTypeMenuRowDrawsItsIconInTheAccentButTheChosenRowDoesNot)
    {
        const auto state = makeEditorState (940, EditorShape::unfolded);
        const Band2Point band2;
        const auto u = (float) band2.panel.getWidth() / 180.0f;
        const auto ru = [u] (float x) { return juce::roundToInt (x * u); };

        // The type button, and its menu of six rows that opens below it.
        const auto typeButton = juce::Rectangle<int> (ru (7.0f), ru (32.0f), ru (94.0f), ru (24.0f)) + band2.panel.getPosition();
        const auto rowHeight = ru (22.0f);
        const auto row = [&] (int index) { return juce::Rectangle<int> (typeButton.getX(), typeButton.getBottom() + index * rowHeight, typeButton.getWidth(), rowHeight); };
        const auto at = [] (juce::Point<int> p) { return std::to_string (p.x) + "," + std::to_string (p.y); };
        constexpr int held = 4, chosen = 2;   // Low Pass, Peak

        const auto result = runEditor ({ "--state-in", writeState ("open.state", state), "--editor-click", band2.click(),
                                         "--editor-click", at (typeButton.getCentre()),
                                         "--editor-press", at (row (held).getCentre()), "--screenshot", path ("held.png") });
        EXPECT_EQ (findReportValue (result.out, "editor press"), at (row (held).getCentre()));

        const auto picture = juce::ImageFileFormat::loadFrom (file ("held.png")).convertedToFormat (juce::Image::ARGB);
        ASSERT_TRUE (picture.isValid());
        GuiTest::writePng (picture, "host-editor-eq-type-menu-held");

        // The icon sits in a box about 9 pixels wide centred 15.4 from the row's left.
        const auto scale = (float) rowHeight / 22.0f;
        const auto accentPixels = [&] (int index)
        {
            const auto icon = juce::Rectangle<float> (8.0f, 4.0f, 15.0f, 14.0f) * scale;
            return GuiTest::countWhere (picture.getClippedImage (icon.getSmallestIntegerContainer() + row (index).getPosition()),
                                        [] (juce::Colour c) { return GuiTest::channelDistance (c, editorAccent) < 60; });
        };

        // Held down, the row takes the chosen row's fill (a row the pointer only rests on
        // would be lighter grey); the icons tell the two apart.
        const auto fill = [&] (int index) { return picture.getPixelAt (row (index).getRight() - 6, row (index).getCentreY()); };
        ASSERT_LE (GuiTest::channelDistance (fill (held), fill (chosen)), 12) << "the row is not held down";
        EXPECT_GT (accentPixels (held), 5) << "held";
        EXPECT_EQ (accentPixels (chosen), 0) << "chosen";
        EXPECT_TRUE (result.err.empty()) << result.err;
    }
}
