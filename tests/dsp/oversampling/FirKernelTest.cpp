/*
 * Checks the half-band FIR designs and the cache that hands them out. Each row of a table of six
 * designs runs through three tests: the side taps as designed, the polyphase kernel with its
 * folded half, and the frequency response of the full kernel. The cache tests follow object
 * lifetime: requests for one key share a kernel while somebody holds it, and a new design is
 * counted once the last holder lets go. The last test covers the rounding of requested tap counts.
 */
#include "dsp/oversampling/FirKernel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <iomanip>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

namespace
{
    struct KernelCheck
    {
        int32_t taps;
        int32_t designId;
        // Equals (taps + 1) / 4, because taps at even distances from the centre are zero: 271 taps
        // leave 135 on a side, and the 68 at odd distances are kept.
        int32_t sideTaps;            // K
        // An ideal half-band low-pass has 1/pi = 0.31831 here, then -1/(3 pi) and 1/(5 pi). Longer
        // designs come closer: 0.318298 with 831 taps against 0.317777 with 127.
        float nextToCentre;          // table[K - 1]
        float second;                // table[K - 2]
        float third;                 // table[K - 3]
        float outermost;             // table[0]
        double stopBandStart;        // first stop-band zero, fraction of the filter's rate
        double stopBandDb;           // attenuation from there to half the rate
    };

    // GoogleTest finds this by argument-dependent lookup and prints "271/103" instead of the
    // struct's raw bytes.
    void PrintTo (const KernelCheck& k, std::ostream* os) { *os << k.taps << "/" << k.designId; }

    const KernelCheck designs[] = {
        { 271, 103,  68, 0.318224669f, -0.105847269f, 0.0632360056f, -6.29846625e-7f, 0.2623, 102.0 },
        { 511, 115, 128, 0.318283051f, -0.106022656f, 0.0635276437f, -1.06271003e-7f, 0.2572, 112.0 },
        { 167, 115,  42, 0.318056166f, -0.105344243f, 0.0624042116f, -3.2649524e-7f,  0.2723, 113.0 },
        { 831, 138, 208, 0.318297595f, -0.106066458f, 0.0636005998f, -7.18586568e-9f, 0.2553, 133.0 },
        { 207, 138,  52, 0.318110555f, -0.105506726f, 0.0626722947f, -2.89527602e-8f, 0.2714, 132.0 },
        { 127, 138,  32, 0.317777365f, -0.104515627f, 0.0610484406f, -4.73354618e-8f, 0.2851, 133.0 },
    };

    /** |H| of a full kernel at a frequency given as a fraction of the rate it runs at. */
    double magnitudeAt (const std::vector<float>& h, double fraction)
    {
        // Summed in double, so that rounding in the sum does not hide stop-band levels more than
        // 100 dB down.
        double re = 0.0, im = 0.0;

        for (size_t j = 0; j < h.size(); ++j)
        {
            const auto phase = -2.0 * 3.14159265358979323846 * fraction * (double) j;
            re += (double) h[j] * std::cos (phase);
            im += (double) h[j] * std::sin (phase);
        }

        return std::sqrt (re * re + im * im);
    }

    /** Nine significant digits identify a float uniquely, so the design must give exactly
        the float nearest to each printed check value. */
    void expectSameFloat (float expected, float actual)
    {
        EXPECT_EQ (expected, actual) << std::setprecision (10) << "expected " << expected << ", got " << actual;
    }

    class FirKernelDesign : public ::testing::TestWithParam<KernelCheck> {};
}

TEST_P (FirKernelDesign, SideTapsMatchTheCheckValues)
{
    const auto& check = GetParam();
    const auto table = designHalfBandSideTaps (check.taps, check.designId);

    // An assertion rather than an expectation, since the lines below index from the end of the
    // table.
    ASSERT_EQ ((int32_t) table.size(), check.sideTaps);
    expectSameFloat (check.nextToCentre, table[(size_t) check.sideTaps - 1]);
    expectSameFloat (check.second, table[(size_t) check.sideTaps - 2]);
    expectSameFloat (check.third, table[(size_t) check.sideTaps - 3]);
    expectSameFloat (check.outermost, table[0]);
}

TEST_P (FirKernelDesign, PolyphaseFormIsSymmetricWithHalfOnEachBranch)
{
    const auto& check = GetParam();
    const auto kernel = designFirKernel (check.taps, check.designId);

    ASSERT_EQ ((int32_t) kernel->phaseTaps.size(), 2 * check.sideTaps);
    ASSERT_EQ ((int32_t) kernel->foldedTaps.size(), check.sideTaps);
    EXPECT_EQ (kernel->centreTap, 0.5f);
    // One less than the side-tap count: 271 taps give (271 - 3) / 4 = 67.
    EXPECT_EQ (kernel->centreDelay, (check.taps - 3) / 4);

    const auto& phase = kernel->phaseTaps;
    EXPECT_TRUE (std::equal (phase.begin(), phase.end(), phase.rbegin()));

    // With the symmetry checked above, the first half determines the whole branch, so K folded
    // taps stand for 2K.
    for (size_t k = 0; k < kernel->foldedTaps.size(); ++k)
        EXPECT_EQ (kernel->foldedTaps[k], phase[k]);

    // The 0.0 makes the sum run in double. This 0.5 and the centre tap's 0.5 add up to the unity
    // gain at DC.
    const auto branchSum = std::accumulate (phase.begin(), phase.end(), 0.0);
    EXPECT_NEAR (branchSum, 0.5, 1.0e-6);
}

TEST_P (FirKernelDesign, ResponseIsHalfBand)
{
    const auto& check = GetParam();
    const auto h = designFirKernel (check.taps, check.designId)->fullKernel();

    ASSERT_EQ ((int32_t) h.size(), check.taps);
    EXPECT_NEAR (magnitudeAt (h, 0.0), 1.0, 1.0e-6);
    // At a quarter of the rate, taps at odd distances from the centre contribute cos(odd * pi/2) =
    // 0, which leaves the centre tap's 0.5 alone.
    EXPECT_NEAR (magnitudeAt (h, 0.25), 0.5, 1.0e-6);

    // Stop band: from the first zero to half the rate, on a dense grid.
    auto worst = 0.0;

    for (auto f = check.stopBandStart; f <= 0.5; f += 0.25 / 4096.0)
        worst = std::max (worst, magnitudeAt (h, f));

    EXPECT_LT (20.0 * std::log10 (worst), -check.stopBandDb);
}

INSTANTIATE_TEST_SUITE_P (SixDesigns, FirKernelDesign, ::testing::ValuesIn (designs),
                          [] (const ::testing::TestParamInfo<KernelCheck>& p)
                          {
                              return "Taps" + std::to_string (p.param.taps) + "Id" + std::to_string (p.param.designId);
                          });

TEST (FirKernelCache, LiveKernelIsSharedAndAReleasedOneIsDesignedAgain)
{
    auto first = getFirKernel (271, 103);
    // Read after the first request, so it does not matter whether that request designed the kernel
    // or found a live one.
    const auto designsBefore = firKernelDesignCount();
    auto second = getFirKernel (271, 103);

    EXPECT_EQ (first.get(), second.get());
    EXPECT_EQ (firKernelDesignCount(), designsBefore);

    // A copy, because the kernel itself is about to be destroyed.
    const auto values = first->phaseTaps;
    const std::weak_ptr<const FirKernel> watch = first;
    first.reset();
    second.reset();
    // Fails if anything else, the cache included, still owns the kernel; the count check below
    // would then be meaningless.
    ASSERT_TRUE (watch.expired());

    const auto again = getFirKernel (271, 103);
    EXPECT_EQ (firKernelDesignCount(), designsBefore + 1);
    EXPECT_EQ (again->phaseTaps, values);
}

TEST (FirKernelCache, DifferentKeysGiveDifferentKernels)
{
    // All three stay alive together, so different addresses really mean different objects and not
    // reused memory.
    const auto a = getFirKernel (207, 138);
    const auto b = getFirKernel (207, 115);
    const auto c = getFirKernel (127, 138);

    EXPECT_NE (a.get(), b.get());
    EXPECT_NE (a.get(), c.get());
    EXPECT_NE (a->phaseTaps, b->phaseTaps);
}

TEST (FirKernelCache, ThreadsAskingAtOnceReceiveOneObject)
{
    constexpr int threadCount = 8;
    std::vector<std::shared_ptr<const FirKernel>> results (threadCount);
    std::atomic<int> ready { 0 };
    std::vector<std::thread> threads;

    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back ([&, t]
        {
            // A starting gate: each thread spins until all eight have arrived, so that the
            // requests overlap as closely as possible.
            ++ready;

            while (ready.load() < threadCount)
                std::this_thread::yield();

            // Each thread writes only its own slot, so the vector needs no lock; the joins come
            // before the slots are read.
            results[(size_t) t] = getFirKernel (511, 115);
        });

    for (auto& thread : threads)
        thread.join();

    for (const auto& result : results)
        EXPECT_EQ (result.get(), results[0].get());
}

TEST (FirKernelTapCount, OddRequestsAreRoundedUpToAHalfBandLength)
{
    // Valid lengths have the form 4k + 3, and a request goes up to the next one: 4 gives 7, 272
    // gives 275.
    EXPECT_EQ (halfBandTapCount (0), 3);
    EXPECT_EQ (halfBandTapCount (3), 3);
    EXPECT_EQ (halfBandTapCount (4), 7);
    EXPECT_EQ (halfBandTapCount (271), 271);
    EXPECT_EQ (halfBandTapCount (272), 275);

    const auto kernel = getFirKernel (272, 103);
    // 275 taps give (275 + 1) / 4 = 69 side taps, so 138 in the branch.
    EXPECT_EQ (kernel->phaseTaps.size(), 138u);
}
