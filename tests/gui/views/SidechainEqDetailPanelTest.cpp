/*
 * Drives a SidechainEqDetailPanel against a real processor and checks both directions: parameter
 * values that reach its controls through showBand and sync, and clicks, drags and typed text that
 * come back as host gestures. The fixture's show sets type and order, shows band 2 and then
 * empties the recorded host events, so what a test reads afterwards stems from its own actions.
 * Calls to the panel's hooks land in the fixture's counters and vectors. The later tests cover the
 * lists that open on the parent, the fonts, and the pixels of rendered images.
 */
#include "SidechainEqDetailPanelTestAccess.h"

#include "gui/BandEditWatch.h"
#include "gui/EditorPalette.h"
#include "gui/HostEventLog.h"
#include "gui/look/CustomLookAndFeel.h"
#include "gui/look/VelmorTypefaces.h"

#include <gtest/gtest.h>

namespace
{
    using Access = SidechainEqDetailPanelTestAccess;
    using Kind = GuiTest::HostGestureRecorder::Kind;

    // The order matters: the values are written to the type parameter, index the rows of the type
    // list and are compared with the button's iconType.
    enum Type { highPass, lowShelf, peak, highShelf, lowPass, harmonicPeak };

    /** A processor with its sidechain-EQ parameters, what the host hears from it, and a
        detail panel on a 950 x 700 parent showing band 2 at 180 x 64 (u = 1). */
    class SidechainEqDetailPanelTest : public ::testing::Test
    {
    protected:
        // addChildComponent leaves the panel invisible, so it is up to showBand to make it appear.
        // The hooks only record what they are told, except onPointDragStart, whose answer decides
        // whether a drag begins.
        void SetUp() override
        {
            parent.setSize (950, 700);
            parent.addChildComponent (panel);
            panel.setBounds (300, 300, 180, 64);
            panel.onPointDragStart = [this] (int b) { dragStarts.push_back (b); return acceptDrag; };
            panel.onPointDrag = [this] (juce::Point<int> offset) { dragOffsets.push_back (offset); };
            panel.onPointDragEnd = [this] { ++dragEnds; };
            panel.onEscapeKey = [this] { ++escapes; };
            panel.onRemovePoint = [this] { ++removals; };
        }

        // The parameters are set before showBand so that the panel reads them as it opens. The
        // events are cleared last because setting a parameter is itself heard by the host
        // recorder. Called again while band 2 is shown, it does not end open drags or lists, as
        // showing the same band leaves them alone.
        void show (int type, float order = 2.0f)
        {
            set ("_type", (float) type);
            set ("_order", order);
            panel.showBand (2);
            host.events.clear();
        }

        void set (const juce::String& suffix, float value) { setPlainValue (processor, "scEq2" + suffix, value); }
        float value (const juce::String& suffix) { return plainValue (processor, "scEq2" + suffix); }

        juce::String events() { return HostEventLog::describe (processor, host).joinIntoString (", "); }

        /** A mouse event on the panel at a screen position, wherever the panel is now. */
        juce::MouseEvent onPanelAt (juce::Point<int> screen, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
        {
            // The position is converted anew for every event because a drag moves the panel: once
            // it has gone from x = 300 to 340, the same screen point lies 40 pixels further left
            // inside it.
            return GuiTest::mouseEvent (panel, panel.getLocalPoint (nullptr, screen).toFloat(), mods);
        }

        static bool escape (SidechainEqDetailPanel& p, juce::ModifierKeys mods = {})
        {
            return p.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, mods, 0));
        }

        // Declared first because the recorder and the panel are built from it. Members are
        // destroyed in reverse order, so the panel goes before its parent and both go before the
        // processor.
        NewProjectAudioProcessor processor;
        GuiTest::HostGestureRecorder host { processor };
        juce::Component parent;
        SidechainEqDetailPanel panel { processor.parameters };

        // What the onPointDragStart hook answers; false refuses the drag.
        bool acceptDrag = true;
        std::vector<int> dragStarts;
        std::vector<juce::Point<int>> dragOffsets;
        int dragEnds = 0, escapes = 0, removals = 0;
    };
}

//==============================================================================
TEST_F (SidechainEqDetailPanelTest, StartsHiddenAndShowsTheBandItIsGiven)
{
    EXPECT_FALSE (panel.isVisible());
    EXPECT_EQ (panel.getBand(), -1);
    EXPECT_FALSE (Access::spread (panel).isVisible());

    show (peak);
    EXPECT_TRUE (panel.isVisible());
    EXPECT_EQ (Access::title (panel).getText(), "EQ BAND 2");
    EXPECT_EQ (Access::typeButton (panel).getButtonText(), "Peak");
    EXPECT_EQ (Access::typeButton (panel).iconType, peak);
    // One unit of order is 6 dB/oct, so order 2 reads as 12. For a harmonic peak the same
    // parameter is a count, and 5 reads as "5x" below.
    EXPECT_EQ (Access::slope (panel).getText(), "12 dB/oct");
    EXPECT_TRUE (Access::timerRunning (panel));
    EXPECT_EQ (Access::timerInterval (panel), 55);

    // The timer follows the host.
    set ("_type", (float) harmonicPeak);
    set ("_order", 5.0f);
    set ("_spread", 40.0f);
    set ("_parity", 2.0f);
    host.events.clear();
    // Calling sync directly spares the test from waiting for the 55 ms timer.
    Access::sync (panel);
    EXPECT_EQ (Access::typeButton (panel).getButtonText(), "Harmonic");
    EXPECT_EQ (Access::slope (panel).getText(), "5x");
    EXPECT_EQ (Access::spread (panel).getText(), "40.0 %");
    EXPECT_EQ (Access::parityButton (panel).getButtonText(), "Even");
    EXPECT_TRUE (Access::parityRow (panel, 2).selected);
    EXPECT_TRUE (Access::spread (panel).isVisible());
    EXPECT_TRUE (Access::typeRow (panel, harmonicPeak).selected);
    EXPECT_FALSE (Access::typeRow (panel, peak).selected);

    // Hiding stops the timer.
    panel.showBand (0);
    EXPECT_FALSE (panel.isVisible());
    EXPECT_FALSE (Access::timerRunning (panel));
    // Neither taking over the host's values nor hiding the panel may write a parameter; the events
    // were cleared after the last value was set.
    EXPECT_TRUE (host.events.empty()) << events();
}

// The unit is width / 180, so the third case is the first with every number doubled. In both
// layouts the slope box ends at 173, 7 units from the right edge. The harmonic peak gives its type
// button more room, 113 instead of 94, and has a further row at y = 62, which is why it is 94 high
// instead of 64.
TEST_F (SidechainEqDetailPanelTest, LaysItselfOutInUnitsOfAHundredAndEightiethOfItsWidth)
{
    struct Case { int type, width; juce::Rectangle<int> switchBounds, remove, title, typeButton, slope; };

    for (const auto& c : { Case { peak, 180, { 148, 7, 19, 19 }, { 121, 5, 23, 23 }, { 7, 5, 106, 23 }, { 7, 32, 94, 24 }, { 105, 32, 68, 24 } },
                           Case { harmonicPeak, 180, { 148, 7, 19, 19 }, { 121, 5, 23, 23 }, { 7, 5, 106, 23 }, { 7, 32, 113, 24 }, { 126, 32, 47, 24 } },
                           Case { peak, 360, { 296, 14, 38, 38 }, { 242, 10, 46, 46 }, { 14, 10, 212, 46 }, { 14, 64, 188, 48 }, { 210, 64, 136, 48 } } })
    {
        show (c.type);
        // Multiplying before dividing keeps the integer height exact: 360 * 64 / 180 = 128,
        // whereas 64 / 180 alone would be 0.
        panel.setSize (c.width, c.type == harmonicPeak ? c.width * 94 / 180 : c.width * 64 / 180);

        const auto name = "type " + juce::String (c.type) + " width " + juce::String (c.width);
        EXPECT_EQ (Access::enableSwitch (panel).getBounds(), c.switchBounds) << name;
        EXPECT_EQ (Access::removeButton (panel).getBounds(), c.remove) << name;
        EXPECT_EQ (Access::title (panel).getBounds(), c.title) << name;
        EXPECT_EQ (Access::typeButton (panel).getBounds(), c.typeButton) << name;
        EXPECT_EQ (Access::slope (panel).getBounds(), c.slope) << name;
        EXPECT_EQ (Access::menuRowHeight (panel), juce::roundToInt (22.0f * (float) c.width / 180.0f)) << name;
        EXPECT_EQ (Access::spread (panel).isVisible(), c.type == harmonicPeak) << name;

        // The caption, the spread box and the parity button share the extra row: 7 to 54, 54 to
        // 107, and 111 to 173.
        if (c.type == harmonicPeak)
        {
            EXPECT_EQ (Access::spreadCaption (panel).getBounds(), juce::Rectangle<int> (7, 62, 47, 24));
            EXPECT_EQ (Access::spread (panel).getBounds(), juce::Rectangle<int> (54, 62, 53, 24));
            EXPECT_EQ (Access::parityButton (panel).getBounds(), juce::Rectangle<int> (111, 62, 62, 24));
        }
    }
}

//==============================================================================
TEST_F (SidechainEqDetailPanelTest, ChoosingATypeWritesTheSlopeItNeedsThenTheTypeEachAsItsOwnGesture)
{
    // heard is the full event text, so both a missing and an additional event fail the case;
    // orderAfter is the parameter's value once the type has changed.
    struct Case { int from; float order; int to; const char* heard; float orderAfter; };

    // A slope the new type can take stays: 8 for a peak, 1 for a high pass. Otherwise it is
    // changed first, so it already fits when the new type arrives: 40 comes down to 16 for a peak,
    // 0.5 goes up to 1 for a low shelf, and a peak's 2 becomes 8 harmonic peaks.
    for (const auto& c : {
             Case { peak, 2.0f, harmonicPeak, "begin scEq2_order, value scEq2_order, end scEq2_order, "
                                              "begin scEq2_type, value scEq2_type, end scEq2_type", 8.0f },
             Case { harmonicPeak, 8.0f, peak, "begin scEq2_type, value scEq2_type, end scEq2_type", 8.0f },
             Case { harmonicPeak, 40.0f, peak, "begin scEq2_order, value scEq2_order, end scEq2_order, "
                                               "begin scEq2_type, value scEq2_type, end scEq2_type", 16.0f },
             Case { lowShelf, 1.0f, highPass, "begin scEq2_type, value scEq2_type, end scEq2_type", 1.0f },
             Case { highPass, 0.5f, lowShelf, "begin scEq2_order, value scEq2_order, end scEq2_order, "
                                              "begin scEq2_type, value scEq2_type, end scEq2_type", 1.0f },
             // The type the band already has: nothing at all.
             Case { peak, 2.0f, peak, "", 2.0f },
             Case { harmonicPeak, 12.0f, harmonicPeak, "", 12.0f } })
    {
        show (c.from, c.order);
        panel.setTypeMenuOpen (true);
        ASSERT_TRUE (panel.isTypeMenuOpen());

        Access::typeRow (panel, c.to).triggerClick();
        // triggerClick posts a message instead of clicking at once, so the messages must run
        // before anything is checked. The same holds for the other clicks in these tests.
        GuiTest::pumpMessages (5);

        const auto name = juce::String (c.from) + " -> " + juce::String (c.to);
        EXPECT_EQ (events(), c.heard) << name;
        EXPECT_NEAR (value ("_order"), c.orderAfter, 1.0e-4f) << name;
        EXPECT_EQ ((int) value ("_type"), c.to) << name;
        // The list closes after a choice even when the row was the type the band already had.
        EXPECT_FALSE (panel.isTypeMenuOpen()) << name;
        EXPECT_EQ (panel.getTypeIndex(), c.to) << name;
    }

    // The harmonic peak shows its count and speaks of harmonic peaks.
    show (peak, 2.0f);
    // The list is closed here; its row still sets the type when clicked.
    Access::typeRow (panel, harmonicPeak).triggerClick();
    GuiTest::pumpMessages (5);
    EXPECT_EQ (Access::slope (panel).getText(), "8x");
    EXPECT_TRUE (Access::slope (panel).getTooltip().contains ("harmonic peaks"));
}

TEST_F (SidechainEqDetailPanelTest, TheSwitchShowsOnlyOnAsOnAndWritesOnOrMutedNeverOff)
{
    // The parameter has three states, 0 on, 1 muted and 2 off, while the switch has two, so muted
    // and off look alike. The loop ends with the band off, which is where the clicks below start.
    for (const auto& [state, shownOn] : { std::pair { 0, true }, std::pair { 1, false }, std::pair { 2, false } })
    {
        set ("_en", (float) state);
        show (peak);
        EXPECT_EQ (Access::enableSwitch (panel).getToggleState(), shownOn) << state;
    }

    // Off (2) shows the switch off; switching on writes 0, switching off again 1.
    auto& power = Access::enableSwitch (panel);
    power.triggerClick();
    GuiTest::pumpMessages (5);
    // From off, the first click gives 0 and the second 1; the state 2 does not come back through
    // the switch.
    EXPECT_EQ ((int) value ("_en"), 0);
    power.triggerClick();
    GuiTest::pumpMessages (5);
    EXPECT_EQ ((int) value ("_en"), 1);
    EXPECT_EQ (HostEventLog::gestures (processor, host), "begin scEq2_en, end scEq2_en, begin scEq2_en, end scEq2_en");

    // Values the sync pushes in write nothing.
    host.events.clear();
    set ("_en", 0.0f);
    // Cleared again because set itself is heard by the host; what remains afterwards could come
    // only from sync.
    host.events.clear();
    Access::sync (panel);
    EXPECT_TRUE (host.events.empty()) << events();
}

TEST_F (SidechainEqDetailPanelTest, ParityRowsAndTheRemoveButtonReachTheirParameterAndHook)
{
    // Parity 1 is Odd and 2 is Even. The list closes itself after the choice, as the type list
    // does.
    show (harmonicPeak, 8.0f);
    panel.setParityMenuOpen (true);
    ASSERT_TRUE (panel.isParityMenuOpen());
    Access::parityRow (panel, 1).triggerClick();
    GuiTest::pumpMessages (5);
    EXPECT_EQ ((int) value ("_parity"), 1);
    EXPECT_EQ (events(), "begin scEq2_parity, value scEq2_parity, end scEq2_parity");
    EXPECT_EQ (Access::parityButton (panel).getButtonText(), "Odd");
    EXPECT_FALSE (panel.isParityMenuOpen());

    Access::removeButton (panel).triggerClick();
    GuiTest::pumpMessages (5);
    EXPECT_EQ (removals, 1);

    // The parity list opens only for a harmonic peak.
    show (peak);
    panel.setParityMenuOpen (true);
    // The request is ignored for a plain peak, which has no parity button in its layout.
    EXPECT_FALSE (panel.isParityMenuOpen());
}

//==============================================================================
TEST_F (SidechainEqDetailPanelTest, ValueDragsHoldOneGestureFromPressToRelease)
{
    show (highPass, 2.0f);
    auto& slope = Access::slope (panel);
    const auto centre = slope.getLocalBounds().getCentre().toFloat();
    // Builds an event dy pixels from the label's centre with the press position kept at the
    // centre. It counts as dragged when dy is not zero, so the same helper serves the press and
    // the moves.
    const auto at = [&] (float dy) { return GuiTest::mouseEvent (slope, centre.translated (0.0f, dy), juce::ModifierKeys::leftButtonModifier, centre, 1, dy != 0.0f); };

    // One step of 1 dB/oct per 180 / 96 pixels (the label's parent is the panel): 10
    // pixels up are five steps, 30 pixels sixteen.
    slope.mouseDown (at (0.0f));
    EXPECT_TRUE (Access::slopeGestureOpen (panel));
    slope.mouseDrag (at (-10.0f));
    slope.mouseDrag (at (-30.0f));
    slope.mouseUp (at (-30.0f));

    // Two drag events give two values inside one begin and end, and the release adds no third
    // value.
    EXPECT_EQ (HostEventLog::gestures (processor, host), "begin scEq2_order, end scEq2_order");
    EXPECT_EQ (host.count (Kind::value), 2);
    // The distance counts from the press, not from the previous event: 30 pixels are 16 steps in
    // total, not 5 + 16. Each step is a sixth of an order, so 12 dB/oct becomes 28, an order of
    // about 4.67.
    EXPECT_NEAR (value ("_order"), 2.0f + 16.0f / 6.0f, 1.0e-4f);
    EXPECT_FALSE (Access::slopeGestureOpen (panel));

    // The spread sends every step inside its gesture.
    show (harmonicPeak, 8.0f);
    set ("_spread", 50.0f);
    host.events.clear();
    // The label has to take over 50 before the press, since the drag starts from the value it
    // holds.
    Access::sync (panel);
    auto& spread = Access::spread (panel);
    const auto c = spread.getLocalBounds().getCentre().toFloat();
    spread.mouseDown (GuiTest::mouseEvent (spread, c));
    spread.mouseDrag (GuiTest::mouseEvent (spread, c.translated (0.0f, -20.0f), juce::ModifierKeys::leftButtonModifier, c, 1, true));
    spread.mouseUp (GuiTest::mouseEvent (spread, c.translated (0.0f, -20.0f), {}, c));
    EXPECT_EQ (events(), "begin scEq2_spread, value scEq2_spread, end scEq2_spread");
    EXPECT_NEAR (value ("_spread"), 61.0f, 1.0e-3f);     // eleven steps of 1 %
}

TEST_F (SidechainEqDetailPanelTest, TypedValuesAreOneGestureEach)
{
    // The parameter keeps what was typed, 9.6 / 6 = 1.6, while the text is rounded to 10 dB/oct.
    show (highPass, 2.0f);
    auto& slope = Access::slope (panel);
    slope.showEditor();
    ASSERT_NE (slope.getCurrentTextEditor(), nullptr);
    slope.getCurrentTextEditor()->setText ("9.6", false);
    // false keeps the typed text; true would discard it and nothing would be written.
    slope.hideEditor (false);
    EXPECT_EQ (events(), "begin scEq2_order, value scEq2_order, end scEq2_order");
    EXPECT_NEAR (value ("_order"), 1.6f, 1.0e-4f);
    EXPECT_EQ (slope.getText(), "10 dB/oct");

    show (harmonicPeak, 8.0f);
    auto& spread = Access::spread (panel);
    spread.showEditor();
    spread.getCurrentTextEditor()->setText ("33.33", false);
    spread.hideEditor (false);
    EXPECT_EQ (events(), "begin scEq2_spread, value scEq2_spread, end scEq2_spread");
    // The spread is kept to one decimal, so 33.33 is stored as 33.3.
    EXPECT_NEAR (value ("_spread"), 33.3f, 1.0e-3f);
}

// A typed or Shift-dragged slope on a half of a whole dB/oct shows rounded to the even
// number, and keeps showing it once the panel reads it back from the parameter.
TEST_F (SidechainEqDetailPanelTest, SlopesOnAHalfShowTheEvenNumberAfterTypingAndAfterAShiftDrag)
{
    // typed lies midway between two whole numbers and shown is the even one: 14.5 goes down to 14,
    // 15.5 up to 16.
    struct Case { const char* typed; const char* shown; };
    auto& slope = Access::slope (panel);

    for (const auto type : { lowShelf, highPass })
        for (const auto& c : { Case { "14.5", "14 dB/oct" }, Case { "15.5", "16 dB/oct" }, Case { "24.5", "24 dB/oct" },
                               Case { "29.5", "30 dB/oct" }, Case { "50.5", "50 dB/oct" }, Case { "51.5", "52 dB/oct" } })
        {
            show (type, 2.0f);
            slope.showEditor();
            ASSERT_NE (slope.getCurrentTextEditor(), nullptr);
            slope.getCurrentTextEditor()->setText (c.typed, false);
            slope.hideEditor (false);
            // The text is now built from the parameter. 14.5 / 6 has no exact float, so the value
            // read back can lie a hair beside the half, and the text must not flip to 15 for that.
            Access::sync (panel);
            EXPECT_EQ (slope.getText(), juce::String (c.shown)) << "typed " << c.typed << ", type " << type;

            // From 0.1 dB/oct below, one Shift step up (2 pixels, one step per 180 / 96).
            show (type, (float) ((juce::String (c.typed).getDoubleValue() - 0.1) / 6.0));
            const auto centre = slope.getLocalBounds().getCentre().toFloat();
            const juce::ModifierKeys shift (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
            // With Shift a step is 0.1 dB/oct, so the drag goes from 14.4 to 14.5. The text is
            // checked three times: during the drag, after the release and after a sync, since each
            // of them may set it anew.
            slope.mouseDown (GuiTest::mouseEvent (slope, centre, shift));
            slope.mouseDrag (GuiTest::mouseEvent (slope, centre.translated (0.0f, -2.0f), shift, centre, 1, true));
            EXPECT_EQ (slope.getText(), juce::String (c.shown)) << "dragged to " << c.typed << ", type " << type;
            slope.mouseUp (GuiTest::mouseEvent (slope, centre.translated (0.0f, -2.0f), {}, centre));
            Access::sync (panel);
            EXPECT_EQ (slope.getText(), juce::String (c.shown)) << "released at " << c.typed << ", type " << type;
        }
}

// Three things are left open at once: a slope drag with its gesture, the parity list and the
// spread's text editor. Showing band 2 again must disturb none of them, while band 3 must end all
// three.
TEST_F (SidechainEqDetailPanelTest, AnotherBandEndsEveryDragAndGestureButTheSameBandKeepsThem)
{
    show (harmonicPeak, 8.0f);
    auto& slope = Access::slope (panel);
    const auto c = slope.getLocalBounds().getCentre().toFloat();
    slope.mouseDown (GuiTest::mouseEvent (slope, c));
    panel.setParityMenuOpen (true);
    Access::spread (panel).showEditor();

    // The same band again: nothing ends.
    panel.showBand (2);
    EXPECT_TRUE (Access::slopeGestureOpen (panel));
    EXPECT_TRUE (slope.dragging);
    EXPECT_TRUE (panel.isParityMenuOpen());
    EXPECT_TRUE (Access::spread (panel).isBeingEdited());

    panel.showBand (3);
    EXPECT_FALSE (Access::slopeGestureOpen (panel));
    EXPECT_FALSE (slope.dragging);
    EXPECT_FALSE (panel.isParityMenuOpen());
    EXPECT_FALSE (Access::spread (panel).isBeingEdited());
    EXPECT_FALSE (host.isGestureOpen());
    // The gesture ends on scEq2_order, the parameter it began on, although the panel has moved on
    // to band 3. The spread's editor closes without writing, as its text was not changed.
    EXPECT_EQ (HostEventLog::gestures (processor, host), "begin scEq2_order, end scEq2_order");
    EXPECT_EQ (Access::title (panel).getText(), "EQ BAND 3");
}

//==============================================================================
TEST_F (SidechainEqDetailPanelTest, DraggingTheBackgroundDragsThePointAndKeepsThePanelInsideItsParent)
{
    // Events go straight to the panel, so it does not matter that (90, 50) lies within the type
    // button's bounds. The positions are screen positions because the panel moves under the
    // pointer.
    show (peak);
    const auto start = panel.getScreenPosition() + juce::Point<int> (90, 50);
    panel.mouseDown (onPanelAt (start));
    ASSERT_EQ (dragStarts, std::vector<int> { 2 });
    EXPECT_TRUE (panel.isPointDragActive());

    panel.mouseDrag (onPanelAt (start + juce::Point<int> (40, -20)));
    // 300 + 40 and 300 - 20. The next offset also counts from the press, so y becomes 300 + 10 =
    // 310 and not 290.
    EXPECT_EQ (panel.getPosition(), juce::Point<int> (340, 280));

    // 500 pixels beyond the right edge: flush with it, the hook hears the whole offset.
    panel.mouseDrag (onPanelAt (start + juce::Point<int> (970, 10)));
    // Unclamped, the panel would start at x = 1270 and end at 1450, 500 beyond the parent's 950.
    // The panel stops at 770, but the hook still gets 970, so the point is not held back by the
    // panel's width.
    EXPECT_EQ (panel.getPosition(), juce::Point<int> (950 - 180, 310));
    EXPECT_EQ (dragOffsets.back(), juce::Point<int> (970, 10));
    // Width and height packed into one number: moving against the edge must not shrink the panel.
    EXPECT_EQ (panel.getBounds().getWidth() * 1000 + panel.getHeight(), 180 * 1000 + 64);

    panel.mouseUp (onPanelAt (start + juce::Point<int> (970, 10), {}));
    EXPECT_EQ (dragEnds, 1);
    EXPECT_FALSE (panel.isPointDragActive());
}

// Three reasons to refuse a press. Without a band, or with the right button, the hook is not even
// asked; with consent withheld it is asked once, and the drag that follows neither moves the panel
// nor reports an offset.
TEST_F (SidechainEqDetailPanelTest, APressStartsNoDragWithoutBandOrConsentOrWithTheRightButton)
{
    const auto at = panel.getScreenPosition() + juce::Point<int> (90, 50);

    panel.mouseDown (onPanelAt (at));     // no band shown
    show (peak);
    panel.mouseDown (onPanelAt (at, juce::ModifierKeys::rightButtonModifier));
    EXPECT_TRUE (dragStarts.empty());

    acceptDrag = false;
    panel.mouseDown (onPanelAt (at));
    panel.mouseDrag (onPanelAt (at + juce::Point<int> (30, 0)));
    EXPECT_EQ (dragStarts.size(), 1u);
    EXPECT_TRUE (dragOffsets.empty());
    EXPECT_EQ (panel.getPosition(), juce::Point<int> (300, 300));
}

TEST_F (SidechainEqDetailPanelTest, ABandChangeOrTheEndOfThePanelEndsAPointDrag)
{
    show (peak);
    const auto at = panel.getScreenPosition() + juce::Point<int> (90, 50);
    panel.mouseDown (onPanelAt (at));
    // The drag belonged to band 2, so moving on to band 4 ends it without a mouse release.
    panel.showBand (4);
    EXPECT_EQ (dragEnds, 1);

    // Destroyed in the middle of a point drag and a slope drag.
    int endsOfDestroyed = 0;
    // A second panel on the same parameters, so its destruction can be watched while the fixture's
    // own panel lives on. The counter is declared before it because the hook is called from the
    // destructor.
    auto destroyed = std::make_unique<SidechainEqDetailPanel> (processor.parameters);
    parent.addAndMakeVisible (*destroyed);
    destroyed->setBounds (0, 0, 180, 64);
    destroyed->onPointDragStart = [] (int) { return true; };
    destroyed->onPointDragEnd = [&] { ++endsOfDestroyed; };
    destroyed->showBand (2);
    auto& slope = Access::slope (*destroyed);
    slope.mouseDown (GuiTest::mouseEvent (slope, { 5.0f, 5.0f }));
    destroyed->mouseDown (GuiTest::mouseEvent (*destroyed, { 90.0f, 50.0f }));
    ASSERT_TRUE (destroyed->isPointDragActive());
    ASSERT_TRUE (host.isGestureOpen());

    // The destructor has to finish both drags: the owner hears the end of the point drag, and the
    // host gets the end of the slope gesture, which otherwise would stay open with nobody left to
    // close it.
    destroyed.reset();
    EXPECT_EQ (endsOfDestroyed, 1);
    EXPECT_FALSE (host.isGestureOpen());
}

//==============================================================================
TEST_F (SidechainEqDetailPanelTest, EscapeClosesTheOpenListFirstThenReachesTheOwner)
{
    show (harmonicPeak, 8.0f);
    panel.setParityMenuOpen (true);

    // True means the key was used. The open list takes it, so the owner's hook hears nothing yet.
    EXPECT_TRUE (escape (panel));
    EXPECT_FALSE (panel.isParityMenuOpen());
    EXPECT_EQ (escapes, 0);

    panel.setTypeMenuOpen (true);
    // This overload is the one a key listener gets, here with the type button as the component
    // that had the focus. It must behave like the panel's own keyPressed.
    EXPECT_TRUE (panel.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey), &Access::typeButton (panel)));
    EXPECT_FALSE (panel.isTypeMenuOpen());
    EXPECT_EQ (escapes, 0);

    EXPECT_TRUE (escape (panel));
    EXPECT_EQ (escapes, 1);

    // Escape together with a modifier is not used, so it can go on to other components.
    for (const auto mods : { juce::ModifierKeys::shiftModifier, juce::ModifierKeys::ctrlModifier, juce::ModifierKeys::altModifier })
        EXPECT_FALSE (escape (panel, mods));

    EXPECT_FALSE (panel.keyPressed (juce::KeyPress ('a')));
    panel.onEscapeKey = nullptr;
    // With no list open and no hook set there is nothing to do, and the key is reported as unused.
    EXPECT_FALSE (escape (panel));
    EXPECT_EQ (escapes, 1);
}

TEST_F (SidechainEqDetailPanelTest, ListsLiveOnTheParentWhileOpenAndCloseOnPressesElsewhereHidingAndReparenting)
{
    show (harmonicPeak, 8.0f);
    auto& typeMenu = Access::typeMenu (panel);

    // Open: a child of the panel's parent in front of the panel; closed: nobody's child.
    panel.setTypeMenuOpen (true);
    EXPECT_EQ (typeMenu.getParentComponent(), &parent);
    // A higher child index is drawn later, so the list covers the panel where they overlap.
    EXPECT_GT (parent.getIndexOfChildComponent (&typeMenu), parent.getIndexOfChildComponent (&panel));
    EXPECT_TRUE (Access::typeButton (panel).menuOpen);

    // Presses on the opener keep it; presses elsewhere on the panel close it.
    Access::pressOn (panel, Access::typeButton (panel));
    // The opener must not close the list on the press; the click that follows could otherwise open
    // it again.
    EXPECT_TRUE (panel.isTypeMenuOpen());
    Access::pressOn (panel, Access::slope (panel));
    EXPECT_FALSE (panel.isTypeMenuOpen());
    EXPECT_EQ (typeMenu.getParentComponent(), nullptr);
    EXPECT_FALSE (Access::typeButton (panel).menuOpen);

    panel.setParityMenuOpen (true);
    Access::pressOn (panel, panel);
    EXPECT_FALSE (panel.isParityMenuOpen());

    // Opening one list closes the other.
    panel.setParityMenuOpen (true);
    panel.setTypeMenuOpen (true);
    EXPECT_FALSE (panel.isParityMenuOpen());
    EXPECT_TRUE (panel.isTypeMenuOpen());

    // The list is not a child of the panel, so hiding the panel does not hide it; it has to be
    // closed explicitly.
    panel.setVisible (false);
    EXPECT_FALSE (panel.isTypeMenuOpen());
    panel.setVisible (true);

    panel.setTypeMenuOpen (true);
    juce::Component otherParent;
    otherParent.setSize (950, 700);
    // Adding the panel to another parent takes it away from the first. A list left behind would
    // stay on a parent the panel no longer belongs to.
    otherParent.addChildComponent (panel);
    EXPECT_FALSE (panel.isTypeMenuOpen());
    EXPECT_EQ (typeMenu.getParentComponent(), nullptr);
    // otherParent ends with this test, and the panel goes back to the fixture's parent first.
    parent.addChildComponent (panel);

    // A hidden panel opens nothing.
    panel.showBand (0);
    panel.setTypeMenuOpen (true);
    EXPECT_FALSE (panel.isTypeMenuOpen());
}

TEST_F (SidechainEqDetailPanelTest, TheTypeListOpensTowardsTheSideWithRoomForItsSixRows)
{
    // The type button's bottom is 56 below the panel's top.
    struct Case { int below, above; bool down; int rowHeight; };

    // Six rows of 22 need 132. With 100 below and 300 above the list goes up; with 150 below it
    // goes down. When neither side has 132 it takes the larger one and shrinks its rows to fit:
    // 100 / 6 gives 16, and 90 / 6 gives 15.
    for (const auto& c : { Case { 100, 300, false, 22 }, Case { 150, 300, true, 22 }, Case { 100, 60, true, 16 },
                           Case { 60, 90, false, 15 } })
    {
        show (peak);
        panel.setTopLeftPosition (300, c.above);
        // Leaves exactly c.below pixels under the type button. The panel and the parent are placed
        // before the list opens, so that it finds this room.
        parent.setSize (950, c.above + 56 + c.below);
        panel.setTypeMenuOpen (true);

        const auto name = "below " + juce::String (c.below) + " above " + juce::String (c.above);
        const auto bounds = Access::typeMenu (panel).getBounds();
        EXPECT_EQ (bounds.getHeight(), 6 * c.rowHeight) << name;
        // Downwards the list starts at the button's bottom; upwards it ends at the panel's top,
        // not at the button's. In the first case that is 300 - 132 = 168.
        EXPECT_EQ (bounds.getY(), c.down ? c.above + 56 : c.above - 6 * c.rowHeight) << name;
        EXPECT_EQ (bounds.getX(), 307) << name;
        EXPECT_EQ (bounds.getWidth(), juce::roundToInt (1.1 * 113)) << name;   // round (0.6277778 x 180) = 113 > 94
        EXPECT_EQ (Access::typeRow (panel, 5).getBounds(), juce::Rectangle<int> (0, 5 * c.rowHeight, bounds.getWidth(), c.rowHeight)) << name;

        // The list follows the panel.
        panel.setTopLeftPosition (310, c.above);
        EXPECT_EQ (Access::typeMenu (panel).getX(), 317) << name;
        // Closed so that the next case chooses its side afresh.
        panel.setTypeMenuOpen (false);
    }
}

//==============================================================================
TEST (SidechainEqDetailPanelLook, TheValueBoxFontFollowsTheTypefaceAndScale)
{
    // The component ID marks a label as a value box; the plain label has none and keeps its own
    // font of 11, even once a typeface is set. The menu font takes editorFontHeight as it is,
    // without multiplying it by the scale of 2.
    SidechainEqDetailPanel::DetailLookAndFeel look;
    juce::Label box, plain;
    box.setComponentID (VelmorOptionsLookAndFeel::valueBoxId);
    plain.setFont (juce::Font (11.0f));
    look.scale = 2.0f;
    look.editorFontHeight = 26.6f;

    EXPECT_FLOAT_EQ (look.getLabelFont (box).getHeight(), 33.0f);
    EXPECT_FLOAT_EQ (look.getPopupMenuFont().getHeight(), 26.6f);

    look.typeface = VelmorTypefaces::getSharedRegular();
    ASSERT_NE (look.typeface, nullptr);
    // A typeface changes the name of the font, not its height.
    EXPECT_FLOAT_EQ (look.getLabelFont (box).getHeight(), 33.0f);
    EXPECT_EQ (look.getLabelFont (box).getTypefaceName(), look.typeface->getName());
    EXPECT_FLOAT_EQ (look.getLabelFont (plain).getHeight(), 11.0f);
    EXPECT_EQ (look.getPopupMenuFont().getTypefaceName(), look.typeface->getName());
}

namespace
{
    /** A type list of six rows 22 high in the editor's palette, row 2 chosen. */
    struct SixRowTypeMenu
    {
        SidechainEqDetailPanel::EqTypeMenu menu;
        std::array<VelmorOptionsActionButton, 6> rows;

        SixRowTypeMenu()
        {
            for (int i = 0; i < 6; ++i)
            {
                rows[(size_t) i].faceHidden = true;
                rows[(size_t) i].setButtonText ("Row " + juce::String (i));
                menu.addAndMakeVisible (rows[(size_t) i]);
                rows[(size_t) i].setBounds (0, 22 * i, 160, 22);
            }

            // Six rows of 22 fill the 132 exactly, so row n covers y from 22n up to 22n + 22 and
            // the tests can compute where to look.
            menu.setSize (160, 132);
            menu.setColoursAndFont (editorAccent, editorBackground, editorText, juce::Font (14.0f));
            menu.selectedIndex = 2;
        }
    };
}

TEST (SidechainEqDetailPanelLook, TheListFillsTheChosenRowWithTheAccentAndTheHoveredOneWithABrighterBackground)
{
    SixRowTypeMenu list;
    auto& menu = list.menu;
    auto& rows = list.rows;
    // Sets the hover state directly, so no mouse has to be moved.
    rows[4].setState (juce::Button::buttonOver);

    const auto image = GuiTest::renderComponent (menu, 1.0f);
    const auto base = editorBackground.darker (0.14f);
    // Near the right edge and halfway down the row, away from the icon and the text at the left.
    // For row 2 this is (155, 55).
    const auto at = [&] (int row) { return image.getPixelAt (155, 22 * row + 11); };

    // A distance of 1 allows for rounding when the colours are blended.
    EXPECT_LE (GuiTest::channelDistance (at (2), editorAccent.darker (0.82f)), 1);
    EXPECT_LE (GuiTest::channelDistance (at (4), base.brighter (0.075f)), 1);
    EXPECT_LE (GuiTest::channelDistance (at (0), base), 1);
}

// The chosen row draws its icon in its dark text colour; every other row, held down,
// hovered or plain, draws it in the accent.
TEST (SidechainEqDetailPanelLook, OnlyTheChosenRowDrawsItsIconInItsTextColour)
{
    SixRowTypeMenu list;
    auto& menu = list.menu;
    auto& rows = list.rows;
    rows[0].setState (juce::Button::buttonDown);
    rows[4].setState (juce::Button::buttonOver);

    const auto image = GuiTest::renderComponent (menu, 1.0f);

    // The icon sits in a box about 9 pixels wide centred 15.4 from the row's left.
    const auto accentPixels = [&] (int row)
    {
        // Counts pixels close to the accent in a 15 x 14 box around the icon that leaves out the
        // row's text. The distance of 60 also lets in part of the softened edges of thin strokes.
        return GuiTest::countWhere (image.getClippedImage ({ 8, 22 * row + 4, 15, 14 }), [] (juce::Colour c)
                                    { return GuiTest::channelDistance (c, editorAccent) < 60; });
    };

    struct Case { int row; const char* state; bool accent; };

    for (const auto& c : { Case { 0, "held", true }, Case { 1, "plain", true }, Case { 2, "chosen", false },
                           Case { 4, "hovered", true } })
    {
        // The chosen row must have no such pixel at all. Its background is the accent too, but
        // darkened far enough to stay outside the distance.
        if (c.accent)
            EXPECT_GT (accentPixels (c.row), 5) << c.state;
        else
            EXPECT_EQ (accentPixels (c.row), 0) << c.state;
    }
}

//==============================================================================
namespace
{
    /** The panel as the editor shows it: the editor's look and palette, sized for an
        editor width, over the editor's background with a blurred stand-in backdrop. */
    struct RenderedPanel
    {
        // The order of the members matters: the panel is destroyed before the parent, and the look
        // and the processor they use outlive both.
        NewProjectAudioProcessor processor;
        CustomLookAndFeel look;
        juce::Component parent;
        SidechainEqDetailPanel panel { processor.parameters };

        RenderedPanel (int type, int editorWidth, bool typeMenuOpen)
        {
            setPlainValue (processor, "scEq2_type", (float) type);
            // A harmonic peak reads this value as its number of peaks, the peak as a slope of 12
            // dB/oct.
            setPlainValue (processor, "scEq2_order", type == harmonicPeak ? 8.0f : 2.0f);
            look.setColours (editorBackground, editorAccent, editorText, juce::Font (14.0f));
            parent.setLookAndFeel (&look);

            const auto unit = (float) editorWidth / 950.0f;
            const auto w = juce::roundToInt (180.0f * unit);
            const auto h = juce::roundToInt ((type == harmonicPeak ? 94.0f : 64.0f) * unit);
            // At an editor width of 940 the peak panel is 178 x 63. With the list the parent is 63
            // + 168 = 231 high, which leaves about 160 pixels below the type button; six rows of
            // 22 need 132, so the list opens downwards at full size.
            parent.setSize (w + juce::roundToInt (40.0f * unit), h + juce::roundToInt ((typeMenuOpen ? 170.0f : 30.0f) * unit));
            parent.addChildComponent (panel);
            panel.setTypeface (VelmorTypefaces::getSharedRegular());
            panel.accentColour = editorAccent;
            panel.surfaceColour = editorBackground;
            panel.textColour = editorText;
            panel.setSwitchColours (editorAccent, editorAccent, editorText);
            // The colours above are plain fields, and assigning them tells the panel nothing, so
            // this call has to come after them.
            panel.updateStyling();
            panel.setBounds (juce::roundToInt (20.0f * unit), juce::roundToInt (15.0f * unit), w, h);
            panel.showBand (2);

            // Half the panel's size in each direction, and stretched when it is drawn.
            juce::Image backdrop (juce::Image::ARGB, w / 2, h / 2, true);
            {
                // The inner block ends the Graphics before the image is handed over, so the
                // drawing is finished by then.
                juce::Graphics g (backdrop);
                g.setGradientFill (juce::ColourGradient::horizontal (editorAccent.withAlpha (0.6f), 0.0f,
                                                                     editorBackground, (float) w / 2.0f));
                g.fillAll();
            }
            // The offset of -4 and the extra 8 in size let the backdrop reach 4 pixels past the
            // panel on every side.
            panel.setBackdrop (backdrop, { -4, -4 }, { w + 8, h + 8 });

            // Last, because a panel that shows no band opens no list, and the list is placed by
            // the panel's bounds.
            if (typeMenuOpen)
                panel.setTypeMenuOpen (true);
        }

        ~RenderedPanel()
        {
            // The open list is a child of the parent, so it is taken off first; then the parent
            // lets go of the look before the look is destroyed.
            panel.setTypeMenuOpen (false);
            parent.setLookAndFeel (nullptr);
        }

        juce::Image render (float scale) { return GuiTest::renderComponent (parent, scale, editorBackground); }
    };
}

// Three panels at two editor widths and two scales give twelve images, each written as a PNG for
// looking at. The checks count pixels instead of comparing whole images, so small differences in
// text rendering do not fail them.
TEST (SidechainEqDetailPanelPaint, RendersThePeakAndTheHarmonicPeakPanelAtTheEditorsSizes)
{
    struct Case { int type; const char* name; bool menu; };

    for (const auto& c : { Case { peak, "peak", false }, Case { harmonicPeak, "harmonic-peak", false },
                           Case { peak, "peak-type-list", true } })
        for (const auto editorWidth : { 940, 1880 })
            for (const auto scale : { 1.0f, 2.0f })
            {
                RenderedPanel r (c.type, editorWidth, c.menu);
                const auto image = r.render (scale);
                GuiTest::writePng (image, juce::String ("eq-detail-panel-") + c.name + "-" + juce::String (editorWidth)
                                              + "-x" + juce::String ((int) scale));

                const auto name = juce::String (c.name) + " " + juce::String (editorWidth) + " x" + juce::String (scale);
                const auto area = [&] (juce::Component& child)
                {
                    // Goes from the child to the panel, then to the parent, then to image pixels
                    // by the scale. It also works for a row of the list, which is not inside the
                    // panel, because both are under the same parent.
                    return (r.panel.getLocalArea (&child, child.getLocalBounds()) + r.panel.getPosition()).toFloat() * scale;
                };
                const auto bright = [] (juce::Colour px) { return px.getBrightness() > 0.6f; };
                // Strong red with clearly less blue. Greys and white fail it because their red and
                // blue are about equal.
                const auto accentish = [] (juce::Colour px) { return px.getRed() > 150 && px.getBlue() < 110 && px.getRed() > px.getBlue() + 60; };

                // Texts: the title and the slope value in light text, the switch in the accent.
                EXPECT_GT (GuiTest::countWhere (image.getClippedImage (area (Access::title (r.panel)).toNearestInt()), bright), 20) << name;
                EXPECT_GT (GuiTest::countWhere (image.getClippedImage (area (Access::slope (r.panel)).toNearestInt()), bright), 20) << name;
                EXPECT_GT (GuiTest::countWhere (image.getClippedImage (area (Access::enableSwitch (r.panel)).toNearestInt()), accentish), 5) << name;

                if (c.type == harmonicPeak)
                {
                    EXPECT_GT (GuiTest::countWhere (image.getClippedImage (area (Access::spread (r.panel)).toNearestInt()), bright), 10) << name;
                }

                if (c.menu)
                {
                    // The chosen row (Peak) of the list in the darkened accent.
                    const auto row = area (Access::typeRow (r.panel, peak));
                    // 4 units left of the row's right edge, where neither icon nor text is drawn.
                    // The offset grows with the scale like everything else in the image.
                    const auto px = image.getPixelAt ((int) (row.getRight() - 4.0f * scale), (int) row.getCentreY());
                    EXPECT_LE (GuiTest::channelDistance (px, editorAccent.darker (0.82f)), 2) << name;
                }
            }
}
