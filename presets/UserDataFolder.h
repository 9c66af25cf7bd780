#pragma once

#include <juce_core/juce_core.h>

/** The user's per-user application-data folder (~/.config on Linux, the roaming
    application-data folder on Windows), or an invalid File when it cannot be found (no
    home folder). Callers write nothing when it is invalid. Any thread. */
juce::File findUserApplicationDataFolder();
