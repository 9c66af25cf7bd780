/*
 * Checks how typed text and mouse gestures on the detector strip turn into stored band edges and
 * detector ranges. The parser and the label formatter are tested alone first; the fixtures then
 * build on one another, from a selected band to a detector strip that is always shown. A typed
 * value goes through a double-click on a label, the view's single inline editor and a key or focus
 * loss, and the tests read the result back from the processor's parameters. The recorded host
 * gestures show which parameters were written and in what order, or that a cancelled edit wrote
 * nothing.
 */
#include "MultibandViewFixture.h"

namespace
{
    // One text for the parser; hz is compared only when parses is true, so the failing cases carry
    // a dummy 0.
    struct ParseCase
    {
        const char* text;
        bool parses;
        float hz;
    };

    void PrintTo (const ParseCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

    class FrequencyText : public ::testing::TestWithParam<ParseCase>
    {
    };

    TEST_P (FrequencyText, ParsesHertzAndKilohertzWithPointOrComma)
    {
        // A negative start value cannot come from a successful parse here, so finding it again
        // proves that a failed parse leaves the output alone.
        auto hz = -1.0f;
        EXPECT_EQ (VelmorMultibandView::parseFrequencyText (GetParam().text, hz), GetParam().parses);

        if (GetParam().parses)
            EXPECT_FLOAT_EQ (hz, GetParam().hz);
        else
            EXPECT_EQ (hz, -1.0f) << "untouched";
    }

    // The upper limit is inclusive at 1000000000. As a float, 1000000001 rounds to that same
    // number, so the two texts can only be told apart before the value is narrowed to float.
    INSTANTIATE_TEST_SUITE_P (Texts, FrequencyText, ::testing::Values (
        ParseCase { "2.5k", true, 2500.0f }, ParseCase { "2,5 kHz", true, 2500.0f }, ParseCase { "2500hz", true, 2500.0f },
        ParseCase { " 2500 ", true, 2500.0f }, ParseCase { "1,5 k", true, 1500.0f }, ParseCase { "2.5 KHZ", true, 2500.0f },
        ParseCase { ".5k", true, 500.0f }, ParseCase { "5.", true, 5.0f }, ParseCase { "1000000000", true, 1.0e9f },
        ParseCase { "", false, 0.0f }, ParseCase { "k", false, 0.0f }, ParseCase { "kHz", false, 0.0f },
        ParseCase { "2.5.1k", false, 0.0f }, ParseCase { ".", false, 0.0f }, ParseCase { "0", false, 0.0f },
        ParseCase { "0.0k", false, 0.0f }, ParseCase { "1000000001", false, 0.0f }, ParseCase { "12zz", false, 0.0f },
        ParseCase { "1e3", false, 0.0f }, ParseCase { "-5", false, 0.0f }, ParseCase { "2 5", false, 0.0f },
        ParseCase { "hz2", false, 0.0f }));

    TEST (FrequencyLabel, ShowsWholeHertzBelow1kHzAndTwoDecimalsOfKilohertzAbove)
    {
        EXPECT_EQ (VelmorMultibandView::formatFrequency (200.0f), "200 Hz");
        EXPECT_EQ (VelmorMultibandView::formatFrequency (999.4f), "999 Hz");
        EXPECT_EQ (VelmorMultibandView::formatFrequency (2000.0f), "2.00 kHz");
        // 12.345 lies halfway between two labels, so this line pins the rounding upwards.
        EXPECT_EQ (VelmorMultibandView::formatFrequency (12345.0f), "12.35 kHz");
    }

    //==============================================================================
    /** The three bands with band 2 selected, so the 2 kHz crossover shows its label. */
    class TypedValues : public MultibandViewFixture
    {
    public:
        void SetUp() override
        {
            MultibandViewFixture::SetUp();
            // Edges are numbered 2 * band for the low one and 2 * band + 1 for the high one, bands
            // counted from 0. Band index 1 therefore owns edges 2 and 3, and edge 3 is the 2 kHz
            // crossover.
            view->setSelectedBands (1u << 1, 1);
        }

        /** Double-clicks the edge's value label and types text into the inline editor. */
        void typeOnEdge (int edge, const juce::String& text)
        {
            doubleClick (view->edgeLabelBounds (edge, 66.0f, 17.0f).getCentre());
            // A failed ASSERT leaves only this helper, not the calling test, which would go on
            // with no open editor.
            ASSERT_EQ (Access::editEdge (*view), edge);
            ASSERT_TRUE (view->getValueEditor().isVisible());
            view->getValueEditor().insertTextAtCaret (text);
            // Dropping what was recorded up to here limits later gesture checks to what committing
            // or discarding causes.
            host.events.clear();
        }

        /** A key in the inline editor; it posts Return and Escape to itself. */
        void pressKey (int keyCode)
        {
            view->getValueEditor().keyPressed (juce::KeyPress (keyCode));
            // The posted message is handled only when the message loop runs; without this the
            // checks would see the editor still open.
            GuiTest::pumpMessages (5);
        }
    };

    // An expected value of 2000 also marks the cases in which nothing may be written.
    struct TypedCase
    {
        const char* name;
        const char* text;
        float expected;     ///< both edges of the 2 kHz crossover
        float tolerance = 0.01f;    ///< the limits are whole hertz inside the stored edges x or / 1.18
    };

    void PrintTo (const TypedCase& c, std::ostream* os) { *os << c.name; }

    class TypedCrossover : public TypedValues, public ::testing::WithParamInterface<TypedCase>
    {
    };

    // Typing on the crossover's label moves both of its edges, clamped so that both bands
    // keep their 1.18 ratio; text that does not parse changes nothing.
    TEST_P (TypedCrossover, ReturnWritesTheTypedFrequency)
    {
        const auto& c = GetParam();
        typeOnEdge (3, c.text);
        // The editor filters characters as they are inserted, and the new text replaces the old.
        // "abc" loses all its letters, so that case commits an empty text, while "2.5.1k" passes
        // the filter and is refused by the parser.
        EXPECT_EQ (view->getValueEditor().getText(), juce::String (c.text).retainCharacters ("0123456789., kKhHzZ"));
        pressKey (juce::KeyPress::returnKey);

        EXPECT_FALSE (view->getValueEditor().isVisible());
        EXPECT_EQ (Access::editEdge (*view), -1);
        EXPECT_NEAR (value ("mbRange2High"), c.expected, c.tolerance);
        // Compared exactly, because edges count as one crossover only while their frequencies are
        // identical.
        EXPECT_EQ (value ("mbRange3Low"), value ("mbRange2High"));
        EXPECT_FALSE (host.isGestureOpen());

        // The order depends on the direction. Going up to 2500, band 2's high edge is written
        // first, so between the two writes the ranges overlap (200-2500 and 2000-20000) instead of
        // leaving a gap; going down, band 3's low edge comes first for the same result.
        if (c.expected == 2000.0f)
            EXPECT_EQ (gestures(), "");
        else
            EXPECT_EQ (gestures(), c.expected > 2000.0f ? "begin mbRange2High, end mbRange2High, begin mbRange3Low, end mbRange3Low"
                                                        : "begin mbRange3Low, end mbRange3Low, begin mbRange2High, end mbRange2High");
    }

    // Band 3 ends at 20000, so the crossover can rise to 20000 / 1.18 = 16949.2; band 2 starts at
    // 200, so it can fall to 200 * 1.18 = 236.
    INSTANTIATE_TEST_SUITE_P (Texts, TypedCrossover, ::testing::Values (
        TypedCase { "KilohertzWithPoint", "2.5k", 2500.0f }, TypedCase { "KilohertzWithComma", "2,5 kHz", 2500.0f },
        TypedCase { "Hertz", "2500hz", 2500.0f }, TypedCase { "Lower", "1,5 k", 1500.0f },
        TypedCase { "AboveTheLimit", "50k", 16949.0f, 1.5f }, TypedCase { "BelowTheLimit", "1", 236.0f, 1.5f },
        TypedCase { "Empty", "", 2000.0f }, TypedCase { "UnitAlone", "kHz", 2000.0f },
        TypedCase { "TwoPoints", "2.5.1k", 2000.0f }, TypedCase { "Letters", "abc", 2000.0f },
        TypedCase { "Zero", "0", 2000.0f }),
        [] (const ::testing::TestParamInfo<TypedCase>& p) { return std::string (p.param.name); });

    // Edge 5 has no neighbour above it, so a single gesture is expected. The typed 30k exceeds
    // both the axis end and half of the 44.1 kHz rate, 22050 Hz.
    TEST_F (TypedValues, TheLastHighEdgeTypedAtTheTopIsStoredAs20k)
    {
        processor.setRateAndBufferSizeDetails (44100.0, 512);
        setRanges ({ { 20.0f, 200.0f }, { 200.0f, 2000.0f }, { 2000.0f, 10000.0f } });
        view->setSelectedBands (1u << 2, 2);
        typeOnEdge (5, "30k");
        pressKey (juce::KeyPress::returnKey);

        EXPECT_FLOAT_EQ (value ("mbRange3High"), 20000.0f);
        EXPECT_EQ (gestures(), "begin mbRange3High, end mbRange3High");
    }

    // Escape and a band count change discard the typed value; losing the focus commits it.
    TEST_F (TypedValues, EscapeOrACountChangeDiscardsAndFocusLossCommits)
    {
        typeOnEdge (3, "3k");
        pressKey (juce::KeyPress::escapeKey);
        EXPECT_FALSE (view->getValueEditor().isVisible());
        EXPECT_FLOAT_EQ (value ("mbRange2High"), 2000.0f);

        typeOnEdge (3, "3k");
        setPlainValue (processor, "mbCount", 4.0f);
        // The view notices the new count only in its per-frame update, which is where the edit is
        // dropped. The count then goes back to 3 so that the last part starts from the same three
        // bands.
        view->update();
        EXPECT_EQ (Access::editEdge (*view), -1);
        setPlainValue (processor, "mbCount", 3.0f);
        view->update();
        EXPECT_FLOAT_EQ (value ("mbRange2High"), 2000.0f);

        typeOnEdge (3, "3k");
        // Calling the callback directly keeps the test independent of real keyboard focus.
        view->getValueEditor().onFocusLost();
        EXPECT_FLOAT_EQ (value ("mbRange2High"), 3000.0f);
        EXPECT_FLOAT_EQ (value ("mbRange3Low"), 3000.0f);
    }

    //==============================================================================
    /** The detector strip of band 2 (200 Hz .. 2 kHz), always shown. */
    class DetectorRange : public TypedValues
    {
    public:
        void SetUp() override
        {
            TypedValues::SetUp();
            // In mode 1 the strip reacts along its whole length, so the tests can press at 5 kHz,
            // outside the selected band.
            view->setMode (1);
        }

        // The smaller scale wins: at a width of 940 it is 1.044, unless the plot is lower than
        // about 141 pixels.
        float u() const { return juce::jmin ((float) parent.getWidth() / 900.0f, view->getPlotBounds().getHeight() / 135.0f); }
        juce::Point<float> strip (float hz) const { return { view->frequencyToX (hz), view->getPlotBounds().getBottom() - 30.0f * u() }; }
        // Without an override this is the band's own crossover range.
        BandRange range() const { return processor.getBandDetectorRange (1); }
        bool overrideOn() { return value ("mbDetector2Override") > 0.5f; }
    };

    // Outside the range a drag draws a new one; inside it moves the whole range with its
    // width kept; a grip moves one end. Each is written once, at the release.
    TEST_F (DetectorRange, DragsDrawMoveOrResizeTheRange)
    {
        ASSERT_TRUE (view->isOverDetectorRange (strip (5000.0f)));
        press (strip (5000.0f));
        dragTo (strip (10000.0f));
        EXPECT_EQ (gestures(), "") << "nothing written while dragging";
        release (strip (10000.0f));
        EXPECT_NEAR (range().low, 5000.0f, 5.0f);
        EXPECT_NEAR (range().high, 10000.0f, 10.0f);
        EXPECT_TRUE (overrideOn());

        const auto before = range();
        // On a logarithmic axis the middle of a range is its geometric mean, here about 7071 Hz.
        const auto middle = std::sqrt (before.low * before.high);
        dragBy (strip (middle), -90.0f);
        // The axis spans a ratio of 1000, so a shift in pixels is a factor in hertz. On a plot 882
        // pixels wide, -90 pixels give about 0.494, taking 5000-10000 to about 2471-4942; the
        // width is kept as a ratio, not as a difference.
        const auto factor = std::pow (1000.0f, -90.0f / view->getPlotBounds().getWidth());
        EXPECT_NEAR (range().low, before.low * factor, 3.0f);
        EXPECT_NEAR (range().high / range().low, before.high / before.low, 0.01f);

        const auto low = range().low;
        const auto highGrip = view->detectorGripBounds (1, range()).getCentre();
        dragBy (highGrip, 40.0f);
        EXPECT_FLOAT_EQ (range().low, low);
        // 40 pixels are worth a factor of about 1.37 at that width, so 1.2 leaves a margin.
        EXPECT_GT (range().high, before.high * factor * 1.2f);
        EXPECT_FALSE (host.isGestureOpen());
    }

    // A right-click or a double-click on the strip (not on a value) lets the detector
    // follow the band's crossover range again.
    TEST_F (DetectorRange, RightClickOrDoubleClickOnTheStripFollowsTheBandAgain)
    {
        for (const auto doubleClickIt : { false, true })
        {
            // Set again on each pass, since the pass before has removed the override; update()
            // then brings it into the view.
            processor.setBandDetectorRange (1, { 500.0f, 900.0f }, 3);
            view->update();
            ASSERT_TRUE (overrideOn());

            if (doubleClickIt)
                doubleClick (strip (6000.0f));
            else
                click (strip (6000.0f), juce::ModifierKeys::rightButtonModifier);

            EXPECT_FALSE (overrideOn()) << (doubleClickIt ? "double-click" : "right-click");
            EXPECT_FLOAT_EQ (range().low, 200.0f);
            EXPECT_FLOAT_EQ (range().high, 2000.0f);
        }
    }

    // end is 0 for the low value and 1 for the high one; low and high are the whole range expected
    // afterwards, so the end not typed is checked too.
    struct DetectorTypedCase
    {
        const char* name;
        int end;
        const char* text;
        float low, high;
    };

    void PrintTo (const DetectorTypedCase& c, std::ostream* os) { *os << c.name; }

    class DetectorTyped : public DetectorRange, public ::testing::WithParamInterface<DetectorTypedCase>
    {
    };

    // A typed detector value is limited to 20 Hz .. the top and to the 1.18 ratio.
    TEST_P (DetectorTyped, ReturnWritesTheClampedValue)
    {
        const auto& c = GetParam();
        doubleClick (view->detectorLabelBounds (c.end, range()).getCentre());
        ASSERT_EQ (Access::detectorEditBand (*view), 1);
        view->getValueEditor().insertTextAtCaret (c.text);
        pressKey (juce::KeyPress::returnKey);

        EXPECT_FALSE (view->getValueEditor().isVisible());
        EXPECT_NEAR (range().low, c.low, 0.05f);
        EXPECT_NEAR (range().high, c.high, 0.05f);
        EXPECT_TRUE (overrideOn());
    }

    // Each case starts from 200-2000. The ratio limits are not rounded to whole hertz as they are
    // for a crossover: 2000 / 1.18 = 1694.92, and 1695 would miss the tolerance of 0.05.
    INSTANTIATE_TEST_SUITE_P (Cases, DetectorTyped, ::testing::Values (
        DetectorTypedCase { "LowBelow20Hz", 0, "10", 20.0f, 2000.0f },
        DetectorTypedCase { "LowAboveTheRatio", 0, "1900", 2000.0f / 1.18f, 2000.0f },
        DetectorTypedCase { "HighAboveTheTop", 1, "30k", 200.0f, 20000.0f },
        DetectorTypedCase { "HighBelowTheRatio", 1, "210", 200.0f, 236.0f },
        DetectorTypedCase { "HighInKilohertz", 1, "1,2k", 200.0f, 1200.0f }),
        [] (const ::testing::TestParamInfo<DetectorTypedCase>& p) { return std::string (p.param.name); });

    // A press anywhere outside the view discards a typed detector value; presses inside
    // it (its own inline editor) keep it.
    TEST_F (DetectorRange, PressOutsideTheViewDiscardsTheTypedValue)
    {
        doubleClick (view->detectorLabelBounds (1, range()).getCentre());
        ASSERT_EQ (Access::detectorEditBand (*view), 1);
        view->getValueEditor().insertTextAtCaret ("900");

        auto& listener = Access::outsideClick (*view);
        // The press inside has to come first, because the one outside ends the edit.
        listener.mouseDown (GuiTest::mouseEvent (view->getValueEditor(), { 2.0f, 2.0f }));
        EXPECT_EQ (Access::detectorEditBand (*view), 1) << "a press in the view's own editor";

        // A JUCE component leaves its parent when destroyed, so this local one needs no removal.
        juce::Component elsewhere;
        parent.addAndMakeVisible (elsewhere);
        listener.mouseDown (GuiTest::mouseEvent (elsewhere, { 2.0f, 2.0f }));
        EXPECT_EQ (Access::detectorEditBand (*view), -1);
        EXPECT_FALSE (view->getValueEditor().isVisible());
        EXPECT_FALSE (overrideOn());
        EXPECT_EQ (gestures(), "");
    }

    // Switching the value display to "Never" cancels a detector drag without writing.
    TEST_F (DetectorRange, ModeNeverCancelsADetectorDrag)
    {
        press (strip (5000.0f));
        dragTo (strip (9000.0f));
        view->setMode (2);
        // The button is still down when the mode changes, so the release arrives with no drag left
        // to commit; otherwise 5000-9000 would be a range to write.
        release (strip (9000.0f));

        EXPECT_EQ (Access::detectorDragBand (*view), -1);
        EXPECT_FALSE (overrideOn());
        EXPECT_EQ (gestures(), "");
    }
}
