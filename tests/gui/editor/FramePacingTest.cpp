/*
 * Checks how the editor picks and keeps its frame rate, in the order the values flow. A display
 * rate is accepted or, failing that, estimated from vblank times; targetFrameRate turns it into a
 * target using the settings and the other open editors; FramePacer then decides for each vblank
 * whether a frame runs. Time is passed in as plain seconds, so no test waits or depends on a real
 * display. A rate of 0 means "unknown" throughout.
 */
#include "gui/editor/DisplayRefreshRate.h"
#include "gui/editor/FramePacing.h"

#include <gtest/gtest.h>

#include <limits>

using namespace FramePacing;

namespace
{
    // One row of inputs for targetFrameRate, in the order of its parameters, and the rate it must
    // return.
    struct TargetCase
    {
        const char* name;
        bool automatic;
        int manual, monitor;
        bool reported;      ///< the display reports the monitor rate (else it is an estimate)
        int visible;
        bool inFront, moving;
        int expected;
    };

    // Lets a failing case print its name; without it GoogleTest would dump the raw bytes of the
    // struct.
    std::ostream& operator<< (std::ostream& os, const TargetCase& c) { return os << c.name; }

    struct TargetRate : ::testing::TestWithParam<TargetCase> {};
}

TEST_P (TargetRate, FollowsTheSettingsAndTheOtherEditors)
{
    const auto& c = GetParam();
    EXPECT_EQ (targetFrameRate (c.automatic, c.manual, c.monitor, c.reported, c.visible, c.inFront, c.moving), c.expected);
}

// No name generator is given, so the tests are numbered and the texts with spaces serve as printed
// values only. The rows also fix which rule wins: with two editors visible, a move brings even the
// one in front from 240 down to 30, while a single editor keeps 240 during a move.
INSTANTIATE_TEST_SUITE_P (
    Cases, TargetRate,
    ::testing::Values (TargetCase { "automatic takes the monitor", true, 144, 75, true, 1, false, false, 75 },
                       TargetCase { "automatic without a monitor rate runs at 60", true, 144, 0, false, 1, false, false, 60 },
                       TargetCase { "automatic: an estimate above 60 is capped", true, 144, 100, false, 1, false, false, 60 },
                       TargetCase { "automatic: an estimate below 60 is kept", true, 144, 50, false, 1, false, false, 50 },
                       TargetCase { "automatic: a reported rate above 60 is kept", true, 144, 144, true, 1, false, false, 144 },
                       TargetCase { "manual is not capped without a reported rate", false, 144, 0, false, 1, false, false, 144 },
                       TargetCase { "manual 10 is 30", false, 10, 144, true, 1, false, false, 30 },
                       TargetCase { "manual 500 is 360", false, 500, 144, true, 1, false, false, 360 },
                       TargetCase { "one editor is never capped", true, 144, 240, true, 1, false, true, 240 },
                       TargetCase { "two: the one in front is free", true, 144, 240, true, 2, true, false, 240 },
                       TargetCase { "two: the other runs at 60", true, 144, 240, true, 2, false, false, 60 },
                       TargetCase { "three: the other runs at 60", true, 144, 240, true, 3, false, false, 60 },
                       TargetCase { "four: the others run at 30", true, 144, 240, true, 4, false, false, 30 },
                       TargetCase { "a move throttles all", true, 144, 240, true, 2, true, true, 30 }));

//==============================================================================
namespace
{
    /** Feeds vblanks spaced by interval seconds; returns the last non-zero estimate. */
    int feed (RefreshRateEstimator& e, double& t, double interval, int count)
    {
        // Stays 0 when no vblank in this batch produced an estimate, which is how the tests tell
        // "nothing new" from a rate.
        int estimate = 0;

        for (int i = 0; i < count; ++i)
        {
            // Advances the caller's time, so successive calls form one continuous timeline and the
            // first interval of a batch reaches back to the last vblank of the previous one.
            t += interval;
            if (const auto r = e.addVblank (t); r > 0)
                estimate = r;
        }

        return estimate;
    }
}

TEST (RefreshRateEstimator, TakesTheMedianOfIntervalsBetweenOneAndFiftyMilliseconds)
{
    RefreshRateEstimator e;
    double t = 10.0;

    EXPECT_EQ (feed (e, t, 1.0 / 144.0, 15), 0);   // 14 intervals: too few
    EXPECT_EQ (feed (e, t, 1.0 / 144.0, 3), 144);

    // Out-of-range spacings are not counted: the estimate stays 144.
    t += 0.75;
    // The jump of 0.75 s outlasts the wait between two estimates, so the zeros below come from
    // spacings that are not counted, not from the rate limit.
    e.addVblank (t);
    EXPECT_EQ (feed (e, t, 0.0005, 40), 0);
    EXPECT_EQ (feed (e, t, 0.1, 5), 0);
    t += 1.0;
    EXPECT_EQ (feed (e, t, 1.0 / 144.0, 1), 0);    // a gap over 0.2 s empties the ring
    EXPECT_EQ (e.intervalCount, 0);
    // The vblank that emptied the ring still serves as the starting point, so these 15 calls give
    // 15 intervals, and the next call brings the sixteenth and with it the estimate.
    EXPECT_EQ (feed (e, t, 1.0 / 144.0, 15), 0);
    EXPECT_EQ (feed (e, t, 1.0 / 144.0, 1), 144);
}

TEST (RefreshRateEstimator, EstimatesAreClampedAndRateLimited)
{
    RefreshRateEstimator slow, tooFast, fast;
    double t = 10.0;
    EXPECT_EQ (feed (slow, t, 0.045, 20), 30);        // 22 Hz
    EXPECT_EQ (feed (tooFast, t, 0.00095, 20), 0);    // below 1 ms: not counted
    // 1 / 0.0010001 is 999.9, just inside the shortest counted interval, and rounds to 1000.
    EXPECT_EQ (feed (fast, t, 0.0010001, 20), 1000);

    // A second estimate comes no sooner than 0.75 s after the first.
    RefreshRateEstimator e;
    t = 10.0;
    EXPECT_EQ (feed (e, t, 1.0 / 60.0, 17), 60);
    // 40 intervals of 1/60 s are 0.667 s, still within the wait; the next ten reach 0.833 s and
    // pass it.
    EXPECT_EQ (feed (e, t, 1.0 / 60.0, 40), 0);
    EXPECT_EQ (feed (e, t, 1.0 / 60.0, 10), 60);
}

//==============================================================================
namespace
{
    /** How many of seconds x vblankRate callbacks run at a target. */
    int framesRun (FramePacer& pacer, int vblankRate, int target, int monitor, double seconds = 2.0)
    {
        int frames = 0;
        // 2 s at 144 Hz are 288 callbacks, of which a 60 fps target should let about 120 through.
        const auto count = (int) (seconds * vblankRate);

        for (int i = 1; i <= count; ++i)
            if (pacer.shouldRun (100.0 + i / (double) vblankRate, target, monitor))
                ++frames;

        return frames;
    }
}

TEST (FramePacer, PacesOnlyWhenTheDisplayIsFaster)
{
    FramePacer pacer;
    // One pacer serves all the runs although time jumps from 102 back to 100 between them. Each
    // run brings a new target, and a deadline left over near 102 would hold back almost every
    // paced frame.
    EXPECT_NEAR (framesRun (pacer, 144, 60, 144), 120, 2);
    EXPECT_NEAR (framesRun (pacer, 240, 30, 240), 60, 2);
    EXPECT_EQ (framesRun (pacer, 60, 144, 60), 120);       // manual rate above the monitor: every frame
    EXPECT_EQ (framesRun (pacer, 500, 1000, 0), 1000);     // no monitor rate, automatic: every frame
    EXPECT_NEAR (framesRun (pacer, 500, 100, 0), 200, 2);  // no monitor rate, manual 100
    EXPECT_EQ (pacer.targetFps, 100);
}

TEST (FramePacer, ALateFrameStartsANewDeadlineInsteadOfABurst)
{
    FramePacer pacer;
    EXPECT_TRUE (pacer.shouldRun (100.0, 60, 240));
    EXPECT_FALSE (pacer.shouldRun (100.004, 60, 240));

    // Half a second without callbacks, then the display runs again at 240 Hz.
    int run = 0;
    // These 24 callbacks span 0.1 s. The pause before them is worth about 30 frames at 60 fps, so
    // a pacer that caught up would run nearly every callback instead of 6.
    for (int i = 0; i < 24; ++i)
        run += pacer.shouldRun (100.5 + i / 240.0, 60, 240) ? 1 : 0;

    EXPECT_EQ (run, 6);   // 0.1 s at 60 frames per second, no catch-up
}

TEST (DisplayRefreshRate, OnlyRatesFrom20To1000HzAreAccepted)
{
    EXPECT_EQ (acceptedRefreshRate (0.0), 0);
    EXPECT_EQ (acceptedRefreshRate (1.0), 0);
    EXPECT_EQ (acceptedRefreshRate (19.0), 0);
    EXPECT_EQ (acceptedRefreshRate (20.0), 20);
    EXPECT_EQ (acceptedRefreshRate (59.94), 60);
    EXPECT_EQ (acceptedRefreshRate (1000.0), 1000);
    EXPECT_EQ (acceptedRefreshRate (1001.0), 0);
    // NaN compares false with both limits, so a check written as "reject if below or above" would
    // let it through.
    EXPECT_EQ (acceptedRefreshRate (std::numeric_limits<double>::quiet_NaN()), 0);

    // Never added to a desktop window, so there is no display to ask and the answer is 0.
    juce::Component offScreen;
    EXPECT_EQ (queryDisplayRefreshRate (offScreen), 0);
}
