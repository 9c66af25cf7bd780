/*
 * Gives preset tests a temporary user home, files to read and write there, and access to
 * parameters in their real units. ScopedHome redirects the home folder for its lifetime, and the
 * processor factory uses it to keep the constructor away from the given home. The fixture methods
 * build on the file helpers and on the fixture's own processor parameters.
 */
#include "PresetTestSupport.h"

#include "TestUserFolders.h"

namespace presettest
{
    ScopedHome::ScopedHome (const juce::String& path)
    {
        previous = testfolders::getUserHome();
        // An empty path counts as no home set, so the destructor clears the setting instead of
        // restoring an empty one.
        hadPrevious = previous.isNotEmpty();
        testfolders::setUserHome (path);
    }

    ScopedHome::~ScopedHome()
    {
        if (hadPrevious)
            testfolders::setUserHome (previous);
        else
            testfolders::clearUserHome();
    }

    std::unique_ptr<NewProjectAudioProcessor> makeProcessorWithoutInstall (const juce::File& home)
    {
        const ScopedHome missing (home.getChildFile ("no-such-home").getFullPathName());
        // The processor is complete before the missing home goes out of scope, so its whole
        // constructor sees the folder that does not exist.
        return std::make_unique<NewProjectAudioProcessor> (false);
    }

    juce::File presetsFolderOf (const juce::File& home)
    {
        return testfolders::userDataFolderOf (home).getChildFile ("Vantoril/Velmor/Presets");
    }

    void writeBytes (const juce::File& file, const juce::String& text)
    {
        // A failed assertion only leaves this function; the test that called it carries on with
        // the failure recorded.
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (file.replaceWithData (text.toRawUTF8(), text.getNumBytesAsUTF8()));
    }

    juce::String readBytes (const juce::File& file)
    {
        juce::MemoryBlock block;
        // The result is not checked: a file that cannot be read comes back as empty text.
        file.loadFileAsData (block);
        return juce::String::fromUTF8 (static_cast<const char*> (block.getData()), (int) block.getSize());
    }

    juce::String presetText (std::initializer_list<std::pair<juce::String, juce::String>> values,
                             const juce::String& rootTag, const juce::String& version)
    {
        juce::String text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<" + rootTag + " version=\"" + version + "\">\n");

        // Ids and values are inserted without XML escaping, so the caller passes them as they
        // should stand in the file. No values give a root element without parameters.
        for (const auto& [id, value] : values)
            text << "  <Parameter id=\"" << id << "\" value=\"" << value << "\"/>\n";

        return text + "</" + rootTag + ">\n";
    }

    juce::StringArray listTree (const juce::File& folder)
    {
        juce::StringArray paths;

        // Lists files at every depth but no folders, so an empty folder leaves no trace. Links are
        // not followed, which keeps the walk inside the tree.
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles,
                                                                juce::File::FollowSymlinks::no))
        {
           #if defined (_WIN32)
            paths.add (entry.getFile().getRelativePathFrom (folder).replaceCharacter ('\\', '/'));
           #else
            paths.add (entry.getFile().getRelativePathFrom (folder));
           #endif
        }

        // Directory order is not fixed, so sorting makes two listings comparable. Case counts: "B"
        // comes before "a".
        paths.sort (false);
        return paths;
    }

    juce::File PresetFolderTest::writePreset (const juce::String& id, const juce::String& text)
    {
        const auto file = presets().getChildFile (id + ".velmorpreset");
        writeBytes (file, text);
        return file;
    }

    float PresetFolderTest::valueOf (const juce::String& id)
    {
        auto* parameter = parameters().getParameter (id);
        // The stored value is normalised, so it is converted to the parameter's unit. An unknown
        // id gives NaN, which equals nothing, so a comparison for equality fails.
        return parameter == nullptr ? std::nanf ("") : parameter->convertFrom0to1 (parameter->getValue());
    }

    void PresetFolderTest::setValue (const juce::String& id, float value)
    {
        // An unknown id is ignored here and shows up only when valueOf returns NaN.
        if (auto* parameter = parameters().getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
}
