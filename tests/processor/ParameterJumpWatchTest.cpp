/*
 * Drives a ParameterJumpWatch block by block over the parameters of a real processor and checks
 * when it reports a change and how large. SetUp fills one slot per watched parameter and runs the
 * first update, so each test starts with the references already taken. A test then sets a
 * parameter, runs block() and reads the returned result.
 */
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

using namespace processor_test;

namespace
{
    constexpr double rate = 48000.0;

    /** The watch over the processor's own parameters, as the band chain runs it. */
    class ParameterJumpWatchTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // What prepare caches for the chain.
            for (int slot = 0; slot < ParameterJumpWatch::slotCount; ++slot)
            {
                const auto id = watchedParameterId (slot);
                slots[(size_t) slot] = { processor.parameters.getParameter (id), processor.parameters.getRawParameterValue (id) };
                EXPECT_NE (slots[(size_t) slot].parameter, nullptr) << id.toStdString();
            }

            first = watch.update (slots, false, 512, rate);
        }

        ParameterJumpWatch::Result block (bool editorReset = false)
        {
            return watch.update (slots, editorReset, 512, rate);
        }

        NewProjectAudioProcessor processor;
        std::array<CachedParameterValue, ParameterJumpWatch::slotCount> slots {};
        ParameterJumpWatch watch;
        ParameterJumpWatch::Result first;
    };

    TEST_F (ParameterJumpWatchTest, TheFirstBlockOnlyTakesReferences)
    {
        // The first result is triggered although its change is 0, so triggered alone does not mean
        // that a parameter moved.
        EXPECT_TRUE (first.triggered);
        EXPECT_EQ (first.change, 0.0f);
        EXPECT_FALSE (first.bigJump);
        EXPECT_FALSE (block().triggered) << "nothing moved";
    }

    // Small moves are gathered for 80 ms (3840 samples) between reports.
    TEST_F (ParameterJumpWatchTest, SmallChangesAreReportedAtMostEvery80Milliseconds)
    {
        setParameter (processor, "ratio", 4.0f);
        const auto firstChange = block();
        ASSERT_TRUE (firstChange.triggered);
        EXPECT_GT (firstChange.change, 0.0015f);
        EXPECT_EQ (watch.holdSamplesLeft, 3840);

        setParameter (processor, "ratio", 4.2f);
        auto reported = 0, blocks = 0;

        while (! block().triggered && blocks < 20)
            ++blocks;

        // The loop counts only the quiet blocks, so 1 is added for the reporting one. Seven blocks
        // cover 3584 samples, short of 3840, and eight cover 4096, so a report in the eighth or
        // ninth block passes.
        reported = (blocks + 1) * 512;
        EXPECT_GE (reported, 3840);
        EXPECT_LT (reported, 3840 + 1024);
    }

    TEST_F (ParameterJumpWatchTest, BigJumpsAndEditorResetsAreReportedAtOnce)
    {
        setParameter (processor, "ratio", 4.0f);
        ASSERT_TRUE (block().triggered);

        // The previous block reported, so this 0.1 step falls within the 80 ms hold, and it is the
        // reset flag that brings it out.
        setParameter (processor, "ratio", 4.1f);
        const auto reset = block (true);
        EXPECT_TRUE (reset.triggered) << "an editor reset does not wait";
        EXPECT_FALSE (reset.bigJump);

        setParameter (processor, "threshold", 30.0f);
        const auto jump = block();
        EXPECT_TRUE (jump.triggered);
        EXPECT_TRUE (jump.bigJump);
        EXPECT_NEAR (jump.thresholdChangeDb, 30.0f, 0.001f) << "the threshold change in dB";
    }
}
