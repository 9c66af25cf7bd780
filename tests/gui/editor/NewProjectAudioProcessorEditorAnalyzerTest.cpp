#include "EditorFixture.h"

#include "dsp/dynamics/SidechainEqOrder.h"
#include "gui/editor/EqDetailPanelPlacement.h"

namespace
{
    /** The editor with the lower panel open (940 x 698) and its spectrum analyzer. */
    class EditorAnalyzer : public EditorFixture
    {
    protected:
        void SetUp() override
        {
            EditorFixture::SetUp();
            processor.sidechainPanelOpen = true;
            open();
        }

        SpectrumAnalyzer& analyzer() { return Access::analyzer (*editor); }

        /** The point of a band in the analyzer's coordinates. */
        juce::Point<float> pointOf (int band)
        {
            juce::Point<float> p;
            const auto previous = analyzer().getSelectedBand();
            analyzer().selectBand (band, {});
            analyzer().getSelectedPointPosition (p);
            analyzer().selectBand (previous, {});
            return p;
        }

        void press (juce::Point<float> p) { analyzer().mouseDown (GuiTest::mouseEvent (analyzer(), p, juce::ModifierKeys::leftButtonModifier, p)); }
        void dragTo (juce::Point<float> p, juce::Point<float> from)
        {
            analyzer().mouseDrag (GuiTest::mouseEvent (analyzer(), p, juce::ModifierKeys::leftButtonModifier, from, 1, true));
        }
        void release (juce::Point<float> p) { analyzer().mouseUp (GuiTest::mouseEvent (analyzer(), p, juce::ModifierKeys::leftButtonModifier, p)); }

        juce::Rectangle<int> expectedPanel (juce::Point<float> anchor, bool harmonic = false)
        {
            EqDetailPanelPlacement placement;
            placement.editorWidth = editor->getWidth();
            placement.editorHeight = editor->getHeight();
            placement.analyzerBounds = analyzer().getBounds();
            placement.anchor = anchor;
            placement.harmonicPeak = harmonic;
            return placement.compute();
        }
    };

    // The analyzer takes its layout area, gets the light face's labels at 0.0147 W, and is
    // shown with the sidechain-EQ tab only.
    TEST_F (EditorAnalyzer, ShowsWithTheSidechainEqTab)
    {
        EXPECT_EQ (analyzer().getBounds(), juce::Rectangle<int> (148, 396, 771, 313));
        EXPECT_EQ (analyzer().getParentComponent(), editor.get());
        EXPECT_TRUE (analyzer().isVisible());

        click (child ("multibandTabArea"));
        EXPECT_FALSE (analyzer().isVisible());

        click (child ("sidechainEqTabArea"));
        EXPECT_TRUE (analyzer().isVisible());

        click (child ("sidechainFoldArea"));
        settle();
        EXPECT_FALSE (analyzer().isVisible());

        editor.reset();
        processor.sidechainPanelOpen = false;
        open();
        EXPECT_FALSE (analyzer().isVisible()) << "a folded editor opens with the analyzer hidden";
    }

    // Clicking a point asks for "EQ BAND n" beside it: the press with its position, the
    // release with the point's centre; a click on empty space closes it.
    TEST_F (EditorAnalyzer, ClickingAPointOpensItsDetailPanelBesideIt)
    {
        const auto p = pointOf (2);
        const auto grabbed = p.translated (3.0f, -2.0f);
        press (grabbed);
        EXPECT_EQ (Access::eqDetailBand (*editor), 2);
        EXPECT_EQ (Access::eqDetailBounds (*editor), expectedPanel (grabbed));
        release (grabbed);
        EXPECT_EQ (Access::eqDetailBounds (*editor), expectedPanel (p));
        EXPECT_EQ (Access::eqDetailBounds (*editor).getWidth(), 178) << "180 x 64 units of W / 950";
        EXPECT_EQ (Access::eqDetailBounds (*editor).getHeight(), 63);

        const auto empty = p.translated (150.0f, -60.0f);
        press (empty);
        release (empty);
        EXPECT_EQ (Access::eqDetailBand (*editor), -1);
    }

    // A Harmonic Peak band's panel is the taller one.
    TEST_F (EditorAnalyzer, AHarmonicPeakBandGetsTheTallerPanel)
    {
        auto* type = processor.parameters.getParameter ("scEq2_type");
        type->setValueNotifyingHost (type->convertTo0to1 ((float) sidechainEqHarmonicPeak));
        const auto p = pointOf (2);
        press (p);
        release (p);
        EXPECT_EQ (Access::eqDetailBounds (*editor), expectedPanel (p, true));
        EXPECT_EQ (Access::eqDetailBounds (*editor).getHeight(), 93);
    }

    // Escape in the editor removes the analyzer's selected point, and counts as handled only
    // then; folding the panel and switching tabs deselect it.
    TEST_F (EditorAnalyzer, EscapeRemovesTheSelectedPointAndFoldingDeselectsIt)
    {
        const auto escape = [this] { return editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); };
        EXPECT_FALSE (escape());

        press (pointOf (2));
        release (pointOf (2));
        EXPECT_TRUE (escape());
        EXPECT_EQ ((int) processor.parameters.getRawParameterValue ("scEq2_en")->load(), sidechainEqOff);
        EXPECT_EQ (Access::eqDetailBand (*editor), -1);

        press (pointOf (3));
        release (pointOf (3));
        ASSERT_EQ (analyzer().getSelectedBand(), 3);
        click (child ("multibandTabArea"));
        EXPECT_EQ (analyzer().getSelectedBand(), -1);
        EXPECT_EQ (Access::eqDetailBand (*editor), -1);

        click (child ("sidechainEqTabArea"));
        press (pointOf (3));
        release (pointOf (3));
        click (child ("sidechainFoldArea"));
        EXPECT_EQ (analyzer().getSelectedBand(), -1);
        EXPECT_EQ (Access::eqDetailBand (*editor), -1);
    }

    // Closing the editor in the middle of a point drag, by the mouse or by the detail panel,
    // closes every gesture.
    TEST_F (EditorAnalyzer, ClosingMidDragClosesEveryGesture)
    {
        const auto p = pointOf (2);
        press (p);
        dragTo (p.translated (40.0f, -30.0f), p);
        ASSERT_TRUE (host.isGestureOpen());
        editor.reset();
        EXPECT_FALSE (host.isGestureOpen());

        open();
        analyzer().selectBand (3, pointOf (3));
        ASSERT_TRUE (analyzer().beginPointDrag (3));
        analyzer().dragPointBy ({ -20, 10 });
        ASSERT_TRUE (host.isGestureOpen());
        editor.reset();
        EXPECT_FALSE (host.isGestureOpen());
    }
}

namespace
{
    class EditorAnalyzerRender : public EditorAnalyzer, public ::testing::WithParamInterface<int>
    {
    };

    // The editor shows the analyzer at its place, uncovered, with the spectrum of what the
    // FIFO delivered (a 1 kHz sine over noise); the pictures at 940 and 1880 (with the
    // editor's neutral brightness and contrast) are kept.
    TEST_P (EditorAnalyzerRender, ShowsTheAnalyzerAtItsPlace)
    {
        editor->setSize (GetParam(), juce::roundToInt (0.743f * (float) GetParam()));
        processor.setRateAndBufferSizeDetails (48000.0, 512);

        // Contrast 1 and brightness 1: the editor adds no filter or overlay over its children.
        auto settings = editor->getGraphicsSettings();
        settings.contrast = 1.0f;
        editor->applyGraphicsSettings (settings);
        Access::setBrightness (*editor, 1.0f - Access::timeOfDayOffset (*editor));
        auto& a = analyzer();
        juce::Random random (6012);
        auto t = 100.0;
        a.pullSamples (t, a.getPlotArea(), a.getDrawingArea());

        for (int frame = 0, position = 0; frame < 60; ++frame, position += 800)
        {
            juce::AudioBuffer<float> block (2, 800);

            for (int i = 0; i < 800; ++i)
            {
                const auto x = 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * (position + i) / 48000.0)
                             + 0.01f * (2.0f * random.nextFloat() - 1.0f);
                block.setSample (0, i, x);
                block.setSample (1, i, x);
            }

            processor.pushAnalyzerSamples (block, 800);
            a.pullSamples (t += 1.0 / 60.0, a.getPlotArea(), a.getDrawingArea());
        }

        const auto picture = GuiTest::renderComponent (*editor, 1.0f, juce::Colours::black);
        GuiTest::writePng (picture, "editor-analyzer-" + juce::String (GetParam()));

        const auto drawing = a.getDrawingArea().getSmallestIntegerContainer().reduced (2);
        const auto own = GuiTest::renderComponent (a, 1.0f, juce::Colours::black).getClippedImage (drawing);
        const auto inEditor = picture.getClippedImage (drawing + a.getPosition());
        // The editor's dithered shade over the lower panel darkens by up to 4.5 %; a
        // misplaced or covered analyzer would differ by far more (its curve and labels).
        EXPECT_LE (GuiTest::maxDifference (own.createCopy(), inEditor.createCopy()), 12);
    }

    INSTANTIATE_TEST_SUITE_P (Widths, EditorAnalyzerRender, ::testing::Values (940, 1880));
}
