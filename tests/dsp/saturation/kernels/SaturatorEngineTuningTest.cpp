#include "dsp/oversampling/CpuFeatures.h"
#include "dsp/saturation/kernels/SaturatorEngineTuning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

// Each test measures at rates of its own (odd ones that no other test of the process
// uses), so the counts it reads are its own whatever ran before in the process.
namespace
{
    struct CachedCall
    {
        const char* name;
        std::function<int64_t (float)> call;        ///< a call at the rate, its result as an integer
        std::function<int64_t (float)> sameKey;     ///< a call with the same key
        std::function<int64_t (float)> otherKey;    ///< a call at the same rate with another key
        int64_t SaturatorTuningCounts::*counter;
    };

    void PrintTo (const CachedCall& c, std::ostream* os) { *os << c.name; }

    class TuningCache : public ::testing::TestWithParam<CachedCall> {};

    // The first call with a key measures once, any later one with that key measures nothing
    // and returns the same result; another key at the same rate is another entry.
    TEST_P (TuningCache, MeasuresOncePerKey)
    {
        const auto& c = GetParam();
        const auto rate = 31007.0f;
        const auto before = getSaturatorTuningCounts();

        const auto first = c.call (rate);
        EXPECT_EQ (getSaturatorTuningCounts().*c.counter - before.*c.counter, 1);

        EXPECT_EQ (c.sameKey (rate), first);
        EXPECT_EQ (c.call (rate), first);
        EXPECT_EQ (getSaturatorTuningCounts().*c.counter - before.*c.counter, 1) << "a cache hit measures nothing";
        EXPECT_EQ (getSaturatorTuningCounts().total() - before.total(), 1) << "only its own benchmark ran";

        if (c.otherKey)
        {
            (void) c.otherKey (rate);
            EXPECT_EQ (getSaturatorTuningCounts().*c.counter - before.*c.counter, 2);
        }
    }

    INSTANTIATE_TEST_SUITE_P (Benchmarks, TuningCache, ::testing::Values (
        CachedCall { "lanes",
                     [] (float r) { return (int64_t) tuneSaturatorLanes (r, true); },
                     [] (float r) { return (int64_t) tuneSaturatorLanes (r, true); },
                     [] (float r) { return (int64_t) tuneSaturatorLanes (r, false); },
                     &SaturatorTuningCounts::laneTunings },
        CachedCall { "engines",
                     [] (float r) { return (int64_t) benchmarkSaturatorEngines (r, true); },
                     [] (float r) { return (int64_t) benchmarkSaturatorEngines (r, true); },
                     [] (float r) { return (int64_t) benchmarkSaturatorEngines (r, false); },
                     &SaturatorTuningCounts::engineBenchmarks },
        CachedCall { "table path",
                     [] (float r) { return (int64_t) validateTablePath (2.0f * r, false, 0); },
                     [] (float r) { return (int64_t) validateTablePath (2.0f * r, false, 0); },
                     [] (float r) { return (int64_t) validateTablePath (2.0f * r, false, 0x15); },
                     &SaturatorTuningCounts::tableValidations },
        CachedCall { "pair mask",
                     [] (float r) { return (int64_t) tunePairMask (2.0f * r); },
                     [] (float r) { return (int64_t) tunePairMask ((float) (2.0 * (double) r)); },
                     {},
                     &SaturatorTuningCounts::pairTunings }
    ));

    // The 4x rate of one host rate and the 2x rate of another are the same float: one entry.
    TEST (SaturatorEngineTuning, RatesOfDifferentFactorsShareAnEntry)
    {
        const auto before = getSaturatorTuningCounts().laneTunings;
        const auto fourTimes = tuneSaturatorLanes ((float) (4.0 * 11025.5), false);
        const auto twoTimes = tuneSaturatorLanes ((float) (2.0 * 22051.0), false);

        EXPECT_EQ (twoTimes, fourTimes);
        EXPECT_EQ (getSaturatorTuningCounts().laneTunings - before, 1);
    }

    // Callers that arrive together at a new key wait for the first one's measurement.
    TEST (SaturatorEngineTuning, ConcurrentCallersMeasureOnce)
    {
        const auto rate = 29011.0f;
        const auto before = getSaturatorTuningCounts();
        std::vector<int> words (4, -1);
        std::vector<std::thread> threads;

        for (size_t k = 0; k < words.size(); ++k)
            threads.emplace_back ([&words, k, rate] { words[k] = benchmarkSaturatorEngines (rate, true); });

        for (auto& thread : threads)
            thread.join();

        EXPECT_EQ (getSaturatorTuningCounts().engineBenchmarks - before.engineBenchmarks, 1);

        for (const auto word : words)
            EXPECT_EQ (word, words[0]);
    }

    TEST (SaturatorEngineTuning, UnusableRatesGetTheFallbackWithoutMeasuring)
    {
        const auto before = getSaturatorTuningCounts().total();

        for (const auto rate : { 0.0f, -48000.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
        {
            EXPECT_EQ (tuneSaturatorLanes (rate, true), 0) << rate;
            EXPECT_EQ (benchmarkSaturatorEngines (rate, false), 0) << rate;
            EXPECT_FALSE (validateTablePath (rate, false, 0)) << rate;
            EXPECT_EQ (tunePairMask (rate), 0u) << rate;
        }

        EXPECT_EQ (getSaturatorTuningCounts().total(), before);
    }

    // While the scalar route is forced nothing is measured or cached: the same key measures
    // afterwards.
    TEST (SaturatorEngineTuning, ForcedScalarRouteGivesTheFallbackAndCachesNothing)
    {
        const auto rate = 27011.0f;
        const auto before = getSaturatorTuningCounts();

        {
            ScopedScalarSaturatorTuning scalar;
            ScopedScalarSaturatorTuning nested;
            EXPECT_EQ (tuneSaturatorLanes (rate, true), 0);
            EXPECT_EQ (benchmarkSaturatorEngines (rate, true), 0);
            EXPECT_FALSE (validateTablePath (rate, false, 0));
            EXPECT_EQ (tunePairMask (rate), 0u);
        }

        EXPECT_EQ (getSaturatorTuningCounts().total(), before.total());
        (void) benchmarkSaturatorEngines (rate, true);
        EXPECT_EQ (getSaturatorTuningCounts().engineBenchmarks - before.engineBenchmarks, 1);
    }

    //==============================================================================
    /** The fields of a word: 2-bit codes at bit 2k, or single bits at k, of one layout. */
    uint32_t field (uint32_t word, int shift, int k, int width = 2)
    {
        return (word >> (shift + width * k)) & ((1u << width) - 1u);
    }

    /** A word of the given layout: checks that it only uses its fields and that every field
        names code this processor may run. */
    void expectValidWords (float rate, bool avx2)
    {
        const auto maxLane = avx2 ? 2u : 1u;
        const auto where = std::string (avx2 ? "with" : "without") + " AVX2 at " + std::to_string (rate);

        for (const bool oneX : { true, false })
        {
            const auto lanes = (uint32_t) tuneSaturatorLanes (oneX ? rate : 2.0f * rate, oneX);
            EXPECT_EQ (lanes & ~0x3fu, 0u) << where << ": lane word " << lanes;

            for (int s = 0; s < 3; ++s)
                EXPECT_LE (field (lanes, 0, s), maxLane) << where << ": lane word " << lanes;
        }

        // Host rate: lanes of Classic, Vintage, Punch; bit 8 + s when the block kernel won.
        const auto quick = (uint32_t) benchmarkSaturatorEngines (rate, true);
        EXPECT_EQ (quick & ~0x0f3fu, 0u) << where << ": quick word " << quick;

        for (int s = 0; s < 3; ++s)
        {
            EXPECT_LE (field (quick, 0, s), maxLane) << where << ": quick word " << quick;
            if (field (quick, 0, s) != 0)
            {
                EXPECT_EQ (field (quick, 8, s, 1), 1u) << where << ": lanes without the block kernel, quick word " << quick;
            }
        }

        // Oversampled: lanes and J variants of one candidate each, J4 with 4 lanes and J4b
        // with 8, never J4b without AVX2; Fat has a J field only.
        const auto full = (uint32_t) benchmarkSaturatorEngines (2.0f * rate, false);
        EXPECT_EQ (full & ~0xff3fu, 0u) << where << ": engine word " << full;

        for (int s = 0; s < 4; ++s)
        {
            const auto j = field (full, 8, s);
            EXPECT_LE (j, avx2 ? 3u : 2u) << where << ": engine word " << full;

            if (s < 3 && j != 0)
            {
                EXPECT_EQ (field (full, 0, s), j == 1 ? 0u : j - 1u) << where << ": J variant and lanes disagree, engine word " << full;
            }
            else if (s < 3)
            {
                EXPECT_LE (field (full, 0, s), maxLane) << where << ": engine word " << full;
            }
        }

        // Pair codes 0..6: a symmetric mask of bits 0..48.
        const auto pairs = tunePairMask (2.0f * rate);
        EXPECT_EQ (pairs >> 49, 0u) << where;

        for (int a = 0; a < 7; ++a)
            for (int b = 0; b < 7; ++b)
                EXPECT_EQ ((pairs >> (7 * a + b)) & 1u, (pairs >> (7 * b + a)) & 1u) << where << ": pairs " << a << ", " << b;
    }

    // Tuned with AVX2 masked (as on a processor without it) the words never name eight
    // lanes or J4b; with the processor's own features they only use their fields.
    TEST (SaturatorEngineTuning, WordsAreValidWithAndWithoutAvx2)
    {
        {
            ScopedCpuFeaturesOverride baseline { CpuFeatures {} };
            expectValidWords (23011.0f, false);
        }

        expectValidWords (25013.0f, getDetectedCpuFeatures().hasAvx2);
    }
}
