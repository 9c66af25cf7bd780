#include "OversamplingTestSupport.h"

#include "dsp/oversampling/CpuFeatures.h"
#include "dsp/oversampling/ComplexMultiplySum.h"

#include <gtest/gtest.h>

#include <complex>
#include <limits>
#include <vector>

using namespace oversamplingtest;

namespace
{
    /** A history of input spectra (rows of n bins) and a kernel of `rows` partitions; the
        rows taken newest first from `start` backwards, wrapping, as the crossover and the
        convolvers do. */
    struct SpectrumFixture
    {
        int32_t n, rows;
        std::vector<float> historyA, historyB, kernel;
        std::vector<const float*> aRows, bRows;

        SpectrumFixture (int32_t bins, int32_t partitions)
            : n (bins), rows (partitions),
              historyA (noise (2 * (size_t) bins * 16, 1, 1.0f)),
              historyB (noise (2 * (size_t) bins * 16, 2, 1.0f)),
              kernel (noise (2 * (size_t) bins * (size_t) std::max (partitions, 1), 3, 1.0f))
        {
            for (int32_t q = 0; q < rows; ++q)
            {
                const auto row = (size_t) ((5 - q + 16 * 4) % 16);
                aRows.push_back (historyA.data() + row * 2 * (size_t) n);
                bRows.push_back (historyB.data() + row * 2 * (size_t) n);
            }
        }

        /** sum_q x_q[k] kernel_q[k] in double. */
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

    /** One form of each kind, pair and single, and whether this processor runs it. */
    struct Forms
    {
        const char* name;
        ComplexMultiplySumPair pair;
        ComplexMultiplySum single;
        bool needsFma;
    };

    const Forms everyForm[] {
        { "scalar", complexMultiplySumPairScalar, complexMultiplySumScalar, false },
        { "SSE2", complexMultiplySumPairSse, complexMultiplySumSse, false },
        { "AVX2/FMA", complexMultiplySumPairFma, complexMultiplySumFma, true },
    };

    void expectBins (const std::vector<float>& acc, const SpectrumFixture& f, const std::vector<const float*>& rows,
                     const std::string& what)
    {
        for (int32_t k = 0; k < f.n; ++k)
        {
            const auto exact = f.exact (rows, k);
            const auto tolerance = 1e-6 * (1 + f.rows);
            ASSERT_NEAR (acc[2 * (size_t) k], exact.real(), tolerance) << what << ", bin " << k;
            ASSERT_NEAR (acc[2 * (size_t) k + 1], exact.imag(), tolerance) << what << ", bin " << k;
        }
    }

    /** Every form writes (not adds to) the accumulators the sum over the partitions, taking
        the rows through their pointers: against the exact sum, for bin counts that leave
        every kind of remainder and for 0, 1, 3 and 15 partitions; the single form as the
        pair form's first signal. */
    TEST (ComplexMultiplySum, EveryFormGivesTheSumOverThePartitions)
    {
        for (const auto& form : everyForm)
        {
            if (form.needsFma && ! getDetectedCpuFeatures().hasAvx2Fma)
                continue;

            for (const int32_t n : { 1, 2, 3, 7, 8, 13, 128, 256, 1024 })
            {
                for (const int32_t rows : { 0, 1, 3, 15 })
                {
                    const SpectrumFixture f (n, rows);
                    const auto what = std::string (form.name) + ", " + std::to_string (n) + " bins, " + std::to_string (rows) + " rows";
                    std::vector<float> accA (2 * (size_t) n, std::numeric_limits<float>::quiet_NaN()), accB = accA, single = accA;
                    form.pair (accA.data(), accB.data(), f.aRows.data(), f.bRows.data(), f.kernel.data(), rows, n);
                    form.single (single.data(), f.bRows.data(), f.kernel.data(), rows, n);

                    expectBins (accA, f, f.aRows, what + ", pair A");
                    expectBins (accB, f, f.bRows, what + ", pair B");
                    expectBins (single, f, f.bRows, what + ", single");
                }
            }
        }
    }

    /** The SSE2 forms perform the scalar operations in the same order: equal bit for bit. */
    TEST (ComplexMultiplySum, Sse2FormsEqualTheScalarForms)
    {
        const SpectrumFixture f (256, 15);
        std::vector<float> scalarA (512), scalarB (512), sseA (512), sseB (512), scalarSingle (512), sseSingle (512);
        complexMultiplySumPairScalar (scalarA.data(), scalarB.data(), f.aRows.data(), f.bRows.data(), f.kernel.data(), 15, 256);
        complexMultiplySumPairSse (sseA.data(), sseB.data(), f.aRows.data(), f.bRows.data(), f.kernel.data(), 15, 256);
        complexMultiplySumScalar (scalarSingle.data(), f.aRows.data(), f.kernel.data(), 15, 256);
        complexMultiplySumSse (sseSingle.data(), f.aRows.data(), f.kernel.data(), 15, 256);
        EXPECT_EQ (sseA, scalarA);
        EXPECT_EQ (sseB, scalarB);
        EXPECT_EQ (sseSingle, scalarSingle);
        EXPECT_EQ (scalarSingle, scalarA);
    }
}
