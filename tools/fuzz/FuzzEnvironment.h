#pragma once

#include "processor/NewProjectAudioProcessor.h"

#include <memory>

/*  What every fuzz target shares: a JUCE message manager, a private home folder and one
    main processor, set up once per process.
*/
namespace fuzz
{
    /** The private home folder of the run (HOME points at it). */
    juce::File getHome();

    /** The presets folder inside the private home, created. */
    juce::File getPresetsFolder();

    /** The process's processor, built without installing factory presets. */
    NewProjectAudioProcessor& getProcessor();

    /** Handles the targets' own "--write-seeds=DIR" flag (libFuzzer ignores flags that
        begin with "--"): calls writeSeeds with the folder and ends the process. */
    void handleSeedFlag (int argc, char** argv, void (*writeSeeds) (const juce::File& folder));

    /** Writes one seed file. */
    void writeSeed (const juce::File& folder, const juce::String& name, const void* data, size_t size);
}
