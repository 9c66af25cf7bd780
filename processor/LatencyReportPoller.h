#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

/** Carries a latency change from the audio thread to the message thread without the audio
    thread posting a message itself (posting takes the message queue's lock on Linux):
    the audio thread only raises an atomic flag, and the message thread polls it and runs
    the report there.

    A timer polls every intervalMs. Something on the message thread that comes round more
    often anyway (an open editor, once per display frame) can poll instead: while one is
    registered as a frequent caller, the timer only checks every fallbackIntervalMs, in
    case its calls stop (a hidden window), and costs no wake-up of its own in between.

    Constructed, started and destroyed on the message thread; request() from any thread. */
class LatencyReportPoller : private juce::Timer
{
public:
    static constexpr int intervalMs = 20;
    static constexpr int fallbackIntervalMs = 250;

    /** report runs on the message thread after a request. A poller that is not active
        (one that nothing ever asks) runs no timer. */
    explicit LatencyReportPoller (std::function<void()> reportToRun, bool active = true)
        : report (std::move (reportToRun))
    {
        if (active)
            startTimer (intervalMs);
    }

    ~LatencyReportPoller() override { stopTimer(); }

    /** Audio thread (or any thread): asks for a report; lock-free, allocation-free. */
    void request() noexcept { pending.store (true, std::memory_order_release); }

    /** Drops a request that has not been handled yet. */
    void cancel() noexcept { pending.store (false, std::memory_order_release); }

    bool isPending() const noexcept { return pending.load (std::memory_order_acquire); }

    /** Message thread: runs the report now when one was asked for. */
    void poll()
    {
        if (pending.exchange (false, std::memory_order_acq_rel) && report)
            report();
    }

    /** Message thread: a caller of poll() that comes round often starts or stops doing so
        (calls pair up). Nothing changes for a poller that is not active. */
    void addFrequentCaller()
    {
        ++frequentCallers;
        updateInterval();
    }

    void removeFrequentCaller()
    {
        frequentCallers = juce::jmax (0, frequentCallers - 1);
        updateInterval();
    }

    /** The timer's interval now (0: no timer). */
    int getPollIntervalMs() const noexcept { return getTimerInterval(); }

private:
    void timerCallback() override { poll(); }

    void updateInterval()
    {
        if (! isTimerRunning())
            return;

        const auto wanted = frequentCallers > 0 ? fallbackIntervalMs : intervalMs;

        if (getTimerInterval() != wanted)
            startTimer (wanted);
    }

    std::function<void()> report;
    std::atomic<bool> pending { false };
    int frequentCallers = 0;

    JUCE_DECLARE_NON_COPYABLE (LatencyReportPoller)
};
