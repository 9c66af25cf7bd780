#include "EditorFrameCounter.h"

#if ! defined (_WIN32)

EditorFrameCounter::EditorFrameCounter (juce::Rectangle<int> areaIn)
    : area (areaIn), damage (std::make_unique<ScreenDamage> (ScreenDamage::Level::eachRectangle))
{
    thread = std::thread ([this] { run(); });
}

EditorFrameCounter::~EditorFrameCounter()
{
    stop();
}

int EditorFrameCounter::stop()
{
    {
        const std::lock_guard<std::mutex> lock (stopMutex);
        stopping = true;
    }

    stopRequested.notify_one();

    if (thread.joinable())
        thread.join();

    return frames.load();
}

void EditorFrameCounter::run()
{
    FrameBursts bursts;

    for (;;)
    {
        // Long waits: this thread's own CPU time counts in the process's share.
        const auto last = [this]
        {
            std::unique_lock<std::mutex> lock (stopMutex);
            return stopRequested.wait_for (lock, std::chrono::milliseconds (readIntervalMs), [this] { return stopping; });
        }();

        // The last read also takes what is still on its way from the server.
        if (last)
            damage->catchUp();

        damage->read ([&] (juce::Rectangle<int> drawn, unsigned long serverTimeMs)
        {
            // The server's time of each rectangle's drawing, so drawing read in one go
            // still falls apart into its frames.
            if (drawn.intersects (area) && bursts.add ((double) serverTimeMs))
                ++frames;
        });

        if (last)
            return;
    }
}

#else

EditorFrameCounter::EditorFrameCounter (juce::Rectangle<int> areaIn) : area (areaIn) {}
EditorFrameCounter::~EditorFrameCounter() = default;
int EditorFrameCounter::stop() { return 0; }
void EditorFrameCounter::run() {}

#endif
