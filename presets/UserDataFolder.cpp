#include "UserDataFolder.h"

juce::File findUserApplicationDataFolder()
{
    // An empty HOME makes "~/.config" the folder "/.config": no home folder, no data folder.
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    if (home.getFullPathName().isEmpty() || home.getParentDirectory() == home)
        return {};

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
