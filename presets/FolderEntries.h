#pragma once

#include <juce_core/juce_core.h>

/** The files and folders of one folder in the order the file system gives; links (on
    Windows every reparse point) are left out, never followed: one directory read, with
    no per-entry query where the file system reports the type. Empty lists when the
    folder cannot be read. Any thread. */
struct FolderEntries
{
    juce::StringArray files, folders;
};

FolderEntries readFolderEntries (const juce::File& folder);
