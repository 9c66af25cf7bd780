#include "UserDataFolder.h"

#if defined (_WIN32)
 #include "WindowsHeaders.h"
 #include <shlobj.h>
#endif

#if defined (_WIN32)

juce::File findUserApplicationDataFolder()
{
    // The user's roaming application-data folder, as the shell reports it.
    WCHAR path[MAX_PATH + 1] {};

    if (! ::SHGetSpecialFolderPathW (nullptr, path, CSIDL_APPDATA, FALSE))
        return {};

    const auto name = juce::String (path);

    if (name.isEmpty() || ! juce::File::isAbsolutePath (name))
        return {};

    const juce::File folder (name);

    // As on Linux: a missing folder is created on first use, a missing parent is not.
    if (! folder.isDirectory() && ! folder.getParentDirectory().isDirectory())
        return {};

    if (folder.getParentDirectory() == folder)
        return {};

    return folder;
}

#else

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

#endif
