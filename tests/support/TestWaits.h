#pragma once

#include <chrono>
#include <functional>

/** Waits of the tests for work on other threads, in other processes or behind the message
    loop: they poll a condition up to a deadline instead of sleeping a fixed time, and every
    limit is multiplied by the time scale, so a slow build or a loaded machine only makes a
    test take longer, never fail. */
namespace testwait
{
    /** How many times longer than in a plain build things take here: the build's
        VELMOR_TIME_SCALE (larger in sanitizer builds), or the environment variable of that
        name when it asks for more (a slow or loaded machine). */
    int timeScale();

    /** timeout multiplied by timeScale(). */
    std::chrono::milliseconds scaled (std::chrono::milliseconds timeout);

    /** Polls condition every 100 microseconds until it holds; false when the scaled timeout
        passed first. */
    bool until (const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds (10));

    /** As until, but runs the message loop between the polls (one message, or a millisecond
        when none is queued). Message thread only. */
    bool pumpUntil (const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds (10));

    /** Runs the message loop until every message posted before the call has been delivered
        (a message posted now arrives after them); false when the scaled timeout passed.
        Message thread only. */
    bool drainMessages (std::chrono::milliseconds timeout = std::chrono::seconds (10));
}
