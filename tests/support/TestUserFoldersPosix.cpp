/*
 * Keeps the home in the HOME variable of the process environment, with no copy elsewhere, so child
 * processes started later inherit it. No other thread should be reading the environment while it
 * changes.
 */
#if ! defined (_WIN32)

#include "TestUserFolders.h"

#include <cstdlib>
#include <unistd.h>

namespace testfolders
{
    juce::String getUserHome()
    {
        const char* home = std::getenv ("HOME");
        return home != nullptr ? juce::String (juce::CharPointer_UTF8 (home)) : juce::String();
    }

    void setUserHome (const juce::String& home)
    {
        ::setenv ("HOME", home.toRawUTF8(), 1);
    }

    void clearUserHome()
    {
        ::unsetenv ("HOME");
    }

    juce::File userDataFolderOf (const juce::File& home)
    {
        return home.getChildFile (".config");
    }

    bool makeLink (const juce::File& target, const juce::File& link)
    {
        // symlink does not need an existing target, but fails when link already exists.
        return ::symlink (target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()) == 0;
    }

    bool canMakeLinks()
    {
        return true;
    }
}

#endif
