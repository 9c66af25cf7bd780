#pragma once

#include "ScreenDamage.h"

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

/** Counts the frames a window paints on the X screen, as the X server sees them: a thread
    of its own watches the screen's drawing (ScreenDamage) and counts each burst of drawing
    inside an area as one frame. A burst ends when the server's clock (milliseconds) shows
    no drawing for more than burstGapMs.

    The server sends each rectangle drawn with the time of its drawing (the eachRectangle
    level of ScreenDamage), so the thread need not follow the drawing: it wakes every
    readIntervalMs and takes the rectangles that have come meanwhile, without a round trip.
    Its CPU time counts in the process's share.

    The editor is a foreign window in another module, so its frames on the screen are
    what the host can count of its painting. */
class EditorFrameCounter
{
public:
    /** Drawing less than this far apart belongs to one frame. */
    static constexpr double burstGapMs = 3.0;

    /** How often the thread reads the drawing that has come. */
    static constexpr int readIntervalMs = 100;

    /** Starts counting drawing inside area (physical pixels of the screen). Throws HostError
        when the X display or its DAMAGE extension is not there. */
    explicit EditorFrameCounter (juce::Rectangle<int> area);

    /** Stops the thread. */
    ~EditorFrameCounter();

    /** Stops counting (waits for the thread, which reads what has come without waiting out
        its interval) and returns the frames counted: those of all the drawing that the
        server carried out before the call. */
    int stop();

    /** The frames counted so far. Any thread. */
    int getFramesSoFar() const noexcept { return frames.load(); }

    EditorFrameCounter (const EditorFrameCounter&) = delete;
    EditorFrameCounter& operator= (const EditorFrameCounter&) = delete;

private:
    void run();

    juce::Rectangle<int> area;
    std::unique_ptr<ScreenDamage> damage;
    std::mutex stopMutex;
    std::condition_variable stopRequested;
    bool stopping = false;
    std::atomic<int> frames { 0 };
    std::thread thread;
};

/** Groups drawing into frames: drawing that comes more than burstGapMs after the previous
    drawing starts a new frame. */
struct FrameBursts
{
    /** Notes drawing at timeMs; true when it starts a new frame. */
    bool add (double timeMs) noexcept
    {
        const auto starts = ! seen || timeMs - lastMs > EditorFrameCounter::burstGapMs;
        seen = true;
        lastMs = timeMs;
        return starts;
    }

    bool seen = false;
    double lastMs = 0.0;
};
