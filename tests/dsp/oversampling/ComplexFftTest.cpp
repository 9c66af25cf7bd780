#include "OversamplingTestSupport.h"

#include "dsp/oversampling/ComplexFft.h"
#include "dsp/oversampling/CpuFeatures.h"
#include "support/AllocationCounter.h"
#include "support/LockCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

using namespace oversamplingtest;

namespace
{
    using Complex = ComplexFft::Complex;
    using Path = ComplexFft::Path;

    constexpr double pi = 3.14159265358979323846;

    const char* pathName (Path path)
    {
        return path == Path::scalar ? "Scalar" : path == Path::sse2 ? "Sse2" : "Avx2Fma";
    }

    std::vector<Complex> complexNoise (size_t n, uint32_t seed)
    {
        const auto values = noise (2 * n, seed, 1.0f);
        std::vector<Complex> x (n);

        for (size_t i = 0; i < n; ++i)
            x[i] = Complex (values[2 * i], values[2 * i + 1]);

        return x;
    }

    /** Bin k of the DFT of x by the direct sum in double: e^(-+2 pi i k t / N), scaled by
        1/N for the inverse. */
    std::complex<double> directBin (const std::vector<Complex>& x, size_t k, bool inverse)
    {
        const auto n = x.size();
        std::complex<double> sum;

        for (size_t t = 0; t < n; ++t)
        {
            const auto angle = (inverse ? 2.0 : -2.0) * pi * (double) ((k * t) % n) / (double) n;
            sum += std::complex<double> (x[t]) * std::polar (1.0, angle);
        }

        return inverse ? sum / (double) n : sum;
    }

    /** The largest error over the bins checked, relative to the RMS of the exact result
        (float rounding gives about 1e-7 times a few log2 N). */
    double relativeError (const std::vector<Complex>& x, const std::vector<Complex>& y, bool inverse,
                          const std::vector<size_t>& bins)
    {
        double worst = 0.0, energy = 0.0;

        for (const auto k : bins)
        {
            const auto exact = directBin (x, k, inverse);
            worst = std::max (worst, std::abs (std::complex<double> (y[k]) - exact));
            energy += std::norm (exact);
        }

        return worst / std::sqrt (energy / (double) bins.size());
    }

    bool pathRuns (Path path)
    {
        return path != Path::avx2Fma || getDetectedCpuFeatures().hasAvx2Fma;
    }

    //==============================================================================
    struct TransformCase
    {
        int order;
        Path path;
    };

    class ComplexFftTransforms : public ::testing::TestWithParam<TransformCase> {};

    /** Forward and inverse against the direct sum: every bin up to 2048 points, 64 bins
        spread over the larger (design-sized) transforms. */
    TEST_P (ComplexFftTransforms, MatchTheDirectSum)
    {
        const auto c = GetParam();

        if (! pathRuns (c.path))
            GTEST_SKIP() << "needs AVX2 with FMA";

        ComplexFft fft;
        fft.prepare (c.order, c.path);
        ASSERT_EQ (fft.getSize(), 1 << c.order);
        EXPECT_EQ (fft.getPath(), c.order < 4 ? Path::scalar : c.path);

        const auto n = (size_t) fft.getSize();
        std::vector<size_t> bins;

        for (size_t k = 0; k < n; k += std::max<size_t> (1, n / 64))
            bins.push_back (k == 0 || n <= 64 ? k : k + (k * 7919) % (n / 64));

        bins.push_back (n - 1);

        for (const bool inverse : { false, true })
        {
            const auto x = complexNoise (n, (uint32_t) (c.order + 1));
            std::vector<Complex> y (n, Complex (std::numeric_limits<float>::quiet_NaN(), 0.0f));
            fft.perform (x.data(), y.data(), inverse);

            EXPECT_LT (relativeError (x, y, inverse, bins), 2e-6) << (inverse ? "inverse" : "forward");
            EXPECT_EQ (x, complexNoise (n, (uint32_t) (c.order + 1))) << "the input was written";
        }
    }

    std::vector<TransformCase> transformCases()
    {
        std::vector<TransformCase> cases;

        for (const auto path : { Path::scalar, Path::sse2, Path::avx2Fma })
        {
            for (int order = 0; order <= 11; ++order)
                cases.push_back ({ order, path });

            cases.push_back ({ 16, path });
            cases.push_back ({ 17, path });
        }

        return cases;
    }

    INSTANTIATE_TEST_SUITE_P (OrdersAndPaths, ComplexFftTransforms, ::testing::ValuesIn (transformCases()),
                              [] (const ::testing::TestParamInfo<TransformCase>& p)
                              { return std::string (pathName (p.param.path)) + "Order" + std::to_string (p.param.order); });

    //==============================================================================
    /** The forms agree with each other: SSE2 performs the scalar operations in the same
        order (equal bit for bit), AVX2 fuses its products (equal within rounding). */
    TEST (ComplexFft, VectorFormsAgreeWithTheScalarForm)
    {
        for (int order = 4; order <= 12; ++order)
        {
            ComplexFft scalar, sse2, avx2;
            scalar.prepare (order, Path::scalar);
            sse2.prepare (order, Path::sse2);
            avx2.prepare (order, Path::avx2Fma);

            const auto n = (size_t) 1 << order;
            const auto x = complexNoise (n, 77);

            for (const bool inverse : { false, true })
            {
                std::vector<Complex> a (n), b (n), c (n);
                scalar.perform (x.data(), a.data(), inverse);
                sse2.perform (x.data(), b.data(), inverse);
                avx2.perform (x.data(), c.data(), inverse);
                ASSERT_EQ (a, b) << "order " << order << (inverse ? " inverse" : " forward");

                const auto tolerance = inverse ? 2e-6 : 2e-6 * std::sqrt ((double) n);

                for (size_t k = 0; k < n; ++k)
                    ASSERT_LT (std::abs (a[k] - c[k]), tolerance) << "order " << order << ", bin " << k;
            }
        }
    }

    /** The round trip returns the input, and a unit impulse at t0 transforms to the pure
        phase ramp e^(-2 pi i k t0 / N). */
    TEST (ComplexFft, RoundTripAndShiftedImpulse)
    {
        for (const int order : { 7, 8, 9, 10 })
        {
            ComplexFft fft (order);
            const auto n = (size_t) fft.getSize();
            const auto x = complexNoise (n, 5);
            std::vector<Complex> spectrum (n), back (n);
            fft.forward (x.data(), spectrum.data());
            fft.inverse (spectrum.data(), back.data());

            for (size_t t = 0; t < n; ++t)
                ASSERT_LT (std::abs (back[t] - x[t]), 1e-6) << "order " << order << ", sample " << t;

            std::vector<Complex> impulse (n);
            impulse[3] = Complex (1.0f, 0.0f);
            fft.forward (impulse.data(), spectrum.data());

            for (size_t k = 0; k < n; ++k)
            {
                const auto expected = std::polar (1.0, -2.0 * pi * (double) ((3 * k) % n) / (double) n);
                ASSERT_LT (std::abs (std::complex<double> (spectrum[k]) - expected), 1e-6) << "order " << order << ", bin " << k;
            }
        }
    }

    //==============================================================================
    /** prepare takes the AVX2 form only where getCpuFeatures() offers it, so the override
        of the tests gives the SSE2 form; below 16 points every request gives the scalar one. */
    TEST (ComplexFft, ChoosesItsFormFromTheProcessorFeatures)
    {
        ComplexFft fft;
        fft.prepare (8);
        EXPECT_EQ (fft.getPath(), getDetectedCpuFeatures().hasAvx2Fma ? Path::avx2Fma : Path::sse2);

        {
            const ScopedCpuFeaturesOverride baseline { CpuFeatures {} };
            fft.prepare (8);
            EXPECT_EQ (fft.getPath(), Path::sse2);
            fft.prepare (8, Path::avx2Fma);
            EXPECT_EQ (fft.getPath(), Path::sse2);
        }

        fft.prepare (3, Path::avx2Fma);
        EXPECT_EQ (fft.getPath(), Path::scalar);
        fft.prepare (8, Path::scalar);
        EXPECT_EQ (fft.getPath(), Path::scalar);
    }

    /** Before prepare (and after a refused order) the transforms leave the output alone. */
    TEST (ComplexFft, UnpreparedOrRefusedOrderDoesNothing)
    {
        ComplexFft fft;
        EXPECT_EQ (fft.getSize(), 0);
        std::vector<Complex> x (16, Complex (1.0f, 2.0f)), y (16, Complex (7.0f, 7.0f));
        fft.forward (x.data(), y.data());
        EXPECT_EQ (y[0], Complex (7.0f, 7.0f));

        fft.prepare (4);
        EXPECT_THROW (fft.prepare (ComplexFft::maxOrder + 1), std::invalid_argument);
        EXPECT_THROW (fft.prepare (-1), std::invalid_argument);
        EXPECT_EQ (fft.getSize(), 16);
    }

    /** A move hands the tables and the scratch buffer over: the new owner transforms as the
        old one did (the tables point into its buffers), the old one does nothing. */
    TEST (ComplexFft, MoveHandsTheTablesOver)
    {
        std::vector<ComplexFft> ffts;
        ffts.emplace_back (8);
        const auto x = complexNoise (256, 9);
        std::vector<Complex> before (256), after (256), untouched (256, Complex (7.0f, 7.0f));
        ffts[0].forward (x.data(), before.data());

        ffts.resize (5);   // moves the first one
        auto moved = std::move (ffts[0]);
        moved.forward (x.data(), after.data());
        ffts[0].forward (x.data(), untouched.data());

        EXPECT_EQ (after, before);
        EXPECT_EQ (ffts[0].getSize(), 0);
        EXPECT_EQ (untouched[0], Complex (7.0f, 7.0f));
    }

    /** The transforms of every form allocate nothing and take no lock. */
    TEST (ComplexFft, TransformsAllocateNothingAndTakeNoLock)
    {
        for (const auto path : { Path::scalar, Path::sse2, Path::avx2Fma })
        {
            ComplexFft fft;
            fft.prepare (9, path);
            const auto x = complexNoise (512, 3);
            std::vector<Complex> y (512), z (512);

            const ScopedAllocationCounter allocations;
            const ScopedLockCounter locks;
            fft.forward (x.data(), y.data());
            fft.inverse (y.data(), z.data());
            EXPECT_EQ (allocations.count(), 0u) << pathName (path);
            EXPECT_EQ (locks.count(), 0u) << pathName (path);
        }
    }
}
