#include "MultibandTestSupport.h"

#include "dsp/saturation/kernels/SaturatorEngineTuning.h"
#include "support/AllocationCounter.h"
#include "support/LockCounter.h"
#include "support/ProductThreads.h"
#include "support/TestWaits.h"

#include <gtest/gtest.h>

#include <system_error>

using namespace multiband_test;

namespace
{
    std::atomic<float>* raw (NewProjectAudioProcessor& p, const juce::String& id)
    {
        return p.parameters.getRawParameterValue (id);
    }

    // Every child follows its band's copies in the parent by pointer; only the fixed four
    // and the deferred "gain"/"auto" pair stay as per-block bindings.
    TEST (BandChildren, ReadTheirBandsCopiesInTheParentDirectly)
    {
        NewProjectAudioProcessor p;
        prepare (p);
        ASSERT_TRUE (p.bandProcessorsReady);

        for (int slot = 1; slot < 5; ++slot)
        {
            auto* child = p.bandProcessors[(size_t) slot].get();
            ASSERT_NE (child, nullptr) << "slot " << slot << " with one band";
            EXPECT_TRUE (child->isPrepared);
            EXPECT_EQ (p.bandParameterBindings[(size_t) slot].size(), 6u) << "slot " << slot;

            EXPECT_EQ (child->smoothedParameters[0].value, raw (p, bandParameterId (slot, "threshold")));
            EXPECT_EQ (child->globalValues.msMode, raw (p, bandParameterId (slot, "msMode")));
            EXPECT_EQ (child->globalValues.ahead, raw (p, "ahead"));
            EXPECT_EQ (child->cachedParameterValues[20].value, p.cachedParameterValues[20].value) << "sidechain EQ";
        }

        // Fixed whatever the parent says.
        setParameter (p, "compBandLow", 300.0f);
        setParameter (p, "power", 0.0f);
        p.forwardBandParameters (1);
        auto& child = *p.bandProcessors[1];
        EXPECT_EQ (raw (child, "compBandLow")->load(), 20.0f);
        EXPECT_EQ (raw (child, "compBandHigh")->load(), 20000.0f);
        EXPECT_EQ (raw (child, "power")->load(), 1.0f);
        EXPECT_EQ (raw (child, "filterPhase")->load(), 0.0f);
    }

    // While a multi-parameter edit is open (odd sequence), "gain" and "auto" wait and then
    // arrive together.
    TEST (BandChildren, GainAndAutoGainWaitForAnOpenEdit)
    {
        NewProjectAudioProcessor p;
        prepare (p);
        auto& child = *p.bandProcessors[2];

        p.bandEditSequence.store (1);
        setParameter (p, "mb3_gain", -6.0f);
        setParameter (p, "mb3_auto", 1.0f);
        p.forwardBandParameters (2);
        EXPECT_EQ (raw (child, "gain")->load(), 0.0f);

        p.bandEditSequence.store (2);
        p.forwardBandParameters (2);
        EXPECT_FLOAT_EQ (raw (child, "gain")->load(), -6.0f);
        EXPECT_EQ (raw (child, "auto")->load(), 1.0f);
    }

    // Five inputs (stereo plus a sidechain of three) cannot be split into children.
    TEST (BandChildren, StereoWithAStereoSidechainPrepares)
    {
        NewProjectAudioProcessor p;
        auto layout = p.getBusesLayout();
        layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
        ASSERT_TRUE (p.setBusesLayout (layout));
        prepare (p);
        EXPECT_TRUE (p.bandProcessorsReady);
        EXPECT_EQ (p.bandBuffers[0].getNumChannels(), 4);
    }

    //==============================================================================
    std::thread failingLauncher (void (*) (LinearPhaseCrossover*), LinearPhaseCrossover*)
    {
        throw std::system_error (std::make_error_code (std::errc::resource_unavailable_try_again));
    }

    // Without a design worker "Linear Phase" splits with the minimum-phase crossover: no
    // crossover latency, no hold, and the bands compress.
    TEST (BandChildren, WithoutADesignWorkerLinearPhaseRunsAsMinimumPhase)
    {
        NewProjectAudioProcessor p;
        LinearPhaseCrossover::WorkerSettings settings;
        settings.launch = failingLauncher;
        p.linearPhaseCrossover.setWorkerSettings (settings);

        setBands (p, { 1000.0f });
        setAllBandsNeutral (p);
        setBandParameter (p, 0, "threshold", 30.0f);
        setBandParameter (p, 0, "ratio", 10.0f);
        EXPECT_NO_THROW (prepare (p));

        ASSERT_TRUE (p.bandProcessorsReady);
        EXPECT_FALSE (p.linearPhaseCrossover.hasWorker());
        EXPECT_EQ (p.crossoverLatency, 0);
        EXPECT_EQ (p.reportedLatency.load(), 192 + 136);
        EXPECT_FALSE (p.isCrossoverStartPending());

        const auto input = makeSignal (24000, sine (100.0, 0.5, rate));
        const auto output = render (p, input, hostBlock);
        EXPECT_LT (rmsDb (output, 0, 19200, 4800) - rmsDb (input, 0, 19200, 4800), -12.0) << "the low band compresses";
    }

    // Every processor stops and joins its worker when it goes, also in the middle of a
    // design (a restart with five bands just requested) and when it never processed.
    TEST (BandChildren, FiftyProcessorsLeaveNoThreadRunning)
    {
        {
            NewProjectAudioProcessor warm;   // the process-wide tables and tunings
            prepare (warm);
        }

        // A joined worker leaves the thread list a moment after its join has returned.
        const auto workers = [] { return productthreads::crossoverWorkers(); };
        testwait::until ([&] { return workers() == 0; }, std::chrono::seconds (1));
        const auto threadsBefore = workers();
        juce::AudioBuffer<float> block (2, hostBlock);
        juce::MidiBuffer midi;

        for (int k = 0; k < 50; ++k)
        {
            NewProjectAudioProcessor p;
            setBands (p, { 100.0f, 500.0f, 2000.0f, 8000.0f });
            prepare (p);

            if (k % 3 == 1)
            {
                block.clear();
                p.processBlock (block, midi);
            }
            else if (k % 3 == 2)
            {
                setBandParameter (p, 1, "ratio", 3.0f);
                prepare (p, 44100.0);   // a second prepare restarts the worker
                setPhase (p, true);
                block.clear();
                p.processBlock (block, midi);
            }

            EXPECT_TRUE (p.linearPhaseCrossover.hasWorker());
            EXPECT_TRUE (testwait::until ([&] { return workers() == threadsBefore + 1; }, std::chrono::seconds (1)))
                << workers() << ": one design worker, the children have none";
        }

        EXPECT_TRUE (testwait::until ([&] { return workers() == threadsBefore; }, std::chrono::seconds (1))) << workers();
    }

    // Prepares and releases while an audio thread keeps calling processBlock with five
    // linear-phase bands: the worker is stopped outside the processor lock and restarted
    // inside it; blocks during prepare pass untouched, every output stays finite.
    TEST (BandChildren, PreparingWhileAudioRunsIsSafe)
    {
        NewProjectAudioProcessor p;
        setBands (p, { 100.0f, 500.0f, 2000.0f, 8000.0f });
        prepare (p);

        std::atomic<bool> stop { false };
        std::atomic<int> blocks { 0 };
        std::atomic<bool> finite { true };

        std::thread audio ([&]
        {
            auto block = noise (hostBlock, 0.5f, 9);
            juce::MidiBuffer midi;

            while (! stop.load())
            {
                p.processBlock (block, midi);
                finite = finite && juce::FloatVectorOperations::findMinAndMax (block.getReadPointer (0), hostBlock).getLength()
                                       < 1.0e6f;
                blocks.fetch_add (1);
            }
        });

        const double rates[] { 48000.0, 44100.0, 48000.0 };

        for (const auto sampleRate : rates)
        {
            const auto seen = blocks.load();

            while (blocks.load() < seen + 4)
                std::this_thread::yield();

            p.prepareToPlay (sampleRate, hostBlock);
        }

        p.releaseResources();
        p.prepareToPlay (rate, hostBlock);
        stop = true;
        audio.join();

        EXPECT_TRUE (finite.load());
        EXPECT_TRUE (p.bandProcessorsReady);
        EXPECT_TRUE (p.linearPhaseCrossover.hasWorker());
    }

    //==============================================================================
    // The whole multiband path, with edits, solo, the analyzer and listening in between:
    // no allocation and no lock but the try-lock of each block.
    TEST (MultibandAudioPath, AllocatesNothingAndTakesOnlyTheTryLock)
    {
        NewProjectAudioProcessor p;
        setBands (p, { 200.0f, 2000.0f });
        setBandParameter (p, 1, "threshold", 30.0f);
        prepare (p);
        ASSERT_TRUE (settle (p));

        const auto input = noise (hostBlock, 0.5f, 11);
        juce::AudioBuffer<float> block (2, hostBlock);
        juce::MidiBuffer midi;

        const std::function<void()> edits[] {
            [] {},
            [&] { p.setBandRange (1, { 300.0f, 1500.0f }); },
            [&] { p.setSoloBand (1); },
            [&] { p.setSoloBand (-1); },
            [&] { p.analyzerReaderCountdown.store (12000); },
            [&] { p.sidechainListen.store (true); },
            [&] { p.sidechainListen.store (false); },
            [&] { p.insertBand (1, { 200.0f, 300.0f }, 0, true); },
            [&] { p.setBandEnabled (2, false); },
            [&] { p.setSoloBand (2); },
            [&] { setPhase (p, true); },
            [&] { setParameter (p, "oversampling", 3.0f); },
            [&] { p.removeBand (1); },
            [&] { setPhase (p, false); },
        };

        size_t allocations = 0, locks = 0, calls = 0;

        for (const auto& edit : edits)
        {
            edit();

            for (int i = 0; i < 8; ++i)
            {
                block.makeCopyOf (input, true);
                ScopedAllocationCounter allocationCounter;
                ScopedLockCounter lockCounter;
                p.processBlock (block, midi);
                allocations += allocationCounter.count();
                locks += lockCounter.count();
                ++calls;
            }
        }

        EXPECT_EQ (allocations, 0u);
        EXPECT_EQ (locks, calls) << "exactly the try-lock of each call";
    }

    //==============================================================================
    // A band child tunes like a main instance but never pairs: no pair tuning of its own
    // (also at a rate new to the process), and its pair masks stay 0 while the other words
    // are the parent's.
    TEST (BandChildren, TuneWithoutPairMasks)
    {
        const auto before = getSaturatorTuningCounts();
        NewProjectAudioProcessor lone (true);
        lone.prepareToPlay (43001.0, 512);
        ASSERT_TRUE (lone.isPrepared);
        const auto after = getSaturatorTuningCounts();
        EXPECT_EQ (after.engineBenchmarks - before.engineBenchmarks, 4) << "a new rate";
        EXPECT_EQ (after.pairTunings, before.pairTunings);

        NewProjectAudioProcessor p;
        setBands (p, { 300.0f, 3000.0f });
        prepare (p);
        ASSERT_TRUE (p.bandProcessorsReady);
        const auto& parent = p.saturatorTuning;

        for (int slot = 1; slot < 5; ++slot)
        {
            const auto& child = p.bandProcessors[(size_t) slot]->saturatorTuning;
            EXPECT_EQ (child.quickEngineWord, parent.quickEngineWord) << "slot " << slot;

            for (int q = 0; q < 4; ++q)
            {
                EXPECT_EQ (child.pairMasks[q], 0u) << "slot " << slot << ", index " << q;
                EXPECT_EQ (lone.saturatorTuning.pairMasks[q], 0u) << "index " << q;
                EXPECT_EQ (child.iLaneWords[q], parent.iLaneWords[q]) << "slot " << slot << ", index " << q;
                EXPECT_EQ (child.engineWords[q], parent.engineWords[q]) << "slot " << slot << ", index " << q;
                EXPECT_EQ (child.tablePathValid[q], parent.tablePathValid[q]) << "slot " << slot << ", index " << q;
            }
        }
    }
}
