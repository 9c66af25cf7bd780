#include "XdgOpen.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace
{
    /** Launched openers that may still run; kept so that their exit status is collected. */
    struct RunningOpeners
    {
        std::mutex mutex;
        std::vector<std::unique_ptr<juce::ChildProcess>> processes;
    };

    RunningOpeners& runningOpeners()
    {
        static RunningOpeners openers;
        return openers;
    }
}

bool startXdgOpen (const juce::String& target)
{
    if (target.isEmpty() || target.startsWithChar ('-'))
        return false;

    auto& openers = runningOpeners();
    const std::lock_guard<std::mutex> guard (openers.mutex);

    // isRunning() collects the exit status of a finished child.
    openers.processes.erase (std::remove_if (openers.processes.begin(), openers.processes.end(),
                                             [] (const std::unique_ptr<juce::ChildProcess>& p) { return ! p->isRunning(); }),
                             openers.processes.end());

    auto process = std::make_unique<juce::ChildProcess>();

    if (! process->start (juce::StringArray { "xdg-open", target }, 0))
        return false;

    openers.processes.push_back (std::move (process));
    return true;
}
