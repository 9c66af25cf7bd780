#pragma once

#include <juce_core/juce_core.h>

/** What the bundle's VST3 factory (GetPluginFactory) says about itself and its classes.

    Read from the module that the plug-in loader has already loaded and initialised:
    opening the same file again only takes another reference. Main thread.
*/
struct FactoryInfo
{
    struct ClassInfo
    {
        juce::String category;       ///< e.g. "Audio Module Class"
        juce::String name;
        juce::String subCategories;  ///< e.g. "Fx|Dynamics"
        juce::String vendor;
        juce::String version;
        juce::String sdkVersion;
    };

    juce::String vendor;
    juce::String url;
    juce::String email;
    juce::Array<ClassInfo> classes;

    /** The factory of bundle (a .vst3 folder or a single module file). Returns an empty
        result (no classes) when the module or its factory cannot be reached. */
    static FactoryInfo read (const juce::File& bundle);
};
