/*
 * Finds a component's display through the framework and passes its reported rate through a range
 * check.
 */
#include "DisplayRefreshRate.h"

#include <cmath>

int acceptedRefreshRate (double hz) noexcept
{
    if (! std::isfinite (hz))
        return 0;

    const auto rate = juce::roundToInt (hz);
    // 59.94 becomes 60, while 19.4 rounds to 19 and gives 0.
    return rate >= 20 && rate <= 1000 ? rate : 0;
}

int queryDisplayRefreshRate (const juce::Component& component)
{
    // Without a window the screen bounds name no real display.
    if (component.getPeer() == nullptr && component.getTopLevelComponent()->getPeer() == nullptr)
        return 0;

    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (component.getScreenBounds());

    if (display == nullptr || ! display->verticalFrequencyHz.has_value())
        return 0;

    return acceptedRefreshRate (*display->verticalFrequencyHz);
}
