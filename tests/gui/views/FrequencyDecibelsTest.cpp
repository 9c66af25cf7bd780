#include "gui/views/FrequencyDecibels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
    struct Range
    {
        const char* name;
        double from, to;     ///< of the argument, stepped geometrically (log2) or evenly (exp2)
    };

    void PrintTo (const Range& r, std::ostream* os) { *os << r.name; }

    /** The largest error of one lane function over 40000 arguments of a range, each also
        placed in each of the four lanes. */
    template <typename Lanes>
    double largestError (const Range& r, bool geometric, Lanes lanes,
                         const std::function<double (float)>& exact, const std::function<double (float, double)>& allowed)
    {
        constexpr int steps = 40000;
        auto worst = 0.0;

        for (int i = 0; i <= steps; ++i)
        {
            const auto u = (double) i / steps;
            const auto x = (float) (geometric ? r.from * std::pow (r.to / r.from, u) : r.from + (r.to - r.from) * u);
            alignas (16) float in[4] { 1.0f, 1.0f, 1.0f, 1.0f }, out[4];
            in[i % 4] = x;
            _mm_store_ps (out, lanes (_mm_load_ps (in)));
            const auto expected = exact (x);
            worst = std::max (worst, std::abs ((double) out[i % 4] - expected) / allowed (x, expected));
        }

        return worst;
    }

    class FrequencyDecibelsLog2Test : public ::testing::TestWithParam<Range>
    {
    };

    // Within 2e-7 plus 1e-7 of the result's size, over the powers and means the spectrum
    // converts (below 1, around it, and up to full-scale powers), also next to the
    // mantissa's split at sqrt (2).
    TEST_P (FrequencyDecibelsLog2Test, StaysWithinAFewRoundingsOfLog2)
    {
        const auto worst = largestError (GetParam(), true, [] (__m128 x) { return FrequencyDecibels::log2Of4 (x); },
                                         [] (float x) { return std::log2 ((double) x); },
                                         [] (float, double y) { return 2.0e-7 + 1.0e-7 * std::abs (y); });
        EXPECT_LE (worst, 1.0);
    }

    INSTANTIATE_TEST_SUITE_P (Ranges, FrequencyDecibelsLog2Test, ::testing::Values (
        Range { "Tiny", 1.0e-9, 1.0e-4 },
        Range { "BelowOne", 1.0e-4, 0.999 },
        Range { "AroundOne", 0.9, 1.1 },
        Range { "AroundTheSplit", 1.40, 1.43 },
        Range { "Large", 1.1, 1.0e9 }),
        [] (const ::testing::TestParamInfo<Range>& p) { return std::string (p.param.name); });

    class FrequencyDecibelsExp2Test : public ::testing::TestWithParam<Range>
    {
    };

    // Within 3e-7 of the exact power, relatively, over the levels of the spectrum (-100 dB
    // to 0 dB are -16.6 to 0 octaves) and the halves between whole octaves.
    TEST_P (FrequencyDecibelsExp2Test, StaysWithinAFewRoundingsOfExp2)
    {
        const auto worst = largestError (GetParam(), false, [] (__m128 y) { return FrequencyDecibels::exp2Of4 (y); },
                                         [] (float y) { return std::exp2 ((double) y); },
                                         [] (float, double v) { return 3.0e-7 * v; });
        EXPECT_LE (worst, 1.0);
    }

    INSTANTIATE_TEST_SUITE_P (Ranges, FrequencyDecibelsExp2Test, ::testing::Values (
        Range { "SpectrumLevels", -16.61, 0.0 },
        Range { "AroundAHalf", -3.52, -3.48 },
        Range { "AroundZero", -0.01, 0.01 },
        Range { "Wide", -120.0, 120.0 }),
        [] (const ::testing::TestParamInfo<Range>& p) { return std::string (p.param.name); });
}
