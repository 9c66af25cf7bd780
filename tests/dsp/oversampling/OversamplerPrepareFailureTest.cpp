/*
 * Checks that a failed prepare or a failed allocation leaves the oversampler unprepared but
 * harmless, and that a later prepare on the same object repairs it. expectSafeNoOps proves the
 * harmless part by calling the processing methods and looking for changed audio. The memory tests
 * fail one allocation after another and compare the repaired object's output exactly with that of
 * a reference prepared beforehand.
 */
#include "OversamplingTestSupport.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

using namespace oversamplingtest;

namespace
{
    /** An unprepared oversampler must leave the caller's audio alone. */
    void expectSafeNoOps (LinearPhaseOversampling& oversampler)
    {
        juce::AudioBuffer<float> buffer (6, 64);

        for (int c = 0; c < 6; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.5f, 64);

        const juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), 6, 0, 64);
        const auto high = oversampler.processUp (block, 2);
        EXPECT_EQ (high.getNumChannels(), 0u);
        EXPECT_EQ (high.getNumSamples(), 0u);

        oversampler.processDown (block, 2);
        oversampler.processMatchedChannels (block, 6);
        oversampler.reset();

        // A fatal assertion leaves only this helper, so the calling test carries on after a
        // mismatch.
        for (int c = 0; c < 6; ++c)
            for (int i = 0; i < 64; ++i)
                ASSERT_EQ (buffer.getSample (c, i), 0.5f);
    }

    class OversamplerPrepareFailure : public ::testing::TestWithParam<int> {};
}

TEST (OversamplerPrepare, RefusesUnusableBlockSizesAndStaysSafe)
{
    const auto oversampler = createOversampler (2);

    // One object goes through all the refusals, so the prepare (32) below also shows that they
    // leave nothing behind that blocks a valid size.
    for (const auto size : { 0, -1, -1024, LinearPhaseOversampling::maxSupportedBlockSize + 1 })
    {
        EXPECT_FALSE (oversampler->prepare (size)) << size;
        EXPECT_FALSE (oversampler->isPrepared());
        expectSafeNoOps (*oversampler);
    }

    // Never processed: a block longer than the prepared size.
    ASSERT_TRUE (oversampler->prepare (32));
    juce::AudioBuffer<float> buffer (6, 64);
    buffer.clear();
    const juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), 6, 0, 64);
    EXPECT_EQ (oversampler->processUp (block, 2).getNumSamples(), 0u);

    // A failed prepare leaves a prepared oversampler unprepared.
    EXPECT_FALSE (oversampler->prepare (0));
    expectSafeNoOps (*oversampler);
}

TEST_P (OversamplerPrepareFailure, RunningOutOfMemoryInPrepareIsReportedAndRecoverable)
{
    const auto quality = GetParam();
    const auto input = std::vector<std::vector<float>> { noise (600, 1), noise (600, 2) };
    // Preparing the reference first also keeps kernel design and measuring out of the prepares
    // under test, as a second object of a quality reuses those results.
    const auto reference = prepared (quality, 256);   // fills the process-wide caches
    const auto expected = upDown (*reference, input, 256);
    int failures = 0;

    // Fail each allocation of prepare in turn, until a prepare needs no failing one.
    for (size_t failing = 0; failing < 100000; ++failing)
    {
        const auto oversampler = createOversampler (quality);
        ASSERT_NE (oversampler, nullptr);
        bool ok = false, failed = false;

        {
            // The inner scope ends the injection before any assertion runs, because assertions and
            // their messages may allocate. The outcome has to be read while the object still
            // exists.
            ScopedAllocationFailure failure (failing);
            ok = oversampler->prepare (256);
            failed = failure.hasFailed();
        }

        if (! failed)
        {
            EXPECT_TRUE (ok);
            break;
        }

        // If prepare made 12 allocations, indexes 0 to 11 would each hit one and count here, and
        // index 12 would run through and end the loop with 12 failures.
        ++failures;
        ASSERT_FALSE (ok) << "allocation " << failing << " failed, yet prepare reported success";
        ASSERT_FALSE (oversampler->isPrepared());
        expectSafeNoOps (*oversampler);

        // Once memory is back, the same object prepares and works.
        ASSERT_TRUE (oversampler->prepare (256)) << "after a failure at allocation " << failing;
        ASSERT_EQ (upDown (*oversampler, input, 256), expected) << "after a failure at allocation " << failing;
    }

    // Guards against an empty pass: without injected failures the loop would stop at once and none
    // of the recovery checks would have run.
    EXPECT_GT (failures, 10);
}

TEST_P (OversamplerPrepareFailure, RunningOutOfMemoryWhileConstructingIsRepairedByPrepare)
{
    const auto quality = GetParam();
    const auto input = std::vector<std::vector<float>> { noise (600, 1), noise (600, 2) };
    const auto reference = prepared (quality, 256);
    const auto expected = upDown (*reference, input, 256);
    int failures = 0;

    for (size_t failing = 0; failing < 10000; ++failing)
    {
        // Declared outside the inner scope so that the object outlives the injection and can be
        // prepared with memory available.
        std::unique_ptr<LinearPhaseOversampling> oversampler;
        bool failed = false;

        {
            ScopedAllocationFailure failure (failing);
            oversampler = createOversampler (quality);
            failed = failure.hasFailed();
        }

        if (! failed)
            break;

        ++failures;

        if (oversampler == nullptr)
            continue;   // the object itself could not be allocated

        // The object exists although an allocation inside its construction failed. It must behave
        // like an unprepared one until prepare makes up for what is missing, after which latency
        // and output equal the reference.
        expectSafeNoOps (*oversampler);
        ASSERT_TRUE (oversampler->prepare (256)) << "after a failure at allocation " << failing;
        EXPECT_EQ (oversampler->getLatencySamples(), reference->getLatencySamples());
        ASSERT_EQ (upDown (*oversampler, input, 256), expected) << "after a failure at allocation " << failing;
    }

    EXPECT_GT (failures, 0);
}

INSTANTIATE_TEST_SUITE_P (Qualities, OversamplerPrepareFailure, ::testing::Range (1, 4),
                          [] (const ::testing::TestParamInfo<int>& p) { return qualityName (p.param); });
