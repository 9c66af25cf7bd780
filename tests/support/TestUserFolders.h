#pragma once

#include <juce_core/juce_core.h>

/*  Where this test process finds the user's folders, and links made by tests: the
    platform part of the test helpers.

    Linux: the home folder is HOME and the application-data folder is home/.config.
    Windows: the roaming application-data folder, as the shell reports it, is
    home/AppData/Roaming: HKEY_CURRENT_USER is redirected, for this process only, to a
    private key whose "User Shell Folders" name that folder, created with the home (the
    shell reports no roaming folder that does not exist).
*/
namespace testfolders
{
    /** The user's home folder of the process, or an empty string when none is set. */
    juce::String getUserHome();

    /** Points the user's folders at home (created or not). */
    void setUserHome (const juce::String& home);

    /** Back to no test home (Linux: HOME unset; Windows: the real user's folders). */
    void clearUserHome();

    /** The application-data folder that the product finds below a test home. */
    juce::File userDataFolderOf (const juce::File& home);

    /** A symbolic link at link to target; false when this system cannot make one for the
        process (Wine makes none). */
    bool makeLink (const juce::File& target, const juce::File& link);

    /** True when the platform lets tests create links (Linux always; Windows when the
        process may create symbolic links). */
    bool canMakeLinks();
}

/** Skips the rest of a test that needs symbolic links where none can be made. */
#define VELMOR_SKIP_UNLESS_LINKS_CAN_BE_MADE() \
    if (! testfolders::canMakeLinks()) \
        GTEST_SKIP() << "This system makes no symbolic links for the test process"
