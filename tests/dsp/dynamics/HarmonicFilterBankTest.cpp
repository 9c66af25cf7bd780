/*
 * Checks the design and the processing of a bank of second-order sections that works on complex
 * samples. magnitude computes the response from the stored coefficients, which is held against the
 * Butterworth formula, and the output of process is then measured against that same response. The
 * tests address eight designs per bank, 0 to 3 in the first variant and 4 to 7 in the second.
 * Processing changes a bank's state, so comparisons copy the bank before running it.
 */
#include "dsp/dynamics/HarmonicFilterBank.h"
#include "dsp/oversampling/CpuFeatures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <string>

namespace
{
    constexpr double pi = 3.141592653589793;

    HarmonicFilterBank designed (int sections, double c, bool exact)
    {
        HarmonicFilterBank bank;
        // The same section count goes to all four designs of a variant, so whichever one is active
        // has that many sections.
        const int counts[4] = { sections, sections, sections, sections };
        designHarmonicFilterBank (bank, counts, c, exact);
        return bank;
    }

    /** |H| of the active sections at a frequency given as a fraction of the rate. */
    double magnitude (const HarmonicFilterBank& bank, double fraction)
    {
        const auto z1 = std::polar (1.0, -2.0 * pi * fraction);
        // Cascaded sections multiply, so a bank with no active section gives 1.
        auto h = std::complex<double> (1.0);

        for (int k = 0; k < bank.getActiveCount(); ++k)
        {
            const auto& s = bank.getActiveSection (k);
            h *= (s.b0 + s.b1 * z1 + s.b2 * z1 * z1) / (1.0 + s.a1 * z1 + s.a2 * z1 * z1);
        }

        return std::abs (h);
    }

    // Q of section j in a Butterworth cascade of n sections, order 2n. For n = 1 it gives 0.7071;
    // for n = 2, 0.54 and 1.31; for n = 4, 0.51, 0.60, 0.90 and 2.56.
    double quality (int j, int n) { return 0.5 / std::cos ((2 * j + 1) * pi / (4 * n)); }

    //==============================================================================
    TEST (HarmonicFilterBank, ConstructedBankPassesThrough)
    {
        HarmonicFilterBank bank;
        EXPECT_EQ (bank.getActiveCount(), 0);
        const auto y = bank.process ({ 0.3, -0.7 });
        EXPECT_EQ (y.re, 0.3);
        EXPECT_EQ (y.im, -0.7);
    }

    TEST (HarmonicFilterBank, ExactDesignIsButterworthAtItsCutoff)
    {
        // 0.075 of 48 kHz = 3600 Hz: eighth order (four sections), -3.01 dB at the cutoff.
        const auto bank = designed (4, 0.075, true);
        ASSERT_EQ (bank.getActiveCount(), 4);
        EXPECT_NEAR (magnitude (bank, 0.0), 1.0, 1.0e-12);
        EXPECT_NEAR (magnitude (bank, 0.075), std::sqrt (0.5), 1.0e-12);

        // Bilinear Butterworth: |H|^2 = 1 / (1 + (tan (pi f) / tan (pi c))^(2 order)).
        for (const auto f : { 0.01, 0.05, 0.1, 0.2, 0.4 })
        {
            const auto r = std::tan (pi * f) / std::tan (pi * 0.075);
            // The power 16 is twice the order of 8. At f = 0.4 the response is about 1.4e-9, so
            // the tolerance of 1.0e-10 still tests the far stopband.
            EXPECT_NEAR (magnitude (bank, f), 1.0 / std::sqrt (1.0 + std::pow (r, 16.0)), 1.0e-10) << f;
        }
    }

    TEST (HarmonicFilterBank, NarrowPrewarpMovesTheCutoffDown)
    {
        // 0.86 pi c: the fourth-order main band at 0.86 x 3600 = 3096 Hz of 48 kHz.
        const auto bank = designed (2, 0.075, false);
        EXPECT_NEAR (magnitude (bank, 0.86 * 0.075), std::sqrt (0.5), 1.0e-12);
        EXPECT_NEAR (magnitude (bank, 0.0), 1.0, 1.0e-12);
    }

    TEST (HarmonicFilterBank, SecondVariantLimitsOnlyThePeakingSections)
    {
        for (const int n : { 1, 2, 4 })
        {
            const auto bank = designed (n, 0.035, true);

            for (int j = 0; j < n; ++j)
            {
                const auto& exact = bank.getDesignSection (2, j);
                const auto& limited = bank.getDesignSection (6, j);
                // A section peaks when its Q lies above 1 / sqrt (2). That holds for the second of
                // two and the last two of four; the lone section of n = 1 sits at the limit and
                // stays as it is.
                const auto peaking = quality (j, n) > 0.7071067811865476;

                // Works in both directions: peaking sections must differ between designs 2 and 6,
                // and the others must be equal.
                EXPECT_EQ (exact.a2 != limited.a2, peaking) << n << " sections, section " << j;
                EXPECT_EQ (exact.b0 != limited.b0, peaking) << n << " sections, section " << j;
            }

            for (int d = 1; d < 4; ++d)
            {
                EXPECT_EQ (bank.getDesignSection (d, 0).a1, bank.getDesignSection (0, 0).a1);
                EXPECT_EQ (bank.getDesignSection (d + 4, 0).a1, bank.getDesignSection (4, 0).a1);
            }
        }

        // A one-section bank is the same in both variants.
        const auto single = designed (1, 0.016, false);
        EXPECT_EQ (single.getDesignSection (1, 0).a2, single.getDesignSection (5, 0).a2);
    }

    TEST (HarmonicFilterBank, ProcessingMatchesTheResponse)
    {
        // A complex exponential at 0.02 of the rate comes out scaled by |H| after settling.
        auto bank = designed (4, 0.035, true);
        const auto f = 0.02;
        auto out = ComplexSample {};

        for (int i = 0; i < 20000; ++i)
            out = bank.process ({ std::cos (2.0 * pi * f * i), std::sin (2.0 * pi * f * i) });

        // The input has magnitude 1, so the length of the complex output is the gain itself,
        // whatever the phase shift.
        EXPECT_NEAR (std::hypot (out.re, out.im), magnitude (bank, f), 1.0e-9);
    }

    //==============================================================================
    class BankPair : public ::testing::TestWithParam<bool> {};

    TEST_P (BankPair, FourLanePassIsBitIdentical)
    {
        const auto useFourLane = GetParam();

        if (useFourLane && ! getDetectedCpuFeatures().hasAvx2)
            GTEST_SKIP() << "no AVX2 on this processor";

        for (const int n : { 1, 2 })
        {
            // The two cutoffs differ, so results swapped between the banks would show.
            auto a = designed (n, 0.035, false), b = designed (n, 0.0195, false);
            auto refA = a, refB = b;
            std::mt19937 random (5);
            std::uniform_real_distribution<double> sample (-1.0, 1.0);

            for (int i = 0; i < 5000; ++i)
            {
                ComplexSample xa { sample (random), sample (random) }, xb { sample (random), sample (random) };
                // Computed first, because processPair overwrites xa and xb with its results.
                const auto ya = refA.process (xa), yb = refB.process (xb);
                HarmonicFilterBank::processPair (a, xa, b, xb, useFourLane);
                ASSERT_EQ (xa.re, ya.re);
                ASSERT_EQ (xa.im, ya.im);
                ASSERT_EQ (xb.re, yb.re);
                ASSERT_EQ (xb.im, yb.im);
            }
        }
    }

    INSTANTIATE_TEST_SUITE_P (Paths, BankPair, ::testing::Bool(),
                              [] (const ::testing::TestParamInfo<bool>& p) { return p.param ? std::string ("FourLane") : std::string ("Scalar"); });

    TEST (HarmonicFilterBank, ClearStateRestartsFromRest)
    {
        auto bank = designed (2, 0.035, true);
        const auto fresh = bank;

        for (int i = 0; i < 100; ++i)
            bank.process ({ 0.5, -0.25 });

        bank.clearState();
        // process changes state, so the const bank is copied once more. Equal answers to the same
        // impulse show that clearState empties the memory and keeps the coefficients.
        auto copy = fresh;
        const auto a = bank.process ({ 1.0, 0.0 });
        const auto b = copy.process ({ 1.0, 0.0 });
        EXPECT_EQ (a.re, b.re);
        EXPECT_EQ (a.im, b.im);
    }
}
