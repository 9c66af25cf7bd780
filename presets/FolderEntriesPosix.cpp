/*
 * Lists a folder through one pass over its directory stream, sorting names into files and folders
 * by the type that readdir reports. Links, devices, sockets and FIFOs match neither list and drop
 * out.
 */
#if ! defined (_WIN32)

#include "FolderEntries.h"

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

FolderEntries readFolderEntries (const juce::File& folder)
{
    FolderEntries entries;
    auto* directory = ::opendir (folder.getFullPathName().toRawUTF8());

    if (directory == nullptr)
        return entries;

    const auto descriptor = ::dirfd (directory);

    while (auto* entry = ::readdir (directory))
    {
        const char* name = entry->d_name;

        if (std::strcmp (name, ".") == 0 || std::strcmp (name, "..") == 0)
            continue;

        auto type = entry->d_type;

        // Some file systems report no type, so the entry is queried itself. AT_SYMLINK_NOFOLLOW
        // describes the link, not its target; an entry that has vanished meanwhile is skipped.
        if (type == DT_UNKNOWN)
        {
            struct stat info {};

            if (::fstatat (descriptor, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                continue;

            type = S_ISLNK (info.st_mode) ? DT_LNK : S_ISDIR (info.st_mode) ? DT_DIR : S_ISREG (info.st_mode) ? DT_REG : DT_UNKNOWN;
        }

        const auto text = juce::String (juce::CharPointer_UTF8 (name));

        if (type == DT_DIR)
            entries.folders.add (text);
        else if (type == DT_REG)
            entries.files.add (text);
    }

    ::closedir (directory);
    return entries;
}

#endif
