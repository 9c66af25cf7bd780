/*
 * Plays the clip on a second thread, one block per block length of real time, and wraps to the
 * beginning at its end. The message thread only sets a flag and joins; counters and CPU time come
 * back through atomics.
 */
#include "LivePlayer.h"

#include "ProcessCpuClock.h"

#include <chrono>

void LivePlayer::start()
{
    // Assigning to a std::thread that is still joinable would end the process, so an earlier run
    // is joined first.
    stop();
    block = renderer.makeBlock();
    stopRequested.store (false);
    thread = std::thread ([this] { play(); });
}

void LivePlayer::stop()
{
    stopRequested.store (true);

    if (thread.joinable())
        thread.join();
}

void LivePlayer::play()
{
    using Clock = std::chrono::steady_clock;

    const auto total = source.getNumSamples();
    const auto blockSize = renderer.getBlockSize();

    if (total <= 0 || blockSize <= 0)
        return;

    auto due = Clock::now();
    int position = 0;

    while (! stopRequested.load())
    {
        const auto length = juce::jmin (blockSize, total - position);
        const auto duration = std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (length / source.sampleRate));

        if (Clock::now() > due + duration)
        {
            // Too far behind (a slow machine or a sanitizer build): carry on from now
            // rather than racing to catch up.
            lateBlocks.fetch_add (1, std::memory_order_relaxed);
            due = Clock::now();
        }

        renderer.processSlice (source, sidechain, position, length, block);
        blocksPlayed.fetch_add (1, std::memory_order_relaxed);
        cpuSeconds.store (threadCpuSeconds(), std::memory_order_relaxed);

        position = position + length >= total ? 0 : position + length;
        // Advances by the block's own length instead of from the present, so inexact wake-ups do
        // not add up.
        due += duration;
        std::this_thread::sleep_until (due);
    }
}
