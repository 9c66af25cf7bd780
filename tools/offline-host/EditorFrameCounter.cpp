#include "EditorFrameCounter.h"

#if ! defined (_WIN32)

EditorFrameCounter::EditorFrameCounter (juce::Rectangle<int> areaIn)
    : area (areaIn), damage (std::make_unique<ScreenDamage>())
{
    thread = std::thread ([this] { run(); });
}

EditorFrameCounter::~EditorFrameCounter()
{
    stop();
}

int EditorFrameCounter::stop()
{
    stopping = true;

    if (thread.joinable())
        thread.join();

    return frames.load();
}

void EditorFrameCounter::run()
{
    FrameBursts bursts;

    while (! stopping)
    {
        damage->read ([&] (juce::Rectangle<int> drawn, unsigned long serverTimeMs)
        {
            // The server's time of the first drawing since the last read, so a late read
            // still puts the drawing in its own frame.
            if (drawn.intersects (area) && bursts.add ((double) serverTimeMs))
                ++frames;
        });

        // Long waits: this thread's own CPU time counts in the process's share.
        damage->waitForMore (100);
    }
}

#else

EditorFrameCounter::EditorFrameCounter (juce::Rectangle<int> areaIn) : area (areaIn) {}
EditorFrameCounter::~EditorFrameCounter() = default;
int EditorFrameCounter::stop() { return 0; }
void EditorFrameCounter::run() {}

#endif
