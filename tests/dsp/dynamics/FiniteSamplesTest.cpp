#include "dsp/dynamics/FiniteSamples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
    /** One odd value at the start, inside the four-sample groups or in the tail of blocks of
        the lengths a host gives: found exactly where std::isfinite says so, and replaced by 0
        with every other sample left as it was, bit for bit (-0, subnormals, the largest float). */
    TEST (FiniteSamples, FindAndReplaceExactlyTheNonFiniteSamples)
    {
        struct Value { const char* name; float value; bool finite; };
        const Value values[] = {
            { "NaN", std::numeric_limits<float>::quiet_NaN(), false },
            { "+inf", std::numeric_limits<float>::infinity(), false },
            { "-inf", -std::numeric_limits<float>::infinity(), false },
            { "largest", std::numeric_limits<float>::max(), true },
            { "-largest", std::numeric_limits<float>::lowest(), true },
            { "subnormal", std::numeric_limits<float>::denorm_min(), true },
            { "-0", -0.0f, true },
        };

        for (const auto n : { 1, 3, 4, 7, 31, 32, 33, 100, 512 })
        {
            for (const auto position : { 0, n / 2, n - 1 })
            {
                for (const auto& v : values)
                {
                    std::vector<float> samples ((size_t) n);

                    for (int i = 0; i < n; ++i)
                        samples[(size_t) i] = 0.25f * std::sin (0.1f * (float) i) - 0.5f;

                    samples[(size_t) position] = v.value;
                    auto expected = samples;

                    if (! v.finite)
                        expected[(size_t) position] = 0.0f;

                    const auto what = std::string (v.name) + ", length " + std::to_string (n) + ", sample " + std::to_string (position);
                    EXPECT_EQ (FiniteSamples::allFinite (samples.data(), n), v.finite) << what;
                    FiniteSamples::replaceNonFinite (samples.data(), n);
                    EXPECT_EQ (std::memcmp (samples.data(), expected.data(), sizeof (float) * (size_t) n), 0) << what;
                }
            }
        }

        EXPECT_TRUE (FiniteSamples::allFinite (nullptr, 0));
    }
}
