/*
 * Counts threads of the calling process from the operating system's own list: a Toolhelp snapshot
 * on Windows, the entries of /proc/self/task elsewhere. Only the second way compares names. A list
 * that cannot be opened counts as 0.
 */
#include "ProductThreads.h"

#include "dsp/dynamics/LinearPhaseCrossover.h"

#if defined (_WIN32)
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>
 #include <tlhelp32.h>
#else
 #include <dirent.h>
 #include <fstream>
 #include <string>
#endif

namespace productthreads
{
    int crossoverWorkers()
    {
        int count = 0;

       #if defined (_WIN32)
        const auto snapshot = ::CreateToolhelp32Snapshot (TH32CS_SNAPTHREAD, 0);

        if (snapshot != INVALID_HANDLE_VALUE)
        {
            THREADENTRY32 entry {};
            entry.dwSize = sizeof (entry);

            // The snapshot covers the threads of the whole system, so each entry's owner is
            // compared with this process.
            for (auto more = ::Thread32First (snapshot, &entry); more; more = ::Thread32Next (snapshot, &entry))
                if (entry.th32OwnerProcessID == ::GetCurrentProcessId())
                    ++count;

            ::CloseHandle (snapshot);
        }
       #else
        if (auto* dir = opendir ("/proc/self/task"))
        {
            while (auto* entry = readdir (dir))
            {
                if (entry->d_name[0] == '.')
                    continue;

                std::ifstream comm (std::string ("/proc/self/task/") + entry->d_name + "/comm");
                std::string name;

                // A thread that ends after its entry was listed has no name left to read, and is
                // not counted.
                if (std::getline (comm, name) && name == LinearPhaseCrossover::workerThreadName)
                    ++count;
            }

            closedir (dir);
        }
       #endif

        return count;
    }
}
