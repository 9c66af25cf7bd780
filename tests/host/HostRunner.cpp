/*
 * Runs host processes and collects how they ended and what they printed. One thread does the work:
 * runHosts launches children up to a limit and polls them in turn until the last has ended, and
 * runHost is the same for a single one. A child moves from start to poll as a RunningHost, which
 * carries its pid, deadline and result. Output goes to files, so a child cannot block on a full
 * pipe while nobody reads.
 */
#include "HostRunner.h"

#include "support/TestHome.h"
#include "support/TestWaits.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

namespace
{
    /** A started host process whose output goes to two files in a private folder. */
    struct RunningHost
    {
        pid_t pid = -1;
        juce::File outputFolder;
        std::chrono::steady_clock::time_point deadline;
        HostResult result;
        // Once set, the pid must not be waited for again: the child has been reaped, or was never
        // started.
        bool done = false;
    };

    // Does not wait for the child. A failed launch is returned as a finished run with the reason
    // in err, so callers need no separate error path.
    RunningHost start (const HostInvocation& invocation, int timeoutMs)
    {
        RunningHost running;
        running.outputFolder = makeTemporaryFolder ("velmor-host-run-");

        const auto outFile = running.outputFolder.getChildFile ("stdout").getFullPathName().toStdString();
        const auto errFile = running.outputFolder.getChildFile ("stderr").getFullPathName().toStdString();
        const auto executable = getHostExecutable().getFullPathName().toStdString();

        std::vector<std::string> argv { executable };
        argv.insert (argv.end(), invocation.arguments.begin(), invocation.arguments.end());

        std::vector<char*> argvPointers;

        // The pointers refer into the strings of argv, so argv must be complete before this loop;
        // growing it later could move them.
        for (auto& argument : argv)
            argvPointers.push_back (argument.data());

        argvPointers.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

        const auto folder = invocation.workingFolder.getFullPathName().toStdString();

        // An empty path keeps the current folder. The executable and the output files are given by
        // full paths, so the change of folder does not affect them.
        if (! folder.empty())
            posix_spawn_file_actions_addchdir_np (&actions, folder.c_str());

        // The inherited environment without the variables that are changed, then the
        // variables that are set.
        std::vector<std::string> changes = invocation.environmentChanges;
        // Holds pointers into environ and into changes, which both have to stay untouched until
        // posix_spawn returns. A change "A=1" replaces A, while a plain "A" removes it.
        std::vector<char*> environment;

        const auto changesVariable = [&changes] (const std::string& entry)
        {
            // Without a '=' find gives npos and substr the whole text, so a bare name compares
            // like the name of an assignment.
            const auto name = entry.substr (0, entry.find ('='));
            return std::any_of (changes.begin(), changes.end(),
                                [&name] (const std::string& change) { return change.substr (0, change.find ('=')) == name; });
        };

        for (auto** variable = environ; *variable != nullptr; ++variable)
            if (! changesVariable (*variable))
                environment.push_back (*variable);

        for (auto& change : changes)
            if (change.find ('=') != std::string::npos)
                environment.push_back (change.data());

        environment.push_back (nullptr);

        if (posix_spawn (&running.pid, executable.c_str(), &actions, nullptr, argvPointers.data(), environment.data()) != 0)
            running.pid = -1;

        posix_spawn_file_actions_destroy (&actions);
        // The product is formed in 64 bits, so a long timeout times the scale cannot overflow an
        // int. A timeout of 10000 ms at a scale of 3 gives 30 s.
        running.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds ((juce::int64) timeoutMs * getTimeScale());

        if (running.pid < 0)
        {
            running.result.err = "could not start " + executable;
            running.done = true;
        }

        return running;
    }

    /** True once the process has ended (or was killed at its deadline). */
    bool poll (RunningHost& running)
    {
        if (running.done)
            return true;

        int status = 0;
        // WNOHANG makes this return at once: 0 while the child runs, its pid when it has ended, -1
        // on an error.
        const auto waited = ::waitpid (running.pid, &status, WNOHANG);

        if (waited == 0)
        {
            // Past the deadline the child is killed and then waited for without WNOHANG, so it is
            // reaped and writes nothing more before its files are read.
            if (std::chrono::steady_clock::now() < running.deadline)
                return false;

            ::kill (running.pid, SIGKILL);
            ::waitpid (running.pid, &status, 0);
            running.result.timedOut = true;
        }
        else if (waited < 0)
        {
            running.result.err = "waitpid failed";
        }
        else if (WIFEXITED (status))
        {
            running.result.exitCode = WEXITSTATUS (status);
        }
        else if (WIFSIGNALED (status))
        {
            running.result.signal = WTERMSIG (status);
        }

        // Read after the child has ended and before the folder is deleted; stderr is appended,
        // which keeps a message set above.
        running.result.out = running.outputFolder.getChildFile ("stdout").loadFileAsString().toStdString();
        running.result.err += running.outputFolder.getChildFile ("stderr").loadFileAsString().toStdString();
        running.outputFolder.deleteRecursively();
        running.done = true;
        return true;
    }
}

std::string HostResult::describe() const
{
    std::string text = timedOut ? "timed out" : signal != 0 ? "killed by signal " + std::to_string (signal)
                                                            : "exit code " + std::to_string (exitCode);
    return text + "\n--- stdout ---\n" + out + "--- stderr ---\n" + err;
}

int getTimeScale()
{
    return testwait::timeScale();
}

juce::File getHostExecutable()
{
    return juce::File (VELMOR_HOST_EXECUTABLE);
}

juce::File getTestBundle()
{
    return juce::File (VELMOR_TEST_BUNDLE);
}

HostResult runHost (const HostInvocation& invocation, int timeoutMs)
{
    // One invocation gives exactly one result, so front is valid.
    return runHosts ({ invocation }, 1, timeoutMs).front();
}

// Results come back in the order of the invocations, whichever child ends first, and an empty list
// gives an empty result. maxParallel must be at least 1, or nothing would start and the loop would
// not end.
std::vector<HostResult> runHosts (const std::vector<HostInvocation>& invocations, int maxParallel, int timeoutMs)
{
    std::vector<RunningHost> running (invocations.size());
    size_t next = 0, finished = 0;
    int active = 0;

    while (finished < invocations.size())
    {
        // A child that could not start takes no place, so the next invocation is tried at once.
        while (active < maxParallel && next < invocations.size())
        {
            running[next] = start (invocations[next], timeoutMs);

            if (running[next].done)
                ++finished; // could not start
            else
                ++active;

            ++next;
        }

        bool anyEnded = false;

        for (size_t i = 0; i < next; ++i)
        {
            if (running[i].done)
                continue;

            if (poll (running[i]))
            {
                ++finished;
                --active;
                anyEnded = true;
            }
        }

        // Sleeps only when no child ended in this pass, so a freed place is filled again without
        // delay.
        if (! anyEnded)
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    std::vector<HostResult> results;

    for (auto& r : running)
        results.push_back (r.result);

    return results;
}
