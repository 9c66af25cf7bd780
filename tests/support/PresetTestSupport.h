#pragma once

#include "processor/NewProjectAudioProcessor.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <utility>

/*  Helpers of the preset tests: a processor whose construction installs nothing, the
    presets folder of a test home, and preset files written by hand.
*/
namespace presettest
{
    /** Points the user's home (HOME; the roaming folder's home on Windows) somewhere else
        for its lifetime. */
    class ScopedHome
    {
    public:
        explicit ScopedHome (const juce::String& path);
        ~ScopedHome();

    private:
        juce::String previous;
        bool hadPrevious = false;
    };

    /** A main processor built while HOME names a folder that does not exist, so no user
        folder is found and its constructor installs nothing. Its preferences live in
        memory only. */
    std::unique_ptr<NewProjectAudioProcessor> makeProcessorWithoutInstall (const juce::File& home);

    /** ~/.config/Vantoril/Velmor/Presets of a home folder (AppData/Roaming/... on Windows). */
    juce::File presetsFolderOf (const juce::File& home);

    /** Writes the bytes of text (no conversion), creating the parent folders. */
    void writeBytes (const juce::File& file, const juce::String& text);

    /** The file's bytes as text, exactly. */
    juce::String readBytes (const juce::File& file);

    /** A preset file text with the given id/value pairs, as a hand-written file might be. */
    juce::String presetText (std::initializer_list<std::pair<juce::String, juce::String>> values,
                             const juce::String& rootTag = "VelmorPreset", const juce::String& version = "1");

    /** Every file below folder (links not followed), relative paths with '/', sorted. */
    juce::StringArray listTree (const juce::File& folder);

    /** A fresh home with a processor that installed nothing: the base of the preset tests. */
    class PresetFolderTest : public ::testing::Test
    {
    protected:
        ScopedTestHome home;
        std::unique_ptr<NewProjectAudioProcessor> processor { makeProcessorWithoutInstall (home.getFolder()) };

        juce::AudioProcessorValueTreeState& parameters() { return processor->parameters; }
        juce::File presets() const { return presetsFolderOf (home.getFolder()); }

        /** Writes a preset file under an id (relative path without extension). */
        juce::File writePreset (const juce::String& id, const juce::String& text);

        /** The value of a parameter in real units. */
        float valueOf (const juce::String& id);

        /** Sets a parameter in real units (without a gesture). */
        void setValue (const juce::String& id, float value);
    };
}
