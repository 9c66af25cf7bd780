// A second process for the installation tests: installs the factory presets into the
// home folder it is given and writes the installer's result text to a file.
//
//   velmor_preset_install_worker <home> <go file> <result file>
//
// It waits (at most ten seconds) until the go file exists, so that several workers start
// installing at the same moment.

#include "processor/NewProjectAudioProcessor.h"
#include "presets/FactoryPresetInstaller.h"
#include "support/TestUserFolders.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <thread>

int main (int argc, char** argv)
{
    if (argc != 4)
        return 2;

    const juce::File home { juce::String (juce::CharPointer_UTF8 (argv[1])) };
    const juce::File go { juce::String (juce::CharPointer_UTF8 (argv[2])) };
    const juce::File result { juce::String (juce::CharPointer_UTF8 (argv[3])) };

    const juce::ScopedJuceInitialiser_GUI juce;

    // Built while no user folder can be found, so the constructor itself installs nothing.
    testfolders::setUserHome (home.getChildFile ("no-such-home").getFullPathName());
    auto processor = std::make_unique<NewProjectAudioProcessor> (false);
    testfolders::setUserHome (home.getFullPathName());

    // Ready to install: the test starts every worker at once when all are.
    result.getSiblingFile (result.getFileName() + ".ready").create();

    for (int waited = 0; ! go.exists() && waited < 10000; ++waited)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    const auto text = installFactoryPresets (processor->parameters, false);
    processor.reset();
    testfolders::clearUserHome();
    return result.replaceWithText (text.isEmpty() ? juce::String ("ok") : text) ? 0 : 1;
}
