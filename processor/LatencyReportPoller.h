#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

/** Carries a latency change from the audio thread to the message thread without the audio
    thread posting a message itself (posting takes the message queue's lock on Linux):
    the audio thread only raises an atomic flag, and a timer on the message thread polls
    it every 20 ms and runs the report there.

    Constructed, started and destroyed on the message thread; request() from any thread. */
class LatencyReportPoller : private juce::Timer
{
public:
    /** report runs on the message thread after a request. */
    explicit LatencyReportPoller (std::function<void()> reportToRun)
        : report (std::move (reportToRun))
    {
        startTimer (20);
    }

    ~LatencyReportPoller() override { stopTimer(); }

    /** Audio thread (or any thread): asks for a report; lock-free, allocation-free. */
    void request() noexcept { pending.store (true, std::memory_order_release); }

    /** Drops a request that has not been handled yet. */
    void cancel() noexcept { pending.store (false, std::memory_order_release); }

    bool isPending() const noexcept { return pending.load (std::memory_order_acquire); }

private:
    void timerCallback() override
    {
        if (pending.exchange (false, std::memory_order_acq_rel) && report)
            report();
    }

    std::function<void()> report;
    std::atomic<bool> pending { false };

    JUCE_DECLARE_NON_COPYABLE (LatencyReportPoller)
};
