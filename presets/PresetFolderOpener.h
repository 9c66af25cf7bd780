#pragma once

#include <juce_core/juce_core.h>

/** Opens a folder in the desktop's file manager: starts "xdg-open" with the folder's path
    as its one argument (juce::ChildProcess with an argument list, never a shell, so no
    character of the path is interpreted); on Windows asks the shell to open the folder
    (ShellExecuteW, the path as the file, no parameters). Returns false when the folder
    does not exist or the program cannot be started. Does not wait for it; finished
    launches are reaped at the next call. Message thread. */
bool openFolderInFileManager (const juce::File& folder);
