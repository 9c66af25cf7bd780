#include "dsp/oversampling/CpuFeatures.h"
#include "dsp/saturation/QuinticClipAdaa2.h"
#include "dsp/saturation/kernels/QuinticBlockEvaluators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
    constexpr int blockSize = QuinticClipAdaa2::blockSize;
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();

    uint32_t bitsOf (float x)
    {
        uint32_t b;
        std::memcpy (&b, &x, sizeof (b));
        return b;
    }

    /** The raw input whose scaled value (0.965 x) lies nearest to u, and its neighbours. */
    std::vector<float> inputsAround (double u)
    {
        const auto v = (float) (u / 0.965);
        return { std::nextafter (v, -inf), v, std::nextafter (v, inf) };
    }

    struct Signal
    {
        std::string name;
        std::vector<float> samples;   ///< a multiple of the block size
    };

    std::vector<Signal> makeSignals()
    {
        std::vector<Signal> signals;
        const auto add = [&signals] (std::string name, std::vector<float> v)
        {
            v.resize ((v.size() + blockSize - 1) / blockSize * blockSize, 0.0f);
            signals.push_back ({ std::move (name), std::move (v) });
        };

        {   // A sine whose amplitude grows from 0 to 8 crosses every segment boundary, both signs.
            std::vector<float> v (64 * blockSize);
            for (size_t i = 0; i < v.size(); ++i)
                v[i] = (float) (8.0 * (double) i / (double) v.size() * std::sin (2.0 * 3.141592653589793 * 440.0 * (double) i / 176400.0));
            add ("growingSine", v);
        }

        {   // Dwell of 1 to 12 samples in each segment: runs of every length around the two- and four-wide steps.
            std::vector<float> v;
            const double levels[] = { 0.5, 1.5, 3.0, 5.0, -0.5, -1.5, -3.0, -5.0, 0.25 };
            for (int dwell = 1; dwell <= 12; ++dwell)
                for (const double level : levels)
                    for (int k = 0; k < dwell; ++k)
                        v.push_back ((float) ((level + 0.01 * k) / 0.965));
            add ("segmentDwell", v);
        }

        {   // Scaled values just below, at and just above every segment boundary.
            std::vector<float> v;
            for (const double u : { 1.0, 2.0, 4.0, -1.0, -2.0, -4.0, 0.0 })
                for (const double hold : { 0.999, 1.0, 1.001 })
                    for (const float x : inputsAround (u * hold))
                        v.insert (v.end(), { x, x, x });
            add ("boundaries", v);
        }

        {   // Non-finite samples in the middle, first and last place of blocks.
            std::vector<float> v (6 * blockSize);
            for (size_t i = 0; i < v.size(); ++i)
                v[i] = (float) (2.5 * std::sin (0.05 * (double) i));
            v[10] = nan;
            v[31] = inf;
            v[32] = -inf;
            v[70] = nan;
            v[71] = nan;
            v[150] = -nan;
            add ("nonFinite", v);
        }

        {   // Silence, signed zeros and tiny values.
            std::vector<float> v (3 * blockSize, 0.0f);
            for (size_t i = 32; i < 64; ++i)
                v[i] = (i % 3 == 0) ? -0.0f : (i % 3 == 1 ? 0.0f : 1e-30f);
            v[80] = -1e-38f;
            add ("zeros", v);
        }

        {   // Constants: long runs that reach the end of the block and continue in the next one.
            std::vector<float> v;
            for (const float c : { 0.7f, 2.5f, -5.0f, 4.3f, -0.3f })
                v.insert (v.end(), 80, c);
            add ("constants", v);
        }

        add ("hugeFinite", { 1e30f, 1e30f, 3e38f, -3e38f, -1e30f, -1e30f, -1e30f, 1e-3f, 1e30f, 1e30f });

        {   // A sign change every sample: never a run, every sample takes the general step.
            std::vector<float> v (2 * blockSize);
            for (size_t i = 0; i < v.size(); ++i)
                v[i] = (i % 2 == 0 ? 0.5f : -0.5f) / 0.965f;
            add ("alternatingSign", v);
        }

        {   // Quiet oversampled tones around zero (a low band, a high band, a near-silent one):
            // sign changes between inputs so close that the general step takes its close-input
            // forms (the clipper's mean, the midpoint slope).
            std::vector<float> v (24 * blockSize);
            for (size_t i = 0; i < v.size(); ++i)
            {
                const double t = (double) i / 96000.0;
                const double level = i < v.size() / 3 ? 0.02 : (i < 2 * v.size() / 3 ? 0.3 : 2e-6);
                v[i] = (float) (level * (std::sin (2.0 * 3.141592653589793 * 90.0 * t) + 0.2 * std::sin (2.0 * 3.141592653589793 * 9000.0 * t)));
            }
            add ("quietTones", v);
        }

        {   // Random magnitudes over all segments with random signs.
            std::mt19937 rng (1234);
            std::uniform_real_distribution<float> magnitude (0.0f, 6.0f);
            std::vector<float> v (40 * blockSize);
            for (auto& x : v)
                x = (rng() % 2 == 0 ? 1.0f : -1.0f) * magnitude (rng) * (rng() % 4 == 0 ? 0.1f : 1.0f);
            add ("random", v);
        }

        return signals;
    }

    /** Shaper states the signals start from: silence, histories right on the boundaries, and
        a history so large that the first general step's result overflows (the step returns
        the state to silence and the rest of the block starts from there). */
    std::vector<QuinticClipAdaa2> makeStartStates()
    {
        std::vector<QuinticClipAdaa2> states;
        const double pairs[][2] = { { 0.0, 0.0 }, { 1.0, 1.0 }, { 0.5, 1.0 }, { -1.0, -2.0 }, { 4.0, 4.0 },
                                    { -4.0, -3.0 }, { -0.0, 0.0 }, { 2.0, 3.999 }, { 1e200, -1e200 } };
        for (const auto& p : pairs)
        {
            QuinticClipAdaa2 q;
            q.x1 = p[0];
            q.x0 = p[1];
            q.stale = 1;
            states.push_back (q);
        }
        return states;
    }

    using BlockEvaluator = void (QuinticClipAdaa2::*) (const float*, float*) noexcept;

    struct EvaluatorCase
    {
        const char* name;
        BlockEvaluator evaluate;
        bool maskAvx2;
    };

    void PrintTo (const EvaluatorCase& c, std::ostream* os) { *os << c.name; }

    class QuinticBlockEvaluator : public ::testing::TestWithParam<EvaluatorCase> {};

    // The evaluators keep the per-sample step's operations in its order, so they must agree
    // with it bit for bit, and leave the same histories after every block.
    TEST_P (QuinticBlockEvaluator, MatchesThePerSampleStepExactly)
    {
        std::unique_ptr<ScopedCpuFeaturesOverride> baseline;
        if (GetParam().maskAvx2)
            baseline = std::make_unique<ScopedCpuFeaturesOverride> (CpuFeatures {});

        for (const auto& signal : makeSignals())
        {
            const auto starts = makeStartStates();
            for (size_t s = 0; s < starts.size(); ++s)
            {
                auto reference = starts[s];
                auto block = starts[s];
                float expected[blockSize], actual[blockSize];

                for (size_t off = 0; off < signal.samples.size(); off += blockSize)
                {
                    const float* in = signal.samples.data() + off;
                    for (int i = 0; i < blockSize; ++i)
                        expected[i] = reference.process (in[i]);
                    (block.*GetParam().evaluate) (in, actual);

                    for (int i = 0; i < blockSize; ++i)
                        ASSERT_EQ (bitsOf (actual[i]), bitsOf (expected[i]))
                            << signal.name << ", start " << s << ", sample " << off + (size_t) i << ": " << actual[i] << " vs " << expected[i];

                    ASSERT_EQ (block.x0, reference.x0) << signal.name << ", start " << s << ", block at " << off;
                    ASSERT_EQ (block.x1, reference.x1) << signal.name << ", start " << s << ", block at " << off;
                }

                // The cached antiderivatives agree once both are refreshed.
                reference.refreshIntegrals();
                block.refreshIntegrals();
                EXPECT_EQ (block.integral2, reference.integral2) << signal.name << ", start " << s;
                EXPECT_EQ (block.diff1, reference.diff1) << signal.name << ", start " << s;
            }
        }
    }

    TEST_P (QuinticBlockEvaluator, SaturatedBlockGivesExactlyOneAndKeepsTheLastInputs)
    {
        std::unique_ptr<ScopedCpuFeaturesOverride> baseline;
        if (GetParam().maskAvx2)
            baseline = std::make_unique<ScopedCpuFeaturesOverride> (CpuFeatures {});

        for (const float sign : { 1.0f, -1.0f })
        {
            QuinticClipAdaa2 q;
            q.x1 = sign * 4.0;
            q.x0 = sign * 7.5;
            float in[blockSize], out[blockSize];
            for (int i = 0; i < blockSize; ++i)
                in[i] = sign * (4.2f + 0.5f * (float) (i % 7));

            (q.*GetParam().evaluate) (in, out);

            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (out[i], sign) << i;
            EXPECT_EQ (q.x0, 0.965 * (double) in[31]);
            EXPECT_EQ (q.x1, 0.965 * (double) in[30]);
            // After the per-sample step on masked J4b the flag is set by that step, after a run by the run.
            EXPECT_EQ (q.stale, 1);
        }
    }

    INSTANTIATE_TEST_SUITE_P (Variants, QuinticBlockEvaluator,
                              ::testing::Values (EvaluatorCase { "J1", &QuinticClipAdaa2::processBlockJ1, false },
                                                 EvaluatorCase { "J4", &QuinticClipAdaa2::processBlockJ4, false },
                                                 EvaluatorCase { "J4b", &QuinticClipAdaa2::processBlockJ4b, false },
                                                 EvaluatorCase { "J4bWithoutAvx2", &QuinticClipAdaa2::processBlockJ4b, true }),
                              [] (const ::testing::TestParamInfo<EvaluatorCase>& p) { return std::string (p.param.name); });

    //==============================================================================
    TEST (QuinticClipAdaa2Avx, FourWideClosedFormsEqualTheScalarOnesAndStayInTheirCount)
    {
        if (! getCpuFeatures().hasAvx2)
            GTEST_SKIP() << "no AVX2 on this processor";

        const auto& table = getQuinticClipSecondIntegralTable();
        std::mt19937 rng (99);
        std::uniform_real_distribution<double> position (0.0, std::nextafter (1.0, 0.0));

        for (int segment = 0; segment < 3; ++segment)
            for (const double sign : { 1.0, -1.0 })
                for (const int count : { 4, 8, 12, 32 })
                {
                    double u[blockSize + 2];
                    for (auto& p : u)
                        p = position (rng);
                    u[0] = 0.0;   // a segment start
                    float out[blockSize + 4];
                    std::fill (std::begin (out), std::end (out), 123.0f);

                    quinticClipAdaa2Avx (u, table.records[segment], sign, out, count);

                    for (int j = 0; j < count; ++j)
                    {
                        const auto expected = (float) (sign * quinticSegmentSecondDifference (table.records[segment], u[j + 2], u[j + 1], u[j]));
                        ASSERT_EQ (bitsOf (out[j]), bitsOf (expected)) << "segment " << segment << ", count " << count << ", output " << j;
                    }
                    for (int j = count; j < blockSize + 4; ++j)
                        ASSERT_EQ (out[j], 123.0f) << "written past the count at " << j;
                }
    }

    //==============================================================================
    uint64_t bitsOf (double x)
    {
        uint64_t b;
        std::memcpy (&b, &x, sizeof (b));
        return b;
    }

    // The classification pass of J4b against the per-sample definitions, over every signal
    // and start state of the evaluator test: the scaled values, the second antiderivatives,
    // which samples lie in one segment with the two values before them, and those samples'
    // outputs, bit for bit; a block with a non-finite input is reported as such.
    TEST (QuinticClipClassifyBlockAvx, MatchesThePerSampleDefinitions)
    {
        if (! getCpuFeatures().hasAvx2)
            GTEST_SKIP() << "no AVX2 on this processor";

        for (const auto& signal : makeSignals())
            for (const auto& start : makeStartStates())
            {
                auto reference = start;

                for (size_t off = 0; off < signal.samples.size(); off += blockSize)
                {
                    const float* in = signal.samples.data() + off;
                    double scaled[blockSize + 2], secondIntegrals[blockSize];
                    float out[blockSize];
                    uint32_t inSegment = 0;
                    const bool finite = quinticClipClassifyBlockAvx (in, reference.x1, reference.x0, scaled, secondIntegrals, out, inSegment);
                    const auto where = signal.name + ", block at " + std::to_string (off);

                    bool allFinite = true;
                    for (int i = 0; i < blockSize; ++i)
                        allFinite = allFinite && std::isfinite (in[i]);
                    ASSERT_EQ (finite, allFinite) << where;

                    if (finite)
                    {
                        ASSERT_EQ (scaled[0], reference.x1) << where;
                        ASSERT_EQ (scaled[1], reference.x0) << where;

                        for (int i = 0; i < blockSize; ++i)
                        {
                            const double d = 0.965 * (double) in[i];
                            const int code = quinticClipSegment (d);
                            const bool together = code == quinticClipSegment (scaled[i + 1]) && code == quinticClipSegment (scaled[i]);
                            ASSERT_EQ (bitsOf (scaled[i + 2]), bitsOf (d)) << where << ", sample " << i;
                            ASSERT_EQ (bitsOf (secondIntegrals[i]), bitsOf (quinticClipSecondIntegral (d))) << where << ", sample " << i;
                            ASSERT_EQ ((inSegment >> i) & 1u, together ? 1u : 0u) << where << ", sample " << i;

                            if (together)
                            {
                                QuinticClipAdaa2 step;
                                step.x1 = scaled[i];
                                step.x0 = scaled[i + 1];
                                ASSERT_EQ (bitsOf (out[i]), bitsOf (step.process (in[i]))) << where << ", sample " << i;
                            }
                        }
                    }

                    for (int i = 0; i < blockSize; ++i)
                        reference.process (in[i]);
                }
            }
    }

    // The antiderivative pass on its own: the groups of four that hold a wanted bit get every
    // sample's second antiderivative bit for bit, the others are left untouched; over the
    // blocks of the growing sine (every segment, both signs).
    TEST (QuinticClipSecondIntegralsAvx, FillsExactlyTheWantedGroups)
    {
        if (! getCpuFeatures().hasAvx2)
            GTEST_SKIP() << "no AVX2 on this processor";

        const auto signal = makeSignals().front();
        const uint32_t wantedMasks[] = { 0u, 1u, 0x30u, 0x80000000u, 0x0f0f0000u, 0x11111111u, ~0u };
        constexpr double untouched = -1234.5;

        for (size_t off = 0; off < signal.samples.size(); off += blockSize)
            for (const uint32_t wanted : wantedMasks)
            {
                double scaled[blockSize + 2], secondIntegrals[blockSize];
                float out[blockSize];
                uint32_t inSegment = 0;
                ASSERT_TRUE (quinticClipClassifyAvx (signal.samples.data() + off, 0.0, 0.0, scaled, out, inSegment));
                std::fill (std::begin (secondIntegrals), std::end (secondIntegrals), untouched);

                quinticClipSecondIntegralsAvx (scaled, wanted, secondIntegrals);

                for (int i = 0; i < blockSize; ++i)
                {
                    const bool inWantedGroup = ((wanted >> (i & ~3)) & 15u) != 0;
                    const auto expected = inWantedGroup ? quinticClipSecondIntegral (scaled[i + 2]) : untouched;
                    ASSERT_EQ (bitsOf (secondIntegrals[i]), bitsOf (expected)) << "block at " << off << ", wanted " << wanted << ", sample " << i;
                }
            }
    }

    // The close-input means of the general steps: every wanted sample whose three inputs lie
    // close together is given (so the step never evaluates the clipper itself where the pass
    // ran), each given mean equals the scalar one bit for bit, and the groups not given are
    // left untouched; over every signal and start state of the evaluator test.
    TEST (QuinticClipCloseMeansAvx, GivesTheCloseStepsMeansExactly)
    {
        if (! getCpuFeatures().hasAvx2)
            GTEST_SKIP() << "no AVX2 on this processor";

        constexpr double untouched = -1234.5;
        int closeSteps = 0;

        for (const auto& signal : makeSignals())
            for (const auto& start : makeStartStates())
            {
                auto reference = start;

                for (size_t off = 0; off < signal.samples.size(); off += blockSize)
                {
                    const float* in = signal.samples.data() + off;
                    double scaled[blockSize + 2], means[blockSize];
                    float out[blockSize];
                    uint32_t inSegment = 0;
                    const bool finite = quinticClipClassifyAvx (in, reference.x1, reference.x0, scaled, out, inSegment);

                    for (int i = 0; i < blockSize; ++i)
                        reference.process (in[i]);
                    if (! finite)
                        continue;

                    for (const uint32_t wanted : { ~inSegment, 0x0000ffffu & ~inSegment, 0x80000001u })
                    {
                        std::fill (std::begin (means), std::end (means), untouched);
                        const uint32_t given = quinticClipCloseMeansAvx (in, scaled, wanted, means);
                        const auto where = signal.name + ", block at " + std::to_string (off) + ", wanted " + std::to_string (wanted);

                        for (int i = 0; i < blockSize; ++i)
                        {
                            const double d = scaled[i + 2], x0 = scaled[i + 1], x1 = scaled[i];
                            const double H = std::max (std::max (std::abs (d), std::abs (x0)), std::abs (x1));
                            const double spread = std::max (std::max (std::abs (d - x0), std::abs (x0 - x1)), std::abs (d - x1));
                            const bool close = ! (spread > 0.004 * (H + 1.0));
                            const bool wantedHere = ((wanted >> i) & 1u) != 0;
                            const bool isGiven = ((given >> i) & 1u) != 0;

                            if (wantedHere && close)
                            {
                                ASSERT_TRUE (isGiven) << where << ", sample " << i;
                                ++closeSteps;
                            }
                            ASSERT_EQ (isGiven, ((given >> (i & ~3)) & 15u) != 0 && ((wanted >> (i & ~3)) & 15u) != 0) << where << ", sample " << i;

                            const auto expected = isGiven ? quinticClipCloseMean ((double) in[i], x0, x1) : untouched;
                            ASSERT_EQ (bitsOf (means[i]), bitsOf (expected)) << where << ", sample " << i;
                        }
                    }
                }
            }

        EXPECT_GT (closeSteps, 1000) << "the signals reach the close-input case";
    }
}
