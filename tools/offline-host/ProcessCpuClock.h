#pragma once

/** The CPU time this process has used so far (user and system, all threads), in seconds:
    getrusage (RUSAGE_SELF), or GetProcessTimes on Windows. */
double processCpuSeconds();

/** The CPU time the calling thread has used so far (user and system), in seconds:
    CLOCK_THREAD_CPUTIME_ID, or GetThreadTimes on Windows. */
double threadCpuSeconds();

/** Share of one core, in percent, of cpuSeconds used over wallSeconds (0 for no wall time). */
inline double shareOfOneCore (double cpuSeconds, double wallSeconds) noexcept
{
    return wallSeconds > 0.0 ? 100.0 * cpuSeconds / wallSeconds : 0.0;
}
