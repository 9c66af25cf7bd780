/*
 * Checks the tanh, quintic and cubic saturation shapers together with the tables behind them. The
 * table tests pin stored values, integrals and segment lookups against closed forms, known knots
 * or numerical sums. The shaper tests then run stateful objects that remember earlier inputs, so
 * each case starts from new objects and feeds them in sample order. Cases that apply to every
 * shaper go through makeShapers, which wraps the four variants as callables; the others drive the
 * objects directly. The factor 0.965 in the expected values is the input scale that comes before
 * the curve.
 */
#include "dsp/saturation/CubicClipAdaa1.h"
#include "dsp/saturation/QuinticClipAdaa2.h"
#include "dsp/saturation/TanhAdaaShaper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();

    /** The three shapers behind one interface, so the settling and fault cases run over all. */
    struct Shaper
    {
        std::string name;
        std::function<float (float)> process;
        std::function<double (double)> value;   ///< the plain shaper at a scaled input
    };

    // The process lambdas hold references to the caller's objects, so those must outlive the
    // returned vector, and each call advances the caller's own state. The value lambdas are
    // stateless and expect an input that is already scaled.
    std::vector<Shaper> makeShapers (TanhAdaaShaper& tanhShaper, TanhAdaaShaper& tanhFirstOrder,
                                     QuinticClipAdaa2& quintic, CubicClipAdaa1& cubic)
    {
        return {
            { "tanh", [&] (float x) { return tanhShaper.process (x); }, [] (double u) { return std::tanh (u); } },
            { "tanhFirstOrder", [&] (float x) { return tanhFirstOrder.processFirstOrder (x); }, [] (double u) { return std::tanh (u); } },
            { "quintic", [&] (float x) { return quintic.process (x); }, [] (double u) { return quinticClip (u); } },
            { "cubic", [&] (float x) { return cubic.process (x); }, [] (double u) { return cubicClip (u); } },
        };
    }

    //==============================================================================
    TEST (TanhAdaaTable, SecondIntegralAtTheEndOfTheTable)
    {
        const auto& t = TanhAdaaTable::get();
        EXPECT_NEAR (t.F2at16, 117.32087862775262, 1e-9);

        // F2(x) = x^2 / 2 - ln 2 x + pi^2 / 24 + (small) for large x: the table's running integral
        // agrees with the closed form of the integral of ln cosh.
        const double pi = 3.14159265358979323846;
        // The remainder at x = 16 is of the order exp(-32), far below the tolerance: 128 -
        // 11.090355 + 0.411234 = 117.320879.
        EXPECT_NEAR (t.F2at16, 128.0 - 16.0 * 0.6931471805599453 + pi * pi / 24.0, 1e-9);
    }

    TEST (TanhAdaaTable, ValueAndIntegralsMatchTheFunctions)
    {
        TanhAdaaShaper s;

        for (const double x : { 0.0, 0.001, 0.3, -0.7, 1.0, 2.5, -3.999, 4.0, 5.3, 7.99, 8.0, 11.0, -15.9 })
        {
            // The integral is held to a tighter bound than the value because a mean divides a
            // difference of integrals by the input step, which magnifies any error in them.
            EXPECT_NEAR (s.value (x), std::tanh (x), 2e-9) << x;
            EXPECT_NEAR (s.firstIntegral (x), std::log (std::cosh (x)), 1e-11) << x;
        }

        EXPECT_EQ (s.value (16.0), 1.0);
        EXPECT_EQ (s.value (-40.0), -1.0);
        EXPECT_NEAR (s.firstIntegral (20.0), 20.0 - 0.6931471805599453, 1e-12);
        // ln cosh is even, so its integral from 0 is odd and the negative end mirrors F2(16).
        EXPECT_NEAR (s.secondIntegral (-16.0), -117.32087862775262, 1e-9);
        // Past 16 the curve counts as 1, so F2(16 + h) = F2(16) + h F1(16) + h^2 / 2. With h = 1
        // that is 117.320879 + 15.306853 + 0.5 = 133.127732.
        EXPECT_NEAR (s.secondIntegral (17.0), 0.5 + 15.306852819440055 + 117.32087862775262, 1e-9);

        // F2 is the integral of F1: check one interior interval numerically.
        double sum = 0.0;
        const int n = 20000;
        // Midpoint rule over [0, 3] with steps of 1.5e-4; its own error is near 1e-9, so the 1e-7
        // bound tests the table and not the sum.
        for (int i = 0; i < n; ++i)
            sum += std::log (std::cosh ((i + 0.5) * 3.0 / n)) * 3.0 / n;
        EXPECT_NEAR (s.secondIntegral (3.0), sum, 1e-7);
    }

    TEST (QuinticClipTable, KnotValuesAreConsistentWithTheCoefficients)
    {
        struct Knot { double x, F1, F2; };
        // Position, then first and second integral taken from 0. The positions 1, 2 and 4 are
        // where one polynomial piece hands over to the next.
        const Knot knots[] = { { 0.0, 0.0, 0.0 },
                               { 1.0, 0.4333609653872398, 0.15233191951988778 },
                               { 2.0, 1.3243446596009116, 1.0153377226338518 },
                               { 4.0, 3.3094505853223035, 5.639195463091487 } };

        for (const auto& k : knots)
        {
            EXPECT_NEAR (quinticClipIntegral (k.x), k.F1, 1e-12) << k.x;
            EXPECT_NEAR (quinticClipSecondIntegral (k.x), k.F2, 1e-12) << k.x;

            // The same knot approached from the segment below (coefficients, not the stored knot).
            if (k.x > 0.0)
            {
                // The closest double below a knot still selects the lower piece. If the two pieces
                // disagreed there, a small step across the knot would divide that jump by a tiny
                // difference and give a spike.
                const auto below = std::nextafter (k.x, 0.0);
                EXPECT_NEAR (quinticClipIntegral (below), k.F1, 1e-9) << k.x;
                EXPECT_NEAR (quinticClipSecondIntegral (below), k.F2, 1e-9) << k.x;
                EXPECT_NEAR (quinticClip (below), quinticClip (k.x), 1e-9) << k.x;
            }
        }

        EXPECT_EQ (quinticClip (4.0), 1.0);
        EXPECT_EQ (quinticClip (-7.0), -1.0);
        EXPECT_NEAR (quinticClip (0.01), 0.01, 1e-6);
        EXPECT_NEAR (quinticClipSecondIntegral (-2.0), -1.0153377226338518, 1e-12);
        // The clip is 1 beyond 4, so one more unit of x adds exactly 1 to the first integral.
        EXPECT_NEAR (quinticClipIntegral (5.0), 1.0 + 3.3094505853223035, 1e-12);
    }

    TEST (QuinticClipTable, SegmentCodes)
    {
        // A code is the piece number 1 to 4, for magnitudes from 0, 1, 2 and 4 upwards, carrying
        // the sign of the input. Negative zero must count as positive, so it shares code 1 with
        // ordinary zero.
        EXPECT_EQ (quinticClipSegment (-0.0), 1);
        EXPECT_EQ (quinticClipSegment (0.5), 1);
        EXPECT_EQ (quinticClipSegment (-0.5), -1);
        EXPECT_EQ (quinticClipSegment (1.0), 2);
        EXPECT_EQ (quinticClipSegment (-3.0), -3);
        EXPECT_EQ (quinticClipSegment (4.0), 4);
        EXPECT_EQ (quinticClipSegment (-9.0), -4);

        EXPECT_TRUE (isInClipSegment (0.0, 1));
        EXPECT_FALSE (isInClipSegment (1.0, 1));
        // The edge nearer zero belongs to a piece and the far edge does not, on both sides: -1 is
        // in piece -2 and no longer in -1.
        EXPECT_TRUE (isInClipSegment (-1.0, -2));
        EXPECT_FALSE (isInClipSegment (-1.0, -1));
        EXPECT_TRUE (isInClipSegment (-4.0, -4));
        // NaN and infinity must fail the membership test, even for the open-ended outer piece, so
        // they cannot pass as a normal step within one segment.
        EXPECT_FALSE (isInClipSegment (std::nan (""), 1));
        EXPECT_FALSE (isInClipSegment (std::numeric_limits<double>::infinity(), 4));
    }

    TEST (CubicClipTable, KnotsAndIntegral)
    {
        const auto& t = CubicClipTable::get();
        EXPECT_NEAR (t.F1at4, 3.307448423038045, 1e-12);

        const double knots[] = { 0.25, 0.5, 0.75, 1.0, 1.5, 2.0, 3.0 };
        // Close to tanh but not equal to it, so std::tanh cannot replace them at this tolerance:
        // at 0.5 the clip gives 0.462144 where tanh gives 0.462117.
        const double values[] = { 0.24491866240370913, 0.4621441990867386, 0.6351569326453919, 0.7615990796321217,
                                  0.905073240824636, 0.9639592537585232, 0.9948055315242927 };

        for (int i = 0; i < 7; ++i)
        {
            EXPECT_NEAR (cubicClip (knots[i]), values[i], 1e-12) << knots[i];
            // Just under the knot the lower piece is evaluated, so this checks that neighbouring
            // cubics meet.
            EXPECT_NEAR (cubicClip (std::nextafter (knots[i], 0.0)), values[i], 1e-12) << knots[i];
            EXPECT_NEAR (cubicClip (-knots[i]), -values[i], 1e-12) << knots[i];
        }

        // The central segment is the pure cubic.
        EXPECT_NEAR (cubicClip (0.2), 0.2 + cubicClipShapeConstant * 0.008, 1e-15);
        EXPECT_EQ (cubicClip (4.0), 1.0);
        EXPECT_EQ (cubicClip (-5.0), -1.0);

        // F1(4) is the integral of the clipper over [0, 4].
        double sum = 0.0;
        const int n = 40000;
        for (int i = 0; i < n; ++i)
            sum += cubicClip ((i + 0.5) * 4.0 / n) * 4.0 / n;
        EXPECT_NEAR (t.F1at4, sum, 1e-8);
    }

    TEST (CubicClipTable, SegmentIndices)
    {
        // Indices run over the half-open ranges starting at 0, 0.25, 0.5, 0.75, 1, 1.5, 2 and 3,
        // with 8 for everything from 4 up. A knot belongs to the range above it: 1.49 gives 4 and
        // 1.5 gives 5.
        const std::pair<double, int> cases[] = { { 0.0, 0 }, { 0.24, 0 }, { 0.25, 1 }, { 0.99, 3 }, { 1.0, 4 },
                                                 { 1.49, 4 }, { 1.5, 5 }, { 2.0, 6 }, { 2.99, 6 }, { 3.0, 7 },
                                                 { 3.999, 7 }, { 4.0, 8 }, { 100.0, 8 } };
        for (const auto& [e, j] : cases)
            EXPECT_EQ (cubicClipSegment (e), j) << e;
    }

    //==============================================================================
    TEST (AdaaShapers, ConstantInputSettlesAtTheShaperOfTheScaledInput)
    {
        // The levels reach different pieces and both table ends: 4.5 scales to 4.34, past the
        // clips' end at 4, and -17 scales to -16.4, past the tanh table's end at 16.
        for (const float c : { 0.1f, -0.1f, 0.2f, 0.5f, -0.9f, 1.3f, 2.5f, -3.7f, 4.5f, 9.0f, -17.0f, 30.0f })
        {
            TanhAdaaShaper t, t1;
            QuinticClipAdaa2 q;
            CubicClipAdaa1 k;

            for (auto& shaper : makeShapers (t, t1, q, k))
            {
                float y = 0.0f;
                // The second-order shapers look back two inputs, so the starting silence has left
                // the history by the third call. Equal inputs turn the difference quotient into
                // 0/0, which makes this a test of the path that avoids the division.
                for (int i = 0; i < 4; ++i)
                    y = shaper.process (c);

                EXPECT_NEAR (y, shaper.value (0.965 * c), 2e-7) << shaper.name << " at " << c;
            }
        }
    }

    TEST (AdaaShapers, SilenceLeavesTheStateUntouched)
    {
        TanhAdaaShaper t;
        QuinticClipAdaa2 q;

        for (int i = 0; i < 10; ++i)
        {
            EXPECT_EQ (t.process (0.0f), 0.0f);
            EXPECT_EQ (q.process (0.0f), 0.0f);
        }

        EXPECT_EQ (t.x0, 0.0);
        EXPECT_EQ (q.stale, 0);
    }

    TEST (AdaaShapers, SaturatedInputsGiveExactlyOne)
    {
        TanhAdaaShaper t;
        QuinticClipAdaa2 q;
        CubicClipAdaa1 k;
        // Scales to about -16.01 once negated, just outside the tanh table and well outside both
        // clips.
        const float big = 16.0f / 0.965f + 0.01f;

        float yt = 0.0f, yq = 0.0f, yk = 0.0f;
        // The first calls still average over the jump from silence, so only the last output, whose
        // whole history is saturated, can be exactly -1.
        for (int i = 0; i < 3; ++i)
        {
            yt = t.process (-big);
            yq = q.process (-big);
            yk = k.process (-big);
        }

        EXPECT_EQ (yt, -1.0f);
        EXPECT_EQ (yq, -1.0f);
        EXPECT_EQ (yk, -1.0f);
    }

    TEST (AdaaShapers, NonFiniteInputGivesZeroAndRestartsFromSilence)
    {
        for (const float bad : { nan, inf, -inf })
        {
            TanhAdaaShaper t, t1, fresh, fresh1;
            QuinticClipAdaa2 q, freshQ;
            CubicClipAdaa1 k, freshK;
            auto shapers = makeShapers (t, t1, q, k);
            auto references = makeShapers (fresh, fresh1, freshQ, freshK);

            // Both lists have the same order, so index s pairs a used shaper with an untouched one
            // of the same kind.
            for (size_t s = 0; s < shapers.size(); ++s)
            {
                for (const float x : { 0.3f, 0.9f, -2.0f, 5.0f })
                    shapers[s].process (x);

                EXPECT_EQ (shapers[s].process (bad), 0.0f) << shapers[s].name;

                // The references never saw the earlier samples, so exact equality shows that
                // nothing of the old history survives. The close pair 0.4, 0.41 and the repeated
                // 3.0 also cover small and zero steps after the restart.
                for (const float x : { 0.4f, 0.41f, -1.2f, 3.0f, 3.0f, 3.0f })
                    EXPECT_EQ (shapers[s].process (x), references[s].process (x)) << shapers[s].name;
            }
        }
    }

    TEST (AdaaShapers, HugeFiniteInputsStayFinite)
    {
        TanhAdaaShaper t, t1;
        QuinticClipAdaa2 q;
        CubicClipAdaa1 k;

        for (auto& shaper : makeShapers (t, t1, q, k))
        {
            // The jump from 3e38 to -3e38 is 6e38, more than a float can hold, so the difference
            // has to be formed in double. 1e-38 is subnormal as a float.
            for (const float x : { 3.0e38f, -3.0e38f, 1.0e-38f, 3.0e38f, 0.0f, -1.0e30f, 1.0e30f })
            {
                const auto y = shaper.process (x);
                EXPECT_TRUE (std::isfinite (y)) << shaper.name << " at " << x;
                // A mean of a curve bounded by 1 cannot exceed 1 except by rounding.
                EXPECT_LE (std::abs (y), 1.0f + 1e-6f) << shaper.name << " at " << x;
            }

            // An ordinary sample afterwards shows that the huge values left no infinity or NaN in
            // the stored state.
            EXPECT_TRUE (std::isfinite (shaper.process (0.5f))) << shaper.name;
        }
    }

    TEST (AdaaShapers, OutputIsTheMeanOfTheShaperOverTheLastInputs)
    {
        // A slow ramp: the second-order output approximates the shaper at the middle input,
        // the first-order output the shaper half a sample back.
        TanhAdaaShaper t, t1;
        QuinticClipAdaa2 q;
        CubicClipAdaa1 k;
        const double step = 0.01;
        std::vector<float> in;
        for (int i = 0; i < 600; ++i)
            in.push_back ((float) (-3.0 + step * i));

        for (size_t i = 0; i < in.size(); ++i)
        {
            const auto yt = t.process (in[i]);
            const auto yq = q.process (in[i]);
            const auto y1 = t1.processFirstOrder (in[i]);
            const auto yk = k.process (in[i]);

            // Until the third sample the history still contains the starting zero, and the jump
            // from 0 to -3 is not part of the ramp.
            if (i < 2)
                continue;

            // At i = 300 the inputs are -0.01 and 0, so the second-order outputs are compared at
            // -0.00965 and the first-order ones at -0.004825.
            const double middle = 0.965 * in[i - 1];
            const double half = 0.965 * 0.5 * ((double) in[i] + in[i - 1]);
            EXPECT_NEAR (yt, std::tanh (middle), 3e-5) << i;
            EXPECT_NEAR (yq, quinticClip (middle), 3e-5) << i;
            EXPECT_NEAR (y1, std::tanh (half), 3e-5) << i;
            EXPECT_NEAR (yk, cubicClip (half), 3e-5) << i;
        }
    }

    TEST (TanhAdaaShaper, PairStepMatchesTwoSingleSteps)
    {
        std::mt19937 random (7);
        std::normal_distribution<float> sample (0.0f, 2.0f);

        TanhAdaaShaper a, b, refA, refB;

        for (int i = 0; i < 2000; ++i)
        {
            // Every 50th step gives both lanes the same input. Every 97th puts NaN in the second
            // lane only, so a reset there must not disturb the first lane.
            float xa = sample (random), xb = i % 50 == 0 ? xa : sample (random);
            if (i % 97 == 0)
                xb = nan;

            // The references have to run first, because processPair overwrites xa and xb with the
            // outputs.
            const auto ya = refA.process (xa);
            const auto yb = refB.process (xb);
            a.processPair (b, xa, xb);
            EXPECT_NEAR (xa, ya, 1e-5) << i;
            EXPECT_NEAR (xb, yb, 1e-5) << i;
        }
    }

    TEST (CubicClipAdaa1, BlockIsBitIdenticalToSingleSteps)
    {
        std::mt19937 random (3);
        std::normal_distribution<float> sample (0.0f, 1.5f);
        CubicClipAdaa1 block, single;
        float in[32], out[32];

        for (int b = 0; b < 20; ++b)
        {
            for (auto& x : in)
                x = sample (random);
            // Bad input in the middle of a block: the samples before it, the zero and the restart
            // after it must all match the single steps.
            if (b == 5)
                in[7] = nan;

            block.processBlock (in, out);
            // Both objects keep their state across the 20 blocks, so a wrong hand-over at a block
            // boundary shows up in the next block.
            for (int i = 0; i < 32; ++i)
                EXPECT_EQ (out[i], single.process (in[i]));
        }
    }

    TEST (CubicClipAdaa1, SmallSignChangesStayInTheCentralSegment)
    {
        CubicClipAdaa1 k;
        for (const float x : { 0.1f, -0.1f, 0.2f, -0.2f })
            k.process (x);

        // The largest scaled input is 0.193, below the first knot at 0.25. The central piece keeps
        // code 0 for either sign, unlike the signed codes further out.
        EXPECT_EQ (k.segment, 0);
        EXPECT_EQ (k.integral1Valid, 0);

        k.process (1.2f);
        EXPECT_EQ (k.segment, 5);   // 1.158 lies in [1, 1.5): j = 4, code j + 1
        k.process (-1.2f);
        EXPECT_EQ (k.segment, -5);
    }
}
