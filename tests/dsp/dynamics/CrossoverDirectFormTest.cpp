#include "CrossoverTestSupport.h"

#include "dsp/dynamics/CrossoverDirectForm.h"
#include "dsp/oversampling/CpuFeatures.h"

#include <gtest/gtest.h>

#include <vector>

using namespace CrossoverTestSupport;

namespace
{
    /** Every form against the sum written out in double, and the vector forms equal to the
        scalar one bit for bit, for tap counts 0..24 and output counts with every remainder.
        The input is read on both sides of the block: a wrong offset shows at once. */
    TEST (CrossoverDirectForm, EveryFormGivesTheSymmetricSum)
    {
        std::vector<SymmetricComplexFir> forms { symmetricComplexFirSse };

        if (getDetectedCpuFeatures().hasAvx2)
            forms.push_back (symmetricComplexFirAvx2);

        constexpr int32_t margin = 24;

        for (const int32_t n : { 1, 3, 4, 7, 12, 64, 128 })
        {
            const auto signal = whiteNoise (2 * (size_t) (n + 2 * margin), 1.0f, (uint32_t) n);
            const auto* x = signal.data() + 2 * margin;

            for (const int32_t taps : { 0, 1, 5, 11, 24 })
            {
                const auto h = whiteNoise ((size_t) taps + 1, 0.3f, (uint32_t) taps + 7);
                std::vector<float> reference (2 * (size_t) n);
                symmetricComplexFirScalar (h.data(), taps, x, reference.data(), n);

                for (int32_t k = 0; k < 2 * n; ++k)
                {
                    auto exact = (double) h[0] * x[k];

                    for (int32_t m = 1; m <= taps; ++m)
                        exact += (double) h[(size_t) m] * ((double) x[k - 2 * m] + (double) x[k + 2 * m]);

                    ASSERT_NEAR (reference[(size_t) k], exact, 1e-5) << n << " outputs, " << taps << " taps, float " << k;
                }

                for (const auto form : forms)
                {
                    std::vector<float> out (2 * (size_t) n, -1.0f);
                    form (h.data(), taps, x, out.data(), n);
                    ASSERT_EQ (out, reference) << n << " outputs, " << taps << " taps";
                }
            }
        }
    }
}
