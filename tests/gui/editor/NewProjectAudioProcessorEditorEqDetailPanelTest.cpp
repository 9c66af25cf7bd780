#include "EditorFixture.h"

#include "gui/editor/EqDetailPanelPlacement.h"
#include "gui/views/SidechainEqDetailPanelTestAccess.h"
#include "gui/views/FrequencyAnalyzerTestAccess.h"

namespace
{
    using PanelAccess = SidechainEqDetailPanelTestAccess;

    /** The editor with the lower panel open on the sidechain-EQ tab, at a width given by
        the test, and a millisecond clock of the analyzer's drag throttling that only the
        test moves. */
    class EditorEqDetailPanel : public EditorFixture
    {
    protected:
        void SetUp() override
        {
            EditorFixture::SetUp();
            processor.sidechainPanelOpen = true;
        }

        void openAt (int width)
        {
            open();
            editor->setSize (width, juce::roundToInt (0.743f * (float) width));
            SpectrumAnalyzerTestAccess::setClock (analyzer(), [this] { return ms; });
            host.events.clear();
        }

        SpectrumAnalyzer& analyzer() { return Access::analyzer (*editor); }
        SidechainEqDetailPanel& panel() { return Access::eqDetailPanel (*editor); }

        /** The centre of a band's point in analyzer coordinates. */
        juce::Point<float> pointOf (int band)
        {
            const auto id = "scEq" + juce::String (band);
            const auto type = (int) plainValue (processor, id + "_type");
            const auto pass = type == 0 || type == 4;
            return { analyzer().frequencyToX (plainValue (processor, id + "_freq")),
                     analyzer().gainToY (pass ? 0.0f : plainValue (processor, id + "_gain")) };
        }

        /** Where the editor's placement puts the panel of a band's point now. */
        juce::Rectangle<int> placementOf (int band)
        {
            EqDetailPanelPlacement placement;
            placement.editorWidth = editor->getWidth();
            placement.editorHeight = editor->getHeight();
            placement.analyzerBounds = analyzer().getBounds();
            placement.anchor = pointOf (band);
            placement.harmonicPeak = (int) plainValue (processor, "scEq" + juce::String (band) + "_type") == 5;
            return placement.compute();
        }

        /** A press as the window delivers it: to the component under the mouse, then to the
            editor, which listens to the presses of all its children. */
        void pressOn (juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
        {
            const auto e = GuiTest::mouseEvent (c, at, mods, at);
            c.mouseDown (e);
            editor->mouseDown (e);
        }

        /** Clicks a band's point on the analyzer. */
        void clickPoint (int band)
        {
            const auto at = pointOf (band);
            pressOn (analyzer(), at);
            analyzer().mouseUp (GuiTest::mouseEvent (analyzer(), at, {}, at));
        }

        /** A mouse event on the panel at a screen position, wherever the panel is now. */
        juce::MouseEvent onPanelAt (juce::Point<int> screen, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
        {
            return GuiTest::mouseEvent (panel(), panel().getLocalPoint (nullptr, screen).toFloat(), mods);
        }

        double ms = 5000.0;
    };
}

//==============================================================================
TEST_F (EditorEqDetailPanel, ClickingAPointOpensItsPanelAtThePanelsSizeBesideIt)
{
    struct Case { int width, band, type; juce::Point<int> size; };

    for (const auto& c : { Case { 950, 2, 2, { 180, 64 } }, Case { 950, 3, 5, { 180, 94 } },
                           Case { 1900, 2, 2, { 360, 128 } }, Case { 1900, 2, 5, { 360, 188 } },
                           Case { 940, 2, 2, { 178, 63 } } })
    {
        setPlainValue (processor, "scEq" + juce::String (c.band) + "_type", (float) c.type);
        openAt (c.width);
        EXPECT_FALSE (panel().isVisible());

        clickPoint (c.band);

        const auto name = "width " + juce::String (c.width) + " band " + juce::String (c.band);
        ASSERT_TRUE (panel().isVisible()) << name;
        EXPECT_EQ (panel().getBand(), c.band) << name;
        EXPECT_EQ (PanelAccess::title (panel()).getText(), "EQ BAND " + juce::String (c.band)) << name;
        EXPECT_EQ (juce::Point<int> (panel().getWidth(), panel().getHeight()), c.size) << name;
        EXPECT_EQ (panel().getParentComponent(), editor.get()) << name;
        // In front of every child but those kept always on top (the preset notice).
        for (auto i = editor->getIndexOfChildComponent (&panel()) + 1; i < editor->getNumChildComponents(); ++i)
            EXPECT_TRUE (editor->getChildComponent (i)->isAlwaysOnTop()) << name << ": child " << i << " is in front";

        // Beside the point, inside the editor below its header.
        const auto point = (pointOf (c.band) + analyzer().getPosition().toFloat()).toInt();
        EXPECT_FALSE (panel().getBounds().contains (point)) << name;
        EXPECT_TRUE (editor->getLocalBounds().contains (panel().getBounds())) << name;
        EXPECT_GE (panel().getY(), juce::roundToInt (0.048f * (float) c.width)) << name;
        EXPECT_LT (std::abs (panel().getBounds().getCentreX() - point.x), c.size.x) << name;

        editor.reset();
    }
}

TEST_F (EditorEqDetailPanel, AResizedEditorPutsThePanelBackAtItsPointAtTheNewSize)
{
    openAt (940);
    clickPoint (2);
    panel().setTypeMenuOpen (true);

    editor->setSize (1880, juce::roundToInt (0.743f * 1880.0f));

    EXPECT_EQ (panel().getWidth(), 356);
    EXPECT_EQ (panel().getHeight(), 127);
    EXPECT_EQ (panel().getBounds(), placementOf (2));

    // The open list follows, in front of the panel.
    auto& list = PanelAccess::typeMenu (panel());
    EXPECT_EQ (list.getX(), panel().getX() + PanelAccess::typeButton (panel()).getX());
    EXPECT_GT (editor->getIndexOfChildComponent (&list), editor->getIndexOfChildComponent (&panel()));
}

TEST_F (EditorEqDetailPanel, APointLowInThePlotGetsThePanelAboveThePlotsMiddle)
{
    openAt (940);
    setPlainValue (processor, "scEq2_gain", -20.0f);
    clickPoint (2);

    const auto plot = analyzer().getBounds().toFloat();
    const auto middle = plot.getY() + 0.08f * plot.getHeight()
                      + (0.84f * plot.getHeight() - 0.025f * 0.98f * plot.getWidth()) / 2.0f;
    ASSERT_TRUE (panel().isVisible());
    EXPECT_LE ((float) panel().getBottom(), middle - 5.0f);

    // A type change that makes it taller: placed again (at the latest by the next sync).
    PanelAccess::typeRow (panel(), 5).triggerClick();
    GuiTest::pumpMessages (5);
    Access::syncThrottled (*editor);
    EXPECT_EQ (panel().getHeight(), 93);
    EXPECT_LE ((float) panel().getBottom(), middle - 5.0f);
}

//==============================================================================
TEST_F (EditorEqDetailPanel, ThePanelsDragMovesTheSamePointInsideOneGestureAtMostEvery8Ms)
{
    openAt (940);
    clickPoint (2);
    ASSERT_TRUE (panel().isVisible());
    host.events.clear();

    const auto startFrequency = plainValue (processor, "scEq2_freq");
    const auto start = panel().getScreenPosition() + juce::Point<int> (panel().getWidth() / 2, panel().getHeight() - 4);
    panel().mouseDown (onPanelAt (start));
    ASSERT_TRUE (panel().isPointDragActive());
    EXPECT_EQ (gestures(), "begin scEq2_freq, begin scEq2_gain");

    // The first step writes at once; the next within 8 ms waits; a later one writes.
    panel().mouseDrag (onPanelAt (start + juce::Point<int> (10, 0)));
    const auto plotWidth = analyzer().getPlotArea().getWidth();
    EXPECT_NEAR (std::log10 (plainValue (processor, "scEq2_freq") / startFrequency), 10.0f / plotWidth * 3.0f, 2.0e-3f);
    ms += 3.0;
    panel().mouseDrag (onPanelAt (start + juce::Point<int> (20, 0)));
    EXPECT_EQ (host.count (Kind::value), 1);
    ms += 6.0;
    panel().mouseDrag (onPanelAt (start + juce::Point<int> (30, 0)));
    EXPECT_EQ (host.count (Kind::value), 2);

    // Standing still sends nothing; the gain follows vertical moves.
    ms += 10.0;
    panel().mouseDrag (onPanelAt (start + juce::Point<int> (30, 0)));
    EXPECT_EQ (host.count (Kind::value), 2);
    ms += 10.0;
    panel().mouseDrag (onPanelAt (start + juce::Point<int> (30, -40)));
    EXPECT_GT (plainValue (processor, "scEq2_gain"), 1.0f);

    // Meanwhile the sync leaves the panel where the mouse put it.
    const auto dragged = panel().getBounds();
    Access::syncThrottled (*editor);
    EXPECT_EQ (panel().getBounds(), dragged);

    panel().mouseUp (onPanelAt (start + juce::Point<int> (30, -40), {}));
    EXPECT_FALSE (host.isGestureOpen());
    EXPECT_EQ (gestures(), "begin scEq2_freq, begin scEq2_gain, end scEq2_freq, end scEq2_gain");
    EXPECT_NEAR (std::log10 (plainValue (processor, "scEq2_freq") / startFrequency), 30.0f / plotWidth * 3.0f, 2.0e-3f);

    // Afterwards the sync keeps it at its place beside the moved point.
    Access::syncThrottled (*editor);
    EXPECT_EQ (panel().getBounds(), placementOf (2));
}

TEST_F (EditorEqDetailPanel, ClosingTheEditorInTheMiddleOfAPanelDragClosesItsGestures)
{
    openAt (940);
    clickPoint (2);
    const auto start = panel().getScreenPosition() + juce::Point<int> (panel().getWidth() / 2, panel().getHeight() - 4);
    panel().mouseDown (onPanelAt (start));
    panel().mouseDrag (onPanelAt (start + juce::Point<int> (25, 10)));
    ASSERT_TRUE (host.isGestureOpen());

    editor.reset();
    EXPECT_FALSE (host.isGestureOpen());
    EXPECT_EQ (host.count (Kind::begin), host.count (Kind::end));
}

//==============================================================================
TEST_F (EditorEqDetailPanel, APressElsewhereClosesThePanelButNotOnThePanelOrItsLists)
{
    openAt (940);
    clickPoint (2);
    panel().setTypeMenuOpen (true);
    auto& typeMenu = PanelAccess::typeMenu (panel());
    ASSERT_EQ (typeMenu.getParentComponent(), editor.get());

    // Inside the list and on the panel: nothing closes.
    editor->mouseDown (GuiTest::mouseEvent (PanelAccess::typeRow (panel(), 1), { 5.0f, 5.0f }));
    editor->mouseDown (GuiTest::mouseEvent (PanelAccess::title (panel()), { 5.0f, 5.0f }));
    EXPECT_TRUE (panel().isTypeMenuOpen());
    EXPECT_TRUE (panel().isVisible());

    // On the analyzer: the list closes, the panel of the pressed point stays.
    clickPoint (2);
    EXPECT_FALSE (panel().isTypeMenuOpen());
    EXPECT_TRUE (panel().isVisible());

    // On a knob: the point is deselected and the panel closes with its list.
    panel().setTypeMenuOpen (true);
    pressOn (knob ("thresholdKnob"), { 10.0f, 10.0f });
    knob ("thresholdKnob").mouseUp (GuiTest::mouseEvent (knob ("thresholdKnob"), { 10.0f, 10.0f }, {}));
    EXPECT_FALSE (panel().isVisible());
    EXPECT_FALSE (panel().isTypeMenuOpen());
    EXPECT_EQ (typeMenu.getParentComponent(), nullptr);
    EXPECT_EQ (analyzer().getSelectedBand(), -1);
}

TEST_F (EditorEqDetailPanel, ThePanelFollowsTheSelectionAndCloses)
{
    openAt (940);
    clickPoint (2);

    // Another point: its own panel.
    clickPoint (3);
    EXPECT_EQ (panel().getBand(), 3);
    EXPECT_EQ (PanelAccess::title (panel()).getText(), "EQ BAND 3");

    // Removing the point (the remove button, then Escape on the next one) closes it.
    PanelAccess::removeButton (panel()).triggerClick();
    GuiTest::pumpMessages (5);
    EXPECT_FALSE (panel().isVisible());
    EXPECT_EQ ((int) plainValue (processor, "scEq3_en"), 2);

    clickPoint (2);
    ASSERT_TRUE (panel().isVisible());
    EXPECT_TRUE (panel().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (panel().isVisible());
    EXPECT_EQ ((int) plainValue (processor, "scEq2_en"), 2);

    // A press on empty space of the plot deselects.
    clickPoint (1);
    ASSERT_TRUE (panel().isVisible());
    pressOn (analyzer(), { analyzer().frequencyToX (3000.0f), analyzer().gainToY (-22.0f) });
    EXPECT_FALSE (panel().isVisible());

    // The style button and folding close it too.
    clickPoint (1);
    click (child ("styleButton"));
    EXPECT_FALSE (panel().isVisible());
    child ("stylePopup").setVisible (false);

    clickPoint (1);
    click (child ("sidechainFoldArea"));
    EXPECT_FALSE (panel().isVisible());
    EXPECT_FALSE (host.isGestureOpen());
}

//==============================================================================
TEST_F (EditorEqDetailPanel, TheBackdropIsRenewedOnceASecondStandingAndEvery160MsMoving)
{
    openAt (940);
    clickPoint (2);

    const auto pixels = [&] { return PanelAccess::backdrop (panel()).getPixelData(); };
    Access::syncThrottled (*editor);
    ASSERT_TRUE (PanelAccess::backdrop (panel()).isValid());

    // The region around the panel at half resolution.
    const auto margin = juce::jmax (juce::roundToInt (940.0f * 18.0f / 950.0f), 12);
    const auto region = panel().getBounds().expanded (margin).getIntersection (editor->getLocalBounds());
    EXPECT_EQ (PanelAccess::backdrop (panel()).getWidth(), juce::roundToInt ((float) region.getWidth() / 2.0f));

    const auto renewedAfter = [&] (double seconds)
    {
        const auto before = pixels();
        now += seconds;
        Access::syncThrottled (*editor);
        return pixels() != before;
    };

    EXPECT_FALSE (renewedAfter (0.5));
    EXPECT_TRUE (renewedAfter (0.51));

    // The point moves (the host automates it): the panel follows at every sync, its
    // backdrop at most every 160 ms.
    setPlainValue (processor, "scEq2_freq", 1200.0f);
    EXPECT_FALSE (renewedAfter (0.1));
    setPlainValue (processor, "scEq2_freq", 1400.0f);
    EXPECT_TRUE (renewedAfter (0.07));
}

//==============================================================================
TEST_F (EditorEqDetailPanel, RendersThePanelOverTheEditor)
{
    struct Case { const char* name; int type; };

    for (const auto& c : { Case { "peak", 2 }, Case { "harmonic-peak", 5 } })
        for (const auto width : { 940, 1880 })
            for (const auto scale : { 1.0f, 2.0f })
            {
                setPlainValue (processor, "scEq2_type", (float) c.type);
                setPlainValue (processor, "scEq2_gain", 9.0f);
                openAt (width);
                clickPoint (2);
                now += 2.0;
                Access::syncThrottled (*editor);

                const auto image = GuiTest::renderComponent (*editor, scale);
                const auto around = panel().getBounds().expanded (width / 20).getIntersection (editor->getLocalBounds());
                GuiTest::writePng (image.getClippedImage ((around.toFloat() * scale).toNearestInt()),
                                   juce::String ("editor-eq-detail-panel-") + c.name + "-" + juce::String (width) + "-x"
                                       + juce::String ((int) scale));

                if (width == 940 && scale == 1.0f)
                    GuiTest::writePng (image, juce::String ("editor-eq-detail-panel-") + c.name + "-940-whole");

                // The title's text is drawn where the panel stands.
                const auto title = (PanelAccess::title (panel()).getBounds() + panel().getPosition()).toFloat() * scale;
                const auto bright = [] (juce::Colour px) { return px.getBrightness() > 0.6f; };
                EXPECT_GT (GuiTest::countWhere (image.getClippedImage (title.toNearestInt()), bright), 20)
                    << c.name << " " << width << " x" << scale;

                editor.reset();
            }
}
