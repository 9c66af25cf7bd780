// The curve stages of the block kernels against the per-sample curve operations: every
// stage at every lane count, with AVX2 as detected and masked, on blocks inside and outside
// the single-precision range, with non-finite inputs; and the range tests at their limits.

#include "dsp/oversampling/CpuFeatures.h"
#include "dsp/saturation/kernels/StyleCurveLanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace
{
    // The test data writes to fixed positions, the highest of them 31, so the block length has to
    // stay at 32 or more.
    constexpr int n = curveLaneBlock;
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();

    using Stage = void (*) (CurveHistory&, const float*, const float*, float*, int);
    using Reference = float (*) (CurveHistory&, float, float);

    // These four adapters drop the shape argument so that all six curve operations fit one
    // function pointer type. Their addresses also serve as identities: ZerosAndConstantInputs
    // compares against punch1 and punch2 to choose the expected curve.
    float classic2 (CurveHistory& h, float x, float) { return classicCurveAdaa2 (h, x); }
    float punch2 (CurveHistory& h, float x, float) { return punchCurveAdaa2 (h, x); }
    float classic1 (CurveHistory& h, float x, float) { return classicCurveAdaa1 (h, x); }
    float punch1 (CurveHistory& h, float x, float) { return punchCurveAdaa1 (h, x); }

    // One row of the stage table: a lane stage paired with the per-sample operation it has to
    // reproduce. secondOrder tells which range test and history depth apply, and vintage tells
    // whether the shape takes part in the second-order range test.
    struct StageInfo
    {
        const char* name;
        Stage stage;
        Reference reference;
        bool secondOrder;
        bool vintage;
    };

    // LaneCase refers to these rows by index and laneCases counts six of them, so a row added here
    // also needs that loop bound raised.
    const StageInfo stages[] = {
        { "classic2", classicCurveAdaa2Lanes, classic2, true, false },
        { "vintage2", vintageCurveAdaa2Lanes, vintageCurveAdaa2, true, true },
        { "punch2", punchCurveAdaa2Lanes, punch2, true, false },
        { "classic1", classicCurveAdaa1Lanes, classic1, false, false },
        { "vintage1", vintageCurveAdaa1Lanes, vintageCurveAdaa1, false, true },
        { "punch1", punchCurveAdaa1Lanes, punch1, false, false },
    };

    // One input block with the history it starts from. The tests copy the history before running a
    // stage, because a stage advances it.
    struct Block
    {
        std::string name;
        std::vector<float> x, shape;
        CurveHistory history;
    };

    /** Blocks in and out of both single-precision ranges; the shapes in 0..1 unless said. */
    std::vector<Block> testBlocks()
    {
        // The generator is local with a fixed seed, so every call builds the same blocks and every
        // lane case sees the same data. Draws follow the order of the fill calls, so a fill
        // inserted early changes the random blocks after it.
        std::mt19937 rng (1234);
        // Inputs are scaled by 0.965 before they reach the curve and the history. The small range
        // therefore peaks at 2.07 * 0.965 = 1.998, just inside the second-order limit of 2, while
        // the large one reaches 11.58, past the first-order limit of 8.
        std::uniform_real_distribution<float> small (-2.07f, 2.07f), large (-12.0f, 12.0f), unit (0.0f, 1.0f);
        const auto fill = [&] (auto& dist) { std::vector<float> v (n); for (auto& x : v) x = dist (rng); return v; };

        std::vector<Block> blocks;
        blocks.push_back ({ "small", fill (small), fill (unit), { 1.9, -1.7 } });
        blocks.push_back ({ "smallNegativeShape", fill (small), fill (small), { 0.3, 0.2 } });
        // The variants copy the first block and alter one thing, so a failure points to that
        // change. Here 2.1 * 0.965 = 2.027 passes 2, and this single sample must take the whole
        // block out of second-order single precision, though not out of first-order.
        auto wide = blocks[0];
        wide.name = "oneInputOf2.1";
        wide.x[17] = 2.1f;
        blocks.push_back (wide);
        auto history = blocks[0];
        history.name = "historyPast2";
        // All inputs still fit; only the carried value is past 2, which the second-order range
        // test has to notice as well.
        history.history = { 2.05, 0.0 };
        blocks.push_back (history);
        auto shape = blocks[0];
        shape.name = "shape1.5";
        // Only the second-order Vintage stage is taken out of range by this, since the first-order
        // test accepts any finite shape and the other stages pass none to the second-order test.
        shape.shape[5] = 1.5f;
        blocks.push_back (shape);
        blocks.push_back ({ "large", fill (large), fill (unit), { -7.5, 7.9 } });
        auto nanInput = blocks[0];
        nanInput.name = "nanAt10";
        nanInput.x[10] = nan;
        blocks.push_back (nanInput);
        // The copy is taken from the NaN block just added, not from the first one, so this block
        // holds a NaN at 10 and an infinity at 31 and restarts the history twice.
        auto infInput = blocks.back();
        infInput.name = "infAt31";
        infInput.x[31] = std::numeric_limits<float>::infinity();
        blocks.push_back (infInput);
        auto nanShape = blocks[0];
        nanShape.name = "nanShape";
        nanShape.shape[20] = nan;
        blocks.push_back (nanShape);
        auto beyond8 = blocks[0];
        beyond8.name = "oneInputOf8.3";
        // 8.3 * 0.965 = 8.01, so this one sample puts the block past the first-order limit too.
        beyond8.x[3] = 8.3f;
        blocks.push_back (beyond8);
        return blocks;
    }

    //==============================================================================
    struct LaneCase
    {
        int stage;
        int lanes;
        bool masked;   ///< AVX2 taken away by the feature override
    };

    void PrintTo (const LaneCase& c, std::ostream* os)
    {
        *os << stages[c.stage].name << " lanes " << c.lanes << (c.masked ? " masked" : "");
    }

    std::vector<LaneCase> laneCases()
    {
        std::vector<LaneCase> cases;
        // Lane counts 0 and 3 have no lane kernel and stand for the scalar route, where exact
        // agreement is expected. Six stages, four lane counts and two mask settings give 48 cases.
        for (int s = 0; s < 6; ++s)
            for (const int lanes : { 0, 3, 4, 8 })
                for (const bool masked : { false, true })
                    cases.push_back ({ s, lanes, masked });
        return cases;
    }

    class CurveLanesAgainstScalar : public ::testing::TestWithParam<LaneCase> {};

    /*  The scalar route is the curve operation itself, the double-precision lanes compute
        its expression term for term, and the first-order lanes its single-precision
        branch: all of these agree bit for bit. Only second-order blocks inside the
        single-precision range differ, by float rounding. */
    TEST_P (CurveLanesAgainstScalar, MatchesTheCurveOperation)
    {
        const auto& c = GetParam();
        const auto& info = stages[c.stage];
        // The override must be in place before getCpuFeatures is read below and before the stage
        // runs. With AVX2 masked or absent, a request for 8 lanes is expected to take the scalar
        // route, while 4 lanes run regardless.
        ScopedCpuFeaturesOverride cpu { c.masked ? CpuFeatures {} : getDetectedCpuFeatures() };
        const bool lanesRun = c.lanes == 4 || (c.lanes == 8 && getCpuFeatures().hasAvx2);

        for (const auto& b : testBlocks())
        {
            CurveHistory laneHistory = b.history, scalarHistory = b.history;
            // The working array holds two history values ahead of the n inputs, hence n + 2.
            float y[n], expected[n], X[n + 2];
            info.stage (laneHistory, b.x.data(), b.shape.data(), y, c.lanes);

            for (size_t i = 0; i < (size_t) n; ++i)
                expected[i] = info.reference (scalarHistory, b.x[i], b.shape[i]);

            // The history must match exactly even when the outputs are only close, because the
            // next block starts from it and may take another route.
            EXPECT_EQ (laneHistory.u1, scalarHistory.u1) << b.name;
            EXPECT_EQ (laneHistory.u2, scalarHistory.u2) << b.name;

            // The range test is repeated on the untouched starting history to predict the route,
            // since laneHistory has already moved on. A null shape leaves the shape out of the
            // decision.
            const bool rounded = lanesRun && info.secondOrder
                              && fillSinglePrecisionAdaa2 (b.history, b.x.data(), info.vintage ? b.shape.data() : nullptr, X);
            bool anyDifferent = false;

            for (int i = 0; i < n; ++i)
            {
                if (rounded)
                {
                    // The bound is absolute up to a magnitude of 1 and relative above it: an
                    // expected 0.2 allows 2e-6, an expected 3 allows 6e-6.
                    EXPECT_NEAR (y[i], expected[i], 2e-6f * std::max (1.0f, std::abs (expected[i]))) << b.name << " " << i;
                }
                else if (std::isnan (expected[i]))   // a NaN Vintage shape makes the curve operation's result NaN
                {
                    // NaN compares unequal to itself, so it needs its own check before the exact
                    // comparison.
                    EXPECT_TRUE (std::isnan (y[i])) << b.name << " " << i;
                }
                else
                {
                    EXPECT_EQ (y[i], expected[i]) << b.name << " " << i;
                }

                anyDifferent = anyDifferent || y[i] != expected[i];
            }

            if (rounded)
            {
                // Guards against an empty pass: if every output equalled the double-precision
                // result, the float lanes were probably never used and the tolerance above would
                // have hidden it.
                EXPECT_TRUE (anyDifferent) << b.name << ": the block did not run in single precision";
            }
        }
    }

    INSTANTIATE_TEST_SUITE_P (Stages, CurveLanesAgainstScalar, ::testing::ValuesIn (laneCases()),
                              [] (const ::testing::TestParamInfo<LaneCase>& p)
                              {
                                  return std::string (stages[p.param.stage].name) + "_lanes" + std::to_string (p.param.lanes)
                                       + (p.param.masked ? "_masked" : "");
                              });

    //==============================================================================
    TEST (CurveLanes, SecondOrderRangeTestLimits)
    {
        struct Case { const char* name; float peak; double history; float shape; bool vintage; bool fits; };
        const Case cases[] = {
            { "inputs within 2.07", 2.07f, 1.99, 0.5f, false, true },
            { "one input of 2.1", 2.1f, 0.0, 0.5f, false, false },
            { "history past 2", 1.0f, 2.01, 0.5f, false, false },
            { "Vintage shape 1.5", 1.0f, 0.0, 1.5f, true, false },
            { "shape ignored without Vintage", 1.0f, 0.0, 1.5f, false, true },
            { "Vintage shape -1", 1.0f, 0.0, -1.0f, true, true },
            { "NaN input", nan, 0.0, 0.5f, false, false },
        };

        for (const auto& c : cases)
        {
            // The filler values lie well inside every limit, so the entries set below and the
            // history alone decide the answer. The peak is placed with both signs to check that
            // the limit applies to the magnitude.
            std::vector<float> x (n, 0.5f), s (n, 0.25f);
            x[9] = c.peak;
            x[10] = -c.peak;
            s[11] = c.shape;
            float X[n + 2];
            EXPECT_EQ (fillSinglePrecisionAdaa2 ({ c.history, -c.history }, x.data(), c.vintage ? s.data() : nullptr, X), c.fits) << c.name;

            // The 256-bit form: the same answer and the same working array, bit for bit.
            if (getCpuFeatures().hasAvx2)
            {
                float Xavx[n + 2];
                EXPECT_EQ (fillSinglePrecisionAdaa2Avx ({ c.history, -c.history }, x.data(), c.vintage ? s.data() : nullptr, Xavx), c.fits) << c.name;
                // The bytes are compared for rejected blocks as well, so both forms must fill the
                // whole array even when they answer false.
                EXPECT_EQ (std::memcmp (X, Xavx, sizeof (X)), 0) << c.name;
            }
        }
    }

    TEST (CurveLanes, FirstOrderRangeTestLimits)
    {
        struct Case { const char* name; float peak; double history; float shape; bool fits; };
        const Case cases[] = {
            { "inputs within 8.28", 8.28f, 7.99, 0.5f, true },
            { "one input of 8.3", 8.3f, 0.0, 0.5f, false },
            { "history past 8", 1.0f, 8.01, 0.5f, false },
            { "any finite shape", 1.0f, 0.0, 40.0f, true },
            { "NaN shape", 1.0f, 0.0, nan, false },
            { "infinite input", std::numeric_limits<float>::infinity(), 0.0, 0.5f, false },
        };

        for (const auto& c : cases)
        {
            std::vector<float> x (n, 0.5f), s (n, 0.25f), previous (n), current (n);
            x[9] = c.peak;
            s[11] = c.shape;
            EXPECT_EQ (fillSinglePrecisionAdaa1 ({ c.history, 0.0 }, x.data(), s.data(), previous.data(), current.data()), c.fits) << c.name;
        }
    }

    TEST (CurveLanes, ZerosAndConstantInputs)
    {
        for (const auto& info : stages)
        {
            for (const int lanes : { 4, 8 })
            {
                CurveHistory h;
                std::vector<float> zeros (n, 0.0f), ones (n, 1.0f), y (n);
                // The zero block runs first and leaves the history at zero, which is the state the
                // block of ones then starts from.
                info.stage (h, zeros.data(), zeros.data(), y.data(), lanes);

                for (int i = 0; i < n; ++i)
                    EXPECT_EQ (y[(size_t) i], 0.0f) << info.name;
                EXPECT_EQ (h.u1, 0.0);
                EXPECT_EQ (h.u2, 0.0);

                // A constant 1 gives the curve value at 0.965 once the history has filled.
                info.stage (h, ones.data(), zeros.data(), y.data(), lanes);
                // The shape input is all zeros, so Vintage is evaluated with zero in that place;
                // Punch and Classic differ in the third argument.
                const double f = info.vintage ? saturationCurve (0.965, 0.0, 0.0, 0.0, 1.0) : info.reference == punch2 || info.reference == punch1
                                                                                                 ? saturationCurve (0.965, 1.0, 1.0, 0.0, 1.0)
                                                                                                 : saturationCurve (0.965, 1.0, 0.0, 0.0, 1.0);
                // A second-order stage looks back two samples: at index 1 its history is still
                // 0.965 and 0, and only from index 2 are both 0.965. First-order stages settle one
                // sample earlier.
                for (int i = info.secondOrder ? 2 : 1; i < n; ++i)
                    EXPECT_NEAR (y[(size_t) i], f, 2e-6) << info.name << " " << i;
                EXPECT_DOUBLE_EQ (h.u1, 0.965);
                EXPECT_DOUBLE_EQ (h.u2, 0.965);
            }
        }
    }

    TEST (CurveLanes, NonFiniteInputRestartsTheHistory)
    {
        for (const auto& info : stages)
        {
            CurveHistory h { 0.5, 0.4 };
            std::vector<float> x (n, 0.7f), s (n, 0.3f), y (n);
            x[10] = nan;
            // Four lanes need no AVX2, so this runs a lane kernel on any machine. The NaN keeps
            // the block out of single precision, which is why the comparison below can be exact.
            info.stage (h, x.data(), s.data(), y.data(), 4);
            EXPECT_EQ (y[10], 0.0f) << info.name;

            // Sample 11 sees a history of zeros.
            CurveHistory fresh;
            EXPECT_EQ (y[11], info.reference (fresh, x[11], s[11])) << info.name;
        }
    }
}
