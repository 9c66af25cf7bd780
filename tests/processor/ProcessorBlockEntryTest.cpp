/*
 * Checks how processBlock and processBlockBypassed treat what reaches them: long or empty blocks,
 * a held lock, non-finite samples, the caller's floating-point mode, power and bypass switches,
 * and changes of latency. Many tests compare samples exactly, either between two processors set up
 * alike or between the output and the input delayed by the reported latency, which is why the
 * settings must be free of randomness. Processors keep state from block to block, so the stretches
 * of a signal have to be processed in order. The real-time tests count allocations and locks
 * around each call.
 */
#include "ProcessorTestSupport.h"

#include "support/AllocationCounter.h"
#include "support/LockCounter.h"

#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <condition_variable>
#include <limits>
#include <mutex>
#include <random>
#include <thread>

using namespace processor_test;

namespace
{
    constexpr double rate = 48000.0;

    /** A prepared processor with deterministic settings (no randomness). */
    std::unique_ptr<NewProjectAudioProcessor> makeProcessor (int style = 0)
    {
        auto p = std::make_unique<NewProjectAudioProcessor>();
        // The settings go in before the prepare, so two processors made here begin in the same
        // state and can be compared sample by sample.
        setMeasurable (*p, style);
        p->prepareToPlay (rate, 512);
        return p;
    }

    // Exact comparison over the length of a; b must be at least as long. A NaN differs from
    // everything, itself included, so buffers that both hold one count as different.
    bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channels)
    {
        for (int channel = 0; channel < channels; ++channel)
            for (int i = 0; i < a.getNumSamples(); ++i)
                if (a.getSample (channel, i) != b.getSample (channel, i))
                    return false;

        return true;
    }

    /** The largest step between neighbouring samples of channel over [start, end). */
    float largestStep (const juce::AudioBuffer<float>& buffer, int channel, int start, int end)
    {
        float largest = 0.0f;

        // Each step needs a predecessor, so sample 0 is skipped. For a later start the step from
        // start - 1 into the range is included, and an empty range gives 0.
        for (int i = juce::jmax (start, 1); i < end; ++i)
            largest = juce::jmax (largest, std::abs (buffer.getSample (channel, i) - buffer.getSample (channel, i - 1)));

        return largest;
    }

    //==============================================================================
    // A host block longer than the prepared size runs as consecutive chunks of at most
    // 1024 samples in place: 3000 samples give exactly what 1024 + 1024 + 952 give.
    TEST (ProcessorBlockEntry, LongBlocksRunAsChunksOfThePreparedSize)
    {
        auto whole = makeProcessor();
        auto pieces = makeProcessor();
        // 512 was requested but 1024 is prepared; the piece lengths below rest on this value.
        ASSERT_EQ (whole->preparedBlockSize, 1024);

        const auto input = makeSignal (3000, sine (1000.0, 0.5, rate));
        auto a = input;
        juce::MidiBuffer midi;
        whole->processBlock (a, midi);

        auto b = input;
        for (const auto& [start, length] : { std::pair { 0, 1024 }, std::pair { 1024, 1024 }, std::pair { 2048, 952 } })
        {
            // The view refers to the memory of b and does not copy it, so each call works in
            // place. The last piece is 3000 - 2048 = 952 samples.
            juce::AudioBuffer<float> view (b.getArrayOfWritePointers(), 2, start, length);
            pieces->processBlock (view, midi);
        }

        EXPECT_TRUE (identical (a, b, 2));
        EXPECT_FALSE (identical (a, input, 2)) << "the block was processed";
    }

    TEST (ProcessorBlockEntry, ABlockWhilePrepareHoldsTheLockPassesUntouched)
    {
        auto p = makeProcessor();
        std::mutex m;
        std::condition_variable cv;
        bool held = false, done = false;

        // The lock has to be held by another thread: a JUCE critical section is re-entrant, so a
        // try-lock on the thread that already owns it would succeed.
        std::thread preparer ([&]
        {
            const juce::ScopedLock lock (p->processLock);
            std::unique_lock<std::mutex> guard (m);
            held = true;
            cv.notify_all();
            // Waiting releases m but keeps processLock, so the main thread can go on while the
            // processor stays locked.
            cv.wait (guard, [&] { return done; });
        });

        {
            std::unique_lock<std::mutex> guard (m);
            // The predicate covers a notification sent before this wait began as well as a
            // spurious wake-up; past this point processLock is certainly held.
            cv.wait (guard, [&] { return held; });
        }

        auto block = makeSignal (512, sine (1000.0, 0.5, rate));
        const auto before = block;
        juce::MidiBuffer midi;
        p->processBlock (block, midi);
        EXPECT_TRUE (identical (block, before, 2));

        {
            std::lock_guard<std::mutex> guard (m);
            done = true;
        }
        cv.notify_all();
        // The join must come before the next block. The preparer gives up processLock only as it
        // leaves its function, and until then the try-lock could still fail.
        preparer.join();

        p->processBlock (block, midi);
        EXPECT_FALSE (identical (block, before, 2)) << "processed once the lock is free";
    }

    // A non-finite sample is replaced by 0 where it enters, main input and sidechain
    // alike: the output equals that of the same input with zeros in those places.
    TEST (ProcessorBlockEntry, NonFiniteInputSamplesAreReplacedByZeroAtTheEntry)
    {
        auto withSidechain = []
        {
            auto p = std::make_unique<NewProjectAudioProcessor>();
            setMeasurable (*p, 0);
            setParameter (*p, "scMix", 50.0f);
            auto layout = p->getBusesLayout();
            // Making bus 1 stereo gives four input channels, 0 and 1 for the main input and 2 and
            // 3 for the sidechain. The layout has to be set before the prepare.
            layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
            EXPECT_TRUE (p->setBusesLayout (layout));
            p->prepareToPlay (rate, 512);
            return p;
        };

        auto a = withSidechain();
        auto b = withSidechain();
        const auto nan = std::numeric_limits<float>::quiet_NaN();
        const auto inf = std::numeric_limits<float>::infinity();

        juce::AudioBuffer<float> clean (4, 4096);

        for (int i = 0; i < 4096; ++i)
            for (int channel = 0; channel < 4; ++channel)
                clean.setSample (channel, i, (float) (0.4 * std::sin (0.05 * i + channel)));

        // The places are spread over both inputs and several 512-sample blocks: 100, 101 and 300
        // fall into the first block, 900 into the second, 2000 into the fourth and 3000 into the
        // sixth.
        const struct { int channel, index; float value; } bad[] {
            { 0, 100, nan }, { 1, 101, inf }, { 0, 900, -inf }, { 2, 300, nan }, { 3, 2000, inf }, { 1, 3000, nan }
        };

        auto dirty = clean;

        for (const auto& b2 : bad)
        {
            dirty.setSample (b2.channel, b2.index, b2.value);
            clean.setSample (b2.channel, b2.index, 0.0f);
        }

        const auto outA = render (*a, dirty, 512);
        const auto outB = render (*b, clean, 512);
        EXPECT_TRUE (identical (outA, outB, 2));

        // Two equal infinities would pass the comparison above, so finiteness is checked on its
        // own.
        for (int i = 0; i < 4096; ++i)
            ASSERT_TRUE (std::isfinite (outA.getSample (0, i)) && std::isfinite (outA.getSample (1, i))) << i;
    }

    TEST (ProcessorBlockEntry, TheCallersFloatingPointControlWordComesBack)
    {
        auto p = makeProcessor();
        auto block = makeSignal (512, sine (1000.0, 0.5, rate));
        juce::MidiBuffer midi;
        const auto saved = _mm_getcsr();

        // The words are the default mode, the default with flush-to-zero and denormals-are-zero,
        // and the default with rounding down. The sticky exception flags are clear in all three,
        // so the comparison also fails if a flag raised during processing is left behind.
        for (const auto word : { 0x1f80u, 0x1f80u | 0x8040u, 0x3f80u })
        {
            _mm_setcsr (word);
            p->processBlock (block, midi);
            EXPECT_EQ (_mm_getcsr(), word);
            p->processBlockBypassed (block, midi);
            EXPECT_EQ (_mm_getcsr(), word);
        }

        // The register belongs to the thread, so the tests that run after this one would otherwise
        // inherit the last mode.
        _mm_setcsr (saved);
    }

    //==============================================================================
    /** Power and bypass: a compressing processor fed a steady sine, with the latency,
        fade and warm-up lengths of a 48 kHz prepare. */
    class PowerSwitchTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            p = makeProcessor();
            latency = p->reportedLatency.load();
            input = makeSignal (length, sine (1000.0, 0.5011872336272722, rate));
            // Processing is in place, so output starts as a copy and input keeps the reference for
            // the dry comparison.
            output = input;
        }

        /** Processes [start, end) of output in 512-sample blocks. */
        void run (int start, int end, bool bypassed = false)
        {
            juce::MidiBuffer midi;

            for (int i = start; i < end; i += 512)
            {
                // The final view may be shorter: from 12288 to 48000 there are 69 full blocks and
                // one of 384 samples. The switch points 12288 and 24576 are multiples of 512, so
                // each switch falls on a block boundary.
                juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, i, juce::jmin (512, end - i));
                bypassed ? p->processBlockBypassed (view, midi) : p->processBlock (view, midi);
            }
        }

        // Dry means bit-identical to the input, latency samples earlier. i must not be below
        // latency, or the index would be negative.
        bool isDry (int i) const { return output.getSample (0, i) == input.getSample (0, i - latency); }

        int firstNotDry (int start, int end) const
        {
            for (int i = start; i < end; ++i)
                if (! isDry (i))
                    return i;

            // A range that is dry throughout gives end.
            return end;
        }

        int lastNotDry (int start, int end) const
        {
            for (int i = end - 1; i >= start; --i)
                if (! isDry (i))
                    return i;

            // A range that is dry throughout gives start - 1, one before its first sample.
            return start - 1;
        }

        /** No click: a crossfade between two in-phase sines can only add the level
            difference spread over the fade to the sine's own largest step. */
        float clickBound() const
        {
            // A sine of amplitude A and angular step w moves by at most A * w per sample, here
            // about 0.0656. With the 2 % margin and 1 / 576 for the fade the bound is about
            // 0.0687, while a hard switch across 11.6 dB near a peak would jump by about 0.37.
            const auto ownStep = (float) (0.5011872336272722 * juce::MathConstants<double>::twoPi * 1000.0 / rate);
            return ownStep * 1.02f + 1.0f / (float) fadeLength;
        }

        static constexpr int length = 48000;
        const int fadeLength = (int) std::floor (0.012 * rate);                 // 576
        const int warmUp = juce::roundToInt (0.08 * rate);                      // 3840
        std::unique_ptr<NewProjectAudioProcessor> p;
        int latency = 0;
        juce::AudioBuffer<float> input, output;
    };

    TEST_F (PowerSwitchTest, OffFadesToTheDelayedInputInTwelveMillisecondsAndStopsTheEngines)
    {
        run (0, 12288);
        setParameter (*p, "power", 0.0f);
        run (12288, 24576);

        // Sample k of the fade weighs the processed signal by 1 - (k + 1) / 576: the 576th is dry.
        EXPECT_EQ (lastNotDry (12288, 24576), 12288 + fadeLength - 2) << "the fade takes floor (0.012 fs) samples";
        // The last sample that still holds some processed signal is k = 574, at index 12862; k =
        // 575 has weight 0 and already equals the delayed input. Once the fade is over the engines
        // stop, and the gain reduction meter must not keep its last reading.
        EXPECT_TRUE (p->enginesStopped);
        EXPECT_EQ (p->meterGainReduction[0].load(), 0.0f);
        // The window reaches 10 samples past both ends of the fade, so a jump on entering or
        // leaving it is caught too.
        EXPECT_LT (largestStep (output, 0, 12288 - 10, 12288 + fadeLength + 10), clickBound());
    }

    TEST_F (PowerSwitchTest, OnWarmsUpWhileDryThenFadesBackIn)
    {
        setParameter (*p, "power", 0.0f);
        run (0, 12288);
        ASSERT_TRUE (p->enginesStopped);
        // The output must be fully dry before power returns, otherwise the first wet sample found
        // below could be a remnant of the first fade.
        ASSERT_EQ (firstNotDry (fadeLength, 12288), 12288);

        setParameter (*p, "power", 1.0f);
        run (12288, length);

        // The engines run for round (0.08 fs) + latency samples, the fade starts at the next
        // block and lasts floor (0.012 fs) samples.
        const auto fadeStart = 12288 + (warmUp + latency + 511) / 512 * 512;
        // The warm-up is rounded up to whole blocks. With a latency of 328, for example, 3840 +
        // 328 = 4168 samples become nine blocks, or 4608 samples.
        EXPECT_EQ (firstNotDry (12288, length), fadeStart) << "the fade's first step is 1 / 576";
        EXPECT_FALSE (p->enginesStopped);
        EXPECT_LT (largestStep (output, 0, fadeStart - 10, fadeStart + fadeLength + 10), clickBound());

        // Then it compresses again: about 11.6 dB less for the Clean curve at -20 dB, 4:1.
        const auto reduction = rmsDb (output, 0, length - 4800, 4800) - rmsDb (input, 0, length - 4800 - latency, 4800);
        // Both windows hold 100 whole periods of 48 samples, and the input window lies latency
        // samples earlier, so the levels of the same stretch of signal are compared.
        EXPECT_NEAR (reduction, -11.6, 0.3);
    }

    TEST_F (PowerSwitchTest, HostBypassBehavesLikePowerOff)
    {
        run (0, 12288);
        // The power parameter stays on; only the entry point changes. Going back to processBlock
        // below has to bring the same warm-up and fade as switching power on.
        run (12288, 24576, true);
        EXPECT_EQ (lastNotDry (12288, 24576), 12288 + fadeLength - 2);
        EXPECT_TRUE (p->enginesStopped);
        EXPECT_LT (largestStep (output, 0, 12288 - 10, 12288 + fadeLength + 10), clickBound());

        run (24576, length);
        const auto fadeStart = 24576 + (warmUp + latency + 511) / 512 * 512;
        EXPECT_EQ (firstNotDry (24576, length), fadeStart);
        EXPECT_LT (largestStep (output, 0, fadeStart - 10, fadeStart + fadeLength + 10), clickBound());
    }

    //==============================================================================
    // Random automation of every parameter, bursts of NaN, infinity and huge values in the
    // main and sidechain inputs, block sizes from 0 to 4096: nothing crashes and the
    // output stays finite, also once the bursts have stopped.
    TEST (ProcessorBlockEntry, SurvivesRandomAutomationAndGarbageInput)
    {
        NewProjectAudioProcessor p;
        auto layout = p.getBusesLayout();
        layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
        ASSERT_TRUE (p.setBusesLayout (layout));
        p.prepareToPlay (rate, 512);

        // The fixed seed makes a failing round repeatable.
        std::mt19937 random (2024);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        auto& parameters = p.getParameters();
        juce::AudioBuffer<float> block (4, 4096);
        juce::MidiBuffer midi;
        // The finite values matter as well: 1e30 squared overflows a float, and -3e38 is so close
        // to the float limit that a small gain is enough to exceed it.
        const float garbage[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity(), 1.0e30f, -3.0e38f };

        auto phase = 0.0;
        auto processed = 0;

        for (int round = 0; round < 260; ++round)
        {
            const auto bursts = round < 200;
            // Every 17th round is an empty block, which has to pass through both entry points like
            // any other.
            const auto n = round % 17 == 0 ? 0 : (int) (unit (random) * 4096.0f);

            // The last 60 rounds bring no garbage and start from the default parameters, so a
            // non-finite value there could only come from state kept since the bursts.
            if (! bursts)
            {
                // Clean input with sane settings at the end.
                if (round == 200)
                    for (auto* parameter : parameters)
                        parameter->setValueNotifyingHost (parameter->getDefaultValue());
            }
            else
            {
                for (int k = 0; k < 6; ++k)
                {
                    auto* parameter = parameters[(int) (unit (random) * (float) (parameters.size() - 1))];
                    parameter->setValueNotifyingHost (unit (random));
                }
            }

            // The phase runs on across rounds, so the sine stays continuous over blocks of
            // different lengths. The channels are one radian apart and therefore never carry the
            // same signal.
            for (int i = 0; i < n; ++i, phase += 0.031)
                for (int channel = 0; channel < 4; ++channel)
                    block.setSample (channel, i, (float) (0.7 * std::sin (phase + channel)));

            // An empty block has no sample to overwrite. The factors 3.99 and 4.99 are truncated
            // to channels 0 to 3 and garbage entries 0 to 4.
            if (bursts && round % 3 == 0 && n > 0)
                for (int k = 0; k < 5; ++k)
                    block.setSample ((int) (unit (random) * 3.99f), (int) (unit (random) * (float) (n - 1)),
                                     garbage[(size_t) (unit (random) * 4.99f)]);

            juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), 4, 0, n);

            if (round % 23 == 5)
                p.processBlockBypassed (view, midi);
            else
                p.processBlock (view, midi);

            // Not even during the bursts: non-finite input becomes 0, and an overflow of a
            // huge input never leaves the gain stage.
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < n; ++i)
                    ASSERT_TRUE (std::isfinite (block.getSample (channel, i))) << "round " << round << " sample " << i;

            if (! bursts)
                processed += n;
        }

        // Proves that the clean rounds were not nearly all empty; 56 of the 60 have a random
        // length, about 115000 samples on average.
        EXPECT_GT (processed, 20000);
    }

    //==============================================================================
    // After the first prepare the audio path allocates nothing and takes no lock but the
    // try-lock of the block entry, through parameter changes, style changes and bypass.
    TEST (ProcessorBlockEntry, AudioPathAllocatesNothingAndOnlyTriesTheLock)
    {
        NewProjectAudioProcessor p;
        p.prepareToPlay (rate, 512);
        auto block = makeSignal (512, sine (220.0, 0.6, rate));
        juce::MidiBuffer midi;

        // Warm up: the first block selects designs and prepares the saturation path.
        for (int i = 0; i < 4; ++i)
            p.processBlock (block, midi);

        const struct { const char* id; float value; } changes[] {
            { "threshold", 24.0f }, { "ratio", 3.0f }, { "compressorHarmonics", 2.0f }, { "saturation", 80.0f },
            { "msMode", 1.0f }, { "link", 40.0f }, { "drywet", 60.0f }, { "knee", 3.0f }, { "grLimit", 30.0f },
            { "scEq2_gain", 6.0f }, { "compBandLow", 300.0f }, { "compressorHarmonics", 4.0f }, { "gain", -3.0f }
        };

        size_t allocations = 0, locks = 0, calls = 0;

        for (const auto& change : changes)
        {
            // The change is made outside the counters, because notifying the host is not part of
            // the audio path.
            setParameter (p, change.id, change.value);

            for (int i = 0; i < 12; ++i)
            {
                // New counters for each call keep the loop and the parameter change out of the
                // totals.
                ScopedAllocationCounter allocationCounter;
                ScopedLockCounter lockCounter;

                // One bypassed block of 512 samples is shorter than the 576-sample fade, so the
                // next processBlock call arrives while that fade is still under way.
                if (i == 5)
                    p.processBlockBypassed (block, midi);
                else
                    p.processBlock (block, midi);

                allocations += allocationCounter.count();
                locks += lockCounter.count();
                ++calls;
            }
        }

        EXPECT_EQ (allocations, 0u);
        EXPECT_EQ (locks, calls) << "exactly the try-lock of each call";
    }

    // A latency change (quality, lookahead) is reported from the message thread; the
    // audio thread only raises a flag.
    TEST (ProcessorBlockEntry, LatencyChangesReachTheHostWithoutTheAudioThreadPostingMessages)
    {
        NewProjectAudioProcessor p;
        p.prepareToPlay (rate, 512);
        EXPECT_TRUE (reportsSettle (p));
        // The 328 samples are made up of 192 + 136. The quality change below replaces the 136 by
        // 483 and leaves the 192, which gives 675.
        EXPECT_EQ (p.getLatencySamples(), 328);

        auto block = makeSignal (512, sine (220.0, 0.6, rate));
        juce::MidiBuffer midi;
        setParameter (p, "oversampling", 3.0f);
        {
            // This scope ends the counting before reportsSettle, whose own work must not count as
            // part of the audio call.
            ScopedAllocationCounter allocationCounter;
            ScopedLockCounter lockCounter;
            p.processBlock (block, midi);
            EXPECT_EQ (allocationCounter.count(), 0u);
            EXPECT_EQ (lockCounter.count(), 1u);
        }

        // The block itself has already stored the new latency. The value the host sees is checked
        // only after the reports have settled.
        EXPECT_EQ (p.reportedLatency.load(), 483 + 192);
        EXPECT_TRUE (reportsSettle (p));
        EXPECT_EQ (p.getLatencySamples(), 483 + 192);
    }
}
