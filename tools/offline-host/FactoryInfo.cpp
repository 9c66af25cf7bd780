/*
 * Opens a plug-in's module, asks its factory for the vendor details and the class list, and copies
 * them into plain strings. A failure on the way to the factory returns an empty result, while a
 * failed query afterwards only leaves its own fields or class out. The module handle is local to
 * read(), so all interface pointers must be released before it returns.
 */
#include "FactoryInfo.h"

#include "Vst3Interfaces.h"

#include <cstring>
#if ! defined (_WIN32)
 #include <sys/utsname.h>
#endif

namespace
{
    /** The module file inside a bundle: Contents/<machine>-linux/<bundle name>.so, or
        Contents/x86_64-win/<bundle name>.vst3 on Windows. */
    juce::File findModuleFile (const juce::File& bundle)
    {
        if (! bundle.isDirectory())
            return bundle;

       #if defined (_WIN32)
        return bundle.getChildFile ("Contents").getChildFile ("x86_64-win").getChildFile (bundle.getFileName());
       #else
        // The folder follows the running machine, for example Contents/x86_64-linux/Name.so for
        // Name.vst3; x86_64 is assumed if uname fails.
        struct utsname machine {};
        const juce::String architecture (::uname (&machine) == 0 ? machine.machine : "x86_64");

        return bundle.getChildFile ("Contents")
                     .getChildFile (architecture + "-linux")
                     .getChildFile (bundle.getFileNameWithoutExtension() + ".so");
       #endif
    }

    // The factory's fields are fixed-size arrays, so the length is bounded in case a text fills
    // its array without a terminating zero.
    juce::String fromCString (const char* text, size_t maximumLength)
    {
        return juce::String (juce::CharPointer_UTF8 (text), juce::CharPointer_UTF8 (text + strnlen (text, maximumLength)));
    }

    template <size_t size>
    juce::String fromCString (const char (&text)[size])
    {
        return fromCString (text, size);
    }
}

FactoryInfo FactoryInfo::read (const juce::File& bundle)
{
    FactoryInfo info;
    // Closes its handle when read() returns; the results remain valid because juce::String holds
    // its own copy of the text.
    juce::DynamicLibrary module;

    if (! module.open (findModuleFile (bundle).getFullPathName()))
        return info;

    using GetFactory = Steinberg::IPluginFactory* (PLUGIN_API*)();
    auto getFactory = reinterpret_cast<GetFactory> (module.getFunction ("GetPluginFactory"));

    if (getFactory == nullptr)
        return info;

    auto* factory = getFactory();

    if (factory == nullptr)
        return info;

    Steinberg::PFactoryInfo factoryInfo {};

    if (factory->getFactoryInfo (&factoryInfo) == Steinberg::kResultOk)
    {
        info.vendor = fromCString (factoryInfo.vendor);
        info.url = fromCString (factoryInfo.url);
        info.email = fromCString (factoryInfo.email);
    }

    // The second interface is optional for a factory. The pointer starts as null, and null selects
    // the older class description below.
    Steinberg::IPluginFactory2* factory2 = nullptr;
    factory->queryInterface (Steinberg::IPluginFactory2::iid, (void**) &factory2);

    for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
    {
        ClassInfo classInfo;
        Steinberg::PClassInfo2 info2 {};

        if (factory2 != nullptr && factory2->getClassInfo2 (i, &info2) == Steinberg::kResultOk)
        {
            classInfo.category = fromCString (info2.category);
            classInfo.name = fromCString (info2.name);
            classInfo.subCategories = fromCString (info2.subCategories);
            classInfo.vendor = fromCString (info2.vendor);
            classInfo.version = fromCString (info2.version);
            classInfo.sdkVersion = fromCString (info2.sdkVersion);
        }
        else
        {
            // The older description supplies only category and name here, so the other fields stay
            // empty.
            Steinberg::PClassInfo info1 {};

            // A class that neither query describes is skipped, so positions in info.classes can
            // differ from the factory's own indices.
            if (factory->getClassInfo (i, &info1) != Steinberg::kResultOk)
                continue;

            classInfo.category = fromCString (info1.category);
            classInfo.name = fromCString (info1.name);
        }

        info.classes.add (classInfo);
    }

    if (factory2 != nullptr)
        factory2->release();

    // Gives back the reference that GetPluginFactory handed out, while the module's code is still
    // open through the local handle.
    factory->release();
    return info;
}
