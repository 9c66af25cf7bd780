#pragma once

/** Counts the threads the product starts, by their names, so threads of the test
    framework or of a sanitizer runtime do not count. */
namespace productthreads
{
    /** Threads of this process named like the linear-phase crossover's design worker. On
        Windows, whose thread list gives no names here, every thread of the process. */
    int crossoverWorkers();
}
