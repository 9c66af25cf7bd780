/*
 * Turns the command line into options, runs one OfflineHost with them and returns its exit code.
 * Exceptions end here as a message on stderr; a HostError brings its own exit code, any other
 * standard exception gets the general failure code.
 */
#include "HostError.h"
#include "HostOptions.h"
#include "OfflineHost.h"
#include "XvfbLauncher.h"

#include <juce_events/juce_events.h>

#include <iostream>

#ifndef VELMOR_DEFAULT_BUNDLE
 #define VELMOR_DEFAULT_BUNDLE ""
#endif

int main (int argc, char* argv[])
{
    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    try
    {
        auto options = HostOptions::parse (arguments, VELMOR_DEFAULT_BUNDLE);

        // Help is answered before a display or JUCE's message manager is set up.
        if (options.showHelp)
        {
            std::cout << HostOptions::getUsage().toRawUTF8();
            return 0;
        }

        // Comes before JUCE is initialised below, so JUCE starts with the display settled here.
        if (options.opensEditor())
            XvfbLauncher::ensureDisplay (options, argc, argv);

        // The host's message thread is this thread: VST3 hosting, state and parameter
        // calls all run on it.
        const juce::ScopedJuceInitialiser_GUI juce;
        return OfflineHost (std::move (options)).run();
    }
    catch (const HostError& error)
    {
        std::cerr << "velmor-host: error: " << error.what() << '\n';

        if (error.exitCode == HostError::usageExitCode)
            std::cerr << "Run velmor-host --help for the options.\n";

        return error.exitCode;
    }
    catch (const std::exception& error)
    {
        std::cerr << "velmor-host: error: " << error.what() << '\n';
        return HostError::failureExitCode;
    }
}
