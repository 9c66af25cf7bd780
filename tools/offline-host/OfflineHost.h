#pragma once

#include "HostOptions.h"

/** One run of the offline host: loads the bundle, restores a state, applies --set,
    prepares the plug-in and then either answers the queries or renders the input (or the
    demo) to the output, prints the report and writes the state.

    Main (message) thread, with a JUCE message manager in place.
*/
class OfflineHost
{
public:
    explicit OfflineHost (HostOptions optionsIn) : options (std::move (optionsIn)) {}

    /** Runs everything; returns the process exit code (0). Throws HostError on failure. */
    int run();

private:
    HostOptions options;
};
