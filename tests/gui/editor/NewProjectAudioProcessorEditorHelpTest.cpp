#include "EditorFixture.h"
#include "EditorHelpTestAccess.h"

#include "gui/editor/HelpPopupPlacement.h"
#include "presets/ParameterIds.h"
#include "processor/NewProjectAudioProcessor.h"

#include <optional>

namespace
{
    using Help = EditorHelpTestAccess;

    /** An editor in help mode, with the mouse the hover tracker reads placed by the test
        and the tracker's 80 ms ticks run on the test's clock. */
    class EditorHelp : public EditorFixture
    {
    protected:
        NewProjectAudioProcessorEditor& openInHelpMode()
        {
            auto& e = open();
            Help::setMouseOver (e, nullptr, {});
            click (Help::button (e));
            return e;
        }

        /** The mouse over the centre of a control (or at an offset from its top left):
            only the position reaches the tracker. */
        void hover (juce::Component& c, juce::Point<int> offset = { -1, -1 })
        {
            const auto local = offset.x < 0 ? c.getLocalBounds().getCentre() : offset;
            Help::setMouse (*editor, editor->getLocalPoint (&c, local).toFloat());
        }

        /** The mouse off the editor, over no window. */
        void away() { Help::setMouseOver (*editor, nullptr, { -1000.0f, -1000.0f }); }

        /** Ticks of the tracker for a while (80 ms apart). */
        void rest (double seconds)
        {
            for (const auto end = now + seconds; now < end - 1.0e-9;)
            {
                now += 0.08;
                Help::tick (*editor);
            }
        }

        /** Visible with every parent up to the editor (the editor is on no screen here). */
        bool isVisibleInEditor (const juce::Component& c) const
        {
            for (auto* p = &c; p != nullptr && p != editor.get(); p = p->getParentComponent())
                if (! p->isVisible())
                    return false;

            return true;
        }

        VelmorHelpPopup& popup() { return Help::popup (*editor); }
        bool shown() { return popup().isVisible(); }
    };

    struct ControlCase
    {
        const char* child;
        const char* title;
    };

    std::ostream& operator<< (std::ostream& os, const ControlCase& c) { return os << c.child; }

    class EditorHelpControls : public EditorHelp, public ::testing::WithParamInterface<ControlCase> {};
}

TEST_P (EditorHelpControls, EachControlShowsItsOwnEntry)
{
    // With the lower panel open, so that the detector's controls show; the meter is
    // hovered beside the limit slider, which lies over its bar.
    processor.sidechainPanelOpen = true;
    auto& e = openInHelpMode();
    auto& control = child (GetParam().child);
    ASSERT_TRUE (isVisibleInEditor (control));

    if (juce::String (GetParam().child) == "gainReductionMeter")
    {
        const auto meter = control.getBounds(), slider = child ("grLimitSlider").getBounds();
        ASSERT_GT (meter.getBottom(), slider.getBottom() + 2);
        Help::setMouse (e, juce::Point<int> (meter.getCentreX(), (meter.getBottom() + slider.getBottom()) / 2).toFloat());
    }
    else
    {
        hover (control);
    }

    rest (0.48);

    ASSERT_TRUE (shown());
    EXPECT_EQ (popup().getTitle(), GetParam().title);
    EXPECT_TRUE (popup().getText().isNotEmpty());
}

INSTANTIATE_TEST_SUITE_P (
    Registry, EditorHelpControls,
    ::testing::Values (
        ControlCase { "optionsButton", "Options" }, ControlCase { "powerButton", "Power" },
        ControlCase { "aboutArea", "About Vantoril" }, ControlCase { "presetSelector", "Presets" },
        ControlCase { "styleButton", "Style" },
        ControlCase { "thresholdKnob", "Threshold" }, ControlCase { "thresholdLabel", "Threshold" },
        ControlCase { "ratioKnob", "Ratio" }, ControlCase { "ratioLabel", "Ratio" },
        ControlCase { "attackKnob", "Attack" }, ControlCase { "attackLabel", "Attack" },
        ControlCase { "releaseKnob", "Release" }, ControlCase { "releaseLabel", "Release" },
        ControlCase { "kneeKnob", "Knee" }, ControlCase { "kneeLabel", "Knee" },
        ControlCase { "lookaheadKnob", "Ahead / Lookahead" }, ControlCase { "aheadLabel", "Ahead / Lookahead" },
        ControlCase { "saturationKnob", "Saturation" }, ControlCase { "saturationLabel", "Saturation" },
        ControlCase { "dryWetKnob", "Dry / Wet" }, ControlCase { "dryWetLabel", "Dry / Wet" },
        ControlCase { "linkKnob", "Stereo Link" }, ControlCase { "linkLabel", "Stereo Link" },
        ControlCase { "gainKnob", "Output Gain" }, ControlCase { "gainLabel", "Output Gain" },
        ControlCase { "autoToggle", "Auto Gain" }, ControlCase { "autoGainCaptureButton", "Capture Auto Gain" },
        ControlCase { "stereoSwitch", "Stereo" }, ControlCase { "channelsLabel", "Stereo" },
        ControlCase { "midSideSwitch", "Mid / Side" },
        ControlCase { "gainReductionMeter", "Gain Reduction Meter" }, ControlCase { "grLimitSlider", "Gain Reduction Limit" },
        ControlCase { "multibandTabArea", "Multiband" },
        ControlCase { "sidechainEqTabArea", "Sidechain" }, ControlCase { "sidechainFoldArea", "Sidechain" },
        ControlCase { "detectorModeKnob", "Detector Mode" }, ControlCase { "modeLabel", "Detector Mode" },
        ControlCase { "sidechainMixKnob", "Sidechain Source" }, ControlCase { "sourceLabel", "Sidechain Source" },
        ControlCase { "rmsLabel", "RMS Detection" }, ControlCase { "peakLabel", "Peak Detection" },
        ControlCase { "intLabel", "Internal Sidechain" }, ControlCase { "extLabel", "External Sidechain" }),
    [] (const auto& testInfo) { return std::string (testInfo.param.child); });

TEST_F (EditorHelp, TheHelpButtonHasItsOwnEntryAndTooltip)
{
    auto& e = openInHelpMode();
    EXPECT_EQ (Help::button (e).getTooltip(), "Toggle contextual control help");
    EXPECT_EQ (Help::button (e).getBounds(), e.getLayout().helpButton);

    hover (Help::button (e));
    rest (0.48);
    EXPECT_EQ (popup().getTitle(), "Help");
    EXPECT_TRUE (popup().getText().contains ("\nTip: Click ? again"));
}

TEST_F (EditorHelp, TheEntryShowsAfter380MsOfRestBelowRightOfTheMouse)
{
    auto& e = openInHelpMode();
    auto& label = child ("thresholdLabel");
    hover (label);

    rest (0.32);     // the target is taken on the first tick, 0.24 s of rest follow
    EXPECT_FALSE (shown());

    rest (0.16);
    ASSERT_TRUE (shown());
    EXPECT_EQ (popup().getTitle(), "Threshold");
    EXPECT_EQ (Help::target (e), &label);

    const auto mouse = e.getLocalPoint (&label, label.getLocalBounds().getCentre());
    const auto W = e.getWidth();
    EXPECT_EQ (popup().getX(), juce::jmin (mouse.x + juce::roundToInt ((float) W * 7.5f / 592.0f),
                                           W - popup().getWidth() - HelpPopupPlacement::marginX (W)));
    EXPECT_EQ (popup().getY(), mouse.y + juce::roundToInt ((float) W * 9.0f / 592.0f));
    EXPECT_EQ (popup().getWidth(), HelpPopupPlacement::popupWidth (W, 450));
}

TEST_F (EditorHelp, ThePopupStaysWhileTheMouseIsOnItOrItsMarginAndMovesOnAfterARest)
{
    auto& e = openInHelpMode();
    hover (child ("thresholdKnob"));
    rest (0.48);
    ASSERT_TRUE (shown());
    const auto bounds = popup().getBounds();

    // Onto the popup itself, then just outside it over another control.
    Help::setMouse (e, bounds.getCentre().toFloat());
    rest (0.48);
    EXPECT_TRUE (shown());

    const auto margin = HelpPopupPlacement::keepMargin (e.getWidth());
    Help::setMouse (e, bounds.getBottomRight().toFloat() + juce::Point<float> (0.5f * (float) margin, 0.0f));
    rest (0.48);
    EXPECT_TRUE (shown());
    EXPECT_EQ (popup().getTitle(), "Threshold");

    // Off the margin onto the gain knob: hidden at once, the new entry after the rest.
    auto& gain = child ("gainKnob");
    ASSERT_FALSE (bounds.expanded (margin).intersects (gain.getBounds()));
    hover (gain);
    rest (0.08);
    EXPECT_FALSE (shown());
    rest (0.32);
    EXPECT_FALSE (shown());
    rest (0.08);
    ASSERT_TRUE (shown());
    EXPECT_EQ (popup().getTitle(), "Output Gain");
}

TEST_F (EditorHelp, NothingIsShownOffTheControlsOrOutsideTheEditor)
{
    auto& e = openInHelpMode();
    juce::Component elsewhere;
    elsewhere.setBounds (0, 0, 50, 50);

    // A point of the editor's background: no child lies there.
    std::optional<juce::Point<float>> background;

    for (int y = 50; y < e.getHeight() && ! background; y += 3)
        for (int x = 3; x < e.getWidth() && ! background; x += 3)
            if (std::none_of (e.getChildren().begin(), e.getChildren().end(),
                              [x, y] (auto* c) { return c->isVisible() && c->getBounds().contains (x, y); }))
                background = juce::Point<int> (x, y).toFloat();

    ASSERT_TRUE (background.has_value());

    struct Case
    {
        const char* name;
        juce::Component* window;
        juce::Point<float> at;
    };

    for (const auto& c : { Case { "the editor's background", &e, *background }, Case { "another window", &elsewhere, { 3.0f, 3.0f } },
                           Case { "no window", nullptr, { 3.0f, 3.0f } } })
    {
        hover (child ("attackKnob"));
        rest (0.48);
        ASSERT_TRUE (shown()) << c.name;

        Help::setMouseOver (e, c.window, c.at);
        rest (0.08);
        EXPECT_FALSE (shown()) << c.name;
        EXPECT_EQ (Help::target (e), nullptr) << c.name;
    }
}

TEST_F (EditorHelp, LeavingHelpModeHidesThePopupAndStopsTheTracker)
{
    auto& e = openInHelpMode();
    EXPECT_TRUE (e.isHelpModeOn());
    EXPECT_TRUE (e.isTimerRunning());

    hover (child ("kneeKnob"));
    rest (0.48);
    ASSERT_TRUE (shown());

    click (Help::button (e));
    EXPECT_FALSE (e.isHelpModeOn());
    EXPECT_FALSE (e.isTimerRunning());
    EXPECT_FALSE (shown());

    // A tick that was already queued does nothing either.
    rest (0.48);
    EXPECT_FALSE (shown());
}

TEST_F (EditorHelp, TheQuestionMarkFollowsThePowerFade)
{
    auto& e = openInHelpMode();
    e.setPowerFade (0.0f);
    EXPECT_EQ (Help::button (e).accentColour, juce::Colour (0xff5a5a5a));
    e.setPowerFade (1.0f);
    EXPECT_EQ (Help::button (e).accentColour, NewProjectAudioProcessorEditor::makePalette().accent);
    EXPECT_EQ (Help::button (e).textColour, NewProjectAudioProcessorEditor::makePalette().text);
}

TEST_F (EditorHelp, TheOptionsPanelsControlsAreExplainedUpToThePanel)
{
    auto& e = openInHelpMode();
    juce::Component panel, slider, sliderCaption, sliderThumb, plain;
    panel.setBounds (e.getLocalBounds().withTrimmedTop (50));
    slider.setBounds (10, 10, 100, 30);
    sliderThumb.setBounds (40, 5, 20, 20);
    sliderCaption.setBounds (10, 50, 100, 20);
    sliderCaption.setInterceptsMouseClicks (false, false);   // as the panel's captions do
    plain.setBounds (10, 80, 100, 30);
    for (auto* c : { &slider, &sliderCaption, &plain })
        panel.addAndMakeVisible (*c);
    slider.addAndMakeVisible (sliderThumb);
    e.addAndMakeVisible (panel);
    Help::setOptionsPanel (e, &panel);
    e.addOptionsPanelHelp (HelpTopics::OptionsTopic::brightness, &slider, &sliderCaption);

    for (auto* c : { &sliderThumb, &sliderCaption })
    {
        hover (*c);
        rest (0.48);
        ASSERT_TRUE (shown());
        EXPECT_EQ (popup().getTitle(), "GUI Brightness");
        EXPECT_EQ (Help::target (e), c);      // the component under the mouse
        away();
        rest (0.08);
    }

    hover (plain);
    rest (0.48);
    EXPECT_FALSE (shown());

    // A hidden panel is not asked: what lies under it explains itself, if anything.
    panel.setVisible (false);
    hover (sliderCaption);
    rest (0.48);
    EXPECT_TRUE (! shown() || popup().getTitle() != "GUI Brightness") << popup().getTitle();

    Help::setOptionsPanel (e, nullptr);
    e.removeChildComponent (&panel);
}

// The real options panel: every control and its caption explains itself where it lies,
// the captions ignoring clicks, the open choice popups the button they belong to.
TEST_F (EditorHelp, TheOptionsPanelExplainsEachOfItsControls)
{
    auto& e = openInHelpMode();
    e.showOverlayPanel (1);
    settle();
    auto& o = Help::optionsPanel (e);
    ASSERT_TRUE (o.isVisible());

    struct Case
    {
        juce::Component* under;
        const char* title;
        juce::Button* opener = nullptr;     // opens the popup under the mouse first
    };

    const Case cases[] {
        { &o.closeButton, "Close" },
        { &o.brightnessSlider, "GUI Brightness" },
        { &o.brightnessLabel, "GUI Brightness" },
        { &o.contrastSlider, "GUI Contrast" },
        { &o.contrastLabel, "GUI Contrast" },
        { &o.autoFrameRateSwitch, "Auto Frame Rate" },
        { &o.autoFrameRateLabel, "Auto Frame Rate" },
        { &o.frameRateSlider, "Frame Rate" },
        { &o.frameRateLabel, "Frame Rate" },
        { &o.showValuesButton, "Show Values" },
        { &o.showValuesLabel, "Show Values" },
        { &o.showValuesPopup, "Show Values", &o.showValuesButton },
        { &o.graphicsDefaultButton, "Graphics Default" },
        { &o.graphicsApplyAllButton, "Apply Graphics to All" },
        { &o.qualityButton, "Quality" },
        { &o.qualityLabel, "Quality" },
        { &o.qualityPopup, "Quality", &o.qualityButton },
        { &o.linearPhaseButton, "Linear Phase" },
        { &o.minimumPhaseButton, "Minimum Phase" },
        { &o.filterPhaseLabel, "Filter Phase" },
        { &o.randomnessSlider, "Randomness" },
        { &o.randomnessLabel, "Randomness" },
        { &o.autoGainOnButton, "AutoGain at Startup" },
        { &o.autoGainOffButton, "AutoGain at Startup" },
        { &o.autoGainLabel, "AutoGain at Startup" },
        { &o.processingDefaultButton, "Processing Default" },
        { &o.processingApplyAllButton, "Apply Processing to All" },
    };

    // The captions take no clicks: the framework never reports them under the mouse.
    for (auto* caption : { &o.filterPhaseLabel, &o.brightnessLabel, &o.frameRateLabel })
    {
        bool onSelf = true, onChildren = true;
        caption->getInterceptsMouseClicks (onSelf, onChildren);
        EXPECT_FALSE (onSelf);
    }

    for (const auto& c : cases)
    {
        const auto name = c.under->getName().isNotEmpty() ? c.under->getName() : juce::String (c.title);
        away();
        rest (0.08);

        if (c.opener != nullptr)
        {
            click (*c.opener);
            settle();
        }

        ASSERT_TRUE (isVisibleInEditor (*c.under)) << name;
        hover (*c.under);
        rest (0.48);
        ASSERT_TRUE (shown()) << name;
        EXPECT_EQ (popup().getTitle(), juce::String (c.title)) << name;

        if (c.opener != nullptr)
        {
            click (*c.opener);
            settle();
        }
    }

    // The panel's own background explains nothing.
    away();
    rest (0.08);
    hover (o, { 1, 1 });
    rest (0.48);
    EXPECT_FALSE (shown());
}

namespace
{
    /** An editor of a given width in help mode with its popup shown over a knob. */
    class EditorHelpResize : public EditorHelp
    {
    protected:
        void openAtWidth (int width)
        {
            processor.editorWidth = width;
            openInHelpMode();
            ASSERT_EQ (editor->getWidth(), width);
            hover (child ("thresholdKnob"));
            rest (0.48);
            ASSERT_TRUE (shown());
        }

        void dragGrip (int dx, int dy)
        {
            auto& grip = *popup().getChildComponent (0);
            const juce::Point<float> at (2.0f, 2.0f);
            grip.mouseDown (GuiTest::mouseEvent (grip, at));
            grip.mouseDrag (GuiTest::mouseEvent (grip, at + juce::Point<float> ((float) dx, (float) dy),
                                                 juce::ModifierKeys::leftButtonModifier, at, 1, true));
        }

        void releaseGrip()
        {
            auto& grip = *popup().getChildComponent (0);
            grip.mouseUp (GuiTest::mouseEvent (grip, { 2.0f, 2.0f }));
        }

        int stateInt (const char* key) { return (int) processor.parameters.state.getProperty (key, -1); }
    };
}

TEST_F (EditorHelpResize, ResizingTo600PixelsIn2368WideStores300AndTheNextEditorUsesIt)
{
    openAtWidth (2368);
    ASSERT_EQ (popup().getWidth(), 900);

    dragGrip (-300, 0);
    EXPECT_EQ (popup().getWidth(), 600);
    EXPECT_EQ (stateInt ("ui_helpPopupWidth"), -1);     // written at the release

    // While the grip is held the tracker leaves the popup alone, even off its margin.
    const auto whileHeld = popup().getBounds();
    hover (child ("gainKnob"));
    rest (0.48);
    EXPECT_TRUE (shown());
    EXPECT_EQ (popup().getBounds(), whileHeld);

    releaseGrip();
    EXPECT_EQ (stateInt ("ui_helpPopupWidth"), 300);
    EXPECT_EQ (stateInt ("ui_helpPopupHeight"), juce::roundToInt ((float) popup().getHeight() / 2.0f));

    // Reopened at 1184 wide: 300 units are 300 px.
    editor.reset();
    openAtWidth (1184);
    EXPECT_EQ (popup().getWidth(), 300);
}

TEST_F (EditorHelpResize, TheStoredSizeIsClampedToItsRange)
{
    openAtWidth (1184);
    dragGrip (-2000, 0);
    releaseGrip();
    EXPECT_EQ (popup().getWidth(), 290);
    EXPECT_EQ (stateInt ("ui_helpPopupWidth"), 290);

    // The largest popup the editor holds from near its top left: 1184 - 6 - x wide.
    hover (child ("aboutArea"), { 0, 0 });
    rest (0.48);
    ASSERT_EQ (popup().getTitle(), "About Vantoril");
    dragGrip (3000, 0);
    releaseGrip();
    EXPECT_LE (popup().getRight(), 1184 - 6);
    EXPECT_EQ (stateInt ("ui_helpPopupWidth"), juce::jmin (popup().getWidth(), 1200));
}

namespace
{
    /** Help mode over the lower panel, unfolded: the multiband tab with three bands whose
        edges meet at 200 Hz and 2 kHz, or the sidechain-EQ tab with its analyzer. */
    class EditorHelpLowerPanel : public EditorHelp
    {
    protected:
        void openOnTab (int tab)
        {
            setPlainValue (processor, "mbCount", 3.0f);
            const float edges[] { 20.0f, 200.0f, 200.0f, 2000.0f, 2000.0f, 20000.0f };

            for (int edge = 0; edge < 6; ++edge)
                setPlainValue (processor, bandRangeParameterId (edge / 2, (edge & 1) != 0), edges[edge]);

            processor.sidechainPanelOpen = true;
            processor.parameters.state.setProperty ("ui_multibandTab", tab == 1, nullptr);
            openInHelpMode();
        }

        VelmorMultibandView& view() { return Access::multibandView (*editor); }

        /** The mouse at a point of the view (view coordinates). */
        void hoverView (juce::Point<float> p)
        {
            Help::setMouse (*editor, editor->getLocalPoint (&view(), p));
        }

        /** The middle of the first run of points along the plot's middle row (where the
            grips sit) on an edge grip for which edgeTest holds and on none of the sub-areas
            tested before grips. */
        template <typename EdgeTest>
        std::optional<juce::Point<float>> findOnlyGrip (EdgeTest edgeTest)
        {
            const auto& v = view();
            const auto plot = v.getPlotBounds();

            const auto onlyGrip = [&] (juce::Point<float> p)
            {
                const auto edge = v.edgeGripAt (p);
                return edge >= 0 && edgeTest (edge) && ! v.isOverDetectorRange (p) && ! v.addButtonAt (p)
                       && v.removeButtonAt (p) < 0 && v.powerButtonAt (p) < 0 && v.soloButtonAt (p) < 0
                       && v.edgeValueAt (p) < 0;
            };

            const auto y = plot.getCentreY();
            auto x = plot.getX() + 0.5f;

            while (x < plot.getRight() && ! onlyGrip ({ x, y }))
                x += 1.0f;

            if (x >= plot.getRight())
                return std::nullopt;

            auto end = x;

            while (end + 1.0f < plot.getRight() && onlyGrip ({ end + 1.0f, y }))
                end += 1.0f;

            return juce::Point<float> (0.5f * (x + end), y);
        }

        std::optional<juce::Point<float>> findLinkedGrip()
        {
            return findOnlyGrip ([this] (int edge) { return view().linkedEdgeOf (edge) >= 0; });
        }
    };
}

TEST_F (EditorHelpLowerPanel, TheMultibandViewExplainsTheSubAreaUnderTheMouse)
{
    openOnTab (1);
    ASSERT_TRUE (view().isVisible());

    const auto plot = view().getPlotBounds();
    const juce::Point<float> bandBody (view().frequencyToX (632.0f), plot.getCentreY() - 40.0f);
    const auto linkedGrip = findLinkedGrip();
    const auto singleGrip = findOnlyGrip ([this] (int edge) { return view().linkedEdgeOf (edge) < 0; });
    ASSERT_TRUE (linkedGrip.has_value() && singleGrip.has_value());

    struct Case
    {
        juce::Point<float> at;
        const char* title;
    };

    for (const auto& c : { Case { bandBody, "Frequency Band" }, Case { *linkedGrip, "Linked Crossover" },
                           Case { *singleGrip, "Band Boundary" } })
    {
        away();
        rest (0.08);
        hoverView (c.at);
        rest (0.48);
        ASSERT_TRUE (shown()) << c.title;
        EXPECT_EQ (popup().getTitle(), c.title);
        EXPECT_EQ (Help::target (*editor), &view());
    }

    // From one sub-area to another the delay starts again.
    hoverView (bandBody);
    rest (0.08);
    EXPECT_FALSE (shown());

    // Below the plot (the axis labels) there is nothing to explain.
    hoverView ({ bandBody.x, plot.getBottom() + 2.0f });
    rest (0.48);
    EXPECT_FALSE (shown());
}

TEST_F (EditorHelpLowerPanel, HelpModeReachesTheMultibandView)
{
    openOnTab (1);
    const auto grip = findLinkedGrip();
    ASSERT_TRUE (grip.has_value());

    // Over a linked grip the view paints its "Double-click to unlink" hint in help mode only.
    view().mouseMove (GuiTest::mouseEvent (view(), *grip, {}));
    const auto inHelp = GuiTest::renderComponent (view(), 1.0f);
    click (Help::button (*editor));
    const auto normal = GuiTest::renderComponent (view(), 1.0f);
    GuiTest::writePng (inHelp, "help-multiband-hint");
    EXPECT_GT (GuiTest::maxDifference (inHelp, normal), 40);
}

TEST_F (EditorHelpLowerPanel, TheAnalyzerHasTheSidechainEqEntry)
{
    openOnTab (0);
    auto& analyzer = Access::analyzer (*editor);
    ASSERT_TRUE (analyzer.isVisible());

    hover (analyzer);
    rest (0.48);
    ASSERT_TRUE (shown());
    EXPECT_EQ (popup().getTitle(), "Sidechain EQ");
}

// The detail panel covers what help would explain: opening it hides the popup, and no
// popup comes back while it is open.
TEST_F (EditorHelpLowerPanel, TheOpenDetailPanelKeepsHelpAway)
{
    openOnTab (0);
    auto& analyzer = Access::analyzer (*editor);
    hover (analyzer);
    rest (0.48);
    ASSERT_TRUE (shown());

    analyzer.selectBand (2, analyzer.getLocalBounds().getCentre().toFloat());
    ASSERT_EQ (Access::eqDetailBand (*editor), 2);
    EXPECT_FALSE (shown());

    rest (0.48);
    EXPECT_FALSE (shown());
}
