/*
 * Waits by polling a condition against a steady-clock deadline. until and pumpUntil share one loop
 * and differ in what they do between polls: sleep, or deliver messages. The loop scales the
 * timeout itself, so callers pass plain, unscaled limits.
 */
#include "TestWaits.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>

namespace testwait
{
    int timeScale()
    {
        // Worked out once, on the first call; later changes of the environment variable have no
        // effect.
        static const int scale = []
        {
            auto fromEnvironment = 0;

            if (const auto* text = std::getenv ("VELMOR_TIME_SCALE"))
                fromEnvironment = std::atoi (text);

            // The largest wins: a build scale of 4 with 10 in the environment gives 10, with 2 it
            // stays 4. Text that is no number reads as 0, and the 1 keeps timeouts from shrinking.
            return std::max ({ VELMOR_TEST_TIME_SCALE, fromEnvironment, 1 });
        }();

        return scale;
    }

    std::chrono::milliseconds scaled (std::chrono::milliseconds timeout)
    {
        return timeout * timeScale();
    }

    namespace
    {
        bool poll (const std::function<bool()>& condition, std::chrono::milliseconds timeout,
                   const std::function<void()>& betweenPolls)
        {
            const auto end = std::chrono::steady_clock::now() + scaled (timeout);

            while (! condition())
            {
                // The condition gets a last look after the deadline, as it may have come true
                // while this thread was held up.
                if (std::chrono::steady_clock::now() > end)
                    return condition();

                betweenPolls();
            }

            return true;
        }
    }

    bool until (const std::function<bool()>& condition, std::chrono::milliseconds timeout)
    {
        return poll (condition, timeout, [] { std::this_thread::sleep_for (std::chrono::microseconds (100)); });
    }

    bool pumpUntil (const std::function<bool()>& condition, std::chrono::milliseconds timeout)
    {
        // A zero-length run delivers at most one message (or sleeps a millisecond when none
        // is queued) and reads no clock of its own to end.
        return poll (condition, timeout, [] { juce::MessageManager::getInstance()->runDispatchLoopUntil (0); });
    }

    bool drainMessages (std::chrono::milliseconds timeout)
    {
        // Shared with the message, which may still be delivered after a timeout, when this
        // function has returned.
        auto delivered = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([delivered] { delivered->store (true); });
        return pumpUntil ([&delivered] { return delivered->load(); }, timeout);
    }
}
