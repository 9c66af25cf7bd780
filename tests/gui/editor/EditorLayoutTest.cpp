/*
 * Pins where the editor puts its parts, in two ways. The suites on Shared940 build one real
 * editor, 940 wide, and compare its children, layout areas and fonts with fixed numbers; since
 * their tests share that editor, they must leave it unchanged. The last test builds no editor: it
 * computes the layout for each allowed width and checks the relations that have to hold at all of
 * them.
 */
#include "EditorTestAccess.h"

#include "gui/editor/EditorLayout.h"
#include "gui/editor/EditorSizeRules.h"
#include "processor/NewProjectAudioProcessor.h"

#include <gtest/gtest.h>

namespace
{
    using Rect = juce::Rectangle<int>;

    struct PlacedArea
    {
        const char* name;       ///< an editor child, or an area of the layout for a child it does not hold
        Rect expected;
    };

    // Makes a failing case print its name instead of the raw bytes of the struct. It has to stay
    // in the namespace of PlacedArea for GoogleTest to find it.
    std::ostream& operator<< (std::ostream& os, const PlacedArea& a) { return os << a.name; }

    /** A 940-wide editor with the lower panel open (698 high), built once. */
    struct Editor940
    {
        // Declared before the editor, so it is destroyed after it; the editor is built on a
        // reference to this processor.
        NewProjectAudioProcessor processor;
        std::unique_ptr<NewProjectAudioProcessorEditor> editor;

        Editor940()
        {
            // Both values are set before the editor is constructed, so that it opens at this size;
            // Layout940 asserts the resulting 940 x 698.
            processor.editorWidth = 940;
            processor.sidechainPanelOpen = true;
            editor = std::make_unique<NewProjectAudioProcessorEditor> (processor);
        }

    };

    /** Tests that share one 940-wide editor, built for their suite and gone after it. */
    template <typename Base>
    struct Shared940 : Base
    {
        // GoogleTest calls this once before the first test of a suite and its counterpart after
        // the last, so get() may be used only from within a test.
        static void SetUpTestSuite() { editor940 = std::make_unique<Editor940>(); }
        static void TearDownTestSuite() { editor940.reset(); }

        static Editor940& get() { return *editor940; }

        // A static of a template exists once per Base, so Layout940 and EditorLayout940 each have
        // their own editor.
        static inline std::unique_ptr<Editor940> editor940;
    };

    Rect layoutArea (const EditorLayout& l, const juce::String& name)
    {
        const std::map<juce::String, Rect> areas {
            { "helpButton", l.helpButton }, { "presetSelector", l.presetSelector }, { "overlay", l.overlay },
            { "spectrumAnalyzer", l.spectrumAnalyzer }, { "multibandView", l.multibandView },
        };
        // at() throws for an unknown name, so a misspelt entry in the table fails its test instead
        // of being compared with an empty area.
        return areas.at (name);
    }

    struct Layout940 : Shared940<::testing::TestWithParam<PlacedArea>> {};
    struct EditorLayout940 : Shared940<::testing::Test> {};
}

TEST_P (Layout940, PlacesEachAreaOnItsPixels)
{
    auto& f = get();
    // The expected pixels hold for this size only, so a wrong size ends the test here.
    ASSERT_EQ (f.editor->getBounds(), Rect (0, 0, 940, 698));

    const auto children = EditorTestAccess::children (*f.editor);
    const juce::String name (GetParam().name);
    // A child's real bounds win; the layout is asked only for names that are not among the
    // children.
    const auto bounds = children.count (name) != 0 ? children.at (name)->getBounds()
                                                   : layoutArea (f.editor->getLayout(), name);
    EXPECT_EQ (bounds, GetParam().expected);
}

// Areas are x, y, width, height in the editor. Some depend on each other: the M/S switch starts at
// 119 + 36 - 3 = 152, overlapping the stereo one by 3 pixels, and the overlay ends at 45 + 361 =
// 406, where the multiband view begins and runs to 406 + 292 = 698.
INSTANTIATE_TEST_SUITE_P (
    Areas, Layout940,
    ::testing::Values (
        PlacedArea { "helpButton", { 789, 9, 28, 28 } }, PlacedArea { "optionsButton", { 837, 9, 28, 28 } },
        PlacedArea { "powerButton", { 885, 9, 28, 28 } }, PlacedArea { "presetSelector", { 263, 7, 414, 32 } },
        PlacedArea { "aboutArea", { 19, 5, 241, 36 } },
        PlacedArea { "thresholdKnob", { 0, 76, 154, 154 } }, PlacedArea { "ratioKnob", { 126, 76, 154, 154 } },
        PlacedArea { "kneeKnob", { 267, 94, 122, 122 } }, PlacedArea { "attackKnob", { 13, 232, 122, 122 } },
        PlacedArea { "releaseKnob", { 140, 232, 122, 122 } }, PlacedArea { "lookaheadKnob", { 267, 232, 122, 122 } },
        PlacedArea { "saturationKnob", { 659, 94, 122, 122 } }, PlacedArea { "dryWetKnob", { 659, 232, 122, 122 } },
        PlacedArea { "linkKnob", { 526, 232, 122, 122 } }, PlacedArea { "gainKnob", { 785, 141, 154, 154 } },
        PlacedArea { "gainLabel", { 785, 124, 155, 19 } },
        PlacedArea { "autoGainCaptureButton", { 808, 301, 60, 26 + 3 } },   // face and its shadow margin
        PlacedArea { "autoToggle", { 876, 303, 41, 21 } },
        PlacedArea { "gainReductionMeter", { 390, 100, 112, 252 } },
        PlacedArea { "styleButton", { 422, 80, 70, 30 + 4 } },
        PlacedArea { "stereoSwitch", { 542, 119, 91, 36 } }, PlacedArea { "midSideSwitch", { 542, 152, 91, 36 } },
        PlacedArea { "grLimitSlider", { 400, 111, 72, 217 } },
        PlacedArea { "overlay", { 0, 45, 940, 361 } },
        PlacedArea { "sidechainFoldArea", { 8, 372, 29, 34 } }, PlacedArea { "sidechainEqTabArea", { 38, 372, 134, 34 } },
        PlacedArea { "multibandTabArea", { 172, 372, 126, 34 } },
        PlacedArea { "modeLabel", { 13, 418, 122, 20 } }, PlacedArea { "detectorModeKnob", { 13, 428, 122, 122 } },
        PlacedArea { "sourceLabel", { 13, 558, 122, 20 } }, PlacedArea { "sidechainMixKnob", { 13, 566, 122, 122 } },
        PlacedArea { "rmsLabel", { 12, 529, 49, 19 } }, PlacedArea { "peakLabel", { 87, 529, 49, 19 } },
        PlacedArea { "intLabel", { 19, 667, 49, 19 } }, PlacedArea { "extLabel", { 80, 667, 49, 19 } },
        PlacedArea { "spectrumAnalyzer", { 148, 396, 771, 313 } }, PlacedArea { "multibandView", { 0, 406, 940, 292 } }));

TEST_F (EditorLayout940, TheLimitSliderCoversTheMeterBarsAndStopsAboveTheZoomButtons)
{
    auto& f = get();
    auto& meter = EditorTestAccess::meter (*f.editor);
    const auto& slider = EditorTestAccess::limitSlider (*f.editor);
    // The meter reports its bars in its own coordinates; adding its position moves them into the
    // editor's, where the slider's bounds are.
    const auto bars = meter.getMeterArea() + meter.getPosition().toFloat();

    // The slider may end up to one pixel above the bottom of the bars.
    EXPECT_TRUE (slider.getBounds().toFloat().contains (bars.withTrimmedBottom (1.0f)));
    EXPECT_LE (slider.getBottom(), meter.getY() + meter.getZoomButtonArea().getY());
    // The look holds the bars relative to the slider, hence the subtraction of the slider's
    // position.
    EXPECT_EQ (EditorTestAccess::look (*f.editor).grMeterArea, bars - slider.getPosition().toFloat());
}

TEST_F (EditorLayout940, FontsScaleWithTheWidth)
{
    auto& f = get();
    // Heights are not rounded to whole pixels: 0.031 x 940 gives 29.14.
    EXPECT_FLOAT_EQ (EditorTestAccess::titleFont (*f.editor).getHeight(), 0.031f * 940.0f);
    EXPECT_FLOAT_EQ (EditorTestAccess::textFont (*f.editor).getHeight(), 0.021f * 940.0f);
    EXPECT_FLOAT_EQ (EditorTestAccess::labelFont (*f.editor).getHeight(), 0.021f * 940.0f);
    EXPECT_FLOAT_EQ (dynamic_cast<juce::Label&> (EditorTestAccess::child (*f.editor, "intLabel")).getFont().getHeight(),
                     0.0147f * 940.0f);
}

// At every width the compressor panel keeps its minimum sizes and its children stay in
// the window.
TEST (EditorLayout, EveryWidthKeepsTheMinimumSizesInsideTheWindow)
{
    for (int width = EditorSizeRules::minimumWidth; width <= EditorSizeRules::maximumWidth; ++width)
    {
        const auto height = EditorSizeRules::heightForWidth (width, true);
        auto l = EditorLayout::compute (width, height, 0.13f, 0.164f);
        // There is no meter component here, so a made-up bar area is passed. reduced() takes its
        // amounts off both sides, leaving 40% of the width and 80% of the height: 112 x 252
        // becomes 44.8 x 201.6.
        l.placeBesideMeter (l.meter.toFloat().reduced (0.3f * (float) l.meter.getWidth(), 0.1f * (float) l.meter.getHeight()),
                            l.meter.getBottom());

        // ASSERT stops at the first width that fails and prints it, rather than repeating the
        // failure for every wider one.
        ASSERT_GE (l.switchWidth, 32) << width;
        ASSERT_GE (l.autoToggle.getX() - l.autoGainCaptureFace.getRight(), 2) << width;
        ASSERT_LE (l.autoToggle.getRight(), width) << width;
        ASSERT_LE (l.gainKnob.getRight(), width) << width;
        ASSERT_LE (l.powerButton.getRight(), width) << width;
        ASSERT_EQ (l.midSideSwitch.getY(), l.stereoSwitch.getBottom() - 3) << width;
        ASSERT_EQ (l.multibandView.getBottom(), height) << width;
        // With the lower panel open, the overlay still ends where the window would end with it
        // closed, so it covers the compressor panel but not the multiband view.
        ASSERT_EQ (l.overlay.getBottom(), EditorSizeRules::heightForWidth (width, false)) << width;
    }
}
