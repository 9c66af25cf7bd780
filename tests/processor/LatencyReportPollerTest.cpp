#include "processor/LatencyReportPoller.h"
#include "processor/NewProjectAudioProcessor.h"

#include "support/GuiTestSupport.h"
#include "support/TestWaits.h"

#include <gtest/gtest.h>

namespace
{
    struct CountedPoller
    {
        explicit CountedPoller (bool active = true) : poller ([this] { ++reports; }, active) {}

        int reports = 0;
        LatencyReportPoller poller;
    };
}

// The timer runs each request's report once, on the message thread; a cancelled request
// runs none.
TEST (LatencyReportPoller, TheTimerReportsEachRequestOnce)
{
    CountedPoller p;
    EXPECT_EQ (p.poller.getPollIntervalMs(), LatencyReportPoller::intervalMs);

    p.poller.request();
    ASSERT_TRUE (testwait::pumpUntil ([&] { return p.reports > 0; })) << "the request was not reported";
    GuiTest::pumpMessages (3 * LatencyReportPoller::intervalMs);
    EXPECT_EQ (p.reports, 1);

    p.poller.request();
    p.poller.cancel();
    GuiTest::pumpMessages (3 * LatencyReportPoller::intervalMs);
    EXPECT_EQ (p.reports, 1);
}

// A frequent caller polls instead of the timer: its poll runs a pending report at once
// (and only once), the timer falls back to its slow check until the last caller goes,
// and a poller that is not active never starts a timer.
TEST (LatencyReportPoller, FrequentCallersSlowTheTimerUntilTheLastOneGoes)
{
    CountedPoller p;
    p.poller.poll();
    EXPECT_EQ (p.reports, 0) << "nothing was asked";

    p.poller.addFrequentCaller();
    p.poller.addFrequentCaller();
    EXPECT_EQ (p.poller.getPollIntervalMs(), LatencyReportPoller::fallbackIntervalMs);

    p.poller.request();
    p.poller.poll();
    p.poller.poll();
    EXPECT_EQ (p.reports, 1);
    EXPECT_FALSE (p.poller.isPending());

    p.poller.removeFrequentCaller();
    EXPECT_EQ (p.poller.getPollIntervalMs(), LatencyReportPoller::fallbackIntervalMs) << "one caller is left";
    p.poller.removeFrequentCaller();
    EXPECT_EQ (p.poller.getPollIntervalMs(), LatencyReportPoller::intervalMs);
    p.poller.removeFrequentCaller();
    EXPECT_EQ (p.poller.getPollIntervalMs(), LatencyReportPoller::intervalMs) << "an unpaired removal changes nothing";

    CountedPoller inactive (false);
    inactive.poller.addFrequentCaller();
    EXPECT_EQ (inactive.poller.getPollIntervalMs(), 0);
    inactive.poller.removeFrequentCaller();
    EXPECT_EQ (inactive.poller.getPollIntervalMs(), 0);
}

// A band child never reports a latency to a host: it runs no timer of its own.
TEST (LatencyReportPoller, OnlyTheMainInstancePolls)
{
    NewProjectAudioProcessor main;
    NewProjectAudioProcessor child (true);
    EXPECT_EQ (main.latencyReportPoller.getPollIntervalMs(), LatencyReportPoller::intervalMs);
    EXPECT_EQ (child.latencyReportPoller.getPollIntervalMs(), 0);
}
