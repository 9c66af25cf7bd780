/*
 * Converts slider travel to a gain-reduction limit and back on a dB scale, and counts drag
 * notifications so that an open drag can be ended from outside.
 */
#include "PresetResetSlider.h"

#include "gui/look/PainterUnits.h"
#include "gui/look/SliderRelease.h"

#include <cmath>

PresetResetSlider::PresetResetSlider() = default;

PresetResetSlider::~PresetResetSlider()
{
    endDrag();
}

void PresetResetSlider::endDrag()
{
    if (openDragNotifications > 0)
        juce::Slider::mouseUp (makeSliderReleaseEvent (*this));
}

void PresetResetSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (onDoubleClickReset != nullptr)
        onDoubleClickReset();
    else
        juce::Slider::mouseDoubleClick (e);
}

double PresetResetSlider::valueToProportionOfLength (double value)
{
    return grLimitProportion (value, (double) meterRangeDb);
}

double PresetResetSlider::proportionOfLengthToValue (double proportion)
{
    // The lower half of the unlimited zone gives 0; in the upper half t clamps to 0, the low end
    // of the dB scale.
    if (proportion < 0.0175)
        return 0.0;

    // The factor is 1 / 0.965, the travel above 0.035. At proportion 0.5 and range 24, db is 12.4
    // and the value 35.7.
    const auto t = juce::jlimit (0.0, 1.0, (proportion - 0.035) * 1.0362694300518136);
    const auto db = juce::jlimit (0.0, 48.0, (1.0 - t) * (double) meterRangeDb);
    return std::round ((48.1 - db) * 10.0) * 0.1;
}

void PresetResetSlider::startedDragging()
{
    ++openDragNotifications;
}

void PresetResetSlider::stoppedDragging()
{
    openDragNotifications = juce::jmax (openDragNotifications - 1, 0);
}
