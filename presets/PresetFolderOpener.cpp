/*
 * Starts the desktop's opener on an existing folder; anything else returns false.
 */
#include "PresetFolderOpener.h"

#include "XdgOpen.h"

bool openFolderInFileManager (const juce::File& folder)
{
    const auto path = folder.getFullPathName();

    if (path.isEmpty() || ! folder.isDirectory())
        return false;

    return startXdgOpen (path);
}
