#pragma once

// The VST3 SDK interfaces that JUCE's hosting module compiles, as declarations only; the
// definitions (interface ids, Steinberg::MemoryStream) come from the JUCE module.
#include <juce_audio_processors/juce_audio_processors.h>

#ifndef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY
 #define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#endif

#include <juce_audio_processors/format_types/juce_VST3Headers.h>

/** The VST3 audio module (IComponent) behind a hosted instance, through JUCE's extension
    interface; nullptr for an instance of another format. Not reference-counted for the
    caller: valid while the instance lives. */
inline Steinberg::Vst::IComponent* findVst3Component (juce::AudioPluginInstance& instance)
{
    struct Visitor : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    };

    Visitor visitor;
    instance.getExtensions (visitor);
    return visitor.component;
}
