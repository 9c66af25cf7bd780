/*
 * Gives the process its own roaming folder by putting a private registry key in the place of
 * HKEY_CURRENT_USER. Setting and clearing the home both end the previous redirection first, under
 * one mutex. The home itself is remembered in a variable, which getUserHome reads instead of the
 * registry.
 */
#if defined (_WIN32)

#include "TestUserFolders.h"

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#include <windows.h>

#include <mutex>

namespace
{
    // Guards currentHome and redirectedUser. It is not recursive, so undoRedirection takes no lock
    // and relies on its callers holding it.
    std::mutex homeMutex;
    juce::String currentHome;
    HKEY redirectedUser = nullptr;

    // The process id keeps test processes that run at the same time apart: process 1234 uses the
    // key User-1234.
    juce::String privateKeyName()
    {
        return "Software\\VelmorTests\\User-" + juce::String ((juce::int64) ::GetCurrentProcessId());
    }

    // The override must end first: while it stands, HKEY_CURRENT_USER means the private key, and
    // the delete would look for the name below that key instead of in the real user's registry.
    void undoRedirection()
    {
        ::RegOverridePredefKey (HKEY_CURRENT_USER, nullptr);

        if (redirectedUser != nullptr)
        {
            ::RegCloseKey (redirectedUser);
            redirectedUser = nullptr;
            ::RegDeleteTreeW (HKEY_CURRENT_USER, privateKeyName().toWideCharPointer());
        }
    }
}

namespace testfolders
{
    juce::String getUserHome()
    {
        const std::lock_guard<std::mutex> guard (homeMutex);
        return currentHome;
    }

    void setUserHome (const juce::String& home)
    {
        const std::lock_guard<std::mutex> guard (homeMutex);
        // Without this, a second call would create its key inside the private key of the first.
        undoRedirection();

        // A key of the real user, holding the folder names the shell reads, stands in for
        // the whole of HKEY_CURRENT_USER; it is removed when the redirection ends. (Not a
        // volatile key: the shell writes a non-volatile "Shell Folders" key below it.)
        if (::RegCreateKeyExW (HKEY_CURRENT_USER, privateKeyName().toWideCharPointer(), 0, nullptr,
                               0, KEY_ALL_ACCESS, nullptr, &redirectedUser, nullptr) != ERROR_SUCCESS)
        {
            redirectedUser = nullptr;
            return;
        }

        HKEY folders = nullptr;

        if (::RegCreateKeyExW (redirectedUser, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders",
                               0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &folders, nullptr) == ERROR_SUCCESS)
        {
            const auto roaming = userDataFolderOf (juce::File (home)).getFullPathName();
            // The pointer refers to storage owned by roaming, which must outlive its use. The size
            // passed below is in bytes and includes the terminator: a path of 20 characters gives
            // (20 + 1) * 2 = 42.
            const auto* text = roaming.toWideCharPointer();
            ::RegSetValueExW (folders, L"AppData", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*> (text),
                              (DWORD) ((wcslen (text) + 1) * sizeof (wchar_t)));
            ::RegCloseKey (folders);
        }

        ::RegOverridePredefKey (HKEY_CURRENT_USER, redirectedUser);
        currentHome = home;

        // A Windows profile always has its roaming folder, and the shell reports none that
        // does not exist; a home that does not exist stays missing.
        const juce::File homeFolder (home);

        // createDirectory also makes missing parents, so without this test it would create the
        // home as well.
        if (homeFolder.isDirectory())
            userDataFolderOf (homeFolder).createDirectory();
    }

    void clearUserHome()
    {
        const std::lock_guard<std::mutex> guard (homeMutex);
        undoRedirection();
        currentHome = {};
    }

    juce::File userDataFolderOf (const juce::File& home)
    {
        return home.getChildFile ("AppData").getChildFile ("Roaming");
    }

    bool makeLink (const juce::File& target, const juce::File& link)
    {
        DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;

        // Windows fixes the kind of a link when it is made, so a folder needs the directory flag.
        // A target that does not exist yet gets a file link.
        if (target.isDirectory())
            flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;

        if (! ::CreateSymbolicLinkW (link.getFullPathName().toWideCharPointer(), target.getFullPathName().toWideCharPointer(), flags))
            return false;

        // Wine reports success without making anything.
        const auto attributes = ::GetFileAttributesW (link.getFullPathName().toWideCharPointer());
        // The attributes are those of the link itself, not of its target, so the reparse bit shows
        // that a link is there.
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    }

    bool canMakeLinks()
    {
        const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getChildFile ("velmor-link-probe-" + juce::String ((juce::int64) ::GetCurrentProcessId()));
        folder.createDirectory();
        const auto made = makeLink (folder, folder.getSiblingFile (folder.getFileName() + "-link"));
        // RemoveDirectoryW below removes a directory link without touching the folder it names,
        // should the link still be there; otherwise it just fails.
        folder.getSiblingFile (folder.getFileName() + "-link").deleteFile();
        ::RemoveDirectoryW (folder.getSiblingFile (folder.getFileName() + "-link").getFullPathName().toWideCharPointer());
        folder.deleteRecursively();
        return made;
    }
}

#endif
