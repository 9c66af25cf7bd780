#pragma once

#include "AudioClip.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

/** Drives a hosted plug-in: bus layout, prepare, block-by-block processing and release.

    Everything but processSlice runs on the message thread. render processes a whole clip
    on the message thread with the plug-in in non-real-time mode; the live player
    (LivePlayer) calls processSlice from its own thread after a real-time prepare.

    Block layout in processBlock: the main input and output share the first channels; the
    sidechain bus, when enabled, takes the channels that JUCE's hosting assigns to it.
*/
class OfflineRenderer
{
public:
    /** Reports rendered samples so far; called after every block. */
    using ProgressCallback = std::function<void (juce::int64 renderedSamples)>;

    /** How the plug-in is told it runs: rendering to a file, or live as in a DAW's playback. */
    enum class Mode
    {
        offline,
        realTime
    };

    /** Scratch buffers for one block: made by makeBlock, filled and processed by processSlice. */
    struct Block
    {
        juce::AudioBuffer<float> buffer;
        juce::MidiBuffer midi;
        int sidechainFirstChannel = -1;     ///< -1: no sidechain bus
    };

    explicit OfflineRenderer (juce::AudioPluginInstance& instanceIn) : instance (instanceIn) {}

    /** Releases the plug-in if it is still prepared. */
    ~OfflineRenderer();

    /** Asks for main input and output with mainChannels (1 or 2) each and the sidechain
        bus with sidechainChannels (0 disables it, 1 or 2). Throws HostError when the
        plug-in refuses that layout. */
    void configureBuses (int mainChannels, int sidechainChannels);

    /** prepareToPlay in the given mode, reads the plug-in's latency at once (as a DAW
        does right after it activated a plug-in, see getLatencyAtActivation), then lets
        what the plug-in reported from its own threads reach the host. */
    void prepare (double sampleRate, int blockSize, Mode mode = Mode::offline);

    /** The latency that the plug-in's audio processor (IAudioProcessor::getLatencySamples)
        reported right after the last prepare activated it, before the host's message loop
        ran again. */
    int getLatencyAtActivation() const noexcept { return latencyAtActivation; }

    /** Renders input (and sidechain, cut or padded with silence to the input's length)
        in blocks of at most the prepared block size and returns the output, as long as
        the input and with its channel count. */
    AudioClip render (const AudioClip& input, const AudioClip* sidechain, const ProgressCallback& progress);

    /** Buffers for blocks of up to the prepared block size with the prepared bus layout. */
    Block makeBlock() const;

    /** Processes length samples (1 to the prepared block size) of input from start, with
        the sidechain's samples at the same position (silence past its end), through the
        plug-in. The main output is in the first channels of block.buffer, which keeps at
        least length samples. Called from one thread at a time; allocates nothing. */
    void processSlice (const AudioClip& input, const AudioClip* sidechain, int start, int length, Block& block) const;

    /** The prepared block size in samples (0 before prepare). */
    int getBlockSize() const noexcept { return preparedBlockSize; }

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
