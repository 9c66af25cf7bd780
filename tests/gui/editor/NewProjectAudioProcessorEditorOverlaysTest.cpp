#include "EditorFixture.h"

#include "gui/EditorPalette.h"
#include "presets/ParameterIds.h"

namespace
{
    /** The editor with the lower panel open (940 x 698) and two plain components standing
        in for the options and about panels. */
    class EditorOverlays : public EditorFixture
    {
    protected:
        void SetUp() override
        {
            EditorFixture::SetUp();
            processor.sidechainPanelOpen = true;
            open();
            Bind::setOverlayPanels (*editor, options, about);
        }

        void TearDown() override
        {
            Bind::clearOverlayPanels (*editor);
            EditorFixture::TearDown();
        }

        bool press (int keyCode, juce::ModifierKeys mods = {}) { return editor->keyPressed (juce::KeyPress (keyCode, mods, 0)); }

        static bool takesClicks (const juce::Component& c)
        {
            bool self = false, children = false;
            c.getInterceptsMouseClicks (self, children);
            return self;
        }

        juce::Component options, about;
    };

    //==============================================================================
    struct FoldCase
    {
        const char* name;
        bool open;
        int startHeight;
        double duration;
        int endHeight;
    };

    std::ostream& operator<< (std::ostream& os, const FoldCase& c) { return os << c.name; }

    struct EditorFold : EditorFixture, ::testing::WithParamInterface<FoldCase> {};

    // The fold button folds or unfolds the window in a time that follows the travel: 0.22 s
    // for the whole way, about 0.1 s from a host's 0.6, and the panel state is kept in the
    // processor and the view state.
    TEST_P (EditorFold, TakesATimeThatFollowsTheTravel)
    {
        const auto c = GetParam();
        processor.sidechainPanelOpen = c.open;
        open();
        editor->setSize (940, c.startHeight);

        click (child ("sidechainFoldArea"));
        EXPECT_EQ (Bind::sidechainPanelOpen (*editor), ! c.open);
        EXPECT_EQ (processor.sidechainPanelOpen, ! c.open);
        EXPECT_EQ ((bool) processor.parameters.state.getProperty ("ui_sidechainPanelOpen"), ! c.open);
        ASSERT_TRUE (Access::isFolding (*editor));
        EXPECT_NEAR (Bind::foldDuration (*editor), c.duration, 1e-3);
        EXPECT_TRUE (child ("detectorModeKnob").isVisible()) << "the panel stays shown while it moves";

        runFrames (c.duration * 0.5);
        EXPECT_GT (editor->getHeight(), juce::jmin (c.startHeight, c.endHeight));
        EXPECT_LT (editor->getHeight(), juce::jmax (c.startHeight, c.endHeight));

        settle();
        EXPECT_EQ (editor->getHeight(), c.endHeight);
        EXPECT_EQ (child ("detectorModeKnob").isVisible(), ! c.open);
    }

    INSTANTIATE_TEST_SUITE_P (EditorOverlays, EditorFold,
                              ::testing::Values (FoldCase { "fold", true, 698, 0.22, 406 },
                                                 FoldCase { "unfold", false, 406, 0.22, 698 },
                                                 FoldCase { "unfold_from_0_6", false, 564, 0.1012, 698 }),
                              [] (const ::testing::TestParamInfo<FoldCase>& i) { return std::string (i.param.name); });

    TEST_F (EditorOverlays, ALessThanHalfAPixelMoveAppliesAtOnce)
    {
        editor->setSize (940, 698);
        editor->startSidechainPanelAnimation();
        EXPECT_FALSE (Access::isFolding (*editor));
        EXPECT_EQ (editor->getHeight(), 698);
    }

    //==============================================================================
    // The tabs choose what the lower panel shows; the EQ tab ends a band solo, the
    // multiband tab the sidechain listen; a tab unfolds a folded panel.
    TEST_F (EditorOverlays, TabsSwitchTheLowerPanel)
    {
        processor.sidechainListen.store (true);
        click (child ("multibandTabArea"));
        EXPECT_EQ (Bind::multibandTab (*editor), 1);
        EXPECT_TRUE ((bool) processor.parameters.state.getProperty ("ui_multibandTab"));
        EXPECT_FALSE (child ("detectorModeKnob").isVisible());
        EXPECT_FALSE (child ("sourceLabel").isVisible());
        EXPECT_FALSE (processor.sidechainListen.load());

        processor.soloBand.store (2);
        click (child ("sidechainEqTabArea"));
        EXPECT_EQ (Bind::multibandTab (*editor), 0);
        EXPECT_FALSE ((bool) processor.parameters.state.getProperty ("ui_multibandTab"));
        EXPECT_TRUE (child ("detectorModeKnob").isVisible());
        EXPECT_EQ (processor.soloBand.load(), -1);

        click (child ("sidechainFoldArea"));
        settle();
        ASSERT_EQ (editor->getHeight(), 406);
        click (child ("multibandTabArea"));
        settle();
        EXPECT_TRUE (Bind::sidechainPanelOpen (*editor));
        EXPECT_EQ (editor->getHeight(), 698);
    }

    //==============================================================================
    // Opening the options panel folds the window first, then fades the panel in over
    // 0.155 s; closing fades it out over 0.12 s and unfolds again.
    TEST_F (EditorOverlays, TheOptionsPanelFoldsThenFadesIn)
    {
        click (*Access::children (*editor).at ("optionsButton"));
        EXPECT_TRUE (Bind::optionsWanted (*editor));
        EXPECT_TRUE (dynamic_cast<juce::Button&> (child ("optionsButton")).getToggleState());
        EXPECT_TRUE (options.isVisible());
        EXPECT_EQ (options.getAlpha(), 0.0f);
        EXPECT_EQ (options.getBounds(), juce::Rectangle<int> (0, 45, 940, 361));
        ASSERT_TRUE (Access::isFolding (*editor));

        runFrames (0.2);
        EXPECT_EQ (options.getAlpha(), 0.0f) << "the fade waits for the fold";

        while (Access::isFolding (*editor))
            runFrames (1.0 / 60.0);

        EXPECT_EQ (editor->getHeight(), 406);
        const auto fadeStart = now - 1.0 / 60.0;   // the last frame of the fold
        runFrames (0.05);
        const auto p = (float) ((now - fadeStart) / 0.155);
        ASSERT_LT (p, 1.0f);
        EXPECT_NEAR (options.getAlpha(), 1.0f - (1.0f - p) * (1.0f - p) * (1.0f - p), 0.01f);

        settle();
        EXPECT_EQ (options.getAlpha(), 1.0f);
        EXPECT_EQ (Bind::overlayShown (*editor), 1);

        EXPECT_TRUE (press (juce::KeyPress::escapeKey));
        EXPECT_FALSE (Bind::optionsWanted (*editor));
        runFrames (0.06);
        EXPECT_GT (options.getAlpha(), 0.0f);
        EXPECT_LT (options.getAlpha(), 1.0f);
        settle();
        EXPECT_FALSE (options.isVisible());
        EXPECT_EQ (options.getAlpha(), 1.0f);
        EXPECT_EQ (Bind::overlayShown (*editor), 0);
        EXPECT_EQ (editor->getHeight(), 698) << "unfolded again";
    }

    // While a panel is wanted the window stays folded: the fold button and the tabs do nothing.
    TEST_F (EditorOverlays, WhileAPanelIsWantedTheFoldAndTabsDoNothing)
    {
        editor->showOverlayPanel (1);
        settle();

        for (const auto* name : { "sidechainFoldArea", "multibandTabArea" })
        {
            click (child (name));
            settle();
            EXPECT_EQ (editor->getHeight(), 406) << name;
            EXPECT_TRUE (Bind::sidechainPanelOpen (*editor)) << name;
            EXPECT_EQ (Bind::multibandTab (*editor), 0) << name;
        }

        EXPECT_FALSE (child ("detectorModeKnob").isVisible());
    }

    // The about panel asked for while the options panel shows: no second fold, the about
    // panel fades in over it, and the options panel goes when the fade ends.
    TEST_F (EditorOverlays, TheAboutPanelReplacesTheOptionsPanelWithoutAFold)
    {
        processor.sidechainListen.store (true);
        editor->showOverlayPanel (1);
        settle();
        EXPECT_FALSE (processor.sidechainListen.load());

        click (child ("aboutArea"));
        EXPECT_TRUE (Bind::aboutWanted (*editor));
        EXPECT_FALSE (Bind::optionsWanted (*editor));
        EXPECT_FALSE (Access::isFolding (*editor));
        EXPECT_FALSE (takesClicks (options)) << "the old panel takes no clicks meanwhile";
        EXPECT_EQ (about.getAlpha(), 0.0f);

        settle();
        EXPECT_EQ (about.getAlpha(), 1.0f);
        EXPECT_FALSE (options.isVisible());
        EXPECT_TRUE (takesClicks (options));
        EXPECT_EQ (editor->getHeight(), 406);
        EXPECT_EQ (Bind::overlayShown (*editor), 2);
    }

    // A shown panel keeps covering the compressor panel below the top bar when the host
    // resizes the editor.
    TEST_F (EditorOverlays, AShownPanelFollowsTheEditorsSize)
    {
        editor->showOverlayPanel (1);
        settle();
        editor->setSize (1200, 518);
        EXPECT_EQ (options.getBounds(), juce::Rectangle<int> (0, 58, 1200, 460));
        EXPECT_FALSE (about.isVisible());
    }

    TEST_F (EditorOverlays, NothingHappensUntilBothPanelsExist)
    {
        Bind::clearOverlayPanels (*editor);
        editor->showOverlayPanel (1);
        EXPECT_FALSE (Bind::optionsWanted (*editor));
        EXPECT_FALSE (Access::isFolding (*editor));
    }

    //==============================================================================
    // Escape closes the style popup first, then an overlay, and is not taken otherwise;
    // keys with modifiers are not handled.
    TEST_F (EditorOverlays, EscapeClosesThePopupThenTheOverlay)
    {
        auto& popup = child ("stylePopup");
        editor->showOverlayPanel (2);
        settle();
        popup.setVisible (true);

        EXPECT_FALSE (press (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier));
        EXPECT_TRUE (popup.isVisible());

        EXPECT_TRUE (press (juce::KeyPress::escapeKey));
        EXPECT_FALSE (popup.isVisible());
        EXPECT_TRUE (Bind::aboutWanted (*editor));

        EXPECT_TRUE (press (juce::KeyPress::escapeKey));
        EXPECT_FALSE (Bind::aboutWanted (*editor));

        EXPECT_FALSE (press (juce::KeyPress::escapeKey));
        EXPECT_FALSE (press ('a'));
    }

    // A notice takes every key; only Escape or Return without modifiers close it.
    TEST_F (EditorOverlays, ANoticeTakesEveryKey)
    {
        editor->showOverlayPanel (1);
        editor->showNotice ("Cannot load preset", "The file is damaged.", true);
        ASSERT_TRUE (Bind::noticeShown (*editor));

        for (const int key : { (int) 'a', juce::KeyPress::spaceKey })
            EXPECT_TRUE (press (key));

        EXPECT_TRUE (press (juce::KeyPress::returnKey, juce::ModifierKeys::ctrlModifier));
        EXPECT_TRUE (Bind::noticeShown (*editor));
        EXPECT_TRUE (press (juce::KeyPress::escapeKey));
        EXPECT_FALSE (Bind::noticeShown (*editor));
        EXPECT_TRUE (Bind::optionsWanted (*editor)) << "only the notice closed";

        editor->showNotice ("Factory presets restored", "Done.", false);
        EXPECT_TRUE (press (juce::KeyPress::returnKey));
        EXPECT_FALSE (Bind::noticeShown (*editor));
    }

    // What the notice is given: the palette, a lighter button face and the medium face for
    // its title.
    TEST_F (EditorOverlays, TheNoticeGetsTheEditorsPaletteAndFaces)
    {
        editor->showNotice ("Cannot save preset", "A preset with this name already exists.", true);
        const auto& n = Bind::notice (*editor);
        EXPECT_EQ (n.title, "Cannot save preset");
        EXPECT_EQ (n.message, "A preset with this name already exists.");
        EXPECT_TRUE (n.isError);
        EXPECT_EQ (n.background, editorBackground);
        EXPECT_EQ (n.text, editorText);
        EXPECT_EQ (n.accent, editorAccent);
        EXPECT_EQ (n.buttonPanel, juce::Colour (0xff37383b));
        EXPECT_EQ (n.messageText, editorText.withAlpha ((juce::uint8) 232));
        EXPECT_EQ (n.messageHighlight, editorAccent.withAlpha ((juce::uint8) 71));
        EXPECT_EQ (n.titleFont.getTypefaceStyle(), "Medium");
        EXPECT_EQ (n.bodyFont.getTypefaceStyle(), "Regular");
    }

    //==============================================================================
    // The style popup opens under the style button; a choice sets the style of every
    // selected band, each as one gesture inside one band edit.
    TEST_F (EditorOverlays, AStyleChoiceSetsEverySelectedBand)
    {
        editor->bindBandControls (0, 0b00101);
        auto& button = dynamic_cast<VelmorOptionsActionButton&> (child ("styleButton"));
        auto& popup = dynamic_cast<VelmorKnobValuesPopup&> (child ("stylePopup"));

        click (button);
        ASSERT_TRUE (popup.isVisible());
        EXPECT_EQ (popup.getBounds(), editor->getLocalBounds());
        EXPECT_TRUE (button.menuOpen);

        const auto picture = GuiTest::renderComponent (*editor, 1.0f);
        GuiTest::writePng (picture, "editor-940-style-popup");
        const auto rows = popup.getPanelArea();
        EXPECT_GE (rows.getY(), button.getBounds().getCentreY()) << "the rows open under the button";

        host.events.clear();
        BandEditWatch watch (processor, { "compressorHarmonics", "mb3_compressorHarmonics" });
        popup.setVisible (false);
        popup.onChoice (2);

        EXPECT_FALSE (button.menuOpen);
        EXPECT_EQ (plainValue (processor, "compressorHarmonics"), 2.0f);
        EXPECT_EQ (plainValue (processor, "mb3_compressorHarmonics"), 2.0f);
        EXPECT_EQ (plainValue (processor, "mb2_compressorHarmonics"), 0.0f);
        EXPECT_EQ (gestures(), "begin compressorHarmonics, end compressorHarmonics, begin mb3_compressorHarmonics, end mb3_compressorHarmonics");
        EXPECT_EQ (watch.writesOutsideAnEdit, 0);
        EXPECT_EQ (button.getButtonText(), "Punch");

        editor->showOverlayPanel (1);
        click (button);
        EXPECT_FALSE (popup.isVisible()) << "not while an overlay is wanted";
    }

    // Filter phase and randomness from the options panel: one gesture each, none when the
    // value is already there.
    TEST_F (EditorOverlays, FilterPhaseAndRandomnessAreOneGestureEach)
    {
        editor->setFilterPhase (5);
        editor->setRandomness (140.0f);
        EXPECT_EQ (plainValue (processor, "filterPhase"), 1.0f);
        EXPECT_EQ (plainValue (processor, "analogRandomness"), 100.0f);
        EXPECT_EQ (gestures(), "begin filterPhase, end filterPhase, begin analogRandomness, end analogRandomness");

        host.events.clear();
        editor->setFilterPhase (1);
        editor->setRandomness (100.0f);
        EXPECT_EQ (host.events.size(), 0u);
    }

    // The power button starts the accent fade at once from its new state.
    TEST_F (EditorOverlays, ThePowerButtonStartsTheFade)
    {
        runFrames (0.05);
        click (child ("powerButton"));
        EXPECT_TRUE (Bind::powerFading (*editor));
        runFrames (0.3);
        EXPECT_EQ (Access::powerFade (*editor), 0.0f);
        EXPECT_EQ (plainValue (processor, "power"), 0.0f);
    }
}
