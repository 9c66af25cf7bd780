/*
 * Builds one process-wide environment on first use: a temporary home folder, a presets folder
 * inside it and the processor. Whichever accessor is called first runs the constructor, so HOME
 * already points away from the user's real home when the processor is made. A seed run goes
 * through handleSeedFlag, which lets the target write its files and then ends the process; without
 * the flag it returns and the run goes on.
 */
#include "FuzzEnvironment.h"

#include <juce_events/juce_events.h>

#include <cstdlib>

namespace fuzz
{
    namespace
    {
        struct Environment;
        Environment& environment();

        struct Environment
        {
            Environment()
            {
                auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                   .getChildFile ("velmor-fuzz-XXXXXX").getFullPathName().toStdString();

                // mkdtemp overwrites the X characters in place, so pattern names the created
                // folder only after this call.
                if (::mkdtemp (pattern.data()) == nullptr)
                    std::abort();

                home = juce::File (pattern);

                // Built while no user folder exists, so the constructor installs nothing.
                ::setenv ("HOME", home.getChildFile ("no-such-home").getFullPathName().toRawUTF8(), 1);
                processor = std::make_unique<NewProjectAudioProcessor> (false);
                ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

                presets = home.getChildFile (".config/Vantoril/Velmor/Presets");
                presets.createDirectory();

                // A run that ends normally (its runs or its time used up) removes its home;
                // run-fuzzers removes what crashed runs leave behind.
                std::atexit ([] { environment().home.deleteRecursively(); });
            }

            // Declared first because members are initialised in this order: JUCE is running before
            // the constructor body builds the processor.
            juce::ScopedJuceInitialiser_GUI juceInitialiser;
            juce::File home, presets;
            std::unique_ptr<NewProjectAudioProcessor> processor;
        };

        Environment& environment()
        {
            static Environment* instance = new Environment();   // lives until the process ends
            return *instance;
        }
    }

    juce::File getHome() { return environment().home; }
    juce::File getPresetsFolder() { return environment().presets; }
    NewProjectAudioProcessor& getProcessor() { return *environment().processor; }

    void handleSeedFlag (int argc, char** argv, void (*writeSeeds) (const juce::File& folder))
    {
        const juce::String flag ("--write-seeds=");

        for (int i = 1; i < argc; ++i)
        {
            const juce::String argument (argv[i]);

            if (argument.startsWith (flag))
            {
                // A relative path is resolved against the working directory, while an absolute one
                // is taken as it is: "seeds" run from /work gives /work/seeds.
                const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argument.substring (flag.length())));
                folder.createDirectory();
                writeSeeds (folder);
                // _Exit skips the atexit handlers, so the home has to be removed by hand first.
                getHome().deleteRecursively();
                std::_Exit (0);
            }
        }
    }

    void writeSeed (const juce::File& folder, const juce::String& name, const void* data, size_t size)
    {
        folder.getChildFile (name).replaceWithData (data, size);
    }
}
