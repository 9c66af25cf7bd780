/*
 * Holds one shared time source that starts as the system clock and can be swapped at run time.
 */
#include "LocalTimeOfDay.h"

#include <juce_core/juce_core.h>

namespace
{
    LocalTimeOfDaySource& defaultSource()
    {
        static LocalTimeOfDaySource source (&systemLocalTimeOfDay);
        return source;
    }
}

LocalTimeOfDay systemLocalTimeOfDay()
{
    const auto t = juce::Time::getCurrentTime();
    return { t.getHours(), t.getMinutes(), t.getSeconds() + t.getMilliseconds() * 0.001 };
}

void setDefaultLocalTimeOfDaySource (LocalTimeOfDaySource source)
{
    // Calling an empty function would throw, so one is never stored.
    defaultSource() = source ? std::move (source) : LocalTimeOfDaySource (&systemLocalTimeOfDay);
}

const LocalTimeOfDaySource& getDefaultLocalTimeOfDaySource()
{
    return defaultSource();
}
