#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Runs the host's message loop for a moment, so that what the plug-in reported from its
    own threads arrives.

    On Linux a VST3 plug-in built with JUCE runs its own message thread until a host run
    loop attaches through an editor, which this host never opens. Its latency reports
    (IComponentHandler::restartComponent) therefore come from that thread, and JUCE's
    hosting forwards them to the host's message thread asynchronously: a host that renders
    on its message thread lets that queue run after a prepare or release. (The latency
    itself is read from the plug-in's audio processor right after activation, before the
    queue runs, as a DAW reads it.)
    Main (message) thread only.
*/
class HostMessageLoop
{
public:
    /** Dispatches messages in 10 ms slices until the latency that the host knows has
        equalled the plug-in's own IAudioProcessor::getLatencySamples for three slices in
        a row, or for at most maximumMs. */
    static void settle (juce::AudioPluginInstance& instance, int maximumMs = 500);

    /** The latency that the plug-in's audio processor reports right now, or -1. */
    static int queryProcessorLatency (juce::AudioPluginInstance& instance);

    /** Dispatches messages and events for ms milliseconds (or until a quit message),
        sleeping in the event loop's wait between them. JUCE's runDispatchLoopUntil polls
        with 1 ms sleeps instead, which wakes the process a thousand times a second and
        would be counted in what an open editor costs. */
    static void runFor (int ms);
};
