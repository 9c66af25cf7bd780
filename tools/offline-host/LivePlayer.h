#pragma once

#include "OfflineRenderer.h"

#include <atomic>
#include <thread>

/** --play: feeds a clip (and a sidechain) through the prepared plug-in on a thread of its
    own, block by block at the pace of real time and looped, as a DAW's audio thread does
    during playback, while the message thread opens, resizes and closes the editor.

    The renderer must have been prepared in real-time mode before start and stay prepared
    until stop; nothing else may process blocks meanwhile. Start and stop on the message
    thread.
*/
class LivePlayer
{
public:
    LivePlayer (OfflineRenderer& rendererIn, const AudioClip& sourceIn, const AudioClip* sidechainIn)
        : renderer (rendererIn), source (sourceIn), sidechain (sidechainIn)
    {
    }

    /** Stops the thread if it still runs. */
    ~LivePlayer() { stop(); }

    /** Starts playing from the beginning of the clip. */
    void start();

    /** Ends playback after the block in progress and joins the thread. */
    void stop();

    /** Blocks processed so far. */
    juce::int64 getBlocksPlayed() const noexcept { return blocksPlayed.load (std::memory_order_relaxed); }

    /** Blocks that started later than a block's length behind their time. */
    juce::int64 getLateBlocks() const noexcept { return lateBlocks.load (std::memory_order_relaxed); }

    /** The CPU time the playing thread has used, as of the end of its last block (so at
        most a block's length old while it plays). Any thread. */
    double getCpuSeconds() const noexcept { return cpuSeconds.load (std::memory_order_relaxed); }

    LivePlayer (const LivePlayer&) = delete;
    LivePlayer& operator= (const LivePlayer&) = delete;

private:
    void play();

    OfflineRenderer& renderer;
    const AudioClip& source;
    const AudioClip* sidechain;
    OfflineRenderer::Block block;
    std::thread thread;
    std::atomic<bool> stopRequested { false };
    std::atomic<juce::int64> blocksPlayed { 0 }, lateBlocks { 0 };
    std::atomic<double> cpuSeconds { 0.0 };
};
