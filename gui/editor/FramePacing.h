#pragma once

#include <array>

/** The pieces of the editor's frame loop that decide when a frame runs. All times are in
    seconds; everything here is plain state, driven from the message thread. */
namespace FramePacing
{
    /** The automatic frame rate never goes above this while the display does not report its
        rate: an estimate from the callback spacing measures the framework's timer, not the
        display. */
    constexpr int unreportedRateCap = 60;

    /** The target frame rate of one editor.

        automatic: the rate the display reports (monitorReported), else the estimate
        (monitorRate, 0 while none is known) capped at unreportedRateCap; manual: the manual
        rate clamped to 30..360. With more than one visible editor the others are capped: 30
        while a window move throttles them all, otherwise the editor in front (under the
        mouse or focused) is not capped, the others run at 60 (fewer than four visible) or
        30 (four or more). */
    int targetFrameRate (bool automatic, int manualFps, int monitorRate, bool monitorReported, int visibleEditors,
                         bool inFront, bool moveThrottled) noexcept;

    /** A refresh-rate estimate from the spacing of vblank callbacks, for displays that do
        not report their rate: the median of the last 32 intervals between 1 and 50 ms. */
    struct RefreshRateEstimator
    {
        /** Notes a vblank. Returns an estimate in Hz (30..1000) when one is due: at least 16
            intervals held and 0.75 s since the previous estimate; else 0. A gap of more
            than 0.2 s starts afresh. */
        int addVblank (double frameTime);

        /** Forgets the intervals and the last vblank (not the time of the last estimate). */
        void restart() noexcept;

        std::array<double, 32> frameIntervals {};
        int intervalCount = 0;
        int intervalIndex = 0;
        double lastVblankTime = 0.0;
        double lastEstimateTime = 0.0;
    };

    /** Keeps frames to a target rate on a display that calls back faster. */
    struct FramePacer
    {
        /** Whether the frame at frameTime runs, for a target rate and the monitor's rate (0
            when unknown). No pacing when the monitor is not faster than the target, or when
            neither is known and the target is 1000. A frame more than two periods late
            starts a new deadline instead of a burst of catch-up frames. */
        bool shouldRun (double frameTime, int target, int monitorRate) noexcept;

        void restart() noexcept { nextFrameDeadline = 0.0; }

        int targetFps = 0;
        double nextFrameDeadline = 0.0;   ///< 0: none
    };
}
