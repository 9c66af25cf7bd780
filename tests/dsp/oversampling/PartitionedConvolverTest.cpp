/*
 * Checks the partitioned convolver against a plain double-precision convolution and pins down when
 * its partitions run. Noise kernels and noise inputs go through the per-sample and the run entry
 * points, with a reset between passes so that each starts from silence on the same kernel. Further
 * tests cover partition counts, reset, allocations and locks. The last two call the head sum
 * functions directly, because an error there would otherwise show only mixed with the tail sums.
 */
#include "OversamplingTestSupport.h"

#include "dsp/oversampling/CpuFeatures.h"
#include "dsp/oversampling/PartitionedConvolver.h"
#include "support/AllocationCounter.h"
#include "support/LockCounter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace oversamplingtest;

namespace
{
    /** y[t] = sum_k h[k] x[t - k] in double precision. */
    std::vector<float> directConvolution (const std::vector<float>& h, const std::vector<float>& x)
    {
        std::vector<float> y (x.size());

        for (size_t t = 0; t < x.size(); ++t)
        {
            auto sum = 0.0;

            // The bound k <= t treats samples before the start as zero. The output is as long as
            // x, so the ringing after the last input sample is cut off.
            for (size_t k = 0; k < h.size() && k <= t; ++k)
                sum += (double) h[k] * (double) x[t - k];

            y[t] = (float) sum;
        }

        return y;
    }

    /** A kernel shaped like the matched responses: a symmetric bump with a long decaying tail. */
    std::vector<float> testKernel (size_t length)
    {
        // The length is also the seed, so two calls with one length give the same kernel. Tests
        // rely on this when they build the expected values separately.
        auto h = noise (length, (uint32_t) length, 0.2f);

        if (length > 2)
            h[length / 2] = 0.8f;

        return h;
    }

    // One kernel length on one partition size; fmaHead picks the head sum and also the processor
    // features seen while the kernel is set.
    struct ConvolverCase
    {
        int partition;      // 128 or 64
        size_t kernelLength;
        bool fmaHead;
    };

    class ConvolverResponse : public ::testing::TestWithParam<ConvolverCase> {};

    // GoogleTest finds this by argument-dependent lookup and uses it to print the parameter in
    // failure messages, so it has to stay in the namespace of ConvolverCase.
    void PrintTo (const ConvolverCase& c, std::ostream* os)
    {
        *os << "{partition " << c.partition << ", " << c.kernelLength << " taps, " << (c.fmaHead ? "FMA" : "SSE") << " head}";
    }

    /** The SSE head cases run as on a processor without AVX2 (SSE2 transforms and tail
        sums too), the FMA head cases with everything this processor offers. */
    template <int P>
    void checkAgainstDirectForm (const ConvolverCase& c)
    {
        PartitionedConvolver<P> convolver;
        const auto kernel = testKernel (c.kernelLength);

        {
            // An empty CpuFeatures reports no AVX2 and no FMA. The override ends with this scope,
            // so it covers setKernel alone and the filtering below runs without it.
            const auto features = c.fmaHead ? getDetectedCpuFeatures() : CpuFeatures {};
            const ScopedCpuFeaturesOverride processor { features };
            convolver.setKernel (kernel);
        }

        // The head is chosen separately from the features above, so both have to follow the same
        // flag for a case to test one consistent path.
        convolver.setUseFmaHead (c.fmaHead);

        // 3000 samples exceed the longest kernel of 966 taps and fill 23 whole partitions of 128
        // or 46 of 64, so the full history is in use for most of the run. Different seeds make
        // swapped or mixed channels visible.
        const auto a = noise (3000, 17), b = noise (3000, 29);
        const auto expectedA = directConvolution (kernel, a), expectedB = directConvolution (kernel, b);
        std::vector<float> outA (a.size()), outB (b.size()), single (a.size());

        for (size_t t = 0; t < a.size(); ++t)
            convolver.processPair (a[t], b[t], outA[t], outB[t]);

        // Clears the history of the pair pass; without it the single pass would start with the end
        // of the first signal still ringing.
        convolver.reset();

        for (size_t t = 0; t < a.size(); ++t)
            single[t] = convolver.processSingle (a[t]);

        // Runs of samples: in uneven runs, then all at once, which gives the same bits.
        auto runA = a, runB = b, runSingle = a;
        convolver.reset();

        // The run lengths go 1, 4, 13, 40, 24, 73, 26 and so on, so runs start and end at
        // irregular places within a partition. The position advances before the next length is
        // computed, and min cuts the last run at the end of the signal.
        for (size_t t = 0, run = 1; t < a.size(); t += run, run = run * 3 % 97 + 1)
            convolver.processPairs (runA.data() + t, runB.data() + t, (int32_t) std::min (run, a.size() - t));

        auto wholeA = a, wholeB = b;
        convolver.reset();
        // Processing is in place. Exact equality is required here because splitting a signal into
        // runs must not change the order of the additions.
        convolver.processPairs (wholeA.data(), wholeB.data(), (int32_t) a.size());
        EXPECT_EQ (wholeA, runA);
        EXPECT_EQ (wholeB, runB);

        convolver.reset();

        // Lengths 5, 36, 122, 69, 91 and so on: a run of 122 is longer than a partition of 64, so
        // a single call has to cross a partition boundary.
        for (size_t t = 0, run = 5; t < a.size(); t += run, run = run * 7 % 131 + 1)
            convolver.processSingles (runSingle.data() + t, (int32_t) std::min (run, a.size() - t));

        // Absolute tolerance: the outputs are sums of up to 966 products of values below 1.
        for (size_t t = 0; t < a.size(); ++t)
        {
            // ASSERT leaves the helper at the first bad sample, which names where the error begins
            // instead of reporting thousands of followers.
            ASSERT_NEAR (outA[t], expectedA[t], 2.0e-5) << "channel A, sample " << t;
            ASSERT_NEAR (outB[t], expectedB[t], 2.0e-5) << "channel B, sample " << t;
            ASSERT_NEAR (single[t], expectedA[t], 2.0e-5) << "single, sample " << t;
            ASSERT_NEAR (runA[t], expectedA[t], 2.0e-5) << "runs, channel A, sample " << t;
            ASSERT_NEAR (runB[t], expectedB[t], 2.0e-5) << "runs, channel B, sample " << t;
            ASSERT_NEAR (runSingle[t], expectedA[t], 2.0e-5) << "single runs, sample " << t;
        }
    }

    // The lengths sit below, at and just above one partition (5, 128, 129) and then need several
    // tail partitions. Two cases use the FMA head, one for each partition size.
    const ConvolverCase convolverCases[] = {
        { 128, 5, false }, { 128, 128, false }, { 128, 129, false }, { 128, 272, false },
        { 128, 594, false }, { 128, 966, false }, { 128, 966, true },
        { 64, 5, false }, { 64, 65, false }, { 64, 272, false }, { 64, 966, false }, { 64, 594, true },
    };
}

/** Per sample and in runs of samples, pairs and single channels. */
TEST_P (ConvolverResponse, EqualsTheDirectConvolutionOnBothChannels)
{
    const auto& c = GetParam();

    if (c.fmaHead && ! getDetectedCpuFeatures().hasAvx2Fma)
        GTEST_SKIP() << "the FMA head needs AVX2 with FMA";

    // The partition size is a template argument, so the run-time value has to be mapped to an
    // instantiation; anything other than 128 runs as 64.
    if (c.partition == 128)
        checkAgainstDirectForm<128> (c);
    else
        checkAgainstDirectForm<64> (c);
}

INSTANTIATE_TEST_SUITE_P (Kernels, ConvolverResponse, ::testing::ValuesIn (convolverCases),
                          [] (const ::testing::TestParamInfo<ConvolverCase>& p)
                          {
                              // Test names have to be unique, and 966 taps on 128 occurs with both
                              // heads, hence the suffix: P128Taps966FmaHead.
                              return "P" + std::to_string (p.param.partition) + "Taps" + std::to_string (p.param.kernelLength)
                                   + (p.param.fmaHead ? "FmaHead" : "SseHead");
                          });

TEST (PartitionedConvolver, ImpulseOnChannelAGivesTheKernelThereAndSilenceOnB)
{
    PartitionedConvolver<128> convolver;
    const auto kernel = testKernel (594);
    convolver.setKernel (kernel);

    // 800 samples run past the 594 taps, so the silence after the end of the kernel is checked as
    // well. The first tap is expected at sample 0, which means the partitioning may add no delay.
    for (size_t t = 0; t < 800; ++t)
    {
        float a, b;
        convolver.processPair (t == 0 ? 1.0f : 0.0f, 0.0f, a, b);
        ASSERT_NEAR (a, t < kernel.size() ? kernel[t] : 0.0f, 1.0e-6) << "sample " << t;
        ASSERT_NEAR (b, 0.0f, 1.0e-6) << "sample " << t;
    }
}

TEST (PartitionedConvolver, PartitionCountAndHeadLengthFollowTheKernel)
{
    PartitionedConvolver<128> large;
    PartitionedConvolver<64> small;
    // The head covers the first partition of taps and the rest is rounded up to whole partitions.
    // For 594 taps on 128 that is 466 / 128 = 3.6, so 4; a kernel that fits the head has 0.
    const std::pair<size_t, int> tails128[] = { { 5, 0 }, { 128, 0 }, { 129, 1 }, { 272, 2 }, { 594, 4 }, { 966, 7 } };
    // The same rule on 64: 272 taps leave 208, and 208 / 64 = 3.25 gives 4.
    const std::pair<size_t, int> tails64[] = { { 64, 0 }, { 65, 1 }, { 272, 4 }, { 594, 9 }, { 966, 15 } };

    for (const auto& [length, tails] : tails128)
    {
        large.setKernel (testKernel (length));
        EXPECT_EQ (large.tailPartitionCount(), tails) << length << " taps";
    }

    for (const auto& [length, tails] : tails64)
    {
        small.setKernel (testKernel (length));
        EXPECT_EQ (small.tailPartitionCount(), tails) << length << " taps";
    }

    // The head of a short kernel is padded, 5 taps to 8, while a long one stops at the partition
    // size. Setting a new kernel on the same object must replace the earlier head length.
    large.setKernel (testKernel (5));
    EXPECT_EQ (large.getHeadLength(), 8);
    large.setKernel (testKernel (300));
    EXPECT_EQ (large.getHeadLength(), 128);
}

TEST (PartitionedConvolver, ThePartitionRunsOnItsLastSampleAndItsResultFollowsFromTheNext)
{
    PartitionedConvolver<64> convolver;
    // 200 taps on partitions of 64 leave 136 for the tail, so there is partition work to count.
    convolver.setKernel (testKernel (200));

    for (int t = 0; t < 63; ++t)
        convolver.processSingle (0.5f);

    // getPartitionCount() counts partitions that have run, unlike tailPartitionCount(), which
    // depends on the kernel. Sample 63 is still too early; sample 64 completes the block and
    // triggers the work.
    EXPECT_EQ (convolver.getPartitionCount(), 0);
    convolver.processSingle (0.5f);
    EXPECT_EQ (convolver.getPartitionCount(), 1);
}

TEST (PartitionedConvolver, ResetGivesTheOutputOfAFreshKernel)
{
    const auto kernel = testKernel (600);
    const auto input = noise (700, 5);
    PartitionedConvolver<128> used, fresh;
    used.setKernel (kernel);
    fresh.setKernel (kernel);

    // 333 samples are two full partitions and 77 samples of a third, so reset has to clear both
    // finished partitions and a half-filled one.
    for (const auto x : noise (333, 8))
        used.processSingle (x);

    used.reset();

    // Exact equality works because both objects do the same operations on the same values; any
    // leftover history would break it. 700 samples outlast the 600 taps.
    for (const auto x : input)
        ASSERT_EQ (used.processSingle (x), fresh.processSingle (x));
}

/** Filtering (with the partition transforms) and reset allocate nothing and take no lock. */
TEST (PartitionedConvolver, ProcessingAllocatesNothingAndTakesNoLock)
{
    PartitionedConvolver<128> large;
    PartitionedConvolver<64> small;
    large.setKernel (testKernel (966));
    small.setKernel (testKernel (594));
    const auto x = noise (1000, 12);

    // The counters start here, after the kernels and the noise are built, because that setup is
    // free to allocate.
    const ScopedAllocationCounter allocations;
    const ScopedLockCounter locks;

    for (const auto v : x)
    {
        float a, b;
        large.processPair (v, -v, a, b);
        small.processPair (v, 0.5f * v, a, b);
        large.processSingle (v);
        small.processSingle (v);
    }

    large.reset();
    small.reset();

    // Proves that partition work took place while the counters were active; otherwise the zero
    // counts would say little. It also shows that reset keeps this count.
    EXPECT_GT (large.getPartitionCount(), 0);
    EXPECT_GT (small.getPartitionCount(), 0);
    EXPECT_EQ (allocations.count(), 0u);
    EXPECT_EQ (locks.count(), 0u);
}

TEST (PartitionedConvolver, HeadSumsAgree)
{
    const auto taps = noise (128, 3), a = noise (128, 4), b = noise (128, 5);

    // All lengths are multiples of 4, and 4, 12 and 124 are not multiples of 8, so the eight-wide
    // form has four taps left over.
    for (const int length : { 4, 8, 12, 64, 124, 128 })
    {
        auto expectedA = 0.0, expectedB = 0.0;

        for (int k = 0; k < length; ++k)
        {
            // Taps and samples are paired in the same direction, without reversal, so a caller has
            // to store one of them backwards to get a convolution.
            expectedA += (double) taps[(size_t) k] * (double) a[(size_t) k];
            expectedB += (double) taps[(size_t) k] * (double) b[(size_t) k];
        }

        float sumA, sumB;
        convolverHeadPairSse (taps.data(), a.data(), b.data(), length, sumA, sumB);
        EXPECT_TRUE (kernelResultsAgree ((float) expectedA, sumA)) << length;
        EXPECT_TRUE (kernelResultsAgree ((float) expectedB, sumB)) << length;
        EXPECT_TRUE (kernelResultsAgree ((float) expectedA, convolverHeadSse (taps.data(), a.data(), length))) << length;

        if (getDetectedCpuFeatures().hasAvx2Fma)
        {
            convolverHeadPairFma (taps.data(), a.data(), b.data(), length, sumA, sumB);
            EXPECT_TRUE (kernelResultsAgree ((float) expectedA, sumA)) << length;
            EXPECT_TRUE (kernelResultsAgree ((float) expectedB, sumB)) << length;
            EXPECT_TRUE (kernelResultsAgree ((float) expectedA, convolverHeadFma (taps.data(), a.data(), length))) << length;
        }
    }
}

/** The run forms against the sum of each output in double, for run lengths that leave every
    kind of remainder; every output is summed tap after tap, so an output equals the same
    output of a longer run bit for bit. */
TEST (PartitionedConvolver, RunHeadSumsAgree)
{
    const auto taps = noise (128, 6), a = noise (300, 7), b = noise (300, 8);
    // The element type comes from the SSE form, so the FMA form must have the same signature. It
    // joins the list only where the processor can execute it.
    std::vector<decltype (&convolverHeadRunPairSse)> forms { convolverHeadRunPairSse };

    if (getDetectedCpuFeatures().hasAvx2Fma)
        forms.push_back (convolverHeadRunPairFma);

    for (const auto form : forms)
    {
        for (const int length : { 4, 8, 64, 128 })
        {
            // The longest run reads up to index 159 + 127 = 286, within the 300 samples. It serves
            // as the exact reference for the shorter runs below.
            std::vector<float> longA (160), longB (160);
            form (taps.data(), length, a.data(), b.data(), longA.data(), longB.data(), 160);

            for (const int n : { 1, 3, 8, 13, 32, 45, 64 })
            {
                std::vector<float> outA ((size_t) n), outB ((size_t) n);
                form (taps.data(), length, a.data(), b.data(), outA.data(), outB.data(), n);

                for (int i = 0; i < n; ++i)
                {
                    auto expectedA = 0.0, expectedB = 0.0;

                    for (int k = 0; k < length; ++k)
                    {
                        // Output i uses the window that starts i samples later, so n outputs read
                        // n + length - 1 samples.
                        expectedA += (double) taps[(size_t) k] * (double) a[(size_t) (i + k)];
                        expectedB += (double) taps[(size_t) k] * (double) b[(size_t) (i + k)];
                    }

                    ASSERT_TRUE (kernelResultsAgree ((float) expectedA, outA[(size_t) i])) << length << " taps, output " << i;
                    ASSERT_TRUE (kernelResultsAgree ((float) expectedB, outB[(size_t) i])) << length << " taps, output " << i;
                    // Bit equality is stricter than the tolerance above: it fails if the remainder
                    // of a run is summed in another order than its main part. The run passes of
                    // the convolver depend on this.
                    ASSERT_EQ (outA[(size_t) i], longA[(size_t) i]) << length << " taps, " << n << " outputs, output " << i;
                    ASSERT_EQ (outB[(size_t) i], longB[(size_t) i]) << length << " taps, " << n << " outputs, output " << i;
                }
            }
        }
    }
}
