#include "TestHome.h"

#include <cstdlib>

juce::File makeTemporaryFolder (const juce::String& prefix)
{
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile (prefix + "XXXXXX")
                       .getFullPathName()
                       .toStdString();

    if (::mkdtemp (pattern.data()) == nullptr)
        return {};

    return juce::File (pattern);
}

ScopedTestHome::ScopedTestHome()
{
    previousHome = juce::String (std::getenv ("HOME") != nullptr ? std::getenv ("HOME") : "");
    folder = makeTemporaryFolder ("velmor-home-");
    ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
}

ScopedTestHome::~ScopedTestHome()
{
    ::setenv ("HOME", previousHome.toRawUTF8(), 1);
    folder.deleteRecursively();
}
