/*
 * Adds the user and system time charged to the process or to the calling thread; the results are
 * running totals, so a cost is the difference of two readings, and a failed query reads as 0.0.
 */
#include "ProcessCpuClock.h"

#if defined (_WIN32)
 #include <windows.h>

namespace
{
    /** Kernel and user time of a GetProcessTimes or GetThreadTimes answer, in seconds. */
    template <typename Handle, typename Query>
    double cpuSecondsOf (Handle handle, Query query)
    {
        FILETIME created {}, exited {}, kernel {}, user {};

        if (! query (handle, &created, &exited, &kernel, &user))
            return 0.0;

        const auto seconds = [] (const FILETIME& t)
        {
            // FILETIME counts units of 100 ns in two 32-bit halves, so the high half is widened
            // before the shift; high 0 and low 25000000 give 2.5 s.
            return (double) (((unsigned long long) t.dwHighDateTime << 32) | t.dwLowDateTime) * 1.0e-7;
        };

        return seconds (kernel) + seconds (user);
    }
}

double processCpuSeconds()
{
    // GetCurrentProcess returns a pseudo-handle, which needs no closing.
    return cpuSecondsOf (GetCurrentProcess(), GetProcessTimes);
}

double threadCpuSeconds()
{
    return cpuSecondsOf (GetCurrentThread(), GetThreadTimes);
}

#else
 #include <sys/resource.h>
 #include <time.h>

double processCpuSeconds()
{
    rusage usage {};

    if (getrusage (RUSAGE_SELF, &usage) != 0)
        return 0.0;

    const auto seconds = [] (const timeval& t) { return (double) t.tv_sec + (double) t.tv_usec * 1.0e-6; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

double threadCpuSeconds()
{
    timespec t {};

    if (clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t) != 0)
        return 0.0;

    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

#endif
