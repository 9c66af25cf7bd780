/*
 * Checks what preparing and releasing the processor leave behind: the latency, the buffers, the
 * saturator tuning and the report to the host. Tests set parameters first and then call
 * prepareToPlay, because the prepared latency depends on them; most go on to run blocks to see
 * that processing agrees with the prepared state. expectUntouched is the shared check for an
 * unprepared processor, used after refused arguments, a release and a failed allocation. The
 * saturator tunings are cached for the whole process, so tests that look at them compare counter
 * values before and after a step, not absolute counts.
 */
#include "ProcessorTestSupport.h"

#include "dsp/saturation/SaturatorEngineCodes.h"
#include "dsp/saturation/kernels/SaturatorEngineTuning.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <optional>
#include <thread>

using namespace processor_test;

namespace
{
    // A negative quality or aheadMs means that the parameter is not set at all, so the row tests
    // the processor's own default and not a value written by the test. The expected latency is in
    // samples at the host rate.
    struct LatencyCase
    {
        const char* name;
        double sampleRate;
        int quality;          ///< -1: the default ("Good")
        float aheadMs;        ///< < 0: the default (4 ms)
        int expected;
    };

    // GoogleTest finds this overload through the argument's type and prints the case name on a
    // failure; without it the struct would appear as raw bytes.
    void PrintTo (const LatencyCase& c, std::ostream* os) { *os << c.name; }

    class ProcessorLatency : public ::testing::TestWithParam<LatencyCase> {};

    // Lookahead + the oversampler's whole-sample latency + 1 (2 at 1x).
    TEST_P (ProcessorLatency, IsLookaheadPlusOversamplerPlusSaturatorDelay)
    {
        const auto& c = GetParam();
        NewProjectAudioProcessor p;

        if (c.quality >= 0)
            setParameter (p, "oversampling", (float) c.quality);

        if (c.aheadMs >= 0.0f)
            setParameter (p, "ahead", c.aheadMs);

        p.prepareToPlay (c.sampleRate, 512);
        ASSERT_TRUE (p.isPrepared);
        EXPECT_EQ (p.reportedLatency.load(), c.expected);

        // The first block reports the same latency again.
        auto block = makeSignal (512, sine (1000.0, 0.25, c.sampleRate));
        juce::MidiBuffer midi;
        p.processBlock (block, midi);
        EXPECT_EQ (p.reportedLatency.load(), c.expected);
    }

    // With the default 4 ms at 48 kHz the lookahead is 192 samples, and "Good" adds 136, which
    // gives 328. At 44.1 kHz 4 ms is 176.4 samples, counted as 176, so the sum is 312. Five
    // milliseconds at 48 kHz give 240 + 136 = 376. The rows without lookahead show the share of
    // each quality alone.
    INSTANTIATE_TEST_SUITE_P (Cases, ProcessorLatency, ::testing::Values (
        LatencyCase { "Defaults48k", 48000.0, -1, -1.0f, 328 },
        LatencyCase { "Defaults44k", 44100.0, -1, -1.0f, 312 },
        LatencyCase { "EcoNoLookahead", 48000.0, 0, 0.0f, 2 },
        LatencyCase { "GoodNoLookahead", 48000.0, 1, 0.0f, 136 },
        LatencyCase { "BetterNoLookahead", 48000.0, 2, 0.0f, 297 },
        LatencyCase { "UltraNoLookahead", 48000.0, 3, 0.0f, 483 },
        LatencyCase { "GoodFiveMilliseconds", 48000.0, 1, 5.0f, 376 }),
        [] (const ::testing::TestParamInfo<LatencyCase>& c) { return std::string (c.param.name); });

    //==============================================================================
    TEST (ProcessorPrepare, BlockSizeIsAtLeast1024AndOversamplersAreReusedForTheSameRate)
    {
        NewProjectAudioProcessor p;
        p.prepareToPlay (48000.0, 512);
        EXPECT_EQ (p.preparedBlockSize, 1024);
        // Kept for an address comparison and never dereferenced, so it does no harm if a later
        // prepare replaces the object. Requests of 512 and 256 are both raised to 1024, which is
        // why the second prepare counts as the same size.
        const auto* first = p.oversamplers[2].get();

        p.prepareToPlay (48000.0, 256);
        EXPECT_EQ (p.preparedBlockSize, 1024);
        EXPECT_EQ (p.oversamplers[2].get(), first) << "same rate and prepared size: reset, not rebuilt";

        p.prepareToPlay (48000.0, 4096);
        EXPECT_EQ (p.preparedBlockSize, 4096);
        EXPECT_TRUE (p.isPrepared);
        EXPECT_EQ (p.saturators.size(), 2u);
        EXPECT_EQ (p.compressorChannels.size(), 2u);
    }

    /** A block that an unprepared processor must hand back unchanged. */
    void expectUntouched (NewProjectAudioProcessor& p, const char* what)
    {
        // Every seventh sample is NaN, so code that cleans up or scales the audio shows up as well
        // as code that clears it. The normal and the bypassed path run on the same block one after
        // the other, and a change made by either one fails the comparison.
        auto block = makeSignal (700, [] (int i) { return i % 7 == 0 ? std::numeric_limits<float>::quiet_NaN() : 0.3f; });
        const juce::AudioBuffer<float> before (block);
        juce::MidiBuffer midi;
        p.processBlock (block, midi);
        p.processBlockBypassed (block, midi);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < block.getNumSamples(); ++i)
            {
                const auto a = before.getSample (channel, i), b = block.getSample (channel, i);
                // NaN never equals itself, so an untouched NaN sample needs the second condition.
                // ASSERT_TRUE returns from this helper alone, at the first difference; the calling
                // test continues.
                ASSERT_TRUE (a == b || (std::isnan (a) && std::isnan (b))) << what << ", sample " << i;
            }
    }

    TEST (ProcessorPrepare, UnusableRatesAndBlockSizesLeaveTheProcessorUnpreparedAndTheAudioUntouched)
    {
        NewProjectAudioProcessor p;
        expectUntouched (p, "before the first prepare");

        const struct { double rate; int block; const char* what; } cases[] {
            { 0.0, 512, "rate 0" },
            { -48000.0, 512, "negative rate" },
            { std::numeric_limits<double>::quiet_NaN(), 512, "NaN rate" },
            { std::numeric_limits<double>::infinity(), 512, "infinite rate" },
            { 800000.0, 512, "800 kHz" },
            { 48000.0, -1, "negative block size" },
            { 48000.0, LinearPhaseOversampling::maxSupportedBlockSize + 1, "a block the oversamplers cannot take" },
        };

        for (const auto& c : cases)
        {
            // Each case starts from a prepared processor, so the refusal has to turn isPrepared
            // from true to false. Without this step a prepare that ignored bad arguments and kept
            // the old state would pass.
            p.prepareToPlay (48000.0, 512);
            ASSERT_TRUE (p.isPrepared);

            p.prepareToPlay (c.rate, c.block);
            EXPECT_FALSE (p.isPrepared) << c.what;
            expectUntouched (p, c.what);
        }

        // The upper limit is inclusive. The last refused case left the processor unprepared, so
        // this call also shows that a refusal does not block a later valid prepare.
        p.prepareToPlay (768000.0, 512);
        EXPECT_TRUE (p.isPrepared) << "768 kHz is the highest rate accepted";
    }

    TEST (ProcessorPrepare, ReleaseStopsProcessingUntilTheNextPrepare)
    {
        NewProjectAudioProcessor p;
        p.prepareToPlay (48000.0, 512);
        // Set to a value other than -1, so that the check below proves a reset by
        // releaseResources. -1 is the value that ends a solo in setSoloBand.
        p.soloBand = 2;
        p.releaseResources();
        EXPECT_FALSE (p.isPrepared);
        EXPECT_EQ (p.soloBand.load(), -1);
        EXPECT_FALSE (p.bandProcessorsReady);
        expectUntouched (p, "after release");

        p.prepareToPlay (48000.0, 512);
        EXPECT_TRUE (p.isPrepared);
    }

    // Every allocation of prepare may fail: the host callback never throws, and the
    // processor is either fully prepared or unprepared with its audio untouched.
    TEST (ProcessorPrepare, RunningOutOfMemoryAnywhereInPrepareLeavesASafeProcessor)
    {
        size_t allocations = 0;
        {
            // This pass measures how many allocations one prepare makes. The counted call goes
            // from 44.1 to 48 kHz, the same change that the loop below makes with a failure
            // injected, so the indices fit. The first two calls fill the process-wide caches;
            // otherwise their one-time allocations would inflate the count.
            NewProjectAudioProcessor p;
            p.prepareToPlay (48000.0, 512);   // the process-wide tunings and tables exist from here on
            p.prepareToPlay (44100.0, 512);

            ScopedAllocationCounter counter;
            p.prepareToPlay (48000.0, 512);
            allocations = counter.count();
        }

        ASSERT_GT (allocations, 10u);
        auto unprepared = 0;

        for (size_t k = 0; k < 40; ++k)
        {
            // Spreads 40 failure points evenly over the counted allocations. With 200 allocations
            // the indices are 0, 5, 10 up to 195; multiplying before dividing keeps the steps
            // even, and the result stays below the count.
            const auto index = k * allocations / 40;
            NewProjectAudioProcessor p;
            p.prepareToPlay (44100.0, 512);
            bool prepared;
            {
                // The inner scope ends the injection before the checks, whose own buffers and
                // messages must be able to allocate.
                ScopedAllocationFailure failure (index);
                p.prepareToPlay (48000.0, 512);
                prepared = p.isPrepared;

                // A run counts as unprepared only if the injected failure really happened, so the
                // final check cannot be met by a prepare that failed for another reason.
                if (failure.hasFailed())
                    unprepared += prepared ? 0 : 1;
            }

            // Both outcomes are accepted, but each has its own duty: a processor that calls itself
            // prepared must give finite output, and an unprepared one must leave the audio alone.
            if (prepared)
            {
                auto block = makeSignal (512, sine (440.0, 0.5, 48000.0));
                juce::MidiBuffer midi;
                p.processBlock (block, midi);
                EXPECT_TRUE (std::isfinite (block.getMagnitude (0, 512))) << "failure at allocation " << index;
            }
            else
            {
                expectUntouched (p, "after a failed allocation");
            }

            // The next prepare recovers.
            p.prepareToPlay (48000.0, 512);
            EXPECT_TRUE (p.isPrepared) << "failure at allocation " << index;
        }

        // Guards against a test that passes without testing anything, for example if the injected
        // failures never reached prepare.
        EXPECT_GT (unprepared, 0) << "at least some failures reach prepare";
    }

    TEST (ProcessorPrepare, PowerOffAtPreparePassesTheDryInputDelayedByTheLatency)
    {
        NewProjectAudioProcessor p;
        setParameter (p, "power", 0.0f);
        p.prepareToPlay (48000.0, 512);
        EXPECT_TRUE (p.enginesStopped);

        const auto input = makeSignal (4800, sine (997.0, 0.5, 48000.0));
        const auto output = render (p, input, 512);
        const auto latency = p.reportedLatency.load();

        for (int channel = 0; channel < 2; ++channel)
        {
            // The comparison is exact, not within a tolerance: with the power off the signal is
            // delayed but not filtered or scaled. The delay starts out silent, so with a latency
            // of 328 the outputs 0 to 327 are zero and output 328 is input 0.
            for (int i = 0; i < latency; ++i)
                ASSERT_EQ (output.getSample (channel, i), 0.0f);

            for (int i = latency; i < 4800; ++i)
                ASSERT_EQ (output.getSample (channel, i), input.getSample (channel, i - latency));
        }
    }

    //==============================================================================
    void expectSameTuning (const SaturatorTuning& a, const SaturatorTuning& b, const char* what)
    {
        // The quick word exists once per host rate, the other words once per quality index q,
        // where the oversampling factor is 2 to the power of q.
        EXPECT_EQ (a.quickEngineWord, b.quickEngineWord) << what;

        for (int q = 0; q < 4; ++q)
        {
            EXPECT_EQ (a.iLaneWords[q], b.iLaneWords[q]) << what << ", index " << q;
            EXPECT_EQ (a.engineWords[q], b.engineWords[q]) << what << ", index " << q;
            EXPECT_EQ (a.tablePathValid[q], b.tablePathValid[q]) << what << ", index " << q;
            EXPECT_EQ (a.pairMasks[q], b.pairMasks[q]) << what << ", index " << q;
        }
    }

    // The first processor at a rate new to the process runs every benchmark once per
    // oversampling factor (the pair tuning only where the table path failed) and stores
    // their words; a second processor, and the first one prepared again, measure nothing.
    TEST (ProcessorPrepare, SelfTuningRunsOncePerRateAndStoresTheWordsPerQuality)
    {
        // The rate must stay unique to this test within the process. If another test prepared at
        // it earlier, the words would come from the cache and the differences below would be 0.
        const double fs = 44117.0;
        const auto before = getSaturatorTuningCounts();

        NewProjectAudioProcessor first;
        first.prepareToPlay (fs, 512);
        ASSERT_TRUE (first.isPrepared);
        // Taken before the direct calls to the tuning functions below, so the later comparison
        // with this total also proves that those calls were answered from the cache.
        const auto measured = getSaturatorTuningCounts();
        // A reference, not a copy: it shows the new values once the first processor is prepared
        // again.
        const auto& t = first.saturatorTuning;

        int pairTunings = 0;
        for (int q = 1; q < 4; ++q)
            pairTunings += t.tablePathValid[q] ? 0 : 1;

        // Four stands for one quick run at the host rate and one full run each at 2x, 4x and 8x.
        // The table path is validated at the three oversampled rates only, hence 3.
        EXPECT_EQ (measured.laneTunings - before.laneTunings, 4);
        EXPECT_EQ (measured.engineBenchmarks - before.engineBenchmarks, 4);
        EXPECT_EQ (measured.tableValidations - before.tableValidations, 3);
        EXPECT_EQ (measured.pairTunings - before.pairTunings, pairTunings);

        // The host rate keeps no full-mode word, table path or pairs.
        EXPECT_EQ (t.iLaneWords[0], tuneSaturatorLanes ((float) fs, true));
        EXPECT_EQ (t.quickEngineWord, benchmarkSaturatorEngines ((float) fs, true));
        EXPECT_EQ (t.engineWords[0], 0);
        EXPECT_FALSE (t.tablePathValid[0]);
        EXPECT_EQ (t.pairMasks[0], 0u);

        for (int q = 1; q < 4; ++q)
        {
            // For 44117 Hz the oversampled rates are 88234, 176468 and 352936 Hz.
            const auto rate = (float) ((1 << q) * fs);
            EXPECT_EQ (t.iLaneWords[q], tuneSaturatorLanes (rate, false)) << q;
            EXPECT_EQ (t.engineWords[q], benchmarkSaturatorEngines (rate, false)) << q;
            EXPECT_EQ (t.tablePathValid[q], validateTablePath (rate, false, t.iLaneWords[q])) << q;
            // tunePairMask is called only where the processor itself had to tune pairs. Calling it
            // for a rate with a valid table path would ask for a word that was never measured and
            // could raise the total checked below.
            EXPECT_EQ (t.pairMasks[q], t.tablePathValid[q] ? 0u : tunePairMask (rate)) << q;
        }

        NewProjectAudioProcessor second;
        second.prepareToPlay (fs, 512);
        // The larger block size changes the prepared size from 1024 to 2048, which must not cause
        // new measurements because the tuning depends on the rate.
        first.prepareToPlay (fs, 2048);
        EXPECT_EQ (getSaturatorTuningCounts().total(), measured.total()) << "served from the caches";
        expectSameTuning (second.saturatorTuning, t, "second instance");
        expectSameTuning (first.saturatorTuning, second.saturatorTuning, "prepared again");
    }

    // Blocks never tune, also when a quality change prepares the saturators again on the
    // audio thread; each block hands the saturators the words of its quality.
    TEST (ProcessorPrepare, BlocksNeverTuneAndTakeTheWordsOfTheirQuality)
    {
        NewProjectAudioProcessor p;
        p.prepareToPlay (48000.0, 512);
        ASSERT_TRUE (p.isPrepared);
        const auto before = getSaturatorTuningCounts().total();
        const auto input = makeSignal (2048, sine (440.0, 0.5, 48000.0));

        // Starting from the default "Good" (1), each entry differs from the one before it, so
        // every round is a real quality change. No prepareToPlay follows the parameter change; the
        // blocks have to pick it up themselves.
        for (const int q : { 3, 0, 2, 1 })
        {
            setParameter (p, "oversampling", (float) q);
            (void) render (p, input, 512);

            // Derived after rendering, from the settings the blocks last made active, and compared
            // with what each saturator actually holds.
            const auto codes = SaturatorEngineCodes::from (p.saturatorEngineSettings.active, p.saturatorTuning, q);
            for (const auto& s : p.saturators)
            {
                EXPECT_EQ (s.iLaneCode, codes.iLaneCode) << "quality " << q;
                EXPECT_EQ (s.jVariantCode, codes.jVariantCode) << "quality " << q;
                EXPECT_EQ (s.oneXBlockMask, codes.oneXBlockMask) << "quality " << q;
                EXPECT_EQ (s.oneXPath, q == 0) << "quality " << q;
            }
        }

        EXPECT_EQ (getSaturatorTuningCounts().total(), before);
    }

    //==============================================================================
    /** Counts the latency reports that reach the host. */
    struct LatencyReportCounter : juce::AudioProcessorListener
    {
        int reports = 0;

        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            // The same callback also announces other changes, such as parameter info or the
            // program, which must not count as latency reports.
            if (details.latencyChanged)
                ++reports;
        }
    };

    enum class Preparer { messageThread, threadThatConstructedIt, otherThread };

    struct ReportCase
    {
        const char* name;
        Preparer preparer;
        bool layoutEditOpen;
        // 0 is the latency of a processor that has not reported one yet.
        int latencyOnReturn;     ///< what the host reads right after prepare returned
    };

    void PrintTo (const ReportCase& c, std::ostream* os) { *os << c.name; }

    class PreparedLatencyReport : public ::testing::TestWithParam<ReportCase> {};

    // A host reads the latency right after activation: prepare on the message thread (or
    // on the thread that created the processor, where a VST3 host activates it) reports
    // before it returns; other threads and an open band-layout edit leave it to the
    // asynchronous update, which reports it once.
    TEST_P (PreparedLatencyReport, ReachesTheHostOnceAndBeforePrepareReturnsWhereItMay)
    {
        const auto& c = GetParam();
        // Held by pointer because one case has to construct the processor on a different thread
        // from the test's own.
        std::unique_ptr<NewProjectAudioProcessor> p;
        LatencyReportCounter counter;
        int latencyOnReturn = -1;
        bool pendingOnReturn = false;

        // Reads the results on the preparing thread directly after prepare, before the message
        // loop can deliver a queued update. Capturing by reference lets the lambda be defined
        // before the processor exists.
        const auto prepare = [&]
        {
            p->prepareToPlay (48000.0, 512);
            latencyOnReturn = p->getLatencySamples();
            pendingOnReturn = p->isUpdatePending();
        };

        if (c.preparer == Preparer::threadThatConstructedIt)
        {
            // Construction, listener and prepare share one thread. The join makes the plain
            // variables and the counter readable here without further synchronisation.
            std::thread ([&]
            {
                p = std::make_unique<NewProjectAudioProcessor>();
                p->addListener (&counter);
                prepare();
            }).join();
        }
        else
        {
            p = std::make_unique<NewProjectAudioProcessor>();
            p->addListener (&counter);
            // The edit, if there is one, lasts until the end of this block, so it is closed before
            // the final report is awaited. The expected count of 0 below shows that closing it
            // does not report at once.
            std::optional<BandLayoutEditScope> edit;

            if (c.layoutEditOpen)
                edit.emplace (*p);

            if (c.preparer == Preparer::otherThread)
                std::thread (prepare).join();
            else
                prepare();
        }

        EXPECT_EQ (latencyOnReturn, c.latencyOnReturn);
        EXPECT_EQ (counter.reports, c.latencyOnReturn != 0 ? 1 : 0);
        // With an open edit nothing is pending when prepare returns, even though the report is
        // still owed.
        EXPECT_EQ (pendingOnReturn, c.preparer == Preparer::otherThread) << "no second report is queued";

        EXPECT_TRUE (processor_test::reportsSettle (*p));
        EXPECT_EQ (p->getLatencySamples(), 328);
        // Exactly one report in every case, whether it came during prepare or later.
        EXPECT_EQ (counter.reports, 1);
        // The counter is declared after the processor and so is destroyed first; the processor
        // must not keep a pointer to it.
        p->removeListener (&counter);
    }

    INSTANTIATE_TEST_SUITE_P (Cases, PreparedLatencyReport, ::testing::Values (
        ReportCase { "OnTheMessageThread", Preparer::messageThread, false, 328 },
        ReportCase { "OnTheThreadThatConstructedIt", Preparer::threadThatConstructedIt, false, 328 },
        ReportCase { "OnAnotherThread", Preparer::otherThread, false, 0 },
        ReportCase { "DuringABandLayoutEdit", Preparer::messageThread, true, 0 }),
        [] (const ::testing::TestParamInfo<ReportCase>& c) { return std::string (c.param.name); });

    TEST (ProcessorPrepare, OnlyAChangedLatencyIsReported)
    {
        NewProjectAudioProcessor p;
        LatencyReportCounter counter;
        p.addListener (&counter);

        p.prepareToPlay (48000.0, 512);
        p.prepareToPlay (48000.0, 512);
        EXPECT_EQ (counter.reports, 1) << "the same latency again";

        setParameter (p, "oversampling", 3.0f);
        p.prepareToPlay (48000.0, 512);
        // "Ultra" takes 483 samples without lookahead, and the default 4 ms add 192, which makes
        // 675.
        EXPECT_EQ (p.getLatencySamples(), 483 + 192);
        EXPECT_EQ (counter.reports, 2);

        // Lets queued updates run, so a duplicate still waiting would appear as a third report.
        EXPECT_TRUE (processor_test::reportsSettle (p));
        EXPECT_EQ (counter.reports, 2);
        p.removeListener (&counter);
    }
}
