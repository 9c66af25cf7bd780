/*
 * Stands in for the desktop's xdg-open: a shell script records the arguments it is called with in
 * a file, and the waiting methods poll for that file. PATH, when changed, is restored by the
 * destructor.
 */
#if ! defined (_WIN32)

#include "FakeXdgOpen.h"
#include "TestWaits.h"

#include <cstdlib>

FakeXdgOpen::FakeXdgOpen (const juce::File& folder, bool putFirstOnPath)
    : bin (folder.getChildFile ("bin")), record (folder.getChildFile ("opened.txt")), onPath (putFirstOnPath)
{
    bin.createDirectory();
    const auto script = bin.getChildFile ("xdg-open");
    // The script writes to a .part file and renames it at the end, so once the record exists it is
    // complete.
    script.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" + record.getFullPathName() + ".part\"\n"
                            "mv \"" + record.getFullPathName() + ".part\" \"" + record.getFullPathName() + "\"\n",
                            false, false, "\n");
    script.setExecutePermission (true);

    previousPath = std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "";

    if (onPath)
        ::setenv ("PATH", (bin.getFullPathName() + ":" + previousPath).toRawUTF8(), 1);
}

FakeXdgOpen::~FakeXdgOpen()
{
    if (onPath)
        ::setenv ("PATH", previousPath.toRawUTF8(), 1);
}

bool FakeXdgOpen::hasRun (int timeoutMs) const
{
    return testwait::until ([this] { return record.existsAsFile(); }, std::chrono::milliseconds (timeoutMs));
}

// The first line is the argument count, then one line per argument; empty lines are dropped. Empty
// on timeout.
juce::StringArray FakeXdgOpen::waitForArguments (int timeoutMs) const
{
    if (! hasRun (timeoutMs))
        return {};

    juce::StringArray lines;
    lines.addLines (record.loadFileAsString());
    lines.removeEmptyStrings (false);
    return lines;
}

juce::String FakeXdgOpen::getPathWithFake() const
{
    return "PATH=" + bin.getFullPathName() + ":" + previousPath;
}

#endif
