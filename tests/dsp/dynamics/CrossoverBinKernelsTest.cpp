#include "CrossoverTestSupport.h"

#include "dsp/dynamics/CrossoverBinKernels.h"
#include "dsp/oversampling/CpuFeatures.h"

#include <gtest/gtest.h>

#include <complex>
#include <limits>
#include <vector>

using namespace CrossoverTestSupport;

namespace
{
    /** A history of input spectra (rows of n bins) and a kernel of `rows` partitions; the
        rows taken newest first from `start` backwards, wrapping, as the crossover does. */
    struct SpectrumFixture
    {
        int32_t n, rows;
        std::vector<float> historyA, historyB, kernel;
        std::vector<const float*> aRows, bRows;

        SpectrumFixture (int32_t bins, int32_t partitions)
            : n (bins), rows (partitions),
              historyA (whiteNoise (2 * (size_t) bins * 16, 1.0f, 1)),
              historyB (whiteNoise (2 * (size_t) bins * 16, 1.0f, 2)),
              kernel (whiteNoise (2 * (size_t) bins * (size_t) std::max (partitions, 1), 1.0f, 3))
        {
            for (int32_t q = 0; q < rows; ++q)
            {
                const auto row = (size_t) ((5 - q + 16 * 4) % 16);
                aRows.push_back (historyA.data() + row * 2 * (size_t) n);
                bRows.push_back (historyB.data() + row * 2 * (size_t) n);
            }
        }

        /** accA[k] = sum_q a_q[k] kernel_q[k] in double. */
        std::complex<double> exact (const std::vector<const float*>& inputRows, int32_t k) const
        {
            std::complex<double> sum;

            for (int32_t q = 0; q < rows; ++q)
            {
                const auto* x = inputRows[(size_t) q] + 2 * k;
                const auto* h = kernel.data() + 2 * ((size_t) q * (size_t) n + (size_t) k);
                sum += std::complex<double> (x[0], x[1]) * std::complex<double> (h[0], h[1]);
            }

            return sum;
        }
    };

    /** Every form writes (not adds to) the accumulators the sum over the partitions, taking
        the rows through their pointers: against the exact sum, for bin counts that leave
        every kind of remainder and for 0, 1, 3 and 15 partitions. */
    TEST (CrossoverBinKernels, EveryFormGivesTheSumOverThePartitions)
    {
        std::vector<ComplexMultiplySumPair> forms { complexMultiplySumPairScalar, complexMultiplySumPairSse };

        if (getDetectedCpuFeatures().hasAvx2Fma)
            forms.push_back (complexMultiplySumPairFma);

        for (const int32_t n : { 1, 2, 3, 7, 8, 13, 128, 256, 1024 })
        {
            for (const int32_t rows : { 0, 1, 3, 15 })
            {
                const SpectrumFixture f (n, rows);

                for (const auto form : forms)
                {
                    std::vector<float> accA (2 * (size_t) n, std::numeric_limits<float>::quiet_NaN()), accB = accA;
                    form (accA.data(), accB.data(), f.aRows.data(), f.bRows.data(), f.kernel.data(), rows, n);

                    for (int32_t k = 0; k < n; ++k)
                    {
                        const auto a = f.exact (f.aRows, k), b = f.exact (f.bRows, k);
                        const auto tolerance = 1e-6 * (1 + rows);
                        ASSERT_NEAR (accA[2 * (size_t) k], a.real(), tolerance) << n << " bins, " << rows << " rows, bin " << k;
                        ASSERT_NEAR (accA[2 * (size_t) k + 1], a.imag(), tolerance) << n << " bins, " << rows << " rows, bin " << k;
                        ASSERT_NEAR (accB[2 * (size_t) k], b.real(), tolerance) << n << " bins, " << rows << " rows, bin " << k;
                        ASSERT_NEAR (accB[2 * (size_t) k + 1], b.imag(), tolerance) << n << " bins, " << rows << " rows, bin " << k;
                    }
                }
            }
        }
    }

    /** The SSE2 form performs the scalar operations in the same order: equal bit for bit. */
    TEST (CrossoverBinKernels, Sse2FormEqualsTheScalarForm)
    {
        const SpectrumFixture f (256, 15);
        std::vector<float> scalarA (512), scalarB (512), sseA (512), sseB (512);
        complexMultiplySumPairScalar (scalarA.data(), scalarB.data(), f.aRows.data(), f.bRows.data(), f.kernel.data(), 15, 256);
        complexMultiplySumPairSse (sseA.data(), sseB.data(), f.aRows.data(), f.bRows.data(), f.kernel.data(), 15, 256);
        EXPECT_EQ (sseA, scalarA);
        EXPECT_EQ (sseB, scalarB);
    }
}
