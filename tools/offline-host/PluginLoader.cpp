/*
 * Takes a bundle path to a live plug-in in stages: check the path, scan it for descriptions, then
 * create an instance from the first one. A stage that fails throws HostError with its own message,
 * so a missing path, a wrong file type, an unloadable module and a failed creation can be told
 * apart. One format manager serves both the scan and the creation.
 */
#include "PluginLoader.h"

#include "HostError.h"

PluginLoader::PluginLoader()
{
    formatManager.addFormat (new juce::VST3PluginFormat());
}

LoadedPlugin PluginLoader::load (const juce::File& bundle, double sampleRate, int blockSize)
{
    if (! bundle.exists())
        throw HostError (("plug-in bundle not found: " + bundle.getFullPathName()).toStdString());

   #if defined (_WIN32)
    // JUCE's Windows VST3 hosting loads the module file, not the bundle folder:
    // Contents/x86_64-win/<bundle name> inside it.
    const auto module = bundle.getChildFile ("Contents").getChildFile ("x86_64-win").getChildFile (bundle.getFileName());
    const auto path = bundle.isDirectory() && module.existsAsFile() ? module.getFullPathName() : bundle.getFullPathName();
   #else
    const auto path = bundle.getFullPathName();
   #endif

    // Index 0 is the VST3 format because the constructor registers it first, so a format added
    // ahead of it would be used here instead.
    auto* format = formatManager.getFormat (0);

    if (! format->fileMightContainThisPluginType (path))
        throw HostError (("not a VST3 bundle (expected a .vst3 folder or file): " + path).toStdString());

    juce::OwnedArray<juce::PluginDescription> types;
    format->findAllTypesForFile (types, path);

    if (types.isEmpty())
        throw HostError (("the VST3 bundle could not be loaded or its factory offers no audio module: " + path).toStdString());

    LoadedPlugin plugin;
    plugin.bundle = bundle;
    // Copied by value, since types owns the descriptions and deletes them when this method
    // returns.
    plugin.description = *types.getFirst();

    juce::String error;
    plugin.instance = formatManager.createPluginInstance (plugin.description, sampleRate, blockSize, error);

    if (plugin.instance == nullptr)
        throw HostError (("the plug-in could not be created from " + path
                          + (error.isNotEmpty() ? ": " + error : juce::String())).toStdString());

    return plugin;
}
