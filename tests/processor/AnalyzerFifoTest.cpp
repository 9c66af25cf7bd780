/*
 * Plays both the audio side and the display side of the processor's analyzer FIFO on one thread.
 * The pushed samples form a rising ramp, so a value read back tells which sample it was and
 * whether any were lost or reordered. Tests on the main processor start with an empty pop, because
 * a pop that finds the reader countdown at zero only restarts it and discards what is stored.
 */
#include "processor/NewProjectAudioProcessor.h"

#include <gtest/gtest.h>

namespace
{
    class AnalyzerFifoTest : public ::testing::Test
    {
    protected:
        NewProjectAudioProcessor processor;
        // Must be at least as long as the largest single push, 32468 samples.
        juce::AudioBuffer<float> source { 2, 40000 };
        float left[256] {}, right[256] {};
        float next = 0.0f;

        void SetUp() override
        {
            processor.setRateAndBufferSizeDetails (48000.0, 512);
            processor.resetAnalyzerFifo();
        }

        /** Pushes n samples counting up from where the last push ended (right = -left). */
        void push (int n)
        {
            for (int i = 0; i < n; ++i)
            {
                source.setSample (0, i, next + (float) i);
                source.setSample (1, i, -(next + (float) i));
            }

            processor.pushAnalyzerSamples (source, n);
            // Advances by n even when the FIFO took fewer, so dropped samples show as a jump in
            // the ramp.
            next += (float) n;
        }

        int stored() const
        {
            // Equal indices mean empty, which is why one slot stays unused. After a wrap the
            // capacity is added: write 10 and read 32758 give -32748 + 32768 = 20.
            const int w = processor.analyzerFifoWriteIndex.load(), r = processor.analyzerFifoReadIndex.load();
            return w - r + (w < r ? processor.analyzerFifoCapacity : 0);
        }

        /** Arms the reader without consuming anything (the FIFO is empty). */
        void armReader() { EXPECT_EQ (processor.popAnalyzerSamples (left, right), 0); }
    };

    TEST_F (AnalyzerFifoTest, NeverHoldsTheFullCapacity)
    {
        armReader();

        // 32 pushes of 1000 and one of 767 make 32767, one below the capacity.
        for (int i = 0; i < 32767 / 1000; ++i)
            push (1000);

        push (767);
        EXPECT_EQ (stored(), 32767);
        push (10);
        EXPECT_EQ (stored(), 32767);
    }

    TEST_F (AnalyzerFifoTest, PushStoresWhatFitsLeavingOneSlotFree)
    {
        armReader();
        push (32468);   // 300 slots free
        EXPECT_EQ (stored(), 32468);
        // Of the 1000 samples 299 fit and the other 701 are dropped; stored samples are not
        // overwritten.
        push (1000);
        EXPECT_EQ (stored(), 32468 + 299);
    }

    TEST_F (AnalyzerFifoTest, PopDeliversAtMost256InOrder)
    {
        armReader();
        push (1000);
        // Three full blocks take 768 of the 1000 samples, which leaves 232 and then nothing.
        const int expected[] { 256, 256, 256, 232, 0 };
        float position = 0.0f;

        for (const int count : expected)
        {
            const int got = processor.popAnalyzerSamples (left, right);
            ASSERT_EQ (got, count);

            for (int i = 0; i < got; ++i)
            {
                ASSERT_EQ (left[i], position + (float) i);
                ASSERT_EQ (right[i], -(position + (float) i));
            }

            position += (float) got;
        }
    }

    TEST_F (AnalyzerFifoTest, PopWithOnlyLeftConsumesBothChannels)
    {
        armReader();
        push (100);
        EXPECT_EQ (processor.popAnalyzerSamples (left, nullptr), 100);
        EXPECT_EQ (left[99], 99.0f);
        EXPECT_EQ (stored(), 0);
        // The channels share one read index, so the right samples went with the left ones.
        EXPECT_EQ (processor.popAnalyzerSamples (nullptr, right), 0);
    }

    TEST_F (AnalyzerFifoTest, WrapAroundKeepsTheOrder)
    {
        armReader();
        // Ten slots remain before the end, so the push writes ten samples there and ten from slot
        // 0.
        processor.analyzerFifoWriteIndex = processor.analyzerFifoCapacity - 10;
        processor.analyzerFifoReadIndex = processor.analyzerFifoCapacity - 10;
        push (20);
        EXPECT_EQ (processor.analyzerFifoWriteIndex.load(), 10);
        ASSERT_EQ (processor.popAnalyzerSamples (left, right), 20);

        for (int i = 0; i < 20; ++i)
            EXPECT_EQ (left[i], (float) i);
    }

    TEST_F (AnalyzerFifoTest, AReaderPauseDiscardsTheOldSamples)
    {
        armReader();
        push (500);
        processor.analyzerReaderCountdown = 0;   // the audio thread counted the keep-alive down
        EXPECT_EQ (processor.popAnalyzerSamples (left, right), 0);
        EXPECT_EQ (processor.analyzerReaderCountdown.load(), 12000);
        push (30);
        EXPECT_EQ (processor.popAnalyzerSamples (left, right), 30);
        // The ramp went on to 500 because the first 500 samples were discarded, not delivered
        // late.
        EXPECT_EQ (left[0], 500.0f);
    }

    TEST_F (AnalyzerFifoTest, ABusyFlagMakesBothSidesSkip)
    {
        armReader();
        processor.analyzerFifoLock = 1;
        push (100);
        EXPECT_EQ (processor.popAnalyzerSamples (left, right), 0);
        processor.analyzerFifoLock = 0;
        // The push gave up its samples instead of waiting, so nothing appears once the flag is
        // cleared.
        EXPECT_EQ (stored(), 0);
    }

    TEST (AnalyzerFifoBandChild, HasNoFifo)
    {
        // The flag makes a band child, whose FIFO buffer is empty; both calls must return without
        // touching it or leaving the lock set.
        NewProjectAudioProcessor child (true);
        juce::AudioBuffer<float> source (2, 64);
        source.clear();
        child.pushAnalyzerSamples (source, 64);
        float left[256];
        EXPECT_EQ (child.popAnalyzerSamples (left, nullptr), 0);
        EXPECT_EQ (child.analyzerFifo.getNumSamples(), 0);
        EXPECT_EQ (child.analyzerFifoLock.load(), 0);
    }
}
