/*
 * Carries stereo samples from the audio thread to the analyzer's reader through a ring buffer.
 * Push and pop guard it with one atomic flag and give up at once when it is taken, so a collision
 * costs samples and not time. Each pop also renews a countdown that the band chain runs down,
 * which stops the feed once nobody reads.
 */
#include "NewProjectAudioProcessor.h"

#include <thread>

namespace
{
    // Takes the flag by swapping 0 for 1 in a single attempt.
    bool tryTake (std::atomic<int>& lock) noexcept
    {
        int expected = 0;
        return lock.compare_exchange_strong (expected, 1);
    }

    void release (std::atomic<int>& lock) noexcept
    {
        lock.exchange (0);
    }

    constexpr int maximumSamplesPerPop = 256;
}

void NewProjectAudioProcessor::pushAnalyzerSamples (const juce::AudioBuffer<float>& source, int n) noexcept
{
    if (isBandChild || ! tryTake (analyzerFifoLock))
        return;

    if (source.getNumChannels() >= 2 && n > 0 && source.getNumSamples() >= n
        && analyzerFifo.getNumChannels() >= 2 && analyzerFifo.getNumSamples() >= analyzerFifoCapacity)
    {
        const int capacity = analyzerFifoCapacity;
        const int read = analyzerFifoReadIndex.load();
        const int write = analyzerFifoWriteIndex.load();
        // One slot stays empty so that equal indices can only mean an empty ring. With capacity
        // 1024, read 100 and write 900 there are 224 free slots and at most 223 samples go in: 124
        // up to the end, then 99 from the start. Samples that do not fit are dropped.
        const int freeSlots = read - write + (write >= read ? capacity : 0);
        n = juce::jmin (n, freeSlots - 1);

        int first = 0, second = 0;

        if (n > 0)
        {
            first = juce::jmin (n, capacity - write);
            second = n - first > 0 ? juce::jmin (n - first, read) : 0;
        }

        if (first + second > 0)
        {
            for (int channel = 0; channel < 2; ++channel)
            {
                analyzerFifo.copyFrom (channel, write, source, channel, 0, first);

                if (second > 0)
                    analyzerFifo.copyFrom (channel, 0, source, channel, first, second);
            }

            int next = write + first + second;

            if (next >= capacity)
                next -= capacity;

            analyzerFifoWriteIndex.exchange (next);
        }
    }

    release (analyzerFifoLock);
}

// Returns the samples written per channel, at most 256, so a reader calls it repeatedly to drain
// the ring. The right destination may be null.
int NewProjectAudioProcessor::popAnalyzerSamples (float* left, float* right)
{
    if (isBandChild || ! tryTake (analyzerFifoLock))
        return 0;

    if (left == nullptr)
    {
        release (analyzerFifoLock);
        return 0;
    }

    // A quarter second in samples, 12000 at 48 kHz.
    const int keepAlive = juce::jmax (juce::roundToInt (0.25 * getSampleRate()), 1);

    if (analyzerReaderCountdown.exchange (keepAlive) <= 0)
    {
        // The audio thread had stopped feeding: what is left is from before the pause.
        analyzerFifoWriteIndex.store (0);
        analyzerFifoReadIndex.store (0);
    }

    const int capacity = analyzerFifoCapacity;
    const int read = analyzerFifoReadIndex.load();
    const int write = analyzerFifoWriteIndex.load();
    // With read 900, write 99 and capacity 1024 this gives 223.
    const int available = write - read + (write < read ? capacity : 0);
    const int take = juce::jmin (available, maximumSamplesPerPop);

    if (take <= 0)
    {
        release (analyzerFifoLock);
        return 0;
    }

    const int first = juce::jmin (take, capacity - read);
    const int second = take - first > 0 ? juce::jmin (take - first, write) : 0;
    const int total = first + second;

    if (total == 0)
    {
        release (analyzerFifoLock);
        return 0;
    }

    auto copyChannel = [&] (int channel, float* destination)
    {
        const auto* samples = analyzerFifo.getReadPointer (channel);
        std::copy (samples + read, samples + read + first, destination);
        std::copy (samples, samples + second, destination + first);
    };

    copyChannel (0, left);

    if (right != nullptr)
        copyChannel (1, right);

    int next = read + total;

    if (next >= capacity)
        next -= capacity;

    analyzerFifoReadIndex.exchange (next);
    release (analyzerFifoLock);
    return total;
}

void NewProjectAudioProcessor::resetAnalyzerFifo()
{
    // Unlike push and pop, this waits for the flag, giving up its time slice after 20 failed
    // attempts.
    for (int attempt = 0; ! tryTake (analyzerFifoLock); ++attempt)
        if (attempt >= 20)
            std::this_thread::sleep_for (std::chrono::seconds (0));

    analyzerFifoWriteIndex.store (0);
    analyzerFifoReadIndex.store (0);
    // Zero keeps the feed off until the next pop.
    analyzerReaderCountdown.store (0);

    if (! analyzerFifo.hasBeenCleared())
        analyzerFifo.clear();

    release (analyzerFifoLock);
}
