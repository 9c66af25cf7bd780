#pragma once

#include <functional>

/** A local time of day, as the editor's time-of-day brightness reads it. */
struct LocalTimeOfDay
{
    int hour = 0;           ///< 0 .. 23
    int minute = 0;         ///< 0 .. 59
    double second = 0.0;    ///< 0 .. < 60, with its fraction
};

/** Where editors read the local time of day from. */
using LocalTimeOfDaySource = std::function<LocalTimeOfDay()>;

/** The system's wall clock in the local time zone (juce::Time::getCurrentTime). Any thread. */
LocalTimeOfDay systemLocalTimeOfDay();

/** The source that every editor created from now on reads: the system's wall clock unless
    replaced. Test programs replace it to pin the time of day of every editor they create;
    the product never does. An empty source restores the system's clock. Message thread. */
void setDefaultLocalTimeOfDaySource (LocalTimeOfDaySource source);
const LocalTimeOfDaySource& getDefaultLocalTimeOfDaySource();
