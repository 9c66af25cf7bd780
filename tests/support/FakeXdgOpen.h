#pragma once

#include <juce_core/juce_core.h>

/** A stand-in "xdg-open" in a folder of its own that records how it was started: its
    argument count, then each argument, one per line. With putFirstOnPath it is found
    first on this process's PATH until the object goes (the old PATH comes back);
    otherwise getPathWithFake gives a PATH for a child process. */
class FakeXdgOpen
{
public:
    FakeXdgOpen (const juce::File& folder, bool putFirstOnPath);
    ~FakeXdgOpen();

    /** The recorded argument count and arguments, once the fake has run (empty when it
        has not run within timeoutMs, scaled). */
    juce::StringArray waitForArguments (int timeoutMs = 5000) const;

    /** True when the fake has run by now or within timeoutMs (scaled). */
    bool hasRun (int timeoutMs) const;

    /** "PATH=" followed by the fake's folder and this process's PATH. */
    juce::String getPathWithFake() const;

    const juce::File bin, record;

private:
    juce::String previousPath;
    bool onPath;
};
