#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** A plug-in instance created from a bundle, with the description its factory gave. */
struct LoadedPlugin
{
    juce::File bundle;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

/** Loads a VST3 bundle the way a DAW does: JUCE's VST3 format scans the bundle's factory
    (findAllTypesForFile) and creates the audio module through it (createPluginInstance).

    Owns the format manager, which must outlive the instances it made: destroy every
    LoadedPlugin before the loader. Main (message) thread only.
*/
class PluginLoader
{
public:
    PluginLoader();

    /** Loads the first effect class of bundle, initialised for sampleRate and blockSize.
        Throws HostError with the reason when the path is not a loadable VST3 bundle or the
        factory offers no class or the instance cannot be created. */
    LoadedPlugin load (const juce::File& bundle, double sampleRate, int blockSize);

private:
    juce::AudioPluginFormatManager formatManager;
};
