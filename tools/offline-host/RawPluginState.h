#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The plug-in's own state bytes, as its VST3 audio module (IComponent) writes and reads
    them, without the XML container that JUCE's hosting wraps around them.

    read() is IComponent::getState into a Steinberg memory stream. restore() restores as
    a DAW restores a project: IComponent::setState with exactly the given bytes in a
    Steinberg memory stream, then IEditController::setComponentState with the same bytes,
    after which the host reads the parameter values back from the controller. JUCE's
    VST3 hosting runs that sequence for an "IComponent" entry of its container; restore()
    hands it one that holds the bytes unchanged.

    Main (message) thread only.
*/
class RawPluginState
{
public:
    explicit RawPluginState (juce::AudioPluginInstance& instanceIn) : instance (instanceIn) {}

    /** The bytes of IComponent::getState. Throws HostError when the plug-in has no VST3
        component or refuses to write its state. */
    juce::MemoryBlock read() const;

    /** Restores bytes into the component and the controller. Whatever the bytes hold, the
        plug-in decides what to take from them; nothing is checked here. */
    void restore (const juce::MemoryBlock& bytes);

    /** The contents of a state file. Throws HostError when it is missing, unreadable or
        larger than maximumFileBytes. */
    static juce::MemoryBlock loadFile (const juce::File& file);

    /** Writes bytes to file (written beside it, then renamed over it). Throws HostError. */
    static void saveFile (const juce::File& file, const juce::MemoryBlock& bytes);

    /** State files above this size are refused (the VST3 wrapper reads at most 100 MB). */
    static constexpr juce::int64 maximumFileBytes = 64 * 1024 * 1024;

private:
    juce::AudioPluginInstance& instance;
};
