#include "UserDataFolder.h"

juce::File findUserApplicationDataFolder()
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    const auto path = folder.getFullPathName();

    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return {};

    // A missing ~/.config is created on first use; a missing home folder is not.
    if (! folder.isDirectory() && ! folder.getParentDirectory().isDirectory())
        return {};

    if (folder.getParentDirectory() == folder)
        return {};

    return folder;
}
