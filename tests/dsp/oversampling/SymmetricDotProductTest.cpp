/*
 * Checks the symmetric dot product variants, the dispatcher that picks one, and the measurement
 * that decides between the narrow and the wide FMA form. The variants run through one
 * parameterised fixture, which skips what the processor lacks and compares the rest with the
 * scalar reference. The dispatch tests replace the detected features through scoped overrides. The
 * preference tests pass in fake sum functions that share the counter fakeCalls, so each check has
 * to clear it before measuring.
 */
#include "dsp/oversampling/SymmetricDotProduct.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
    // The instruction set a variant needs before it may be called at all; running it elsewhere
    // would stop the whole test program with an illegal instruction.
    enum class Need { nothing, avx2, avx2Fma };

    struct Variant
    {
        const char* name;
        SymmetricDotProductFunction function;
        Need need;
        bool forceBaseline;   ///< run under a baseline override (only sensible for the dispatcher)
    };

    // Asks for the detected features rather than the overridden ones, since the question is what
    // the hardware can execute.
    bool available (Need need)
    {
        const auto& detected = getDetectedCpuFeatures();
        return need == Need::nothing || (need == Need::avx2 && detected.hasAvx2) || (need == Need::avx2Fma && detected.hasAvx2Fma);
    }

    void PrintTo (const Variant& v, std::ostream* os) { *os << v.name; }

    // The dispatcher is listed twice, once with the real features and once under a baseline
    // override, so its fallback is tested on newer processors too.
    const Variant variants[] = {
        { "Sse", symmetricDotProductSse, Need::nothing, false },
        { "Avx256", symmetricDotProductAvx256, Need::avx2, false },
        { "Fma256", symmetricDotProductFma256, Need::avx2Fma, false },
        { "Fma128", symmetricDotProductFma128, Need::avx2Fma, false },
        { "Dispatcher", symmetricDotProduct, Need::nothing, false },
        { "DispatcherBaseline", symmetricDotProduct, Need::nothing, true },
    };

    /** Window and taps surrounded by NaN, so a read outside the argument ranges (or of the
        unused middle sample of an odd length) spoils the result. */
    struct GuardedInput
    {
        // 32 floats are four AVX registers of eight, so a loop that runs over by a few whole
        // vectors still lands in NaN rather than in foreign memory.
        static constexpr int guard = 32;
        std::vector<float> windowStore, tapsStore;

        // The generator is taken by reference, so successive inputs continue one random sequence
        // and differ from each other.
        GuardedInput (int length, std::mt19937& random)
        {
            const auto nan = std::numeric_limits<float>::quiet_NaN();
            // Integer division gives the number of taps: length 5 has 2 taps, and window index 2
            // is the middle sample without a partner.
            const auto half = length / 2;
            windowStore.assign ((size_t) (length + 2 * guard), nan);
            tapsStore.assign ((size_t) (half + 2 * guard), nan);
            std::uniform_real_distribution<float> sample (-1.0f, 1.0f);

            for (int i = 0; i < length; ++i)
                windowStore[(size_t) (guard + i)] = sample (random);

            // A symmetric sum adds sample i to sample length - 1 - i, and the middle one has no
            // tap. NaN there reveals a variant that reads it into the sum.
            if (length % 2 == 1)
                windowStore[(size_t) (guard + half)] = nan;

            // Decaying taps of a typical FIR kernel, outermost (smallest) first.
            for (int i = 0; i < half; ++i)
                tapsStore[(size_t) (guard + i)] = sample (random) * (float) (i + 1) / (float) (half * half);
        }

        // Points at the first real sample behind the front guard and stays valid only as long as
        // this object.
        const float* window() const { return windowStore.data() + guard; }
        const float* taps() const { return tapsStore.data() + guard; }
    };

    class SymmetricDotProductVariantTest : public ::testing::TestWithParam<Variant>
    {
    protected:
        // A skip in SetUp keeps the test body from running, so an unsupported variant is never
        // called.
        void SetUp() override
        {
            if (! available (GetParam().need))
                GTEST_SKIP() << "this processor lacks " << GetParam().name;

            if (GetParam().forceBaseline)
                baseline = std::make_unique<ScopedCpuFeaturesOverride> (CpuFeatures {});
        }

        float run (const float* window, const float* taps, int length) const
        {
            return GetParam().function (window, taps, length);
        }

        // The override is held as a member so that it lasts through the test body and ends with
        // the fixture, before the next test begins.
        std::unique_ptr<ScopedCpuFeaturesOverride> baseline;
    };

    TEST_P (SymmetricDotProductVariantTest, ShortLengthsAndTheOddMiddle)
    {
        const float window[] = { 1.0f, 2.0f, 3.0f, 4.0f, 5.0f };
        const float taps[] = { 1.0f, 10.0f };
        // Lengths 0 and 1 contain no pair, so the result is exactly 0 and the lone sample of
        // length 1 is ignored.
        EXPECT_EQ (run (window, taps, 0), 0.0f);
        EXPECT_EQ (run (window, taps, 1), 0.0f);
        EXPECT_EQ (run (window, taps, 5), 66.0f);   // (1 + 5) * 1 + (2 + 4) * 10; 3 is ignored
        // The even case uses four samples: (1 + 4) * 1 + (2 + 3) * 10 = 55.
        EXPECT_EQ (run (window, taps, 4), 5.0f * 1.0f + 5.0f * 10.0f);
    }

    TEST_P (SymmetricDotProductVariantTest, AgreesWithTheScalarReferenceAtEveryLength)
    {
        std::mt19937 random (1234);

        // Consecutive lengths reach every remainder that a vector loop can leave, from the empty
        // input to several hundred taps. The fixed seed makes a failing length repeatable.
        for (int length = 0; length <= 600; ++length)
        {
            const GuardedInput input (length, random);
            const auto reference = symmetricDotProductScalar (input.window(), input.taps(), length);
            const auto result = run (input.window(), input.taps(), length);
            ASSERT_TRUE (kernelResultsAgree (reference, result))
                << "length " << length << ": reference " << reference << ", got " << result;
        }
    }

    TEST_P (SymmetricDotProductVariantTest, AgreesOnTheMeasurementSignalAtEveryOffset)
    {
        // The largest read ends at 15 + 512 = 527 samples and 256 taps, inside both arrays.
        std::vector<float> window (800), taps (400);

        for (size_t i = 0; i < window.size(); ++i)
            window[i] = (float) std::sin (0.173 * (double) i);

        for (size_t i = 0; i < taps.size(); ++i)
            taps[i] = (float) (std::cos (0.031 * (double) i) / (double) (i + 1));

        // The lengths include both sides of the class boundaries 64 and 192. The 16 offsets move
        // the window through every float position of a 64-byte cache line, so a load that assumes
        // alignment would fail.
        for (const int length : { 23, 47, 48, 64, 65, 95, 128, 192, 193, 255, 256, 511, 512 })
            for (int offset = 0; offset < 16; ++offset)
            {
                const auto reference = symmetricDotProductScalar (window.data() + offset, taps.data(), length);
                const auto result = run (window.data() + offset, taps.data(), length);
                EXPECT_TRUE (kernelResultsAgree (reference, result))
                    << "length " << length << " offset " << offset << ": reference " << reference << ", got " << result;
            }
    }

    INSTANTIATE_TEST_SUITE_P (Variants, SymmetricDotProductVariantTest, ::testing::ValuesIn (variants),
                              [] (const ::testing::TestParamInfo<Variant>& p) { return std::string (p.param.name); });

    //==============================================================================
    TEST (SymmetricDotProduct, ScalarReferenceEdgeCases)
    {
        const float window[] = { 1.0f, 2.0f, 3.0f, 4.0f, 5.0f };
        const float taps[] = { 1.0f, 10.0f };
        EXPECT_EQ (symmetricDotProductScalar (window, taps, 0), 0.0f);
        EXPECT_EQ (symmetricDotProductScalar (window, taps, 1), 0.0f);
        // A negative length counts as empty and must not turn into a huge loop bound.
        EXPECT_EQ (symmetricDotProductScalar (window, taps, -3), 0.0f);
        EXPECT_EQ (symmetricDotProductScalar (window, taps, 5), 66.0f);
    }

    TEST (SymmetricDotProduct, LengthClasses)
    {
        // The classes are up to 64, 65 to 192, and 193 upwards. The class is the index into the
        // three entries of preferNarrowFma(), so no length may yield more than 2.
        const std::pair<int, int> cases[] = { { 0, 0 }, { 48, 0 }, { 64, 0 }, { 65, 1 }, { 128, 1 },
                                              { 192, 1 }, { 193, 2 }, { 256, 2 }, { 4096, 2 } };

        for (const auto& [length, lengthClass] : cases)
            EXPECT_EQ (narrowFmaLengthClass (length), lengthClass) << "length " << length;
    }

    TEST (SymmetricDotProduct, KernelToleranceBoundaries)
    {
        // The permitted difference grows with the size of the values: about 4e-5 around 1 and
        // about 2e-5 around 0, so tiny results are not held to a purely relative bound.
        EXPECT_TRUE (kernelResultsAgree (1.0f, 1.0f + 3.9e-5f));
        EXPECT_FALSE (kernelResultsAgree (1.0f, 1.0f + 4.1e-5f));
        EXPECT_TRUE (kernelResultsAgree (0.0f, 1.9e-5f));
        EXPECT_FALSE (kernelResultsAgree (0.0f, 2.1e-5f));
        EXPECT_FALSE (kernelResultsAgree (0.0f, std::numeric_limits<float>::infinity()));
        // NaN disagrees on either side. The guarded inputs depend on this, as a stray read shows
        // up as NaN in the result.
        EXPECT_FALSE (kernelResultsAgree (0.0f, std::numeric_limits<float>::quiet_NaN()));
        EXPECT_FALSE (kernelResultsAgree (std::numeric_limits<float>::quiet_NaN(), 0.0f));
    }

    //==============================================================================
    SymmetricDotProductFunction expectedChoice (const CpuFeatures& features, int length)
    {
        // FMA comes before plain AVX2, and AVX2 before SSE. Within FMA the 128-bit form needs both
        // isAmd and a measured preference for the length class; otherwise the 256-bit form is
        // used.
        if (features.hasAvx2Fma)
            return features.isAmd && preferNarrowFma()[(size_t) narrowFmaLengthClass (length)]
                       ? symmetricDotProductFma128 : symmetricDotProductFma256;

        return features.hasAvx2 ? symmetricDotProductAvx256 : symmetricDotProductSse;
    }

    TEST (SymmetricDotProductDispatch, FollowsThePreferenceOrder)
    {
        for (const int length : { 48, 64, 65, 192, 193, 512 })
            EXPECT_EQ (selectSymmetricDotProduct (length), expectedChoice (getDetectedCpuFeatures(), length)) << "length " << length;
    }

    TEST (SymmetricDotProductDispatch, OverridesSelectTheNarrowerPaths)
    {
        {
            // The inner scope ends this override before the AVX2 one below is created, so the two
            // do not nest.
            ScopedCpuFeaturesOverride baseline { CpuFeatures {} };

            for (const int length : { 48, 128, 256 })
                EXPECT_EQ (selectSymmetricDotProduct (length), symmetricDotProductSse);

            // An odd length: 301 samples use 150 taps and leave out the sample at index 150.
            std::vector<float> window (301), taps (150);
            for (size_t i = 0; i < window.size(); ++i)
                window[i] = (float) std::cos (0.37 * (double) i);
            for (size_t i = 0; i < taps.size(); ++i)
                taps[i] = 1.0f / (float) (i + 3);

            // The call itself has to follow the override, not just the selection function. The
            // same function on the same data gives the same bits, so exact equality is right.
            EXPECT_EQ (symmetricDotProduct (window.data(), taps.data(), 301),
                       symmetricDotProductSse (window.data(), taps.data(), 301));
        }

        if (! getDetectedCpuFeatures().hasAvx2)
            GTEST_SKIP() << "no AVX2 on this processor";

        // The values are AVX2, FMA and isAmd in this order. isAmd is set on purpose: without FMA
        // it must not lead to the narrow form.
        ScopedCpuFeaturesOverride avx2Only { CpuFeatures { true, false, true } };
        EXPECT_EQ (selectSymmetricDotProduct (128), symmetricDotProductAvx256);
    }

    //==============================================================================
    std::atomic<int> fakeCalls { 0 };

    // A correct sum that counts its calls. The counter sits at namespace scope because a plain
    // function pointer cannot carry state.
    float countingSum (const float* window, const float* taps, int32_t length) noexcept
    {
        ++fakeCalls;
        return symmetricDotProductSse (window, taps, length);
    }

    // Fails validation in the crudest way, since NaN agrees with nothing.
    float brokenSum (const float*, const float*, int32_t) noexcept
    {
        ++fakeCalls;
        return std::numeric_limits<float>::quiet_NaN();
    }

    // Finite and plausible but off by 0.001, far beyond the 4e-5 allowed around 1, so it tests the
    // tolerance and not just a NaN check.
    float biasedSum (const float* window, const float* taps, int32_t length) noexcept
    {
        ++fakeCalls;
        return symmetricDotProductSse (window, taps, length) + 1.0e-3f;
    }

    TEST (NarrowFmaPreference, MeasuresNothingWithoutAnAmdFmaProcessor)
    {
        // FMA without isAmd, isAmd without FMA, and neither: each lacks one of the two conditions
        // for the choice to matter.
        for (const auto& features : { CpuFeatures { true, true, false }, CpuFeatures { true, false, true }, CpuFeatures {} })
        {
            fakeCalls = 0;
            const auto prefer = measureNarrowFmaPreference (features, countingSum, countingSum);
            EXPECT_EQ (prefer, (std::array<bool, 3> { false, false, false }));
            // Zero calls show that even validation is left out, so other processors do not pay for
            // the measurement.
            EXPECT_EQ (fakeCalls.load(), 0);
        }
    }

    TEST (NarrowFmaPreference, AFailedValidationKeepsTheWideVariant)
    {
        const CpuFeatures amdFma { true, true, true };

        // The wide form is the correct sum, so a rejection can only come from the narrow one.
        for (const auto narrow : { brokenSum, biasedSum })
        {
            fakeCalls = 0;
            const auto prefer = measureNarrowFmaPreference (amdFma, countingSum, narrow);
            EXPECT_EQ (prefer, (std::array<bool, 3> { false, false, false }));
            // Validation itself makes some calls, to both forms, so the count is bounded and not
            // required to be 0.
            EXPECT_LT (fakeCalls.load(), 100) << "a class that fails validation is not timed";
        }
    }

    TEST (NarrowFmaPreference, IsMeasuredOnceAndOnlyWhereItApplies)
    {
        const auto& first = preferNarrowFma();
        // The same address on both calls means the result is stored and handed out by reference,
        // not rebuilt for each caller.
        EXPECT_EQ (&first, &preferNarrowFma());

        const auto& detected = getDetectedCpuFeatures();
        // Where the choice does apply, the outcome depends on the machine's speed, so nothing is
        // asserted about it.
        if (! (detected.isAmd && detected.hasAvx2Fma))
        {
            EXPECT_EQ (first, (std::array<bool, 3> { false, false, false }));
        }
    }
}
