/*
 * Compares the vectorised FIR stage code with the plain per-sample path. Fixtures hold a design
 * and a ring with history; the same noise goes through the reference and through a block kernel or
 * a whole stage, and the outputs, and for stages the rings and positions as well, have to match.
 * Further tests feed impulses to read the taps back, compare block pushes into the history ring
 * with single ones, and pin the FMA kernels to the exact bits of a scalar model. Tests that call
 * FMA kernels directly first check the processor and skip if it lacks them.
 */
#include "OversamplingTestSupport.h"

#include "dsp/oversampling/FirKernel.h"
#include "dsp/oversampling/FirStageKernels.h"

#include <gtest/gtest.h>

#include <immintrin.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace oversamplingtest;

namespace
{
    struct Design
    {
        int32_t taps, designId;
    };

    const Design designs[] = { { 271, 103 }, { 511, 115 }, { 167, 115 }, { 831, 138 }, { 207, 138 }, { 127, 138 } };

    // The tap count alone is enough for a test name, because the six designs all differ in it.
    std::string designName (const Design& d) { return "Taps" + std::to_string (d.taps); }

    enum class Need { nothing, avx2Fma };

    // Has to be asked before an FMA kernel is called, since its instructions would fault on a
    // processor without them.
    bool available (Need need) { return need == Need::nothing || getDetectedCpuFeatures().hasAvx2Fma; }

    void PrintTo (const Design& d, std::ostream* os)
    {
        *os << designName (d) << " {" << d.taps << " taps, design " << d.designId << "}";
    }

    const char* needName (Need need) { return need == Need::avx2Fma ? "needs AVX2 and FMA" : "any processor"; }

    using BlockKernel = void (*) (const float*, float*, int32_t, int32_t, const float*, int32_t, float);
    using DecimationBlockKernel = void (*) (const float*, float*, int32_t, int32_t, const float*);

    /** One stage's kernel with a ring that already holds a noisy history. */
    struct StageFixture
    {
        // Declared before the lengths and the rings, whose initialisers depend on it in turn.
        std::shared_ptr<const FirKernel> kernel;
        int32_t firLength, delayLength;
        // The FIR ring holds each sample twice, firLength apart, so a window starting at any
        // position is contiguous. The delay ring holds each sample once and has to be indexed
        // modulo its length.
        std::vector<float> ring, delayRing;
        int32_t position = 0, delayPosition = 0;

        explicit StageFixture (const Design& d)
            : kernel (getFirKernel (d.taps, d.designId)),
              firLength ((int32_t) kernel->phaseTaps.size()),
              delayLength ((int32_t) kernel->foldedTaps.size()),
              ring (2 * (size_t) firLength, 0.0f),
              delayRing ((size_t) delayLength, 0.0f)
        {
            // A history that is not aligned with the ring's start.
            const auto history = noise ((size_t) firLength + 37, 99);

            for (const auto x : history)
                pushFirHistory (ring.data(), position, firLength, x);

            for (const auto x : noise ((size_t) delayLength + 5, 7))
                pushCentreDelay (delayRing.data(), delayPosition, delayLength, x);
        }

        /** The linear layout of the block kernels: L - 1 history samples, then the block. */
        std::vector<float> linear (const std::vector<float>& block) const
        {
            // Output t of a block kernel uses the window x[t] to x[t + L - 1], so n outputs need L
            // - 1 + n samples.
            std::vector<float> x ((size_t) firLength - 1 + block.size());

            for (int32_t i = 0; i < firLength - 1; ++i)
                x[(size_t) i] = ring[(size_t) (position + firLength - 2 - i)];

            std::copy (block.begin(), block.end(), x.begin() + firLength - 1);
            return x;
        }
    };

    // Includes the empty block, lengths at and beside multiples of 4 and 8 so that vector loops
    // and their remainders both run, and blocks shorter and longer than the rings, which hold 64
    // to 416 samples.
    const int32_t lengths[] = { 0, 1, 3, 4, 5, 8, 11, 16, 33, 100, 300, 301 };

    void expectAgree (const std::vector<float>& reference, const std::vector<float>& candidate, const std::string& what)
    {
        // The sizes must match before elements are compared. A failed assertion leaves only this
        // helper, and the calling test goes on.
        ASSERT_EQ (reference.size(), candidate.size());
        const auto at = firstDisagreement (reference, candidate);
        EXPECT_EQ (at, -1) << what << ": reference " << (at >= 0 ? reference[(size_t) at] : 0.0f)
                           << ", got " << (at >= 0 ? candidate[(size_t) at] : 0.0f);
    }

    //==============================================================================
    struct InterpolationVariant
    {
        const char* name;
        // Takes the linear input, the output pairs, the number of input samples, the FIR length,
        // the folded taps, the centre delay and the centre tap.
        BlockKernel kernel;
        Need need;
    };

    const InterpolationVariant interpolationVariants[] = {
        { "Sse8", interpolateBlockSse8, Need::nothing },
        { "Fma8", interpolateBlockFma8, Need::avx2Fma },
        { "Sse4", interpolateBlockSse4, Need::nothing },
        { "Tail", interpolateBlockTail, Need::nothing },
    };

    class InterpolationKernel : public ::testing::TestWithParam<std::tuple<Design, InterpolationVariant>> {};

    void PrintTo (const InterpolationVariant& v, std::ostream* os) { *os << v.name << " {block kernel, " << needName (v.need) << "}"; }
}

TEST_P (InterpolationKernel, MatchesThePerSampleReference)
{
    const auto& [design, variant] = GetParam();

    // The skip returns from the test body, so the kernel is not reached on a processor that cannot
    // run it.
    if (! available (variant.need))
        GTEST_SKIP() << "not supported by this processor";

    // Constant, because each length starts from the same history: the kernel reads it through
    // linear, and the per-sample path works on copies of the ring and position.
    const StageFixture stage (design);
    const auto& k = *stage.kernel;

    for (const auto n : lengths)
    {
        const auto block = noise ((size_t) n, (uint32_t) n + 3);
        const auto x = stage.linear (block);
        // Two outputs per input sample. The -1 makes a slot the kernel forgot differ from the
        // reference.
        std::vector<float> candidate (2 * (size_t) n, -1.0f);
        variant.kernel (x.data(), candidate.data(), n, stage.firLength, k.foldedTaps.data(), k.centreDelay, k.centreTap);

        auto ring = stage.ring;
        auto position = stage.position;
        std::vector<float> reference (2 * (size_t) n);
        interpolateSamples (block.data(), reference.data(), n, ring.data(), position, stage.firLength,
                            k.foldedTaps.data(), k.centreDelay, k.centreTap, symmetricDotProductScalar);

        expectAgree (reference, candidate, std::string (variant.name) + " n=" + std::to_string (n));
    }
}

INSTANTIATE_TEST_SUITE_P (Designs, InterpolationKernel,
                          ::testing::Combine (::testing::ValuesIn (designs), ::testing::ValuesIn (interpolationVariants)),
                          [] (const auto& p)
                          {
                              return designName (std::get<0> (p.param)) + std::get<1> (p.param).name;
                          });

//==============================================================================
namespace
{
    struct StageVariant
    {
        // Part of the generated test name, so it has to be unique in its table and made of letters
        // and digits.
        const char* name;
        bool sse;             // interpolateStageSse instead of interpolateStage
        bool forceBaseline;   // under a ScopedCpuFeaturesOverride to the SSE2 baseline
    };

    const StageVariant stageVariants[] = {
        { "Dispatched", false, false },
        { "DispatchedBaseline", false, true },
        { "Sse", true, false },
    };

    class InterpolationStage : public ::testing::TestWithParam<std::tuple<Design, StageVariant>> {};

    void PrintTo (const StageVariant& v, std::ostream* os)
    {
        *os << v.name << " {" << (v.sse ? "interpolateStageSse" : "interpolateStage") << ", "
            << (v.forceBaseline ? "SSE2 baseline" : "detected features") << "}";
    }
}

TEST_P (InterpolationStage, MatchesThePerSampleReferenceAndLeavesTheSameRing)
{
    const auto& [design, variant] = GetParam();
    // Held by pointer so that the override exists only for the variants that want it. It lasts
    // until the end of the test body and so covers every stage call below.
    std::unique_ptr<ScopedCpuFeaturesOverride> baseline;

    if (variant.forceBaseline)
        baseline = std::make_unique<ScopedCpuFeaturesOverride> (CpuFeatures {});

    // Both start from the same history and are kept across all lengths, so a ring left wrong by
    // one block also disturbs the comparisons that follow.
    StageFixture reference (design), candidate (design);
    const auto& k = *reference.kernel;

    for (const auto n : lengths)
    {
        const auto block = noise ((size_t) n, (uint32_t) n + 11);
        std::vector<float> expected (2 * (size_t) n), actual (2 * (size_t) n, -1.0f);
        // Scratch space with room for the linear layout: L - 1 history samples and then the block.
        std::vector<float> work ((size_t) candidate.firLength - 1 + (size_t) n);

        interpolateSamples (block.data(), expected.data(), n, reference.ring.data(), reference.position,
                            reference.firLength, k.foldedTaps.data(), k.centreDelay, k.centreTap, symmetricDotProductScalar);

        if (variant.sse)
            interpolateStageSse (block.data(), actual.data(), n, candidate.ring.data(), &candidate.position,
                                 candidate.firLength, k.foldedTaps.data(), k.centreDelay, k.centreTap, work.data());
        else
            interpolateStage (block.data(), actual.data(), n, candidate.ring.data(), &candidate.position,
                              candidate.firLength, k.foldedTaps.data(), k.centreDelay, k.centreTap, work.data());

        expectAgree (expected, actual, "n=" + std::to_string (n));
        EXPECT_EQ (candidate.position, reference.position);
        // Exact equality is right here, because the ring holds copied input samples and no
        // computed values. Both copies of each sample are compared.
        EXPECT_EQ (candidate.ring, reference.ring);
    }
}

INSTANTIATE_TEST_SUITE_P (Designs, InterpolationStage,
                          ::testing::Combine (::testing::ValuesIn (designs), ::testing::ValuesIn (stageVariants)),
                          [] (const auto& p)
                          {
                              return designName (std::get<0> (p.param)) + std::get<1> (p.param).name;
                          });

//==============================================================================
namespace
{
    struct DecimationVariant
    {
        const char* name;
        // The raw kernels compute only the FIR branch and add it to what the output already holds;
        // the test has to supply the centre branch. decimateStage does both itself.
        DecimationBlockKernel kernel;   // a raw block kernel, or null for decimateStage
        // Passed on to decimateStage as its last argument; variants with a raw kernel do not read
        // it.
        bool wide;
        bool forceBaseline;
        Need need;
    };

    const DecimationVariant decimationVariants[] = {
        { "Sse8", decimateBlockSse8, false, false, Need::nothing },
        { "Fma8", decimateBlockFma8, false, false, Need::avx2Fma },
        { "Sse4", decimateBlockSse4, false, false, Need::nothing },
        { "Tail", decimateBlockTail, false, false, Need::nothing },
        { "Stage", nullptr, false, false, Need::nothing },
        { "StageBaseline", nullptr, false, true, Need::nothing },
        { "StageWide", nullptr, true, false, Need::nothing },
    };

    class DecimationKernel : public ::testing::TestWithParam<std::tuple<Design, DecimationVariant>> {};

    void PrintTo (const DecimationVariant& v, std::ostream* os)
    {
        *os << v.name << " {";

        if (v.kernel != nullptr)
            *os << "block kernel, " << needName (v.need);
        else
            *os << "decimateStage, " << (v.wide ? "wide" : "narrow") << ", " << (v.forceBaseline ? "SSE2 baseline" : "detected features");

        *os << "}";
    }
}

TEST_P (DecimationKernel, MatchesThePerSampleReferenceForBothPhases)
{
    const auto& [design, variant] = GetParam();

    if (! available (variant.need))
        GTEST_SKIP() << "not supported by this processor";

    std::unique_ptr<ScopedCpuFeaturesOverride> baseline;

    if (variant.forceBaseline)
        baseline = std::make_unique<ScopedCpuFeaturesOverride> (CpuFeatures {});

    // New fixtures for each phase, so that the second does not inherit the history of the first.
    for (const int32_t phaseBit : { 0, 1 })
    {
        StageFixture reference (design), candidate (design);
        const auto& k = *reference.kernel;

        for (const auto n : lengths)
        {
            // Lengths with n % 3 == 1 get one sample more: n = 4 gives 9 samples, which is 5
            // outputs with phase 0 and 4 with phase 1. The phase is not flipped after an odd
            // block, but both paths get the same sequence of calls, so they still have to agree.
            const auto m = 2 * n + (n % 3 == 1 ? 1 : 0);   // odd lengths too
            const auto block = noise ((size_t) m, (uint32_t) m + 5);
            std::vector<float> expected ((size_t) m), actual ((size_t) m, -1.0f);
            std::vector<float> work ((size_t) candidate.firLength - 1 + (size_t) m);

            const auto produced = decimateSamples (block.data(), expected.data(), m, phaseBit,
                                                   reference.ring.data(), reference.delayRing.data(),
                                                   reference.position, reference.delayPosition,
                                                   reference.firLength, reference.delayLength,
                                                   k.centreDelay, k.centreTap, k.foldedTaps.data(), symmetricDotProductScalar);
            int32_t written = 0;

            if (variant.kernel == nullptr)
            {
                written = decimateStage (block.data(), actual.data(), m, phaseBit, candidate.ring.data(),
                                         candidate.delayRing.data(), &candidate.position, &candidate.delayPosition,
                                         candidate.firLength, candidate.delayLength, k.centreDelay, k.centreTap,
                                         k.foldedTaps.data(), work.data(), variant.wide);
            }
            else
            {
                // The raw kernel adds the FIR branch to outputs that hold the centre branch:
                // give it the reference's centre values and FIR stream.
                std::vector<float> stream;
                // The centre branch runs on copies of the delay ring and its position; they are
                // stored back once the block is done.
                auto q = candidate.delayPosition;
                auto delay = candidate.delayRing;

                for (int32_t j = 0; j < m; ++j)
                {
                    // Reads and pushes have to stay in input order: an output may see only centre
                    // samples that came before it.
                    if ((j & 1) == phaseBit)
                    {
                        // The index wraps because this ring has a single copy. With 32 slots,
                        // position 5 and a centre delay of 31 it reads slot (5 + 31) % 32 = 4.
                        actual[(size_t) written++] = k.centreTap * delay[(size_t) ((q + k.centreDelay) % candidate.delayLength)];
                        stream.push_back (block[(size_t) j]);
                    }
                    else
                    {
                        pushCentreDelay (delay.data(), q, candidate.delayLength, block[(size_t) j]);
                    }
                }

                // Has to come before the pushes below, since linear expects the ring as it was
                // before this block and appends the new samples itself.
                const auto x = candidate.linear (stream);
                variant.kernel (x.data(), actual.data(), written, candidate.firLength, k.foldedTaps.data());

                // The raw kernel does not touch the ring, so the test pushes the FIR samples
                // itself; otherwise the next length would start from an old history.
                for (int32_t j = 0; j < m; ++j)
                    if ((j & 1) == phaseBit)
                        pushFirHistory (candidate.ring.data(), candidate.position, candidate.firLength, block[(size_t) j]);

                candidate.delayRing = delay;
                candidate.delayPosition = q;
            }

            // Checked before the buffers are cut to size. Their unused ends differ on purpose, 0
            // in one and -1 in the other, and must not be compared.
            ASSERT_EQ (written, produced);
            expected.resize ((size_t) produced);
            actual.resize ((size_t) written);
            expectAgree (expected, actual, "phase " + std::to_string (phaseBit) + " m=" + std::to_string (m));
            EXPECT_EQ (candidate.position, reference.position);
            EXPECT_EQ (candidate.delayPosition, reference.delayPosition);
            EXPECT_EQ (candidate.ring, reference.ring);
            EXPECT_EQ (candidate.delayRing, reference.delayRing);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Designs, DecimationKernel,
                          ::testing::Combine (::testing::ValuesIn (designs), ::testing::ValuesIn (decimationVariants)),
                          [] (const auto& p)
                          {
                              return designName (std::get<0> (p.param)) + std::get<1> (p.param).name;
                          });

//==============================================================================
namespace
{
    struct ClearedStage
    {
        // The smallest of the designs, with 64 phase taps and 32 folded ones. The members below
        // are built from it in declaration order.
        std::shared_ptr<const FirKernel> kernel = getFirKernel (127, 138);
        int32_t firLength = (int32_t) kernel->phaseTaps.size();
        int32_t delayLength = (int32_t) kernel->foldedTaps.size();
        std::vector<float> ring = std::vector<float> (2 * (size_t) firLength, 0.0f);
        std::vector<float> delayRing = std::vector<float> ((size_t) delayLength, 0.0f);
        int32_t position = 0, delayPosition = 0;

        // Advances the rings and positions, so a second call would go on from the first; the
        // impulse tests need a new stage for each run.
        std::vector<float> decimate (const std::vector<float>& input, int32_t phaseBit)
        {
            std::vector<float> output (input.size(), 0.0f);
            const auto n = decimateSamples (input.data(), output.data(), (int32_t) input.size(), phaseBit,
                                            ring.data(), delayRing.data(), position, delayPosition, firLength, delayLength,
                                            kernel->centreDelay, kernel->centreTap, kernel->foldedTaps.data(), symmetricDotProduct);
            output.resize ((size_t) n);
            return output;
        }
    };
}

TEST (FirStageImpulse, DecimatingAnImpulseOnTheFirPhaseGivesTheEvenTaps)
{
    for (const int32_t phaseBit : { 0, 1 })
    {
        ClearedStage stage;
        // 2L + 8 inputs give L + 4 outputs, enough for the impulse to pass through all the taps.
        std::vector<float> input (2 * (size_t) stage.firLength + 8, 0.0f);
        // Index phaseBit is the first sample that goes to the FIR branch, so output m sees the
        // impulse m steps old and multiplies it by phaseTaps[m] alone.
        input[(size_t) phaseBit] = 1.0f;

        const auto output = stage.decimate (input, phaseBit);

        for (int32_t m = 0; m < stage.firLength; ++m)
            EXPECT_FLOAT_EQ (output[(size_t) m], stage.kernel->phaseTaps[(size_t) m]) << "phase " << phaseBit << " output " << m;
    }
}

TEST (FirStageImpulse, DecimatingAnImpulseOnTheCentrePhaseGivesTheCentreTapAlone)
{
    ClearedStage stage;
    std::vector<float> input (2 * (size_t) stage.firLength + 8, 0.0f);
    // With phase 0, index 1 is the first sample to enter the centre delay.
    input[1] = 1.0f;

    const auto output = stage.decimate (input, 0);

    for (size_t m = 0; m < output.size(); ++m)
        EXPECT_EQ (output[m], m == (size_t) stage.kernel->centreDelay + 1 ? 0.5f : 0.0f) << "output " << m;
}

TEST (FirStageImpulse, OddBlockLengthsFollowThePhase)
{
    ClearedStage even, odd;
    const std::vector<float> input (5, 0.25f);

    // Five samples have indices 0 to 4: phase 0 takes 0, 2 and 4, phase 1 takes 1 and 3. Two
    // stages keep the calls independent.
    EXPECT_EQ (even.decimate (input, 0).size(), 3u);
    EXPECT_EQ (odd.decimate (input, 1).size(), 2u);
}

TEST (FirStageImpulse, InterpolatingAnImpulseGivesTheEvenTapsAndTheCentreTap)
{
    ClearedStage stage;
    // Four inputs more than the FIR length, to see the even outputs return to zero after the last
    // tap.
    std::vector<float> input ((size_t) stage.firLength + 4, 0.0f), output (2 * input.size());
    input[0] = 1.0f;

    interpolateSamples (input.data(), output.data(), (int32_t) input.size(), stage.ring.data(), stage.position,
                        stage.firLength, stage.kernel->foldedTaps.data(), stage.kernel->centreDelay,
                        stage.kernel->centreTap, symmetricDotProduct);

    for (size_t t = 0; t < input.size(); ++t)
    {
        const auto even = t < (size_t) stage.firLength ? stage.kernel->phaseTaps[t] : 0.0f;
        EXPECT_FLOAT_EQ (output[2 * t], even) << "pair " << t;
        // Here the centre value comes from the same history as the FIR window, which already holds
        // the current sample. The impulse therefore appears at pair centreDelay, 31, and not one
        // later as in decimation.
        EXPECT_EQ (output[2 * t + 1], t == (size_t) stage.kernel->centreDelay ? 0.5f : 0.0f) << "pair " << t;
    }
}

//==============================================================================
namespace
{
    struct HistoryPushCase
    {
        int32_t ringLength, start, count;
    };

    void PrintTo (const HistoryPushCase& c, std::ostream* os)
    {
        *os << "L=" << c.ringLength << " from " << c.start << ", " << c.count << " pushes";
    }

    // Ring lengths of the stages and of the matched path (M + 1) and odd ones, pushes below,
    // at and above the length, and positions at both ends of the ring.
    std::vector<HistoryPushCase> historyPushCases()
    {
        // Short rings produce the same case more than once: with length 1, length / 2 and length -
        // 1 are both 0. The set removes these, because GoogleTest rejects repeated test names.
        std::set<std::tuple<int32_t, int32_t, int32_t>> unique;

        for (const int32_t length : { 1, 5, 64, 136, 272, 417 })
            for (const int32_t start : { 0, 1, length / 2, length - 1 })
                for (const int32_t count : { 0, 1, 7, 31, 32, 33, 100, 512, length - 1, length, length + 1, 3 * length + 2 })
                    if (start < length)
                        unique.insert ({ length, start, count });

        std::vector<HistoryPushCase> cases;

        for (const auto& [length, start, count] : unique)
            cases.push_back ({ length, start, count });

        return cases;
    }

    class HistoryPush : public ::testing::TestWithParam<HistoryPushCase> {};
}

TEST_P (HistoryPush, BlockPushLeavesTheRingOfSinglePushes)
{
    const auto [length, start, count] = GetParam();
    auto filled = noise (2 * (size_t) length, 3);

    // A consistent doubled ring at `start`: both copies of every sample equal.
    for (int32_t i = 0; i < length; ++i)
        filled[(size_t) (i + length)] = filled[(size_t) i];

    auto input = noise ((size_t) count, 17);

    // Values that arithmetic or a careless copy could alter. They remain in the ring as long as
    // count is at most length + 1; longer pushes overwrite them.
    if (count > 3)
    {
        input[1] = std::numeric_limits<float>::quiet_NaN();
        input[2] = -std::numeric_limits<float>::infinity();
        input[3] = -0.0f;
    }

    // Both rings start equal, so slots that a short push must leave alone are compared as well.
    auto expected = filled, actual = filled;
    auto expectedPosition = start, actualPosition = start;

    for (const auto x : input)
        pushFirHistory (expected.data(), expectedPosition, length, x);

    pushFirHistoryBlock (input.data(), count, actual.data(), actualPosition, length);

    EXPECT_EQ (actualPosition, expectedPosition);
    ASSERT_EQ (actual.size(), expected.size());
    // Bytes are compared because NaN is unequal to itself, while -0.0 equals 0.0 and a lost sign
    // would go unnoticed.
    EXPECT_EQ (std::memcmp (actual.data(), expected.data(), actual.size() * sizeof (float)), 0);
}

INSTANTIATE_TEST_SUITE_P (Pushes, HistoryPush, ::testing::ValuesIn (historyPushCases()),
                          [] (const auto& p)
                          {
                              return "L" + std::to_string (p.param.ringLength) + "From" + std::to_string (p.param.start)
                                   + "Push" + std::to_string (p.param.count);
                          });

//==============================================================================
namespace
{
    /** The FMA kernels' arithmetic for one output whose window starts at x: below the last
        multiple of 32 outputs the taps in the order of their residue mod 8, then their index,
        in one multiply-add chain; from there to the last multiple of 8 the even and the odd
        taps in two chains, added at the end. (The rest is interpolateBlockTail's.) */
    /** One rounding, as the kernels' multiply-adds (the C library's fma rounds twice on some
        platforms). */
    __attribute__ ((target ("fma")))
    float fusedMultiplyAdd (float a, float b, float c)
    {
        // The target attribute allows FMA in this one function even if the rest of the file is
        // built without it, so callers must have checked the processor first.
        return _mm_cvtss_f32 (_mm_fmadd_ss (_mm_set_ss (a), _mm_set_ss (b), _mm_set_ss (c)));
    }

    float fmaKernelSum (const float* x, int32_t firLength, const float* taps, bool residueOrder)
    {
        const auto half = firLength / 2;
        // The taps are symmetric, so the two samples that share a tap are added first. That
        // addition has its own rounding, before the fused step, and is part of the expected bits.
        auto pair = [&] (int32_t k) { return x[k] + x[firLength - 1 - k]; };

        if (residueOrder)
        {
            auto acc = 0.0f;

            // With 42 folded taps the chain takes 0, 8, ... 40, then 1, 9, ... 41, then 2, 10, ...
            // 34, and so on. Floating-point addition is not associative, so another order could
            // give different last bits.
            for (int32_t r = 0; r < 8 && r < half; ++r)
                for (auto k = r; k < half; k += 8)
                    acc = fusedMultiplyAdd (taps[k], pair (k), acc);

            return acc;
        }

        auto even = 0.0f, odd = 0.0f;

        for (int32_t k = 0; k < half; ++k)
            (k % 2 == 0 ? even : odd) = fusedMultiplyAdd (taps[k], pair (k), k % 2 == 0 ? even : odd);

        return even + odd;
    }

    // Tells -0.0 from 0.0, but accepts any two NaNs, whose sign and payload may depend on the
    // order of operands.
    bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0 || (std::isnan (a) && std::isnan (b)); }

    class FmaKernelBits : public ::testing::TestWithParam<Design> {};
}

// Any grouping of the outputs must keep each output's chain: the results are the same bits
// whatever the block length (chunks of 56, 32, 24, 16 and 8 outputs, the 8-wide part, the tail).
TEST_P (FmaKernelBits, FmaKernelsGiveTheBitsOfTheirPerOutputOrder)
{
    if (! available (Need::avx2Fma))
        GTEST_SKIP() << "not supported by this processor";

    const StageFixture stage (GetParam());
    const auto& k = *stage.kernel;
    const auto* taps = k.foldedTaps.data();

    for (const int32_t n : { 1, 7, 8, 31, 32, 33, 40, 56, 63, 64, 88, 100, 112, 120, 512, 1024 })
    {
        auto block = noise ((size_t) n, (uint32_t) n + 3);

        // The last special value goes to index 40, so the block needs at least 41 samples. Blocks
        // of 40 and fewer stay plain noise.
        if (n > 40)
        {
            // Reaches outputs 5 to L + 4, those whose window contains it. In long blocks the later
            // outputs no longer see it and compare finite values again.
            block[5] = std::numeric_limits<float>::quiet_NaN();
            block[37] = std::numeric_limits<float>::infinity();
            block[39] = -0.0f;
            block[40] = 1.0e-41f;   // subnormal
        }

        const auto x = stage.linear (block);
        // The borders between the three kinds of arithmetic. For n = 63, outputs 0 to 31 use the
        // residue order, 32 to 55 the two chains, and 56 to 62 come from the tail kernel; n = 7 is
        // all tail.
        const auto ordered = n - n % 32, eights = n - n % 8;
        std::vector<float> pairs (2 * (size_t) n), expectedPairs (2 * (size_t) n);
        // A start value other than zero shows that the decimation kernel adds to its output and
        // does not overwrite it.
        std::vector<float> sums ((size_t) n, 0.25f), expectedSums ((size_t) n, 0.25f);

        interpolateBlockFma8 (x.data(), pairs.data(), n, stage.firLength, taps, k.centreDelay, k.centreTap);
        decimateBlockFma8 (x.data(), sums.data(), n, stage.firLength, taps);

        // The tail kernel can be run by itself from the border on, because an output depends only
        // on its own window: moving x and the output pointer together gives the same results.
        interpolateBlockTail (x.data() + eights, expectedPairs.data() + 2 * eights, n - eights, stage.firLength, taps,
                              k.centreDelay, k.centreTap);
        decimateBlockTail (x.data() + eights, expectedSums.data() + eights, n - eights, stage.firLength, taps);

        for (int32_t t = 0; t < eights; ++t)
        {
            const auto sum = fmaKernelSum (x.data() + t, stage.firLength, taps, t < ordered);
            expectedPairs[2 * (size_t) t] = sum;
            // The newest sample of window t is x[t + L - 1], and the centre value lies centreDelay
            // samples before it. For 127 taps that is x[t + 32].
            expectedPairs[2 * (size_t) t + 1] = k.centreTap * x[(size_t) (t + stage.firLength - 1 - k.centreDelay)];
            // The earlier content joins after the sum is complete. Starting the chain from 0.25
            // would round differently.
            expectedSums[(size_t) t] = 0.25f + sum;
        }

        for (int32_t t = 0; t < n; ++t)
        {
            // An assertion, so the test stops at the first wrong bit and names the block length
            // and output.
            ASSERT_TRUE (sameBits (pairs[2 * (size_t) t], expectedPairs[2 * (size_t) t])) << "n=" << n << " FIR output " << t;
            ASSERT_TRUE (sameBits (pairs[2 * (size_t) t + 1], expectedPairs[2 * (size_t) t + 1])) << "n=" << n << " centre output " << t;
            ASSERT_TRUE (sameBits (sums[(size_t) t], expectedSums[(size_t) t])) << "n=" << n << " decimated output " << t;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Designs, FmaKernelBits, ::testing::ValuesIn (designs),
                          [] (const auto& p) { return designName (p.param); });
