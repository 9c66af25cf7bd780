/*
 * Tests a label that holds a number, shows it as dB/oct, a multiplier or a percentage, and lets
 * the user type it or drag it. setMode chooses the unit by writing the label's public fields. The
 * text tests then convert in both directions without any mouse input. The drag tests call the
 * mouse handlers directly on a DragFixture, which records what the callbacks report. Each test
 * case starts from a fresh label or fixture, except the limit test, which sends several values
 * through one label.
 */
#include "gui/views/VelmorCompactEqOrderLabel.h"

#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    enum class Mode
    {
        slope,      // minimum 1/6 (high and low pass)
        shelf,      // minimum 1
        harmonic,
        percent
    };

    // Slope and shelf clear both flags and differ only in their minimum, which is an order of 6
    // dB/oct: 1/6 means 1 dB/oct, 1 means 6 dB/oct. Only fields are written here, so a value
    // already held is not limited again; call this before setValue.
    void setMode (VelmorCompactEqOrderLabel& label, Mode mode)
    {
        label.harmonicMode = mode == Mode::harmonic;
        label.percentMode = mode == Mode::percent;
        label.minimum = mode == Mode::slope ? 1.0 / 6.0 : (mode == Mode::percent ? 0.0 : 1.0);
    }

    const char* modeName (Mode mode)
    {
        switch (mode)
        {
            case Mode::slope:    return "slope";
            case Mode::shelf:    return "shelf";
            case Mode::harmonic: return "harmonic";
            case Mode::percent:  return "percent";
        }

        // Reached only by a value outside the enum. With no default case above, a compiler that
        // checks switches can point out a mode added without a name.
        return "";
    }

    /** A label in a parent 960 pixels wide: one drag step per 10 pixels. */
    struct DragFixture
    {
        // Declared before the label so that it is destroyed after it, and the label can still
        // leave a living parent.
        juce::Component parent;
        VelmorCompactEqOrderLabel label;
        std::vector<double> reported;
        int starts = 0, ends = 0;

        DragFixture()
        {
            parent.setSize (960, 200);
            parent.addAndMakeVisible (label);
            label.setBounds (100, 100, 60, 24);
            // The callbacks capture this, so a fixture must stay where it was built and not be
            // copied.
            label.onDragStart = [this] { ++starts; };
            label.onDragEnd = [this] { ++ends; };
            label.onValueChange = [this] (double v) { reported.push_back (v); };
        }

        // The offset dy counts from the fixed press point (30, 12), the centre of the label, and
        // not from the previous event. Negative is up: -30 gives y = -18, above the label's top
        // edge.
        juce::MouseEvent at (float dy, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
        {
            return GuiTest::mouseEvent (label, { 30.0f, 12.0f + dy }, mods, { 30.0f, 12.0f }, 1, dy != 0.0f);
        }
    };
}

TEST (VelmorCompactEqOrderLabel, ShowsValuesInTheUnitOfItsMode)
{
    struct Case { Mode mode; double value; const char* text; };

    // The dB/oct text is six times the value: 0.35 gives 2.1 and shows 2, while 16.5 gives 99 and
    // is held at 96, the text of the top order 16.
    for (const auto& c : { Case { Mode::percent, 75.0, "75.0 %" }, Case { Mode::percent, 120.0, "100.0 %" },
                           Case { Mode::harmonic, 8.0, "8x" }, Case { Mode::harmonic, 0.2, "1x" },
                           Case { Mode::harmonic, 80.0, "64x" }, Case { Mode::shelf, 2.0, "12 dB/oct" },
                           Case { Mode::slope, 0.35, "2 dB/oct" }, Case { Mode::slope, 0.2, "1 dB/oct" },
                           Case { Mode::slope, 16.5, "96 dB/oct" },
                           // 6 x 125/60 = 12.5: halves round to the even whole number.
                           Case { Mode::slope, 125.0 / 60.0, "12 dB/oct" }, Case { Mode::slope, 0.25, "2 dB/oct" } })
    {
        VelmorCompactEqOrderLabel label;
        setMode (label, c.mode);
        EXPECT_EQ (label.valueToText (c.value), c.text) << modeName (c.mode) << " " << c.value;
    }
}

TEST (VelmorCompactEqOrderLabel, ReadsTypedTextInItsUnitsAndResolution)
{
    struct Case { Mode mode; const char* text; double value; };

    // Typed dB/oct is divided by six and then limited: "97" would be 16.17 and becomes 16, and "3"
    // is 0.5, below the shelf minimum of 1. A comma counts as a decimal point, and text without a
    // number ends at the minimum.
    for (const auto& c : { Case { Mode::slope, "0", 1.0 / 6.0 }, Case { Mode::slope, "97", 16.0 },
                           Case { Mode::slope, "9.6", 1.6 }, Case { Mode::slope, "12,5", 125.0 / 60.0 },
                           Case { Mode::slope, " 24 dB/oct ", 4.0 }, Case { Mode::slope, "steep", 1.0 / 6.0 },
                           Case { Mode::shelf, "3", 1.0 },
                           // Typed halves of 0.1 dB/oct round away from zero.
                           Case { Mode::slope, "2.25", 23.0 / 60.0 },
                           Case { Mode::harmonic, "0.4", 1.0 }, Case { Mode::harmonic, "100", 64.0 },
                           Case { Mode::harmonic, "7.5", 8.0 }, Case { Mode::percent, "-5", 0.0 },
                           Case { Mode::percent, "33.33", 33.3 }, Case { Mode::percent, "12,25", 12.3 } })
    {
        VelmorCompactEqOrderLabel label;
        setMode (label, c.mode);
        EXPECT_NEAR (label.textToValue (c.text), c.value, 1.0e-12) << modeName (c.mode) << " '" << c.text << "'";
    }

    // Typed values come back as the texts the label shows.
    VelmorCompactEqOrderLabel slope;
    setMode (slope, Mode::slope);
    // The value keeps the typed tenth, 1.6 for 9.6 dB/oct; only the text is rounded to whole
    // dB/oct.
    EXPECT_EQ (slope.valueToText (slope.textToValue ("9.6")), "10 dB/oct");

    VelmorCompactEqOrderLabel harmonic;
    setMode (harmonic, Mode::harmonic);
    EXPECT_EQ (harmonic.valueToText (harmonic.textToValue ("0.4")), "1x");
    EXPECT_EQ (harmonic.valueToText (harmonic.textToValue ("100")), "64x");

    VelmorCompactEqOrderLabel percent;
    setMode (percent, Mode::percent);
    EXPECT_EQ (percent.valueToText (percent.textToValue ("33.33")), "33.3 %");
}

// A typed half of a whole dB/oct shows rounded to the even number, in both slope modes,
// whether the value comes straight from the text or back from a float parameter.
TEST (VelmorCompactEqOrderLabel, TypedHalvesShowRoundedToTheEvenWholeNumber)
{
    struct Case { const char* typed; const char* shown; };

    // Every typed number lies above 6 dB/oct, so the shelf minimum never interferes and both modes
    // must show the same text.
    for (const auto mode : { Mode::slope, Mode::shelf })
        for (const auto& c : { Case { "14.5", "14 dB/oct" }, Case { "15.5", "16 dB/oct" }, Case { "24.5", "24 dB/oct" },
                               Case { "29.5", "30 dB/oct" }, Case { "50.5", "50 dB/oct" }, Case { "51.5", "52 dB/oct" },
                               Case { "95.5", "96 dB/oct" }, Case { "29.4", "29 dB/oct" }, Case { "29.6", "30 dB/oct" } })
        {
            VelmorCompactEqOrderLabel label;
            setMode (label, mode);
            const auto v = label.textToValue (c.typed);
            EXPECT_EQ (label.valueToText (v), juce::String (c.shown)) << modeName (mode) << " '" << c.typed << "'";
            // Going through float can move 14.5 / 6 slightly, so six times it may land just beside
            // the half. The text must still round as a half, while 29.4 and 29.6 must not be taken
            // for one.
            EXPECT_EQ (label.valueToText ((double) (float) v), juce::String (c.shown)) << modeName (mode) << " '" << c.typed << "' as float";
        }
}

TEST (VelmorCompactEqOrderLabel, SetValueLimitsTheValueAndShowsItWithoutNotifying)
{
    VelmorCompactEqOrderLabel label;
    setMode (label, Mode::harmonic);
    int notified = 0;
    label.onTextChange = [&] { ++notified; };

    // NaN compares false with both limits, so a plain comparison could let it through; it has to
    // end at the minimum, 1.
    for (const auto& [in, shown] : { std::pair { 7.6, 8.0 }, std::pair { 0.0, 1.0 }, std::pair { 90.0, 64.0 },
                                     std::pair { std::nan (""), 1.0 } })
    {
        label.setValue (in);
        EXPECT_EQ (label.value, shown) << in;
        EXPECT_EQ (label.getText(), label.valueToText (shown));
    }

    EXPECT_EQ (notified, 0);
}

TEST (VelmorCompactEqOrderLabel, ThirtyPixelsUpAddThreeStepsOfTheMode)
{
    struct Case { Mode mode; bool shift; double start, expected; };

    // Three steps add 0.5 in slope mode, so one step is 1/6, or 1 dB/oct; shift makes it a tenth
    // of that. Harmonic 63 would reach 66 and stops at 64.
    for (const auto& c : { Case { Mode::slope, false, 2.0, 2.5 }, Case { Mode::slope, true, 2.0, 2.05 },
                           Case { Mode::harmonic, false, 8.0, 11.0 }, Case { Mode::percent, false, 50.0, 53.0 },
                           Case { Mode::percent, true, 50.0, 50.3 },
                           // Limited to the range: no value change at the top, none reported.
                           Case { Mode::slope, false, 16.0, 16.0 }, Case { Mode::harmonic, false, 63.0, 64.0 } })
    {
        DragFixture f;
        setMode (f.label, c.mode);
        f.label.setValue (c.start);
        const auto mods = c.shift ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier)
                                  : juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);

        f.label.mouseDown (f.at (0.0f, mods));

        // The stops fall between whole steps on purpose. Rounding each movement of 4, 10, 12 and 4
        // pixels by itself would give two steps, not three, so the travel has to be counted from
        // the press.
        for (const auto dy : { -4.0f, -14.0f, -26.0f, -30.0f })
            f.label.mouseDrag (f.at (dy, mods));

        // The release carries no modifiers, so ending the drag cannot depend on the button or
        // shift still being held.
        f.label.mouseUp (f.at (-30.0f, {}));

        const auto name = juce::String (modeName (c.mode)) + (c.shift ? " shift" : "");
        EXPECT_NEAR (f.label.value, c.expected, 1.0e-9) << name;
        EXPECT_EQ (f.starts, 1) << name;
        EXPECT_EQ (f.ends, 1) << name;
        EXPECT_FALSE (f.label.dragging) << name;

        if (c.expected == c.start)
            EXPECT_TRUE (f.reported.empty()) << name;
        else
            EXPECT_NEAR (f.reported.back(), c.expected, 1.0e-9) << name;
    }
}

TEST (VelmorCompactEqOrderLabel, RightButtonOrDisabledPressesStartNoDrag)
{
    {
        DragFixture f;
        f.label.mouseDown (f.at (0.0f, juce::ModifierKeys::rightButtonModifier));
        f.label.mouseDrag (f.at (-30.0f, juce::ModifierKeys::rightButtonModifier));
        EXPECT_EQ (f.starts, 0);
        EXPECT_TRUE (f.reported.empty());
    }
    {
        DragFixture f;
        // Disabling the parent is enough, because a JUCE component counts as disabled when any of
        // its parents is.
        f.parent.setEnabled (false);
        f.label.mouseDown (f.at (0.0f));
        f.label.mouseDrag (f.at (-30.0f));
        EXPECT_EQ (f.starts, 0);
        EXPECT_TRUE (f.reported.empty());
    }
}

TEST (VelmorCompactEqOrderLabel, ADoubleClickEndsTheDragAndOpensTheEditorOnlyWhenDoubleClickEditable)
{
    DragFixture f;
    // The arguments are: no editing on a single click, editing on a double click, and keeping the
    // text when focus is lost.
    f.label.setEditable (false, true, false);
    f.label.mouseDown (f.at (0.0f));
    // No mouseUp comes between, so the one counted end must come from the double click itself.
    f.label.mouseDoubleClick (f.at (0.0f));
    EXPECT_EQ (f.ends, 1);
    EXPECT_TRUE (f.label.isBeingEdited());

    // A single click never opens it.
    DragFixture g;
    g.label.setEditable (false, true, false);
    g.label.mouseDown (g.at (0.0f));
    g.label.mouseUp (g.at (0.0f, {}));
    EXPECT_FALSE (g.label.isBeingEdited());
}
