#pragma once

#include "AudioClip.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

/** Drives a hosted plug-in offline: bus layout, prepare, block-by-block rendering and
    release, all on the calling (message) thread with the plug-in in non-real-time mode.

    Block layout in processBlock: the main input and output share the first channels; the
    sidechain bus, when enabled, takes the channels that JUCE's hosting assigns to it.
*/
class OfflineRenderer
{
public:
    /** Reports rendered samples so far; called after every block. */
    using ProgressCallback = std::function<void (juce::int64 renderedSamples)>;

    explicit OfflineRenderer (juce::AudioPluginInstance& instanceIn) : instance (instanceIn) {}

    /** Releases the plug-in if it is still prepared. */
    ~OfflineRenderer();

    /** Asks for main input and output with mainChannels (1 or 2) each and the sidechain
        bus with sidechainChannels (0 disables it, 1 or 2). Throws HostError when the
        plug-in refuses that layout. */
    void configureBuses (int mainChannels, int sidechainChannels);

    /** prepareToPlay in non-real-time mode, reads the plug-in's latency at once (as a DAW
        does right after it activated a plug-in, see getLatencyAtActivation), then lets
        what the plug-in reported from its own threads reach the host. */
    void prepare (double sampleRate, int blockSize);

    /** The latency that the plug-in's audio processor (IAudioProcessor::getLatencySamples)
        reported right after the last prepare activated it, before the host's message loop
        ran again. */
    int getLatencyAtActivation() const noexcept { return latencyAtActivation; }

    /** Renders input (and sidechain, cut or padded with silence to the input's length)
        in blocks of at most the prepared block size and returns the output, as long as
        the input and with its channel count. */
    AudioClip render (const AudioClip& input, const AudioClip* sidechain, const ProgressCallback& progress);

    /** The bus layout the plug-in runs with, e.g. "Input Stereo, Sidechain Mono -> Output Stereo". */
    juce::String describeBuses() const;

    /** releaseResources, then lets pending messages from the plug-in arrive. */
    void release();

private:
    juce::AudioPluginInstance& instance;
    int mainChannels = 2;
    int sidechainChannels = 0;
    int preparedBlockSize = 0;
    int latencyAtActivation = 0;
    bool prepared = false;
};
