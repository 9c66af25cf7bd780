#include "EditorFixture.h"

#include "presets/ParameterIds.h"

namespace
{
    using EditorBinding = EditorFixture;

    /** Per control index, a value in the parameter's own units that differs per band. */
    float bandValue (int controlIndex, int band)
    {
        const float base[] { 10.0f, 3.0f, 20.0f, 200.0f, 4.0f, 30.0f, 50.0f, 40.0f, -6.0f, 20.1f, 0.3f };
        const float step[] { 2.0f, 1.0f, 5.0f, 50.0f, 1.0f, 5.0f, 10.0f, 5.0f, 1.0f, 2.0f, 0.1f };
        return base[controlIndex] + step[controlIndex] * (float) band;
    }

    const char* const controlIds[] { "threshold", "ratio", "attack", "release", "knee", "saturation",
                                     "drywet", "link", "gain", "grLimit", "scDetectorMode" };

    // The editor opens on the band stored in the view state and shows it; turning a knob
    // moves that band's host parameter as one gesture.
    TEST_F (EditorBinding, TurningAKnobMovesTheSelectedBandsParameter)
    {
        processor.parameters.state.setProperty ("ui_multibandSelected", 2, nullptr);
        open();
        EXPECT_EQ (Bind::selectedBand (*editor), 2);
        EXPECT_EQ (processor.displayedBand.load(), 2);

        auto& threshold = knob ("thresholdKnob");
        press (threshold);
        dragUp (threshold, 70.0f);
        release (threshold);

        EXPECT_EQ (gestures(), "begin mb3_threshold, end mb3_threshold");
        EXPECT_GT (plainValue (processor, "mb3_threshold"), 1.0f);
        EXPECT_EQ (plainValue (processor, "threshold"), 0.0f);
    }

    // Binding another band moves every per-band control, the "auto" toggle, the style
    // button and the channel switches to it; the view state and the processor's
    // displayed band follow.
    TEST_F (EditorBinding, BindingAnotherBandRebindsEveryControl)
    {
        for (int band = 0; band < 5; ++band)
        {
            for (int i = 0; i < 11; ++i)
                setPlainValue (processor, bandParameterId (band, controlIds[i]), bandValue (i, band));

            setPlainValue (processor, bandParameterId (band, "auto"), band == 3 ? 1.0f : 0.0f);
            setPlainValue (processor, bandParameterId (band, "compressorHarmonics"), (float) band);
            setPlainValue (processor, bandParameterId (band, "msMode"), band == 3 ? 1.0f : 0.0f);
        }

        open();

        for (const int band : { 3, 0, 4 })
        {
            editor->bindBandControls (band, 0);
            EXPECT_EQ ((int) processor.parameters.state.getProperty ("ui_multibandSelected"), band);
            EXPECT_EQ (processor.displayedBand.load(), band);

            for (int i = 0; i < 11; ++i)
            {
                const auto id = bandParameterId (band, controlIds[i]);
                EXPECT_NEAR (bandControl (i).getValue(), plainValue (processor, id), 1e-4) << id;
                EXPECT_EQ (Bind::binding (*editor, i).getShownBand(), band) << id;
            }

            EXPECT_EQ (dynamic_cast<juce::Button&> (child ("autoToggle")).getToggleState(), band == 3);
            EXPECT_EQ (dynamic_cast<juce::Button&> (child ("styleButton")).getButtonText(),
                       juce::StringArray ({ "Clean", "Warm", "Punch", "Vintage", "Fat" })[band]);
            EXPECT_EQ (dynamic_cast<ChannelModeSwitch&> (child ("midSideSwitch")).isSelected(), band == 3);
            EXPECT_EQ (dynamic_cast<ChannelModeSwitch&> (child ("stereoSwitch")).isSelected(), band != 3);
        }

        host.events.clear();
        setPlainValue (processor, "mb5_ratio", 9.0f);
        EXPECT_NEAR (bandControl (1).getValue(), 9.0, 1e-3) << "follows the host";
    }

    // Once the editor is open every slider control is bound exactly once: it shows what
    // the host sets, and a drag of the control is one gesture on its parameter (a second
    // attachment on the same slider would open a second one). The per-band controls are
    // bound to the band the editor opened on, the others to their global ids.
    TEST_F (EditorBinding, EverySliderIsBoundOnceWhenTheEditorOpens)
    {
        processor.parameters.state.setProperty ("ui_multibandSelected", 2, nullptr);
        open();

        struct SliderCase
        {
            juce::Slider* control;
            juce::String id;
            float hostValue;
        };

        std::vector<SliderCase> cases;

        for (int i = 0; i < 11; ++i)
            cases.push_back ({ &bandControl (i), bandParameterId (2, controlIds[i]), bandValue (i, 1) });

        cases.push_back ({ &knob ("lookaheadKnob"), "ahead", 2.0f });
        cases.push_back ({ &knob ("sidechainMixKnob"), "scMix", 30.0f });

        for (const auto& c : cases)
        {
            setPlainValue (processor, c.id, c.hostValue);
            EXPECT_NEAR (c.control->getValue(), plainValue (processor, c.id), 1e-3) << c.id << " follows the host";

            host.events.clear();
            press (*c.control);
            dragUp (*c.control, 40.0f);
            release (*c.control);
            EXPECT_EQ (gestures(), "begin " + c.id + ", end " + c.id);
            EXPECT_NE (plainValue (processor, c.id), c.hostValue) << c.id << " moves with the drag";
        }
    }

    // The two buttons with attachments: the power button and the "auto" toggle of the
    // band the editor opened on.
    TEST_F (EditorBinding, PowerAndAutoButtonsAreBoundWhenTheEditorOpens)
    {
        processor.parameters.state.setProperty ("ui_multibandSelected", 2, nullptr);
        open();
        auto& power = dynamic_cast<juce::Button&> (child ("powerButton"));
        auto& autoToggle = dynamic_cast<juce::Button&> (child ("autoToggle"));

        setPlainValue (processor, "power", 0.0f);
        setPlainValue (processor, "mb3_auto", 1.0f);
        EXPECT_FALSE (power.getToggleState());
        EXPECT_TRUE (autoToggle.getToggleState());

        host.events.clear();
        click (power);
        click (autoToggle);
        EXPECT_EQ (plainValue (processor, "power"), 1.0f);
        EXPECT_EQ (plainValue (processor, "mb3_auto"), 0.0f);
        EXPECT_EQ (gestures(), "begin power, end power, begin mb3_auto, end mb3_auto");
    }

    // A binding arriving mid-drag (the multiband view's click) closes the drag's gesture
    // before the knob changes band.
    TEST_F (EditorBinding, RebindingMidDragClosesTheGesture)
    {
        open();
        auto& gain = knob ("gainKnob");
        press (gain);
        dragUp (gain, 40.0f);
        ASSERT_TRUE (host.isGestureOpen());

        editor->bindBandControls (1, 0);
        EXPECT_EQ (gestures(), "begin gain, end gain");
        dragUp (gain, 80.0f);
        release (gain);
        EXPECT_EQ (plainValue (processor, "mb2_gain"), 0.0f) << "the rest of the drag is not sent";
    }

    TEST_F (EditorBinding, RebindingTheSameSelectionChangesNothing)
    {
        open();
        editor->bindBandControls (1, 0b0110);
        auto& ratio = knob ("ratioKnob");
        press (ratio);
        dragUp (ratio, 40.0f);

        editor->bindBandControls (1, 0b0110);
        EXPECT_TRUE (host.isGestureOpen()) << "the drag goes on";
        release (ratio);
        EXPECT_FALSE (host.isGestureOpen());
    }

    // Bands 2 and 4 chosen in the multiband view (band 4 clicked): every knob is linked; a
    // drag opens exactly two gestures and both bands change inside one band edit.
    TEST_F (EditorBinding, ALinkedEditOverTwoBandsOpensExactlyTwoGestures)
    {
        open();
        editor->queueBandControlBinding (3, 0b1010);
        EXPECT_TRUE (Bind::bindingCallPosted (*editor));
        GuiTest::pumpMessages();
        EXPECT_EQ (Bind::selectedBand (*editor), 3);
        EXPECT_EQ (Bind::selectedBandMask (*editor), 0b1010u);

        for (int i = 0; i < 11; ++i)
            EXPECT_TRUE (Bind::binding (*editor, i).isLinked()) << controlIds[i];

        BandEditWatch watch (processor, { "mb2_knee", "mb4_knee" });
        auto& knee = knob ("kneeKnob");
        press (knee);
        dragUp (knee, 30.0f);
        dragUp (knee, 60.0f);
        release (knee);

        EXPECT_EQ (gestures(), "begin mb2_knee, begin mb4_knee, end mb2_knee, end mb4_knee");
        EXPECT_EQ (plainValue (processor, "mb2_knee"), plainValue (processor, "mb4_knee"));
        EXPECT_GT (watch.writes, 0);
        EXPECT_EQ (watch.writesOutsideAnEdit, 0);
    }

    // Several requests before the posted call runs are served by that one call, with the
    // last request; a request during a band-layout edit waits for the frame sync after it.
    TEST_F (EditorBinding, BindingRequestsWaitForALayoutEditAndTheLastOneWins)
    {
        open();
        editor->queueBandControlBinding (1, 0);
        editor->queueBandControlBinding (2, 0b0110);
        GuiTest::pumpMessages();
        EXPECT_EQ (Bind::selectedBand (*editor), 2);
        EXPECT_EQ (Bind::selectedBandMask (*editor), 0b0110u);

        processor.bandLayoutSequence.store (1);
        editor->queueBandControlBinding (4, 0);
        GuiTest::pumpMessages();
        Bind::sync (*editor, 16, 1.0);
        GuiTest::pumpMessages();
        EXPECT_EQ (Bind::selectedBand (*editor), 2) << "not while the edge drag runs";
        EXPECT_TRUE (Bind::bindingRequested (*editor));

        processor.bandLayoutSequence.store (2);
        Bind::sync (*editor, 16, 1.1);
        GuiTest::pumpMessages();
        EXPECT_EQ (Bind::selectedBand (*editor), 4);
        EXPECT_FALSE (Bind::bindingRequested (*editor));
    }

    struct ClosingCase
    {
        const char* name;
        const char* control;
        unsigned int mask;     ///< 0: one band
        int openGestures;
    };

    std::ostream& operator<< (std::ostream& os, const ClosingCase& c) { return os << c.name; }

    struct EditorClosedMidDrag : EditorFixture, ::testing::WithParamInterface<ClosingCase> {};

    // The host closes the window while the user still drags: every gesture the editor
    // opened is closed, for a knob of one band, a linked knob, the limit slider and a
    // knob of a global parameter.
    TEST_P (EditorClosedMidDrag, ClosesEveryGestureItOpened)
    {
        const auto c = GetParam();
        open();

        if (c.mask != 0)
            editor->bindBandControls (0, c.mask);

        auto& control = dynamic_cast<juce::Slider&> (child (c.control));
        press (control);
        dragUp (control, 40.0f);
        ASSERT_EQ (host.count (Kind::begin), c.openGestures) << gestures();

        editor.reset();
        EXPECT_FALSE (host.isGestureOpen()) << gestures();
        EXPECT_EQ (host.count (Kind::end), c.openGestures);
    }

    INSTANTIATE_TEST_SUITE_P (EditorBinding, EditorClosedMidDrag,
                              ::testing::Values (ClosingCase { "one_band_knob", "thresholdKnob", 0, 1 },
                                                 ClosingCase { "linked_knob", "attackKnob", 0b10101, 3 },
                                                 ClosingCase { "limit_slider", "grLimitSlider", 0, 1 },
                                                 ClosingCase { "linked_limit_slider", "grLimitSlider", 0b11, 2 },
                                                 ClosingCase { "global_knob", "lookaheadKnob", 0b11, 1 },
                                                 ClosingCase { "detector_mode", "detectorModeKnob", 0, 1 }),
                              [] (const ::testing::TestParamInfo<ClosingCase>& i) { return std::string (i.param.name); });

    // The "auto" toggle and the capture button act on every selected band.
    TEST_F (EditorBinding, AutoToggleAndCaptureActOnTheSelectedBands)
    {
        open();
        editor->bindBandControls (2, 0b00111);

        for (int b = 0; b < 3; ++b)
        {
            setPlainValue (processor, bandParameterId (b, "gain"), -5.0f);
            setPlainValue (processor, bandParameterId (b, "auto"), 0.0f);
        }

        auto& toggle = dynamic_cast<juce::Button&> (child ("autoToggle"));
        click (toggle);
        ASSERT_TRUE (toggle.getToggleState());

        for (int b = 0; b < 3; ++b)
        {
            EXPECT_FLOAT_EQ (plainValue (processor, bandParameterId (b, "gain")), 0.0f) << b;
            EXPECT_EQ (plainValue (processor, bandParameterId (b, "auto")), 1.0f) << b;
        }

        for (int b = 0; b < 3; ++b)
            processor.bandAutoGainAppliedDb[(size_t) b].store (2.0f + (float) b);

        click (child ("autoGainCaptureButton"));
        EXPECT_FALSE (toggle.getToggleState());

        for (int b = 0; b < 3; ++b)
        {
            EXPECT_NEAR (plainValue (processor, bandParameterId (b, "gain")), 2.0f + (float) b, 1e-4f) << b;
            EXPECT_EQ (plainValue (processor, bandParameterId (b, "auto")), 0.0f) << b;
        }

        EXPECT_FALSE (host.isGestureOpen());
        EXPECT_EQ (processor.bandEditSequence.load() % 2, 0);
    }

    // A press and the drag steps of any knob count as user edits for the processor.
    TEST_F (EditorBinding, KnobGesturesCountForTheProcessor)
    {
        open();
        const auto before = processor.guiResetCounter.load();
        auto& mix = knob ("sidechainMixKnob");
        press (mix);
        dragUp (mix, 60.0f);
        release (mix);
        EXPECT_GE (processor.guiResetCounter.load(), before + 2);
    }

    // A double-click on a linked knob resets each band to the current preset's value (Init:
    // the defaults), each as its own gesture, and the knob shows its band.
    TEST_F (EditorBinding, DoubleClickResetsEveryLinkedBandToThePreset)
    {
        open();
        editor->bindBandControls (1, 0b0011);
        setPlainValue (processor, "ratio", 8.0f);
        setPlainValue (processor, "mb2_ratio", 12.0f);
        host.events.clear();

        auto& ratio = knob ("ratioKnob");
        ASSERT_TRUE (static_cast<bool> (ratio.onDoubleClickReset));
        ratio.onDoubleClickReset();

        EXPECT_EQ (gestures(), "begin ratio, end ratio, begin mb2_ratio, end mb2_ratio");
        EXPECT_NEAR (plainValue (processor, "ratio"), plainValue (processor, "mb2_ratio"), 1e-4f);
        EXPECT_NE (plainValue (processor, "ratio"), 8.0f);
        EXPECT_NEAR (ratio.getValue(), plainValue (processor, "mb2_ratio"), 1e-4);
    }
}
