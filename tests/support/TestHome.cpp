/*
 * Creates uniquely named folders below the system temp folder and lends one to the process as its
 * home. The constructor saves the current home before it redirects, and the destructor puts it
 * back before deleting the folder, so nested objects must end in reverse order of creation.
 */
#include "TestHome.h"

#include "TestUserFolders.h"

#include <cstdlib>

#if defined (_WIN32)

juce::File makeTemporaryFolder (const juce::String& prefix)
{
    // CreateDirectoryW fails on a name that exists, so the folder is new and ours.
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
    juce::Random random;

    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto folder = temp.getChildFile (prefix + juce::String::toHexString (random.nextInt64()));

        if (! folder.exists() && folder.createDirectory().wasOk() && folder.isDirectory())
            return folder;
    }

    // A default File, with an empty path, tells the caller that no attempt succeeded.
    return {};
}

#else

juce::File makeTemporaryFolder (const juce::String& prefix)
{
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile (prefix + "XXXXXX")
                       .getFullPathName()
                       .toStdString();

    // mkdtemp creates the folder and overwrites the six X characters in place, so pattern must be
    // writable and afterwards holds the real path.
    if (::mkdtemp (pattern.data()) == nullptr)
        return {};

    return juce::File (pattern);
}

#endif

ScopedTestHome::ScopedTestHome()
{
    previousHome = testfolders::getUserHome();
    folder = makeTemporaryFolder ("velmor-home-");
    testfolders::setUserHome (folder.getFullPathName());
}

juce::File ScopedTestHome::getSettingsFile() const
{
    return testfolders::userDataFolderOf (folder).getChildFile ("Vantoril").getChildFile ("Velmor.settings");
}

ScopedTestHome::~ScopedTestHome()
{
    testfolders::setUserHome (previousHome);
    folder.deleteRecursively();
}
