/*
 * Drives a rotary knob with synthetic mouse events and checks its value, its repainting, its value
 * editor and the begin, value and end events that reach the host. The fixture owns the knob, an
 * optional parameter attachment and a recorder of host events; tests press first, then drag
 * relative to that press, then release. A double-click in the centre opens a text editor,
 * elsewhere it resets the value. Return and Escape close the editor from the message loop, so the
 * tests pump messages before they expect it gone.
 */
#include "gui/look/CustomKnob.h"
#include "gui/RepaintWindow.h"
#include "support/GuiTestSupport.h"
#include "support/HostGestureRecorder.h"

#include <gtest/gtest.h>

namespace
{
    using Kind = GuiTest::HostGestureRecorder::Kind;

    // The parameter's value in the host's 0 to 1 range, whatever range the slider shows.
    float normalised (const juce::AudioProcessorParameter& parameter) { return parameter.getValue(); }

    /** A 122-pixel knob bound to a real parameter, with what the host hears. A drag of one
        pixel moves it by 0.001 of its travel. */
    class KnobFixture : public ::testing::Test
    {
    protected:
        // No attachment is made here: tests that need no host set the knob's range themselves, the
        // others call attach().
        void SetUp() override
        {
            knob = std::make_unique<CustomKnob> ("%");
            knob->setSize (122, 122);
            knob->setMouseDragSensitivity (1000);
            knob->onUserGesture = [this] { ++userGestures; };
        }

        void TearDown() override
        {
            // The attachment refers to the slider and removes itself from it when destroyed, so it
            // has to go before the knob.
            attachment.reset();
            knob.reset();
        }

        void attach (juce::RangedAudioParameter& parameter)
        {
            attachment = std::make_unique<juce::SliderParameterAttachment> (parameter, *knob);
            // Binding takes over the parameter's range and value; whatever the recorder heard up
            // to here is dropped, so describe() lists just what the test does.
            host.events.clear();
        }

        juce::Point<float> centre() const { return { 61.0f, 61.0f }; }

        void press (juce::Point<float> at, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
        {
            // dragUp() and release() work from this position, so a press has to come first.
            downPosition = at;
            knob->mouseDown (GuiTest::mouseEvent (*knob, at, mods, at));
        }

        void pressCentre() { press (centre()); }

        /** Drags to dy pixels above the press (sub-pixel moves allowed). */
        void dragUp (float dy, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
        {
            // The distance counts from the press, not from the last drag: dragUp (6) followed by
            // dragUp (11) moves 5 pixels further, and dragUp (0) returns to the start.
            knob->mouseDrag (GuiTest::mouseEvent (*knob, downPosition.translated (0.0f, -dy), mods, downPosition, 1, true));
        }

        /** The release reports the button that goes up, as the framework does. */
        void release (juce::ModifierKeys mods = {})
        {
            knob->mouseUp (GuiTest::mouseEvent (*knob, downPosition, mods, downPosition));
        }

        void doubleClickAt (juce::Point<float> at)
        {
            knob->mouseDoubleClick (GuiTest::mouseEvent (*knob, at, juce::ModifierKeys::leftButtonModifier, at, 2));
        }

        /** Types into the open editor and presses Return (the text editor reports it from
            the message loop). */
        void typeAndReturn (const juce::String& text)
        {
            auto* editor = knob->getValueEditor();
            // A failed ASSERT leaves this helper only; the calling test carries on.
            ASSERT_NE (editor, nullptr);
            // setText() bypasses the filter that typed characters pass through, so text such as
            // "12a" reaches the parser whole.
            editor->setText (text, false);
            editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
            GuiTest::pumpMessages();
        }

        // Members are destroyed in reverse order, so the processor outlives the recorder, the knob
        // and the attachment that use it.
        GuiTest::ParameterProcessor processor;
        GuiTest::HostGestureRecorder host { processor };
        std::unique_ptr<CustomKnob> knob;
        std::unique_ptr<juce::SliderParameterAttachment> attachment;
        juce::Point<float> downPosition;
        int userGestures = 0;
    };

    //==============================================================================
    TEST_F (KnobFixture, IsARotaryDragWithoutTextBox)
    {
        EXPECT_EQ (knob->getSliderStyle(), juce::Slider::RotaryVerticalDrag);
        EXPECT_EQ (knob->getTextBoxPosition(), juce::Slider::NoTextBox);
        // The knob draws with the look it owns, which is why the tests can read the drawing state
        // straight from that object.
        EXPECT_EQ (&knob->getLookAndFeel(), &knob->getKnobLookAndFeel());
        EXPECT_TRUE (knob->isDoubleClickReturnEnabled());
        EXPECT_EQ (knob->getKnobLookAndFeel().unit, "%");
        EXPECT_FALSE (knob->getKnobLookAndFeel().isCentered);
    }

    TEST_F (KnobFixture, SettersClampWhatTheyStore)
    {
        auto& look = knob->getKnobLookAndFeel();

        struct ModeCase { int mode, stored; };
        // Modes run from 0 to 2; a number outside is moved to the nearer end, so -3 is stored as 0
        // and 7 as 2.
        for (const auto c : { ModeCase { -3, 0 }, ModeCase { 1, 1 }, ModeCase { 2, 2 }, ModeCase { 7, 2 } })
        {
            knob->setValueDisplayMode (c.mode);
            EXPECT_EQ (look.valueDisplayMode, c.stored) << c.mode;
        }

        // The scale has a floor of 0.0001, so it never becomes zero. The editor's text is the
        // value times this scale.
        knob->setValueDisplayScale (0.0);
        EXPECT_DOUBLE_EQ (knob->getValueDisplayScale(), 0.0001);
        knob->setValueDisplayScale (5.0);
        EXPECT_FLOAT_EQ (look.displayScale, 5.0f);

        knob->setUnit ("dB", true);
        EXPECT_EQ (look.unit, "dB");
        EXPECT_TRUE (look.unitIsNegative);
        knob->setIndicatorCentered (true);
        EXPECT_TRUE (look.isCentered);
    }

    // The editor calls this every frame: the ring keeps 0.1 dB steps and ignores moves
    // below 0.05 dB.
    TEST_F (KnobFixture, AutoGainRingQuantisesAndIgnoresTinyMoves)
    {
        struct Step { float db; bool visible; float storedDb; bool storedVisible; };
        // The rows build on each other, so their order matters. 3.04 rounds to 3.0; 3.07 is more
        // than 0.05 away from that and rounds to 3.1. Levels are held within 70 dB either way. The
        // row that hides the ring still stores its 5 dB, but the next one, hidden already, leaves
        // 5 in place.
        const Step steps[] = {
            { 3.04f, true, 3.0f, true },
            { 3.07f, true, 3.1f, true },     // 0.1 dB away
            { 3.12f, true, 3.1f, true },     // rounds to the same step
            { 99.0f, true, 70.0f, true },
            { -99.0f, true, -70.0f, true },
            { 5.0f, false, 5.0f, false },
            { 6.0f, false, 5.0f, false },    // hidden: nothing changes
            { 6.0f, true, 6.0f, true },
        };

        auto& look = knob->getKnobLookAndFeel();
        for (const auto& s : steps)
        {
            knob->setAutoGainRing (s.db, s.visible);
            EXPECT_NEAR (look.autoGainRingDb, s.storedDb, 1e-5f) << s.db;
            EXPECT_EQ (look.autoGainRingVisible, s.storedVisible) << s.db;
        }
    }

    // The ring, moved frame by frame as the editor moves it, and repainted in only the
    // areas it invalidates, shows what a whole paint shows, byte for byte: steps up and
    // down, across 0 dB, hidden and shown, out of the knob's range (where the value text
    // shows the read-out) and back. A step of a few tenths of a dB repaints a small part
    // of the knob.
    TEST (CustomKnobRing, RepaintingOnlyTheChangedArcShowsTheWholePaint)
    {
        // The small flag marks steps whose repaint must stay within an eighth of the knob's area.
        // Steps that show or hide the ring, cross 0 dB or jump far are not held to that.
        struct Step { float db; bool visible; bool small; };
        const Step steps[] {
            { 3.0f, true, false },  { 3.3f, true, true },    { 3.1f, true, true },   { -2.0f, true, false },
            { -2.2f, true, true },  { 0.02f, true, false },  { 0.3f, true, false },  { 6.0f, false, false },
            { 6.0f, true, false },  { 30.0f, true, false },  { 12.0f, true, false }, { -23.9f, true, false },
        };

        for (const auto scale : { 1.0f, 2.0f })
        {
            RepaintWindow window (200, 160, juce::Colour (0xff1e1f22), scale);
            CustomKnob knob ("dB");
            // With a range of 24 dB either way, the 30 dB step lies outside it and the 12 dB step
            // after it comes back in.
            knob.setRange (-24.0, 24.0);
            knob.setValue (4.0, juce::dontSendNotification);
            knob.setIndicatorCentered (true);
            knob.setValueDisplayMode (1);
            window.addAndMakeVisible (knob);
            knob.setBounds (23, 3, 154, 154);
            // The knob is fully set up before the window starts, so what the loop repaints comes
            // from the ring alone.
            window.start();

            for (const auto& step : steps)
            {
                SCOPED_TRACE (::testing::Message() << step.db << " dB" << (step.visible ? "" : " hidden") << " at scale " << scale);
                knob.setAutoGainRing (step.db, step.visible);
                window.paintInvalidated();
                // The picture built up from partial repaints is compared with a fresh whole paint.
                // An area that the knob forgot to invalidate would keep old pixels and show up as
                // a difference here.
                EXPECT_EQ (GuiTest::maxDifference (window.getPicture(), window.paintWhole()), 0);

                const auto painted = window.getLastInvalidated().getBounds();

                // For the knob of 154 by 154 the limit is 23716 / 8 = 2964 pixels.
                if (step.small)
                    EXPECT_LT (painted.getWidth() * painted.getHeight(), knob.getWidth() * knob.getHeight() / 8) << painted.toString();
            }

            GuiTest::writePng (window.getPicture(), "knob-ring-partial-repaints-x" + juce::String (scale));
        }
    }

    //==============================================================================
    TEST_F (KnobFixture, CallsTheGestureHookAtThePressAndEvery0006OfTravel)
    {
        // With a range of 0 to 1 and 1000 pixels of travel, one pixel is 0.001 in value, so the
        // thresholds can be read off the drag distances.
        knob->setRange (0.0, 1.0);
        knob->setValue (0.5, juce::dontSendNotification);

        pressCentre();
        EXPECT_EQ (userGestures, 1);
        dragUp (5.0f);                  // 0.005
        EXPECT_EQ (userGestures, 1);
        dragUp (6.0f);                  // 0.006 from the press
        EXPECT_EQ (userGestures, 2);
        // The distance is measured from the value at the last call of the hook, here 0.006, and
        // not from the press. The last drag goes from there back to 0, which is 0.006 again: the
        // direction does not matter.
        dragUp (11.0f);                 // 0.005 further
        EXPECT_EQ (userGestures, 2);
        dragUp (0.0f);                  // back down by 0.006
        EXPECT_EQ (userGestures, 3);
        release();

        press (centre(), juce::ModifierKeys::rightButtonModifier);
        release();
        EXPECT_EQ (userGestures, 3) << "a right-button press starts no gesture";
    }

    TEST_F (KnobFixture, ADragIsOneHostGestureWithChangesAboveOneMillionthOnly)
    {
        attach (*processor.drive);
        const auto start = normalised (*processor.drive);

        // The gesture opens at the press, before any movement.
        pressCentre();
        EXPECT_EQ (host.describe(), "begin");

        dragUp (0.0005f);               // 5e-7 of the travel: not sent
        // Each move is compared with the last value sent, not with the previous mouse position, so
        // slow movement adds up until it passes one millionth and is sent.
        dragUp (0.0009f);               // 9e-7 from the value: not sent
        EXPECT_EQ (host.count (Kind::value), 0);
        EXPECT_FLOAT_EQ (normalised (*processor.drive), start);

        dragUp (0.002f);                // 2e-6
        EXPECT_EQ (host.count (Kind::value), 1);
        // The reference is now 2e-6, the value just sent, so 2.5e-6 is too close to it.
        dragUp (0.0025f);               // 5e-7 further: not sent
        EXPECT_EQ (host.count (Kind::value), 1);
        dragUp (100.0f);
        // 100 pixels are 0.1 of the travel. It goes out as one value, however far the jump.
        EXPECT_EQ (host.count (Kind::value), 2);
        EXPECT_NEAR (normalised (*processor.drive), start + 0.1f, 1e-6f);

        release();
        EXPECT_EQ (host.describe(), "begin value value end");
    }

    // The right button never turns the knob: no value, no host gesture, no gesture hook;
    // a left drag afterwards works as ever.
    TEST_F (KnobFixture, ARightButtonDragTurnsNothing)
    {
        attach (*processor.drive);
        const auto start = normalised (*processor.drive);
        const auto right = juce::ModifierKeys::rightButtonModifier;

        press (centre(), right);
        dragUp (50.0f, right);
        dragUp (120.0f, right);
        // Here the release still names the right button, so the knob has to ignore that as well as
        // the press and the drags.
        release (right);

        EXPECT_FLOAT_EQ (normalised (*processor.drive), start);
        EXPECT_EQ (host.describe(), "");
        EXPECT_EQ (userGestures, 0);

        pressCentre();
        dragUp (100.0f);
        release (juce::ModifierKeys::leftButtonModifier);
        EXPECT_EQ (host.describe(), "begin value end");
        EXPECT_NEAR (normalised (*processor.drive), start + 0.1f, 1e-6f);
    }

    TEST_F (KnobFixture, APressAndReleaseWithoutMoveSendsNoValue)
    {
        // The host still gets a matched pair, even though the value between them did not change.
        attach (*processor.drive);
        pressCentre();
        release();
        EXPECT_EQ (host.describe(), "begin end");
    }

    // The multi-band binding drives a juce::ParameterAttachment from the slider's hooks; the
    // knob ends its drag while it is still whole, so the host gesture closes.
    TEST_F (KnobFixture, DeletingTheKnobMidDragClosesTheGesture)
    {
        // Parameter changes are written to the knob without notification, otherwise they would
        // come back through onValueChange. The binding lives outside the knob and must outlive it,
        // because deleting the knob mid-drag calls onDragEnd, which uses it.
        juce::ParameterAttachment binding (*processor.drive, [this] (float v) { knob->setValue (v, juce::dontSendNotification); });
        knob->setRange (0.0, 1.0);
        knob->onDragStart = [&binding] { binding.beginGesture(); };
        knob->onValueChange = [this, &binding] { binding.setValueAsPartOfGesture ((float) knob->getValue()); };
        knob->onDragEnd = [&binding] { binding.endGesture(); };
        host.events.clear();

        pressCentre();
        dragUp (50.0f);
        EXPECT_TRUE (host.isGestureOpen());

        // The drag has to end while the hooks can still run. Without that the host would be left
        // with a begin and no end.
        knob.reset();
        EXPECT_EQ (host.describe(), "begin value end");
        EXPECT_FALSE (host.isGestureOpen());
    }

    TEST_F (KnobFixture, EndDragClosesTheGestureBeforeAnOwnerDropsItsAttachment)
    {
        attach (*processor.drive);
        pressCentre();
        dragUp (50.0f);

        // The attachment forwards the end of the drag to the host, so the drag must be ended while
        // it still exists.
        knob->endDrag();
        attachment.reset();
        EXPECT_EQ (host.describe(), "begin value end");

        // Neither a second endDrag() nor the late release may send another end.
        knob->endDrag();                // nothing open any more
        release();                      // the mouse comes up later
        EXPECT_EQ (host.describe(), "begin value end");
    }

    //==============================================================================
    struct ClickCase
    {
        // The centre runs from 0.3 up to but not including 0.7 on both axes, and a point must be
        // inside on both: (0.699, 0.699) opens the editor, (0.7, 0.5) resets.
        float x, y;      // as fractions of the knob's size
        bool opensEditor;
    };

    // Lets a failing case print its fields instead of its raw bytes.
    std::ostream& operator<< (std::ostream& out, const ClickCase& c) { return out << c.x << "," << c.y; }

    class KnobDoubleClick : public KnobFixture, public ::testing::WithParamInterface<ClickCase> {};

    TEST_P (KnobDoubleClick, OpensTheEditorInTheCentreAndResetsElsewhere)
    {
        int resets = 0;
        // With this hook set, the outcome is seen as a count; a double-click that opens the editor
        // must leave it at 0.
        knob->onDoubleClickReset = [&resets] { ++resets; };
        doubleClickAt ({ GetParam().x * 122.0f, GetParam().y * 122.0f });

        EXPECT_EQ (knob->getValueEditor() != nullptr, GetParam().opensEditor);
        EXPECT_EQ (resets, GetParam().opensEditor ? 0 : 1);
    }

    INSTANTIATE_TEST_SUITE_P (Points, KnobDoubleClick, ::testing::Values (
        ClickCase { 0.3f, 0.3f, true }, ClickCase { 0.5f, 0.5f, true }, ClickCase { 0.699f, 0.699f, true },
        ClickCase { 0.7f, 0.5f, false }, ClickCase { 0.5f, 0.7f, false }, ClickCase { 0.29f, 0.5f, false },
        ClickCase { 0.05f, 0.95f, false }));

    TEST_F (KnobFixture, DoubleClickOutsideWithoutHookReturnsToTheDoubleClickValueAsOneGesture)
    {
        attach (*processor.drive);     // the attachment's double-click value is the default, 0.5
        // Moves the parameter off its default first, so that the reset has something to change;
        // the events of that move are cleared.
        knob->setValue (0.8, juce::sendNotificationSync);
        host.events.clear();

        doubleClickAt ({ 5.0f, 5.0f });
        EXPECT_DOUBLE_EQ (knob->getValue(), 0.5);
        // The reset is a complete gesture of its own, with no press or release around it.
        EXPECT_EQ (host.describe(), "begin value end");
    }

    TEST_F (KnobFixture, TheEditorShowsTheScaledValueAndStaysSingle)
    {
        knob->setRange (0.02, 100.0);
        knob->setValueDisplayScale (5.0);
        knob->setValue (2.0, juce::dontSendNotification);

        doubleClickAt (centre());
        auto* editor = knob->getValueEditor();
        ASSERT_NE (editor, nullptr);
        // The text is the value times the display scale, 2 * 5, with two decimals.
        EXPECT_EQ (editor->getText(), "10.00");
        // All five characters are selected, so the first key typed replaces the old number.
        EXPECT_EQ (editor->getHighlightedRegion(), juce::Range<int> (0, 5));
        // The editor covers the middle 0.4 of each side: 0.3 * 122 = 36.6 rounds to 37 and 0.4 *
        // 122 = 48.8 to 49.
        EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (37, 37, 49, 49));
        EXPECT_NEAR (editor->getFont().getHeight(), 0.124f * 122.0f, 1e-4f);

        doubleClickAt (centre());
        EXPECT_EQ (knob->getValueEditor(), editor) << "a second double-click does nothing";

        knob->setSize (200, 100);
        // A resize moves the open editor too: 0.3 and 0.4 of 200 by 100. The font height follows
        // the 200, giving 24.8.
        EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (60, 30, 80, 40));
        EXPECT_NEAR (editor->getFont().getHeight(), 0.124f * 200.0f, 1e-4f);
    }

    TEST_F (KnobFixture, TheEditorAcceptsOnlyNumberCharactersUpToTen)
    {
        doubleClickAt (centre());
        auto* editor = knob->getValueEditor();
        ASSERT_NE (editor, nullptr);
        editor->setText ({}, false);
        // insertTextAtCaret() goes through the input filter, which drops the x, the e and the
        // comma and keeps the rest in order. It does not check that the result is a number.
        editor->insertTextAtCaret ("4x2.5-e,9");
        EXPECT_EQ (editor->getText(), "42.5-9");
        // Six characters are in the editor already, so four of these ten fit.
        editor->insertTextAtCaret ("1234567890");
        EXPECT_EQ (editor->getText().length(), 10);
    }

    struct TypedCase
    {
        const char* text;
        double expected;     // the knob's value afterwards (range 0.02..100, display scale 5, from 2)
    };

    std::ostream& operator<< (std::ostream& out, const TypedCase& c) { return out << '"' << c.text << '"'; }

    class KnobTypedValue : public KnobFixture, public ::testing::WithParamInterface<TypedCase> {};

    TEST_P (KnobTypedValue, ParsesTheScaledNumberOrKeepsTheValue)
    {
        // A typed number is divided by the display scale and then clamped to the range: "25" gives
        // 5, and "9999" gives 1999.8, which becomes 100.
        knob->setRange (0.02, 100.0);
        knob->setValueDisplayScale (5.0);
        knob->setValue (2.0, juce::dontSendNotification);

        doubleClickAt (centre());
        typeAndReturn (GetParam().text);
        EXPECT_NEAR (knob->getValue(), GetParam().expected, 1e-9);
        EXPECT_EQ (knob->getValueEditor(), nullptr);
    }

    // The whole text has to be a plain number: surrounding spaces are allowed, but an exponent or
    // a comma keeps the old value of 2. Text without digits, such as "-" or nothing, is not
    // rejected.
    INSTANTIATE_TEST_SUITE_P (Texts, KnobTypedValue, ::testing::Values (
        TypedCase { "25", 5.0 },
        TypedCase { " 7.5 ", 1.5 },
        TypedCase { "10.00", 2.0 },
        TypedCase { "-", 0.02 },          // reads as 0, clamped to the range
        TypedCase { "", 0.02 },
        TypedCase { "-40", 0.02 },
        TypedCase { "9999", 100.0 },
        TypedCase { "12a", 2.0 },         // garbage keeps the value
        TypedCase { "1e3", 2.0 },
        TypedCase { "5,5", 2.0 }));

    // A knob that shows its values negated (the threshold: the value 18 shows " -18 dB")
    // opens its value editor on the number it shows and takes a typed number the same
    // way; a number typed without the sign that only reads as the level below zero is
    // taken as that level.
    struct ShownCase
    {
        double value;
        // The text expected in the editor on opening, sign included.
        const char* opensWith;
        const char* typed;
        double expected;     // range 0..60
    };

    std::ostream& operator<< (std::ostream& out, const ShownCase& c) { return out << c.value << " typed \"" << c.typed << '"'; }

    class KnobShownNegated : public KnobFixture, public ::testing::WithParamInterface<ShownCase> {};

    TEST_P (KnobShownNegated, TheEditorShowsAndTakesTheNumberAsTheKnobShowsIt)
    {
        const auto& c = GetParam();
        knob->setUnit ("dB", true);
        knob->setRange (0.0, 60.0);
        knob->setValue (c.value, juce::dontSendNotification);
        // The knob face shows whole decibels, so the expected text is cut at the decimal point:
        // "-18.00" becomes "-18 dB". This ties the editor's number to the one that is drawn.
        ASSERT_EQ (knob->getKnobLookAndFeel().getValueText (c.value, "dB", true, 1.0).trim(),
                   juce::String (c.opensWith).upToFirstOccurrenceOf (".", false, false) + " dB");

        doubleClickAt (centre());
        ASSERT_NE (knob->getValueEditor(), nullptr);
        EXPECT_EQ (knob->getValueEditor()->getText(), c.opensWith);
        typeAndReturn (c.typed);
        EXPECT_NEAR (knob->getValue(), c.expected, 1e-9);
    }

    // Typed numbers are negated back: "-6.5" gives 6.5, and "-75" gives 75, clamped to 60. An
    // unsigned "24" would mean -24, which is outside 0 to 60, so it is read as the level 24. Zero
    // is shown without a sign.
    INSTANTIATE_TEST_SUITE_P (Texts, KnobShownNegated, ::testing::Values (
        ShownCase { 18.0, "-18.00", "-24", 24.0 },
        ShownCase { 18.0, "-18.00", "24", 24.0 },
        ShownCase { 18.0, "-18.00", "-18.00", 18.0 },
        ShownCase { 18.0, "-18.00", "-6.5", 6.5 },
        ShownCase { 18.0, "-18.00", "-75", 60.0 },
        ShownCase { 18.0, "-18.00", "0", 0.0 },
        ShownCase { 0.0, "0.00", "-3", 3.0 },
        ShownCase { 60.0, "-60.00", "-", 0.0 }));

    TEST_F (KnobFixture, TheEditorClosesAfterItsReturnCallbackNotInsideIt)
    {
        knob->setRange (0.0, 10.0);
        doubleClickAt (centre());
        auto* editor = knob->getValueEditor();
        ASSERT_NE (editor, nullptr);
        editor->setText ("4", false);
        // Calls the callback directly. The value is set at once, but the editor has to survive
        // until the message loop runs, because deleting it here would destroy the object whose
        // callback is still running.
        editor->onReturnKey();

        EXPECT_DOUBLE_EQ (knob->getValue(), 4.0);
        EXPECT_EQ (knob->getValueEditor(), editor);
        GuiTest::pumpMessages();
        EXPECT_EQ (knob->getValueEditor(), nullptr);
    }

    TEST_F (KnobFixture, ATypedValueIsOneHostGestureAndGarbageSendsNothing)
    {
        attach (*processor.drive);
        knob->setValue (0.25, juce::sendNotificationSync);
        host.events.clear();

        doubleClickAt (centre());
        // The typed value travels as its own gesture, so the host sees a complete edit although no
        // drag took place.
        typeAndReturn ("0.75");
        EXPECT_EQ (host.describe(), "begin value end");
        EXPECT_FLOAT_EQ (normalised (*processor.drive), 0.75f);

        // The first text equals the current value, the second is no number, and the third differs
        // by 1e-7, below the one millionth that counts as a change. None of them may even open a
        // gesture.
        for (const auto* unchanged : { "0.75", "abc", "0.7500001" })
        {
            host.events.clear();
            doubleClickAt (centre());
            typeAndReturn (unchanged);
            EXPECT_EQ (host.describe(), "") << unchanged;
        }
    }

    TEST_F (KnobFixture, EscapeClosesTheEditorWithoutChangingTheValue)
    {
        knob->setValue (3.0, juce::dontSendNotification);
        doubleClickAt (centre());
        auto* editor = knob->getValueEditor();
        ASSERT_NE (editor, nullptr);
        // The pending text has to differ from the value, or the test could not tell a discarded
        // edit from an accepted one.
        editor->setText ("55", false);
        editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        EXPECT_EQ (knob->getValueEditor(), editor) << "closed from the message loop";
        GuiTest::pumpMessages();

        EXPECT_EQ (knob->getValueEditor(), nullptr);
        EXPECT_DOUBLE_EQ (knob->getValue(), 3.0);
    }

    TEST_F (KnobFixture, APressOutsideTheOpenEditorOnlyClosesIt)
    {
        attach (*processor.drive);
        doubleClickAt (centre());
        ASSERT_NE (knob->getValueEditor(), nullptr);
        // Counts from here, so that just the press below is judged.
        userGestures = 0;

        // The editor covers 37 to 86 on both axes, so this point is on the knob but outside the
        // editor. The press is used up by closing it at once, without the message loop, and the
        // drag and release that follow must find no drag to continue or end.
        press ({ 10.0f, 10.0f });
        EXPECT_EQ (knob->getValueEditor(), nullptr);
        dragUp (50.0f);
        release();
        EXPECT_EQ (userGestures, 0);
        EXPECT_EQ (host.describe(), "") << "no drag started";
    }
}
