#pragma once

#include <juce_core/juce_core.h>

/** Starts the desktop's opener, "xdg-open", with target as its one argument: a
    juce::ChildProcess with an argument list, never a shell, so no character of the
    target is interpreted. An empty target, or one that begins with "-" (xdg-open would
    read it as an option), is refused. Returns false when refused or when the program
    cannot be started. Does not wait for it; finished openers are reaped at the next
    call. Any thread. */
bool startXdgOpen (const juce::String& target);
