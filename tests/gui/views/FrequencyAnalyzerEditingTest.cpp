#include "AnalyzerFixture.h"

#include "dsp/dynamics/SidechainEqOrder.h"

namespace
{
    /** Synthetic mouse and key events on the analyzer, a log of its selection hook, and the
        band parameters by band and suffix. The default bands: 1 High Pass at 20 Hz, 2 Peak
        at 1 kHz, 3 High Shelf at 10 kHz, all at 0 dB; 4 to 10 Off. */
    class SpectrumAnalyzerEditingTest : public AnalyzerFixture
    {
    protected:
        SpectrumAnalyzerEditingTest()
        {
            analyzer->onPointSelected = [this] (int band, juce::Point<float> anchor) { selections.push_back ({ band, anchor }); };
        }

        static juce::String id (int band, const char* suffix) { return "scEq" + juce::String (band) + "_" + suffix; }
        float value (int band, const char* suffix) { return plain (id (band, suffix)); }

        juce::Point<float> pointOf (int band)
        {
            const auto type = (int) value (band, "type");
            const auto pass = type == sidechainEqHighPass || type == sidechainEqLowPass;
            return { analyzer->frequencyToX (value (band, "freq")), analyzer->gainToY (pass ? 0.0f : value (band, "gain")) };
        }

        juce::Point<float> at (float frequency, float gainDb) { return { analyzer->frequencyToUnclampedX (frequency), analyzer->gainToY (gainDb) }; }

        void press (juce::Point<float> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, int clicks = 1)
        {
            downAt = p;
            analyzer->mouseDown (GuiTest::mouseEvent (*analyzer, p, mods, p, clicks));
        }

        void dragTo (juce::Point<float> p) { analyzer->mouseDrag (GuiTest::mouseEvent (*analyzer, p, juce::ModifierKeys::leftButtonModifier, downAt, 1, true)); }
        void release (juce::Point<float> p, int clicks = 1) { analyzer->mouseUp (GuiTest::mouseEvent (*analyzer, p, juce::ModifierKeys::leftButtonModifier, downAt, clicks)); }

        /** A double-click as the framework delivers it: press, release, press, release, then
            the double-click. */
        void doubleClick (juce::Point<float> p)
        {
            press (p);
            release (p);
            press (p, juce::ModifierKeys::leftButtonModifier, 2);
            release (p, 2);
            analyzer->mouseDoubleClick (GuiTest::mouseEvent (*analyzer, p, juce::ModifierKeys::leftButtonModifier, p, 2));
        }

        void wheel (juce::Point<float> p, float deltaY, juce::ModifierKeys mods = {})
        {
            juce::MouseWheelDetails details {};
            details.deltaY = deltaY;
            analyzer->mouseWheelMove (GuiTest::mouseEvent (*analyzer, p, mods, p), details);
        }

        /** The events the host heard, as "kind id", in order. */
        juce::String heard (std::initializer_list<Kind> kinds = {})
        {
            return HostEventLog::describe (processor, host, kinds).joinIntoString (", ");
        }

        /** How often the host heard a value of the parameter. */
        int values (const juce::String& parameterId)
        {
            const auto lines = HostEventLog::describe (processor, host, { Kind::value });
            return (int) std::count (lines.begin(), lines.end(), "value " + parameterId);
        }

        std::vector<std::pair<int, juce::Point<float>>> selections;
        juce::Point<float> downAt;
    };


    //==============================================================================
    struct CreationCase
    {
        const char* name;
        float frequency;
        bool upper;             ///< in the upper half of the plot
        int expectedType;
        float expectedQ;
    };

    void PrintTo (const CreationCase& c, std::ostream* os) { *os << c.name; }

    class SpectrumAnalyzerCreationTest : public SpectrumAnalyzerEditingTest, public ::testing::WithParamInterface<CreationCase>
    {
    };

    // A double-click on empty space switches on the first band that is Off (band 4), with
    // the type of the region: below 100 Hz a Low Shelf above the middle and a High Pass
    // below it, above 10 kHz a High Shelf or a Low Pass, a Peak between; its gain is the
    // click's height (0 for the passes). One gesture per parameter, opened in the order en,
    // type, freq, gain, q and closed in reverse; none stays open.
    TEST_P (SpectrumAnalyzerCreationTest, CreatesTheBandTypeOfTheRegion)
    {
        const auto& c = GetParam();
        const auto plot = analyzer->getPlotArea();
        const auto y = plot.getY() + plot.getHeight() * (c.upper ? 0.2f : 0.8f);
        const auto p = juce::Point<float> (analyzer->frequencyToUnclampedX (c.frequency), y);
        doubleClick (p);

        const auto pass = c.expectedType == sidechainEqHighPass || c.expectedType == sidechainEqLowPass;
        EXPECT_EQ ((int) value (4, "en"), sidechainEqOn);
        EXPECT_EQ ((int) value (4, "type"), c.expectedType);
        EXPECT_NEAR (value (4, "freq"), c.frequency, 0.002f * c.frequency);
        EXPECT_NEAR (value (4, "gain"), pass ? 0.0f : analyzer->yToGain (y), 0.01f);
        EXPECT_NEAR (value (4, "q"), c.expectedQ, 0.001f);
        EXPECT_EQ (analyzer->getSelectedBand(), 4);

        EXPECT_EQ (heard ({ Kind::begin, Kind::end }),
                   "begin scEq4_en, begin scEq4_type, begin scEq4_freq, begin scEq4_gain, begin scEq4_q, "
                   "end scEq4_q, end scEq4_gain, end scEq4_freq, end scEq4_type, end scEq4_en");
        EXPECT_FALSE (host.isGestureOpen());

        ASSERT_FALSE (selections.empty());
        EXPECT_EQ (selections.back().first, 4);
        EXPECT_LT (selections.back().second.getDistanceFrom (pointOf (4)), 0.05f);
    }

    INSTANTIATE_TEST_SUITE_P (Regions, SpectrumAnalyzerCreationTest, ::testing::Values (
        CreationCase { "LowUpperIsLowShelf", 50.0f, true, sidechainEqLowShelf, 0.707f },
        CreationCase { "LowLowerIsHighPass", 50.0f, false, sidechainEqHighPass, 0.707f },
        CreationCase { "JustAbove100HzIsPeak", 100.05f, false, sidechainEqPeak, 1.0f },
        CreationCase { "MiddleIsPeak", 2500.0f, true, sidechainEqPeak, 1.0f },
        CreationCase { "JustBelow10kHzIsPeak", 9995.0f, true, sidechainEqPeak, 1.0f },
        CreationCase { "HighUpperIsHighShelf", 15000.0f, true, sidechainEqHighShelf, 0.707f },
        CreationCase { "HighLowerIsLowPass", 15000.0f, false, sidechainEqLowPass, 0.707f }),
        [] (const ::testing::TestParamInfo<CreationCase>& p) { return std::string (p.param.name); });

    // With all ten bands in use a double-click on empty space changes nothing.
    TEST_F (SpectrumAnalyzerEditingTest, DoubleClickWithAllBandsInUseDoesNothing)
    {
        for (int b = 4; b <= 10; ++b)
            setPlain (id (b, "en"), (float) sidechainEqMuted);

        host.events.clear();
        doubleClick (at (3000.0f, 12.0f));
        EXPECT_EQ (heard(), "");
    }

    // The framework delivers the double-click after the second release: the new point is
    // selected with no gesture left open, and its drag starts with the next press.
    TEST_F (SpectrumAnalyzerEditingTest, NewPointHoldsNoGestureUntilItIsPressed)
    {
        doubleClick (at (3000.0f, 6.0f));
        ASSERT_EQ (analyzer->getSelectedBand(), 4);
        EXPECT_FALSE (host.isGestureOpen());
        EXPECT_EQ (analyzer->getPressedBand(), -1);

        // A click elsewhere deselects it and still leaves nothing open.
        press (at (300.0f, -12.0f));
        release (at (300.0f, -12.0f));
        EXPECT_FALSE (host.isGestureOpen());

        host.events.clear();
        press (pointOf (4));
        dragTo (pointOf (4).translated (30.0f, -20.0f));
        release (pointOf (4));
        EXPECT_EQ (heard ({ Kind::begin, Kind::end }), "begin scEq4_freq, begin scEq4_gain, end scEq4_freq, end scEq4_gain");
    }

    struct ResetCase
    {
        const char* name;
        int type;
        float frequency, expectedFrequency;
    };

    void PrintTo (const ResetCase& c, std::ostream* os) { *os << c.name; }

    class SpectrumAnalyzerResetTest : public SpectrumAnalyzerEditingTest, public ::testing::WithParamInterface<ResetCase>
    {
    };

    // A double-click on a point resets its gain, Q, slope, spread and parity, each as a
    // gesture of its own; a High Pass goes to 20 Hz and a Low Pass to 20 kHz, where they
    // stop filtering, other types keep their frequency.
    TEST_P (SpectrumAnalyzerResetTest, ResetsThePointAndSendsThePassesToTheEnd)
    {
        const auto& c = GetParam();
        setPlain (id (5, "en"), (float) sidechainEqOn);
        setPlain (id (5, "type"), (float) c.type);
        setPlain (id (5, "freq"), c.frequency);
        setPlain (id (5, "gain"), 9.0f);
        setPlain (id (5, "q"), 3.0f);
        setPlain (id (5, "order"), 4.0f);
        setPlain (id (5, "spread"), 20.0f);
        setPlain (id (5, "parity"), 2.0f);
        host.events.clear();

        doubleClick (pointOf (5));

        EXPECT_NEAR (value (5, "freq"), c.expectedFrequency, 0.01f);
        EXPECT_NEAR (value (5, "gain"), 0.0f, 1.0e-4f);
        EXPECT_NEAR (value (5, "q"), 0.8f, 1.0e-4f);
        EXPECT_NEAR (value (5, "order"), 2.0f, 1.0e-4f);
        EXPECT_NEAR (value (5, "spread"), 75.0f, 1.0e-3f);
        EXPECT_EQ ((int) value (5, "parity"), 0);
        EXPECT_FALSE (host.isGestureOpen());

        // The presses of the double-click open and close the drag's gestures; the resets follow.
        juce::String resets;

        if (c.frequency != c.expectedFrequency)
            resets << "begin scEq5_freq, value scEq5_freq, end scEq5_freq, ";

        for (const auto* suffix : { "gain", "q", "order", "spread", "parity" })
            resets << "begin scEq5_" << suffix << ", value scEq5_" << suffix << ", end scEq5_" << suffix << ", ";

        EXPECT_TRUE (heard().endsWith (resets.dropLastCharacters (2))) << heard();
        EXPECT_EQ (values ("scEq5_freq"), c.frequency != c.expectedFrequency ? 1 : 0);
    }

    INSTANTIATE_TEST_SUITE_P (Types, SpectrumAnalyzerResetTest, ::testing::Values (
        ResetCase { "LowPassGoesTo20kHz", sidechainEqLowPass, 4000.0f, 20000.0f },
        ResetCase { "HighPassGoesTo20Hz", sidechainEqHighPass, 300.0f, 20.0f },
        ResetCase { "PeakKeepsItsFrequency", sidechainEqPeak, 700.0f, 700.0f }),
        [] (const ::testing::TestParamInfo<ResetCase>& p) { return std::string (p.param.name); });

    //==============================================================================
    // A drag moves frequency and gain inside one host gesture each, from press to release:
    // the first move is written at once, later ones at most every 8 ms, and what is still
    // pending by the next frame; the release writes the last value. The point's centre
    // follows the pointer.
    TEST_F (SpectrumAnalyzerEditingTest, DragWritesInsideOneGestureAtMostEvery8Ms)
    {
        press (pointOf (2));
        EXPECT_EQ (heard(), "begin scEq2_freq, begin scEq2_gain");

        const auto first = at (1500.0f, 6.0f);
        dragTo (first);
        EXPECT_EQ (values ("scEq2_freq"), 1);
        EXPECT_NEAR (value (2, "freq"), 1500.0f, 1.0f);
        EXPECT_NEAR (value (2, "gain"), 6.0f, 0.01f);

        nowMs += 3.0;
        dragTo (at (1600.0f, 7.0f));
        nowMs += 4.0;
        dragTo (at (1700.0f, 8.0f));
        EXPECT_EQ (values ("scEq2_freq"), 1) << "written sooner than 8 ms after the last write";

        nowMs += 1.0;
        dragTo (at (1800.0f, 9.0f));
        EXPECT_EQ (values ("scEq2_freq"), 2);
        EXPECT_NEAR (value (2, "freq"), 1800.0f, 1.0f);

        nowMs += 1.0;
        dragTo (at (1900.0f, 10.0f));
        EXPECT_EQ (values ("scEq2_freq"), 2);
        Access::refresh (*analyzer, t += 1.0 / 60.0);
        EXPECT_EQ (values ("scEq2_freq"), 3) << "the next frame writes what is pending";
        EXPECT_NEAR (value (2, "freq"), 1900.0f, 1.0f);
        EXPECT_NEAR (value (2, "gain"), 10.0f, 0.01f);

        nowMs += 1.0;
        dragTo (at (2000.0f, 11.0f));
        release (at (2000.0f, 11.0f));
        EXPECT_NEAR (value (2, "freq"), 2000.0f, 1.0f);
        EXPECT_NEAR (value (2, "gain"), 11.0f, 0.01f);

        const auto events = HostEventLog::describe (processor, host);
        EXPECT_EQ (events[0], "begin scEq2_freq");
        EXPECT_EQ (events[1], "begin scEq2_gain");
        EXPECT_EQ (events[events.size() - 2], "end scEq2_freq");
        EXPECT_EQ (events[events.size() - 1], "end scEq2_gain");
        EXPECT_EQ (host.count (Kind::begin), 2);
        EXPECT_FALSE (host.isGestureOpen());

        ASSERT_FALSE (selections.empty());
        EXPECT_EQ (selections.back(), std::make_pair (2, pointOf (2))) << "the release reports the point's place";
    }

    // Moves of 1e-4 of the normalised range or less are not sent.
    TEST_F (SpectrumAnalyzerEditingTest, DragSendsOnlyMovesAboveATenThousandth)
    {
        press (pointOf (2));
        dragTo (pointOf (2).translated (0.0f, 0.0f));
        EXPECT_EQ (values ("scEq2_freq"), 0);
        EXPECT_EQ (values ("scEq2_gain"), 0);

        nowMs += 10.0;
        dragTo (pointOf (2).translated (0.01f, 0.0f));
        EXPECT_EQ (values ("scEq2_freq"), 0);

        nowMs += 10.0;
        dragTo (pointOf (2).translated (5.0f, 0.0f));
        EXPECT_EQ (values ("scEq2_freq"), 1);
        release (pointOf (2));
    }

    // A High Pass point drags along the 0 dB line: its frequency only, in one gesture.
    TEST_F (SpectrumAnalyzerEditingTest, PassPointsDragTheirFrequencyOnly)
    {
        setPlain (id (1, "freq"), 200.0f);
        host.events.clear();
        press (pointOf (1));
        dragTo (at (400.0f, 12.0f));
        release (at (400.0f, 12.0f));

        EXPECT_EQ (heard ({ Kind::begin, Kind::end }), "begin scEq1_freq, end scEq1_freq");
        EXPECT_NEAR (value (1, "freq"), 400.0f, 0.5f);
        EXPECT_EQ (values ("scEq1_gain"), 0);
    }

    // A point held in the plot's margin (the 20 Hz High Pass) does not jump when it is
    // grabbed: the offset between its drawn and its unclamped place is kept.
    TEST_F (SpectrumAnalyzerEditingTest, GrabbingAPointInTheMarginKeepsItsFrequency)
    {
        const auto p = pointOf (1);
        ASSERT_GT (p.x, analyzer->frequencyToUnclampedX (20.0f) + 10.0f);
        press (p);
        dragTo (p);
        release (p);
        EXPECT_NEAR (value (1, "freq"), 20.0f, 0.01f);

        press (p);
        dragTo (p.translated (10.0f, 0.0f));
        release (p);
        const auto expected = std::pow (10.0f, 1.30103f + 3.0f * 10.0f / analyzer->getPlotArea().getWidth());
        EXPECT_NEAR (value (1, "freq"), expected, 0.01f);
    }

    // Destroying the analyzer in the middle of a drag closes its gestures.
    TEST_F (SpectrumAnalyzerEditingTest, DestructionMidDragClosesTheGestures)
    {
        press (pointOf (2));
        dragTo (at (3000.0f, 3.0f));
        ASSERT_TRUE (host.isGestureOpen());
        analyzer.reset();
        EXPECT_FALSE (host.isGestureOpen());
        EXPECT_EQ (host.count (Kind::end), 2);
    }

    //==============================================================================
    // A press on a point selects it (any button) and reports it with the press position;
    // one within 0.028 of the width from the centre still hits; a press on empty space
    // deselects.
    TEST_F (SpectrumAnalyzerEditingTest, PressSelectsThePointUnderIt)
    {
        const auto radius = 0.028f * (float) analyzer->getWidth();
        const auto p = pointOf (2).translated (radius * 0.6f, radius * 0.79f);
        press (p);
        EXPECT_EQ (analyzer->getSelectedBand(), 2);
        ASSERT_FALSE (selections.empty());
        EXPECT_EQ (selections.back(), std::make_pair (2, p));
        release (p);

        press (at (300.0f, 12.0f));
        EXPECT_EQ (analyzer->getSelectedBand(), -1);
        EXPECT_EQ (selections.back(), std::make_pair (-1, juce::Point<float>()));
        release (at (300.0f, 12.0f));

        press (pointOf (3), juce::ModifierKeys::rightButtonModifier);
        EXPECT_EQ (analyzer->getSelectedBand(), 3);
        EXPECT_EQ (analyzer->getPressedBand(), 3);
        EXPECT_TRUE (host.isGestureOpen()) << "a right press edits like a left one";
        release (pointOf (3));
    }

    // Two overlapping points: the lower band number wins; an Off band is never hit.
    TEST_F (SpectrumAnalyzerEditingTest, OverlappingPointsGoToTheLowerBand)
    {
        setPlain (id (6, "en"), (float) sidechainEqOn);
        setPlain (id (6, "freq"), 1000.0f);
        setPlain (id (7, "freq"), 1000.0f);     // Off
        press (pointOf (2));
        EXPECT_EQ (analyzer->getSelectedBand(), 2);
        release (pointOf (2));

        setPlain (id (2, "en"), (float) sidechainEqOff);
        press (pointOf (6));
        EXPECT_EQ (analyzer->getSelectedBand(), 6);
        release (pointOf (6));
    }

    struct WheelCase
    {
        const char* name;
        int type;
        const char* parameter;
        float start, delta;
        bool shift;
        float expected;
    };

    void PrintTo (const WheelCase& c, std::ostream* os) { *os << c.name; }

    class SpectrumAnalyzerWheelTest : public SpectrumAnalyzerEditingTest, public ::testing::WithParamInterface<WheelCase>
    {
    };

    // The wheel over a point changes the Q of shelves (x 1.08) and peaks (x 1.4 up, x 0.625
    // down), and the slope of the passes (1/6 of 6 dB/octave, 1/60 with Shift) within
    // 1/6 .. 16; only the sign of the delta counts, and each step is one gesture.
    TEST_P (SpectrumAnalyzerWheelTest, ChangesQOrSlope)
    {
        const auto& c = GetParam();
        setPlain (id (5, "en"), (float) sidechainEqOn);
        setPlain (id (5, "type"), (float) c.type);
        setPlain (id (5, "freq"), 2000.0f);
        setPlain (id (5, c.parameter), c.start);
        host.events.clear();

        wheel (pointOf (5), c.delta, c.shift ? juce::ModifierKeys::shiftModifier : juce::ModifierKeys());
        EXPECT_NEAR (value (5, c.parameter), c.expected, 0.0011f);

        if (std::abs (c.delta) >= 0.001f)
        {
            EXPECT_EQ (heard ({ Kind::begin, Kind::end }), "begin " + id (5, c.parameter) + ", end " + id (5, c.parameter));
        }
        else
        {
            EXPECT_EQ (heard(), "");
        }
    }

    INSTANTIATE_TEST_SUITE_P (Steps, SpectrumAnalyzerWheelTest, ::testing::Values (
        WheelCase { "PeakUp", sidechainEqPeak, "q", 2.0f, 0.5f, false, 2.8f },
        WheelCase { "PeakDown", sidechainEqPeak, "q", 2.0f, -0.01f, false, 1.25f },
        WheelCase { "HarmonicPeakUp", sidechainEqHarmonicPeak, "q", 2.0f, 3.0f, false, 2.8f },
        WheelCase { "ShelfUp", sidechainEqLowShelf, "q", 1.0f, 0.2f, false, 1.08f },
        WheelCase { "ShelfDown", sidechainEqHighShelf, "q", 1.08f, -0.2f, false, 1.0f },
        WheelCase { "PeakQStopsAtItsRange", sidechainEqPeak, "q", 15.0f, 1.0f, false, 18.0f },
        WheelCase { "HighPassSteeper", sidechainEqHighPass, "order", 2.0f, 1.0f, false, 2.0f + 1.0f / 6.0f },
        WheelCase { "LowPassGentlerWithShift", sidechainEqLowPass, "order", 2.0f, -1.0f, true, 2.0f - 1.0f / 60.0f },
        WheelCase { "SlopeStopsAt16", sidechainEqHighPass, "order", 16.0f, 1.0f, false, 16.0f },
        WheelCase { "SlopeStopsAtOneSixth", sidechainEqHighPass, "order", 1.0f / 6.0f, -1.0f, true, 1.0f / 6.0f },
        WheelCase { "TinyDeltaIsIgnored", sidechainEqPeak, "q", 2.0f, 0.0005f, false, 2.0f }),
        [] (const ::testing::TestParamInfo<WheelCase>& p) { return std::string (p.param.name); });

    //==============================================================================
    // Escape without Shift, Ctrl or Alt switches the selected band Off (one gesture) and is
    // taken; with a modifier, or without a selection, it is left to others.
    TEST_F (SpectrumAnalyzerEditingTest, EscapeRemovesTheSelectedPoint)
    {
        EXPECT_FALSE (analyzer->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));

        press (pointOf (2));
        release (pointOf (2));
        host.events.clear();
        EXPECT_FALSE (analyzer->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier, 0)));
        EXPECT_FALSE (analyzer->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
        EXPECT_EQ ((int) value (2, "en"), sidechainEqOn);

        EXPECT_TRUE (analyzer->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
        EXPECT_EQ ((int) value (2, "en"), sidechainEqOff);
        EXPECT_EQ (heard(), "begin scEq2_en, value scEq2_en, end scEq2_en");
        EXPECT_EQ (analyzer->getSelectedBand(), -1);
        EXPECT_EQ (selections.back().first, -1);
    }

    // The power button switches the whole sidechain EQ as one gesture; the listen button
    // toggles the audition and clears the solo band; only the left button counts.
    TEST_F (SpectrumAnalyzerEditingTest, CornerButtonsSwitchTheEqAndTheAudition)
    {
        const auto power = Access::powerButton (*analyzer).getCentre();
        const auto listen = Access::listenButton (*analyzer).getCentre();

        press (power);
        release (power);
        EXPECT_FALSE (processor.isSidechainEqEnabled());
        EXPECT_EQ (heard(), "begin scEqGlobalEnabled, value scEqGlobalEnabled, end scEqGlobalEnabled");
        press (power);
        release (power);
        EXPECT_TRUE (processor.isSidechainEqEnabled());

        processor.soloBand.store (2);
        press (listen);
        release (listen);
        EXPECT_TRUE (processor.sidechainListen.load());
        EXPECT_EQ (processor.soloBand.load(), -1);

        press (listen, juce::ModifierKeys::rightButtonModifier);
        release (listen);
        EXPECT_TRUE (processor.sidechainListen.load()) << "the right button toggled the audition";

        press (listen);
        release (listen);
        EXPECT_FALSE (processor.sidechainListen.load());

        // Hiding the analyzer ends the audition.
        processor.sidechainListen.store (true);
        analyzer->setVisible (false);
        EXPECT_FALSE (processor.sidechainListen.load());
    }

    //==============================================================================
    // The detail panel drags the selected point by its mouse offset: frequency along the
    // plot's logarithmic axis (10 pixels are 10 / plot width x 3 decades) and gain, in one
    // gesture each until the drag ends, at most every 8 ms.
    TEST_F (SpectrumAnalyzerEditingTest, PanelDragMovesTheSelectedPoint)
    {
        EXPECT_FALSE (analyzer->beginPointDrag (2)) << "started without a selection";
        analyzer->selectBand (2, pointOf (2));
        ASSERT_TRUE (analyzer->beginPointDrag (2));
        EXPECT_FALSE (analyzer->beginPointDrag (2)) << "a second panel drag";
        EXPECT_EQ (heard(), "begin scEq2_freq, begin scEq2_gain");

        const auto y0 = pointOf (2).y;
        analyzer->dragPointBy ({ 10, -20 });
        const auto expected = 1000.0f * std::pow (10.0f, 3.0f * 10.0f / analyzer->getPlotArea().getWidth());
        EXPECT_NEAR (value (2, "freq"), expected, 0.05f);
        EXPECT_NEAR (value (2, "gain"), analyzer->yToGain (y0 - 20.0f), 0.01f);

        nowMs += 4.0;
        analyzer->dragPointBy ({ 40, -20 });
        EXPECT_EQ (values ("scEq2_freq"), 1);
        Access::refresh (*analyzer, t += 1.0 / 60.0);
        EXPECT_EQ (values ("scEq2_freq"), 2) << "the next frame writes what is pending";

        nowMs += 10.0;
        analyzer->dragPointBy ({ 50, -20 });
        EXPECT_EQ (values ("scEq2_freq"), 3);

        analyzer->endPointDrag();
        EXPECT_FALSE (host.isGestureOpen());
        EXPECT_EQ (host.count (Kind::begin), 2);
    }

    // A panel drag of a High Pass never moves its gain; a point held by the mouse cannot be
    // dragged by the panel; a changed selection ends a panel drag; destruction closes it.
    TEST_F (SpectrumAnalyzerEditingTest, PanelDragRespectsPassesPressesAndSelection)
    {
        setPlain (id (1, "freq"), 200.0f);
        setPlain (id (1, "gain"), 5.0f);
        host.events.clear();
        analyzer->selectBand (1, pointOf (1));
        ASSERT_TRUE (analyzer->beginPointDrag (1));
        analyzer->dragPointBy ({ 25, 60 });
        analyzer->endPointDrag();
        EXPECT_EQ (heard ({ Kind::begin, Kind::end }), "begin scEq1_freq, end scEq1_freq");
        EXPECT_NEAR (value (1, "gain"), 5.0f, 1.0e-4f);

        press (pointOf (2));
        EXPECT_FALSE (analyzer->beginPointDrag (2)) << "the mouse holds the point";
        release (pointOf (2));

        ASSERT_TRUE (analyzer->beginPointDrag (2));
        analyzer->selectBand (3, pointOf (3));
        EXPECT_FALSE (host.isGestureOpen()) << "the selection change left the panel drag open";

        analyzer->selectBand (3, pointOf (3));
        ASSERT_TRUE (analyzer->beginPointDrag (3));
        analyzer->dragPointBy ({ 5, 5 });
        analyzer.reset();
        EXPECT_FALSE (host.isGestureOpen());
    }

    // The selected point's place, and cancelling: the drag ends and nothing is selected.
    TEST_F (SpectrumAnalyzerEditingTest, ReportsTheSelectedPointAndCancels)
    {
        juce::Point<float> where;
        EXPECT_FALSE (analyzer->getSelectedPointPosition (where));

        press (pointOf (3));
        dragTo (at (12000.0f, -6.0f));
        ASSERT_TRUE (analyzer->getSelectedPointPosition (where));
        EXPECT_EQ (where, pointOf (3));

        analyzer->cancelInteraction();
        EXPECT_FALSE (host.isGestureOpen());
        EXPECT_EQ (analyzer->getSelectedBand(), -1);
        EXPECT_EQ (analyzer->getPressedBand(), -1);
        EXPECT_FALSE (analyzer->getSelectedPointPosition (where));
    }
}
