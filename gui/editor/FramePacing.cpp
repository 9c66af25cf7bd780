/*
 * Decides which display callbacks draw a frame. RefreshRateEstimator turns callback times into a
 * rate in Hz, targetFrameRate combines such a rate with the settings and the number of visible
 * editors, and FramePacer::shouldRun lets through the callbacks that keep to a target. The
 * estimator and the pacer carry state from call to call, so they need frame times that rise.
 */
#include "FramePacing.h"

#include <juce_core/juce_core.h>

#include <algorithm>

namespace FramePacing
{
    int targetFrameRate (bool automatic, int manualFps, int monitorRate, bool monitorReported, int visibleEditors,
                         bool inFront, bool moveThrottled) noexcept
    {
        // Without a reported rate an estimate of 50 gives 50, one of 144 gives 60, and none gives
        // 60.
        const auto automaticTarget = monitorReported && monitorRate > 0
                                         ? monitorRate
                                         : juce::jmin (unreportedRateCap, monitorRate > 0 ? monitorRate : unreportedRateCap);
        auto target = automatic ? automaticTarget : juce::jlimit (30, 360, manualFps);

        if (visibleEditors > 1)
        {
            const auto cap = moveThrottled ? 30 : (inFront ? 1000 : (visibleEditors < 4 ? 60 : 30));
            target = juce::jmin (target, cap);
        }

        return target;
    }

    //==============================================================================
    int RefreshRateEstimator::addVblank (double frameTime)
    {
        if (lastVblankTime > 0.0)
        {
            const auto d = frameTime - lastVblankTime;

            if (d >= 0.001 && d <= 0.05)
            {
                frameIntervals[(size_t) intervalIndex] = d;
                intervalIndex = (intervalIndex + 1) % (int) frameIntervals.size();
                intervalCount = juce::jmin (intervalCount + 1, (int) frameIntervals.size());
            }
            else if (d > 0.2)
            {
                // Count and index go back together: the median below reads the first intervalCount
                // slots, which are the filled ones only when filling starts at slot 0.
                intervalCount = 0;
                intervalIndex = 0;
            }
        }

        lastVblankTime = frameTime;

        if (intervalCount < 16 || frameTime - lastEstimateTime < 0.75)
            return 0;

        // nth_element reorders its input, so it works on a copy; the ring keeps its order for the
        // next overwrite.
        auto sorted = frameIntervals;
        const auto middle = sorted.begin() + intervalCount / 2;
        std::nth_element (sorted.begin(), middle, sorted.begin() + intervalCount);
        lastEstimateTime = frameTime;
        return juce::jlimit (30, 1000, juce::roundToInt (1.0 / *middle));
    }

    void RefreshRateEstimator::restart() noexcept
    {
        intervalCount = 0;
        intervalIndex = 0;
        lastVblankTime = 0.0;
    }

    //==============================================================================
    bool FramePacer::shouldRun (double frameTime, int target, int monitorRate) noexcept
    {
        if (target != targetFps)
        {
            targetFps = target;
            nextFrameDeadline = 0.0;
        }

        double tolerance = 0.0005;

        // Just under half a monitor period, so the callback nearest the deadline runs: 3.1 ms at
        // 144 Hz.
        if (monitorRate > target)
            tolerance = 0.45 / monitorRate;
        else if (monitorRate > 0 || target >= 1000 || target <= 0)
        {
            nextFrameDeadline = 0.0;
            return true;
        }

        if (nextFrameDeadline > 0.0 && frameTime + tolerance < nextFrameDeadline)
            return false;

        const auto period = 1.0 / target;

        if (nextFrameDeadline <= 0.0 || frameTime > nextFrameDeadline + 2.0 / target)
            nextFrameDeadline = frameTime + period;
        else
        {
            // Counting on from the old deadline, not from frameTime, keeps the average rate: at 60
            // on a 144 Hz display frames run after 2, 3, 2 callbacks.
            nextFrameDeadline += period;

            if (nextFrameDeadline < frameTime - tolerance)
                nextFrameDeadline = frameTime + period;
        }

        return true;
    }
}
