/*
 * Reads the platform's steady counter and scales it to seconds, so only the difference between two
 * readings carries meaning.
 */
#include "HighResolutionClock.h"

#if defined (_WIN32)

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#include <windows.h>

double highResolutionClockSeconds() noexcept
{
    // The counter's frequency is fixed at boot.
    static const auto ticksPerSecond = []
    {
        LARGE_INTEGER frequency {};
        ::QueryPerformanceFrequency (&frequency);
        return (double) frequency.QuadPart;
    }();

    LARGE_INTEGER now {};
    ::QueryPerformanceCounter (&now);
    // With a frequency of 10,000,000 a count of 25,000,000 gives 2.5 seconds.
    return (double) now.QuadPart / ticksPerSecond;
}

#else

#include <chrono>

double highResolutionClockSeconds() noexcept
{
    using namespace std::chrono;
    return duration<double> (steady_clock::now().time_since_epoch()).count();
}

#endif
