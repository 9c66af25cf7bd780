#include "EditorTestAccess.h"

#include "gui/editor/EditorSizeRules.h"
#include "gui/look/VelmorColourMath.h"
#include "processor/NewProjectAudioProcessor.h"
#include "support/AllocationCounter.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    using Access = EditorTestAccess;

    struct RenderCase
    {
        int width;
        bool open;
    };

    std::ostream& operator<< (std::ostream& os, const RenderCase& c) { return os << c.width << (c.open ? " open" : " folded"); }

    struct OpenEditor
    {
        NewProjectAudioProcessor processor;
        std::unique_ptr<NewProjectAudioProcessorEditor> editor;

        OpenEditor (int width, bool open)
        {
            processor.editorWidth = width;
            processor.sidechainPanelOpen = open;
            editor = std::make_unique<NewProjectAudioProcessorEditor> (processor);
        }

        /** Brightness exactly 1 after the time-of-day drift and contrast 1: no brightness
            overlay and no contrast filter. */
        void neutralBrightness()
        {
            auto settings = editor->getGraphicsSettings();
            settings.contrast = 1.0f;
            editor->applyGraphicsSettings (settings);
            Access::setBrightness (*editor, 1.0f - Access::timeOfDayOffset (*editor));
        }

        juce::Image render (float scale = 1.0f) { return GuiTest::renderComponent (*editor, scale); }
    };

    /** How many pixels of an area differ clearly between two renders. */
    int changedPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        int changed = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (GuiTest::channelDistance (a.getPixelAt (x, y), b.getPixelAt (x, y)) > 8)
                    ++changed;

        return changed;
    }

    struct EditorRender : ::testing::TestWithParam<RenderCase> {};
}

// The whole editor at the three reference widths, folded and open, written for looking at.
// Each control draws at its place (compared with the editor's background alone), the
// title reads in the text colour and the power button shows its accent.
TEST_P (EditorRender, DrawsTitleControlsAndTopBarAtTheirPlaces)
{
    const auto W = GetParam().width;
    OpenEditor f (W, GetParam().open);
    auto& e = *f.editor;
    ASSERT_EQ (e.getHeight(), EditorSizeRules::heightForWidth (W, GetParam().open));

    const auto image = f.render();
    GuiTest::writePng (image, "editor-" + juce::String (W) + (GetParam().open ? "-open" : "-folded"));

    // The background alone: every child hidden.
    std::vector<juce::Component*> hidden;
    for (auto* child : e.getChildren())
        if (child->isVisible())
            hidden.push_back (child);
    for (auto* child : hidden)
        child->setVisible (false);
    const auto background = f.render();
    for (auto* child : hidden)
        child->setVisible (true);

    const char* const drawn[] { "thresholdKnob", "ratioKnob", "kneeKnob", "attackKnob", "releaseKnob", "lookaheadKnob",
                                "saturationKnob", "dryWetKnob", "linkKnob", "gainKnob", "gainReductionMeter", "powerButton",
                                "optionsButton", "stereoSwitch", "midSideSwitch", "autoToggle", "styleButton", "presetSelector",
                                "thresholdLabel", "gainLabel", "channelsLabel" };

    for (const auto* name : drawn)
    {
        const auto area = Access::child (e, name).getBounds();
        EXPECT_GT (changedPixels (image, background, area), area.getWidth() * area.getHeight() / 50) << name;
    }

    const auto lowerShown = Access::child (e, "detectorModeKnob").isVisible();
    EXPECT_EQ (lowerShown, GetParam().open);

    // "VELMOR": light text pixels inside the title box, none between it and the buttons.
    const auto w = (float) W;
    const juce::Rectangle<int> title (juce::roundToInt (0.07079f * w), 0, juce::roundToInt (0.2f * w), juce::roundToInt (0.048f * w));
    const auto light = [] (juce::Colour c) { return c.getRed() > 150 && c.getGreen() > 150; };
    const auto titleInk = GuiTest::boundsWhere (image.getClippedImage (title), light);
    EXPECT_GT (titleInk.getWidth(), 0.12f * w);
    EXPECT_NEAR ((float) titleInk.getCentreY(), 0.024f * w, 0.01f * w);

    // The preset bar sits between them and shows the preset's name; the gaps beside it, up
    // to the first top-bar button (help), stay dark.
    const auto bar = Access::child (e, "presetSelector").getBounds();
    const auto buttonsX = e.getLayout().helpButton.getX();

    for (const auto& gap : { juce::Rectangle<int> (title.getRight() + 2, 0, bar.getX() - title.getRight() - 4, title.getHeight()),
                             juce::Rectangle<int> (bar.getRight() + 2, 0, buttonsX - bar.getRight() - 4, title.getHeight()) })
        EXPECT_EQ (GuiTest::countWhere (image.getClippedImage (gap), light), 0) << gap.toString();

    EXPECT_GT (GuiTest::countWhere (image.getClippedImage (bar), light), 0) << "the preset's name";

    const auto accentish = [] (juce::Colour c) { return c.getRed() > 150 && c.getBlue() < 110 && c.getRed() > c.getBlue() + 80; };
    EXPECT_GT (GuiTest::countWhere (image.getClippedImage (Access::child (e, "powerButton").getBounds()), accentish), 10);
    EXPECT_GT (GuiTest::countWhere (image.getClippedImage ({ 0, 0, title.getX(), title.getHeight() }), accentish), 10);   // logo
}

INSTANTIATE_TEST_SUITE_P (Widths, EditorRender,
                          ::testing::Values (RenderCase { 500, true }, RenderCase { 500, false }, RenderCase { 940, true },
                                             RenderCase { 940, false }, RenderCase { 1880, true }, RenderCase { 1880, false }));

//==============================================================================
TEST (NewProjectAudioProcessorEditorPaint, TheBackgroundRunsFromTopToSplitThenStartsDarkUnderIt)
{
    OpenEditor f (940, true);
    f.render();

    const auto& gradient = Access::backgroundImage (*f.editor);
    const auto split = 372;
    ASSERT_EQ (gradient.getWidth(), 64);
    ASSERT_GE (gradient.getHeight(), 698);

    const auto near = [] (juce::Colour c, float r, float g, float b)
    {
        return std::abs (c.getRed() - r) <= 1.0f && std::abs (c.getGreen() - g) <= 1.0f && std::abs (c.getBlue() - b) <= 1.0f;
    };

    for (int x = 0; x < 64; ++x)
    {
        EXPECT_TRUE (near (gradient.getPixelAt (x, 0), 0x21, 0x22, 0x25)) << x;
        EXPECT_TRUE (near (gradient.getPixelAt (x, split - 1), 0x10, 0x11, 0x12)) << x;

        // 0xff191a1b darkened by (1 - 0.12) (1 - 0.54) right under the split.
        const auto k = 0.88f * 0.46f;
        EXPECT_TRUE (near (gradient.getPixelAt (x, split), 0x19 * k, 0x1a * k, 0x1b * k)) << x;
    }

    // Dithered: one row holds two neighbouring levels, not a single flat one.
    std::set<juce::uint32> levels;
    for (int x = 0; x < 64; ++x)
        levels.insert (gradient.getPixelAt (x, 200).getARGB());
    EXPECT_GE (levels.size(), 2u);
    EXPECT_LE (levels.size(), 3u);
}

// The grain keeps off the controls the background shows through: under them the editor
// paints its dithered gradient alone (or nothing, where an opaque child covers it).
TEST (NewProjectAudioProcessorEditorPaint, TheGrainKeepsOffTheButtonsTheSwitchesAndTheAnalyzer)
{
    OpenEditor f (940, true);
    auto& e = *f.editor;
    juce::Image image (juce::Image::ARGB, e.getWidth(), e.getHeight(), true);
    {
        juce::Graphics g (image);
        e.paint (g);
    }

    const auto& gradient = Access::backgroundImage (e);
    ASSERT_EQ (gradient.getWidth(), 64);

    const auto grained = [&] (juce::Rectangle<int> area)
    {
        auto count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (const auto pixel = image.getPixelAt (x, y);
                    pixel.getAlpha() != 0 && pixel.getARGB() != gradient.getPixelAt (x % 64, y).getARGB())
                    ++count;

        return count;
    };

    // The analyzer from under the heading row (tab texts and separators) down.
    const auto headingBottom = 372 + juce::roundToInt (0.036f * 940.0f) + 2;
    const auto analyzer = Access::analyzer (e).getBounds().withTop (headingBottom).getIntersection (e.getLocalBounds());
    ASSERT_FALSE (analyzer.isEmpty());

    // Where the grain does go, it shows: beside the analyzer, under the knobs' labels.
    EXPECT_GT (grained ({ 0, headingBottom, 12, 600 - headingBottom }), 100) << "no grain to keep off";

    struct Case { const char* name; juce::Rectangle<int> area; };

    for (const auto& c : { Case { "autoToggle", Access::child (e, "autoToggle").getBounds() },
                           Case { "styleButton", Access::child (e, "styleButton").getBounds() },
                           Case { "stereoSwitch", Access::child (e, "stereoSwitch").getBounds() },
                           Case { "spectrumAnalyzer", analyzer } })
        EXPECT_EQ (grained (c.area), 0) << c.name << " " << c.area.toString();
}

// The tooltips show in a window of the editor's own, inside it and above every other
// child, in the editor's look: its background darkened, an accent edge, the body face in
// the text colour, wrapped to a width that follows the editor's.
TEST (NewProjectAudioProcessorEditorPaint, TooltipsShowInsideTheEditorInItsLook)
{
    for (const auto W : { 940, 1880 })
    {
        OpenEditor f (W, false);
        f.neutralBrightness();
        auto& e = *f.editor;
        auto* tip = Access::tooltipWindow (e);
        ASSERT_NE (tip, nullptr);
        EXPECT_EQ (tip->getParentComponent(), &e);
        EXPECT_EQ (&tip->getLookAndFeel(), &Access::look (e));

        auto& button = Access::child (e, "autoGainCaptureButton");
        const auto text = juce::String ("Capture each selected band's own Auto Gain correction into Gain and turn Auto off");
        ASSERT_EQ (dynamic_cast<juce::SettableTooltipClient&> (button).getTooltip(), text);
        const auto pointer = button.getBounds().getCentre();
        tip->displayTip (e.localPointToGlobal (pointer), text);
        ASSERT_TRUE (tip->isVisible());
        EXPECT_EQ (e.getIndexOfChildComponent (tip), e.getNumChildComponents() - 1) << "in front";

        // Left of and above the pointer (it rests right of the middle, low), inside the
        // editor, in two lines at most of the wrapped width.
        const auto bounds = tip->getBounds();
        EXPECT_TRUE (e.getLocalBounds().contains (bounds)) << bounds.toString();
        EXPECT_LT (bounds.getRight(), pointer.x);
        EXPECT_LT (bounds.getBottom(), pointer.y);
        EXPECT_LE (bounds.getWidth(), 0.45f * (float) W);
        EXPECT_GT (bounds.getWidth(), 0.2f * (float) W);
        EXPECT_LT (bounds.getHeight(), 0.06f * (float) W);

        const auto image = f.render();
        GuiTest::writePng (image.getClippedImage (bounds.expanded (20)), "editor-tooltip-" + juce::String (W));
        const auto inside = image.getClippedImage (bounds);
        const auto fill = VelmorColourMath::scaledRgb (NewProjectAudioProcessorEditor::makePalette().background, 0.75f);
        const auto palette = NewProjectAudioProcessorEditor::makePalette();
        EXPECT_LE (GuiTest::channelDistance (inside.getPixelAt (2, inside.getHeight() / 2), fill), 8);
        EXPECT_LE (GuiTest::channelDistance (inside.getPixelAt (inside.getWidth() / 2, 0),
                                             fill.interpolatedWith (palette.accent, 140.0f / 255.0f)), 12) << "the edge";
        const auto ink = GuiTest::boundsWhere (inside, [&] (juce::Colour c) { return GuiTest::channelDistance (c, palette.text) < 60; });
        EXPECT_GT (ink.getWidth(), inside.getWidth() / 2) << "the text";
        EXPECT_GT (ink.getHeight(), 0.008f * (float) W);
        tip->hideTip();
    }
}

TEST (NewProjectAudioProcessorEditorPaint, TheGradientIsBuiltOnceAtTheDisplayDensity)
{
    OpenEditor f (940, true);
    f.render();
    f.render();
    EXPECT_EQ (Access::backgroundBuilds (*f.editor), 1);
    EXPECT_EQ (Access::backgroundRows (*f.editor), 698);

    f.render (2.0f);
    EXPECT_EQ (Access::backgroundBuilds (*f.editor), 2);
    EXPECT_EQ (Access::backgroundRows (*f.editor), 2 * 698);
}

TEST (NewProjectAudioProcessorEditorPaint, BrightnessBelowOneDarkensEverything)
{
    OpenEditor f (940, true);
    f.neutralBrightness();
    const auto neutral = f.render();

    Access::setBrightness (*f.editor, 0.6f - Access::timeOfDayOffset (*f.editor));
    const auto dark = f.render();

    for (const auto& p : { juce::Point<int> (5, 5), juce::Point<int> (470, 300), juce::Point<int> (600, 600),
                           juce::Point<int> (890, 20) })
    {
        const auto before = neutral.getPixelAt (p.x, p.y);
        const auto after = dark.getPixelAt (p.x, p.y);
        EXPECT_LE (GuiTest::channelDistance (after, before.interpolatedWith (juce::Colours::black, 102.0f / 255.0f)), 1)
            << p.toString();
    }
}

TEST (NewProjectAudioProcessorEditorPaint, TheLogoTurnsGreyWithThePower)
{
    OpenEditor f (1880, true);
    f.neutralBrightness();

    // The tallest bar of the logo mark, at its centre.
    const auto u = 0.000625f * 1880.0f;
    const auto x = juce::roundToInt ((22.0f + 0.85f) * u + 0.023f * 1880.0f + 0.5f * 0.0019375f * 1880.0f);
    const auto y = juce::roundToInt (20.0f * u + (float) juce::roundToInt (0.024f * 1880.0f) - 0.0125f * 1880.0f);

    EXPECT_LE (GuiTest::channelDistance (f.render().getPixelAt (x, y), juce::Colour (0xffd4a73b)), 2);

    f.editor->setPowerFade (0.0f);
    EXPECT_LE (GuiTest::channelDistance (f.render().getPixelAt (x, y), juce::Colour (0xff5a5a5a)), 2);

    f.editor->setPowerFade (0.5f);
    EXPECT_LE (GuiTest::channelDistance (f.render().getPixelAt (x, y),
                                         juce::Colour (0xff5a5a5a).interpolatedWith (juce::Colour (0xffd4a73b), 0.5f)), 2);
}

namespace
{
    struct LayerCacheCase
    {
        const char* name;
        std::function<void (NewProjectAudioProcessorEditor&, float& scale)> change;
        int rebuilds;
    };

    std::ostream& operator<< (std::ostream& os, const LayerCacheCase& c) { return os << c.name; }

    struct BackgroundLayerCache : ::testing::TestWithParam<LayerCacheCase> {};

    juce::Label& label (NewProjectAudioProcessorEditor& e, const char* name) { return dynamic_cast<juce::Label&> (Access::child (e, name)); }
}

// The background layers come from their cached picture, which is painted again exactly
// when what they show changes (size, display scale, palette, where the grain goes, the
// heading tabs) and not for what is drawn over it (the power fade of the logo). Either
// way the editor's own paint is the one without the cache, pixel for pixel.
TEST_P (BackgroundLayerCache, IsRebuiltWhenWhatItShowsChangesAndMatchesTheDirectPaint)
{
    const auto& c = GetParam();
    OpenEditor f (940, true);
    auto& e = *f.editor;
    float scale = 1.0f;

    const auto cached = [&] { return GuiTest::render (e.getWidth(), e.getHeight(), scale, [&] (juce::Graphics& g) { e.paint (g); }); };
    const auto direct = [&]
    {
        return GuiTest::render (e.getWidth(), e.getHeight(), scale, [&] (juce::Graphics& g) { Access::paintUncached (e, g); });
    };

    cached();
    const auto builds = Access::backgroundLayerBuilds (e);
    EXPECT_EQ (builds, 1);

    c.change (e, scale);
    const auto picture = cached();
    EXPECT_EQ (Access::backgroundLayerBuilds (e), builds + c.rebuilds);
    EXPECT_EQ (GuiTest::maxDifference (picture, direct()), 0);

    cached();
    EXPECT_EQ (Access::backgroundLayerBuilds (e), builds + c.rebuilds) << "an unchanged editor paints from the cache";
}

INSTANTIATE_TEST_SUITE_P (NewProjectAudioProcessorEditorPaint, BackgroundLayerCache, ::testing::Values (
    LayerCacheCase { "NothingChanged", [] (NewProjectAudioProcessorEditor&, float&) {}, 0 },
    LayerCacheCase { "Resized", [] (NewProjectAudioProcessorEditor& e, float&) { e.setSize (1000, 743); }, 1 },
    LayerCacheCase { "DisplayScale", [] (NewProjectAudioProcessorEditor&, float& scale) { scale = 2.0f; }, 1 },
    LayerCacheCase { "Palette", [] (NewProjectAudioProcessorEditor& e, float&) { Access::setBackgroundColour (e, juce::Colour (0xff30343a)); }, 1 },
    LayerCacheCase { "LabelHidden", [] (NewProjectAudioProcessorEditor& e, float&) { Access::child (e, "gainLabel").setVisible (false); }, 1 },
    LayerCacheCase { "LabelText", [] (NewProjectAudioProcessorEditor& e, float&) { label (e, "gainLabel").setText ("G", juce::dontSendNotification); }, 1 },
    LayerCacheCase { "LabelFont", [] (NewProjectAudioProcessorEditor& e, float&)
    {
        auto& l = label (e, "gainLabel");
        l.setFont (l.getFont().withHeight (0.5f * l.getFont().getHeight()));
    }, 1 },
    LayerCacheCase { "KnobMoved", [] (NewProjectAudioProcessorEditor& e, float&) { Access::knob (e, "gainKnob").setTopLeftPosition (300, 300); }, 1 },
    LayerCacheCase { "Folded", [] (NewProjectAudioProcessorEditor& e, float&) { Access::startFold (e, false, 0.0, 1.0); }, 1 },
    LayerCacheCase { "ControlMoved", [] (NewProjectAudioProcessorEditor& e, float&) { Access::child (e, "styleButton").setTopLeftPosition (300, 300); }, 1 },
    LayerCacheCase { "HeadingTab", [] (NewProjectAudioProcessorEditor& e, float&) { e.showSidechainTab (1); }, 1 },
    LayerCacheCase { "PowerFade", [] (NewProjectAudioProcessorEditor& e, float&) { e.setPowerFade (0.3f); }, 0 }),
    [] (const ::testing::TestParamInfo<LayerCacheCase>& p) { return std::string (p.param.name); });

// Every paint checks the cached background against its key. The key is written into
// storage kept from the paint before, so an unchanged editor's check allocates nothing.
TEST (BackgroundLayerCacheKey, IsWrittenWithoutAllocatingIntoStorageThatHasGrown)
{
    OpenEditor f (940, true);
    std::vector<juce::int64> first, again;
    Access::backgroundLayersKey (*f.editor, 1.0f, first);
    Access::backgroundLayersKey (*f.editor, 1.0f, again);

    ScopedAllocationCounter counter;
    Access::backgroundLayersKey (*f.editor, 1.0f, again);
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_EQ (again, first);
}
