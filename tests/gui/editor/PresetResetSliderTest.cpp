/*
 * Checks the slider's mapping between travel and value, its double click and the closing of a drag
 * in progress. The mapping depends on the public meterRangeDb, so the tests set it before they ask
 * for a proportion or a value. A table checks travel to value with fixed numbers, and a sweep then
 * runs values to travel and back. The remaining tests hand mouse events straight to the slider's
 * handlers, the last one with a parameter attached so that the drag shows up as a host gesture.
 */
#include "gui/editor/PresetResetSlider.h"
#include "presets/ParameterIds.h"
#include "support/GuiTestSupport.h"
#include "support/HostGestureRecorder.h"

#include <gtest/gtest.h>

namespace
{
    // At 0.035 the value is 48.1 less the meter range, so a 24 dB scale starts at 24.1. A
    // proportion of 0.5175 lies halfway between 0.035 and 1 and gives 24.1 + 12 = 36.1.
    struct ProportionCase
    {
        double proportion;
        float rangeDb;
        double value;
    };

    std::ostream& operator<< (std::ostream& os, const ProportionCase& c)
    {
        return os << c.proportion << " of a " << c.rangeDb << " dB scale";
    }

    struct LimitTravel : ::testing::TestWithParam<ProportionCase> {};
}

// The bottom of the travel is "unlimited"; from 0.035 up the limit runs from the meter's
// range to 0 dB, on the parameter's 0.1 grid.
TEST_P (LimitTravel, FollowsTheMeterScale)
{
    PresetResetSlider slider;
    slider.setRange (0.0, 48.1, 0.1);
    slider.meterRangeDb = GetParam().rangeDb;

    EXPECT_NEAR (slider.proportionOfLengthToValue (GetParam().proportion), GetParam().value, 1e-9);
}

// Travel below 0.035 has two outcomes: 0.01 falls to 0, while 0.0175, exactly half of 0.035,
// already takes the bottom of the scale.
INSTANTIATE_TEST_SUITE_P (Proportions, LimitTravel,
                          ::testing::Values (ProportionCase { 0.0, 24.0f, 0.0 }, ProportionCase { 0.01, 24.0f, 0.0 },
                                             ProportionCase { 0.0175, 24.0f, 24.1 }, ProportionCase { 0.035, 24.0f, 24.1 },
                                             ProportionCase { 0.035, 12.0f, 36.1 }, ProportionCase { 0.035, 48.0f, 0.1 },
                                             ProportionCase { 1.0, 24.0f, 48.1 }, ProportionCase { 0.5175, 24.0f, 36.1 }));

TEST (PresetResetSlider, ValuesMapBackOntoTheirOwnTravel)
{
    PresetResetSlider slider;
    slider.setRange (0.0, 48.1, 0.1);

    for (const auto range : { 4.0f, 12.0f, 24.0f, 48.0f })
    {
        slider.meterRangeDb = range;

        // Steps of 0.5 are exact in binary, so the loop reaches the range itself and tests both
        // ends of the scale.
        for (double db = 0.0; db <= range; db += 0.5)
        {
            const auto value = dbToGrLimit (db);
            EXPECT_NEAR (slider.proportionOfLengthToValue (slider.valueToProportionOfLength (value)), value, 1e-9)
                << db << " dB on " << range;
        }

        EXPECT_EQ (slider.valueToProportionOfLength (0.0), 0.0);
    }
}

TEST (PresetResetSlider, DoubleClickCallsTheResetHook)
{
    PresetResetSlider slider;
    slider.setSize (20, 200);
    slider.setRange (0.0, 48.1, 0.1);
    slider.setDoubleClickReturnValue (true, 10.0);
    slider.setValue (30.0);

    int resets = 0;
    // While a hook is set it replaces JUCE's own return value: the value stays at 30 instead of
    // going to 10.
    slider.onDoubleClickReset = [&resets] { ++resets; };
    slider.mouseDoubleClick (GuiTest::mouseEvent (slider, { 10.0f, 100.0f }, juce::ModifierKeys::leftButtonModifier, {}, 2));
    EXPECT_EQ (resets, 1);
    EXPECT_EQ (slider.getValue(), 30.0);

    slider.onDoubleClickReset = nullptr;
    slider.mouseDoubleClick (GuiTest::mouseEvent (slider, { 10.0f, 100.0f }, juce::ModifierKeys::leftButtonModifier, {}, 2));
    EXPECT_EQ (slider.getValue(), 10.0);
}

TEST (PresetResetSlider, EndDragClosesTheHostGestureOfADragInProgress)
{
    using Kind = GuiTest::HostGestureRecorder::Kind;
    GuiTest::ParameterProcessor processor;
    GuiTest::HostGestureRecorder host (processor);

    PresetResetSlider slider;
    slider.setSliderStyle (juce::Slider::LinearVertical);
    slider.setSize (20, 200);
    // Declared last so that it is destroyed first, while the slider and the parameter it refers to
    // still exist.
    juce::SliderParameterAttachment attachment (*processor.drive, slider);

    slider.mouseDown (GuiTest::mouseEvent (slider, { 10.0f, 100.0f }, juce::ModifierKeys::leftButtonModifier, { 10.0f, 100.0f }));
    slider.mouseDrag (GuiTest::mouseEvent (slider, { 10.0f, 60.0f }, juce::ModifierKeys::leftButtonModifier, { 10.0f, 100.0f },
                                           1, true));
    ASSERT_TRUE (slider.isDragOpen());
    ASSERT_TRUE (host.isGestureOpen());

    slider.endDrag();
    EXPECT_FALSE (slider.isDragOpen());
    EXPECT_EQ (host.count (Kind::begin), 1);
    EXPECT_EQ (host.count (Kind::end), 1);

    // With no drag open a further call must stay silent, or the host would get an end without a
    // begin.
    slider.endDrag();
    EXPECT_EQ (host.count (Kind::end), 1);
}
