#include "EditorFixture.h"

#include "presets/ParameterIds.h"

namespace
{
    /** The editor opened unfolded on the multiband tab, with three bands at 20-200,
        200-2000 and 2000-20000 Hz. Presses in the view's own coordinates. */
    class EditorMultiband : public EditorFixture
    {
    protected:
        void SetUp() override
        {
            EditorFixture::SetUp();
            setPlainValue (processor, "mbCount", 3.0f);
            const float edges[] { 20.0f, 200.0f, 200.0f, 2000.0f, 2000.0f, 20000.0f };

            for (int edge = 0; edge < 6; ++edge)
                setPlainValue (processor, bandRangeParameterId (edge / 2, (edge & 1) != 0), edges[edge]);

            processor.sidechainPanelOpen = true;
            processor.parameters.state.setProperty ("ui_multibandTab", true, nullptr);
        }

        VelmorMultibandView& view() { return Access::multibandView (*editor); }

        juce::Point<float> bandBody (int band)
        {
            const auto& r = view().getShownBandRanges()[(size_t) band];
            return { view().frequencyToX (std::sqrt (r.low * r.high)), view().getPlotBounds().getCentreY() - 40.0f };
        }

        void click (juce::Point<float> at, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
        {
            view().mouseDown (GuiTest::mouseEvent (view(), at, mods, at));
            view().mouseUp (GuiTest::mouseEvent (view(), at, {}, at));
            GuiTest::pumpMessages (5);
        }
    };

    // A band picked in the view rebinds the knob panel (posted, once); Ctrl-click links
    // bands; a binding made elsewhere is reported back to the view.
    TEST_F (EditorMultiband, ViewSelectionsRebindTheKnobPanelAndTheBindingReportsBack)
    {
        open();
        ASSERT_TRUE (view().isVisible());

        click (bandBody (2));
        EXPECT_EQ (Bind::selectedBand (*editor), 2);
        EXPECT_EQ (processor.displayedBand.load(), 2);

        click (bandBody (1), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::commandModifier));
        EXPECT_EQ (Bind::selectedBand (*editor), 1);
        EXPECT_EQ (Bind::selectedBandMask (*editor), 0b110u);

        editor->bindBandControls (0, 0);
        EXPECT_EQ (view().getSelectedBand(), 0);
        EXPECT_EQ (view().getSelectionMask(), 0b1u);
        EXPECT_EQ (gestures(), "");
    }

    // The view is shown with the multiband tab only; switching to the EQ tab hides it and
    // clears a soloed band.
    TEST_F (EditorMultiband, ViewIsShownWithTheMultibandTabOnly)
    {
        processor.parameters.state.setProperty ("ui_multibandTab", false, nullptr);
        open();
        EXPECT_FALSE (view().isVisible());

        editor->showSidechainTab (1);
        EXPECT_TRUE (view().isVisible());
        EXPECT_EQ (view().getBounds(), editor->getLayout().multibandView);

        click (view().bandButtonBounds (1, 2).getCentre());
        EXPECT_EQ (processor.soloBand.load(), 1);

        editor->showSidechainTab (0);
        EXPECT_FALSE (view().isVisible());
        EXPECT_EQ (processor.soloBand.load(), -1);
    }

    // Every frame brings the view up to date with what the host changed.
    TEST_F (EditorMultiband, FramesBringTheViewUpToDate)
    {
        open();
        setPlainValue (processor, "compBandHigh", 300.0f);
        setPlainValue (processor, "mbRange2Low", 300.0f);
        setPlainValue (processor, "mbCount", 2.0f);
        runFrames (0.05);

        EXPECT_EQ (view().getBandCount(), 2);
        EXPECT_FLOAT_EQ (view().getShownBandRanges()[0].high, processor.getBandRanges (2)[0].high);
    }

    // Closing the window in the middle of an edge drag writes nothing, leaves no gesture
    // open and no staged edges behind, and clears the solo.
    TEST_F (EditorMultiband, ClosingMidDragWritesNothingAndLeavesNothingOpen)
    {
        open();
        processor.setSoloBand (2);
        const auto grip = view().linkedGripBounds (1).getCentre();
        view().mouseDown (GuiTest::mouseEvent (view(), grip, juce::ModifierKeys::leftButtonModifier, grip));
        view().mouseDrag (GuiTest::mouseEvent (view(), grip.translated (50.0f, 0.0f), juce::ModifierKeys::leftButtonModifier, grip, 1, true));
        ASSERT_GT (processor.pendingBandRanges.count.load(), 0);

        editor.reset();

        EXPECT_EQ (processor.pendingBandRanges.count.load(), 0);
        EXPECT_EQ (processor.soloBand.load(), -1);
        EXPECT_FLOAT_EQ (plainValue (processor, "compBandHigh"), 200.0f);
        EXPECT_EQ (gestures(), "");
        EXPECT_FALSE (host.isGestureOpen());
    }

    // The knob value display mode reaches the view (the detector strip is a hit area
    // with "Always", never with "Never"); the power fade recolours its accent.
    TEST_F (EditorMultiband, GraphicsSettingsAndThePowerFadeReachTheView)
    {
        open();
        const auto plot = view().getPlotBounds();
        const juce::Point<float> strip { view().frequencyToX (6000.0f), plot.getBottom() - 30.0f * plot.getHeight() / 244.0f };
        auto settings = editor->getGraphicsSettings();

        settings.knobValuesMode = 1;
        editor->applyGraphicsSettings (settings);
        EXPECT_TRUE (view().isOverDetectorRange (strip));

        settings.knobValuesMode = 2;
        editor->applyGraphicsSettings (settings);
        EXPECT_FALSE (view().isOverDetectorRange (strip));

        editor->setPowerFade (0.0f);
        EXPECT_EQ (view().accentColour, juce::Colour (0xff5a5a5a));
    }
}
