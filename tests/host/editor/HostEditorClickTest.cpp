#include "HostEditorTestSupport.h"

#include "gui/editor/EditorLayout.h"
#include "gui/editor/EqDetailPanelPlacement.h"
#include "gui/views/FrequencyAnalyzer.h"
#include "processor/NewProjectAudioProcessor.h"
#include "support/GuiTestSupport.h"

namespace
{
    using HostEditorClickTest = HostEditorTest;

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
        const auto layout = EditorLayout::compute (940, 698, 0.13f, 0.164f);

        // Band 2 as a fresh state has it: a Peak at 1 kHz, 0 dB.
        NewProjectAudioProcessor processor;
        SpectrumAnalyzer analyzer (processor);
        analyzer.setBounds (layout.spectrumAnalyzer);
        const juce::Point<float> point (analyzer.frequencyToX (1000.0f), analyzer.gainToY (0.0f));
        const auto at = (point + layout.spectrumAnalyzer.getPosition().toFloat()).toInt();

        EqDetailPanelPlacement placement;
        placement.editorWidth = 940;
        placement.editorHeight = 698;
        placement.analyzerBounds = layout.spectrumAnalyzer;
        placement.anchor = point;
        const auto panel = placement.compute();

        const auto result = runEditor ({ "--state-in", writeState ("open.state", state), "--editor-click",
                                         std::to_string (at.x) + "," + std::to_string (at.y), "--editor-time", "1000",
                                         "--screenshot", path ("panel.png") });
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
}
