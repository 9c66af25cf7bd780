#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

/** The outcome of one run of the offline host. */
struct HostResult
{
    int exitCode = -1;      ///< valid when the process exited
    int signal = 0;         ///< the signal that ended it, 0 when it exited
    bool timedOut = false;
    std::string out;        ///< standard output
    std::string err;        ///< standard error

    bool exited() const noexcept { return signal == 0 && ! timedOut; }
    bool succeeded() const noexcept { return exited() && exitCode == 0; }

    /** How it ended and what it printed, for failure messages. */
    std::string describe() const;
};

/** One host invocation: its arguments, the folder it runs in (the test's temporary
    folder when left empty) and changes to the environment it inherits: "NAME=value"
    sets a variable, "NAME" removes it. */
struct HostInvocation
{
    std::vector<std::string> arguments;
    juce::File workingFolder;
    std::vector<std::string> environmentChanges;
};

/** Path of the built offline host. */
juce::File getHostExecutable();

/** Path of the built VST3 bundle. */
juce::File getTestBundle();

/** How many times longer than in a plain build processes take here: sanitizer builds
    run several times slower. Every time limit below is multiplied by it. */
int getTimeScale();

/** Runs the host with arguments in workingFolder and waits for it (killed after
    timeoutMs, scaled by getTimeScale). Standard output and error are captured
    separately; the environment, with the test run's private HOME, is inherited. */
HostResult runHost (const HostInvocation& invocation, int timeoutMs = 60000);

/** Runs several invocations, at most maxParallel at a time; results in the same order. */
std::vector<HostResult> runHosts (const std::vector<HostInvocation>& invocations, int maxParallel = 4, int timeoutMs = 60000);
