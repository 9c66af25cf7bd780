#pragma once

/** The steady high-resolution clock in seconds from an arbitrary start: the performance
    counter (QueryPerformanceCounter) on Windows, std::chrono::steady_clock elsewhere. Any
    thread. */
double highResolutionClockSeconds() noexcept;
