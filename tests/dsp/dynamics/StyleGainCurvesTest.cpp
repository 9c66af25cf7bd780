#include "dsp/dynamics/StyleGainCurves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace
{
    /** Every curve as a negative gain reduction in dB. */
    struct Curve
    {
        const char* name;
        std::function<double (double, double, double, double)> reduction;
        double hardSlopeFactor;   ///< the reduction per dB of overshoot at slope 1, knee 0
    };

    const Curve curves[] = {
        { "Clean",   [] (double l, double t, double k, double s) { return cleanGainCurve (l, t, k, s); }, 1.0 },
        { "Warm",    [] (double l, double t, double k, double s) { return warmGainCurve (l, t, k, s); }, 0.71 },
        { "Punch",   [] (double l, double t, double k, double s) { return -punchGainCurve (l, t, k, s); }, 1.0 },
        { "Vintage", [] (double l, double t, double k, double s) { return -vintageGainCurve (l, t, k, s); }, 0.94 },
        { "Fat",     [] (double l, double t, double k, double s) { return fatGainCurve (l, t, k, s); }, 0.85 },
    };

    class GainCurve : public ::testing::TestWithParam<Curve> {};

    void PrintTo (const Curve& c, std::ostream* os)
    {
        *os << c.name << " {hard slope factor " << c.hardSlopeFactor << "}";
    }

    TEST_P (GainCurve, SlopeZeroNeverReduces)
    {
        const auto& c = GetParam();
        for (const auto level : { -60.0, -20.0, -10.0, 0.0, 12.0 })
            for (const auto knee : { 0.0, 3.0, 12.0 })
                EXPECT_EQ (c.reduction (level, -20.0, knee, 0.0), 0.0) << level << " dB, knee " << knee;
    }

    TEST_P (GainCurve, FarBelowThresholdIsZero)
    {
        const auto& c = GetParam();
        for (const auto knee : { 0.0, 6.0 })
            EXPECT_EQ (c.reduction (-50.0, -20.0, knee, 0.75), 0.0);
    }

    TEST_P (GainCurve, KneeJoinsTheLinesContinuously)
    {
        const auto& c = GetParam();

        // Across the whole range in fine steps no jump is larger than the line's own slope
        // allows (plus rounding), for several knees and slopes.
        for (const auto knee : { 0.0, 0.5, 6.0, 24.0 })
            for (const auto slope : { 0.3, 0.75, 1.0 })
            {
                auto previous = c.reduction (-80.0, -20.0, knee, slope);
                for (int i = 1; i <= 16000; ++i)
                {
                    const auto level = -80.0 + i * 0.01;
                    const auto value = c.reduction (level, -20.0, knee, slope);
                    ASSERT_LE (std::abs (value - previous), 0.0125) << c.name << " knee " << knee << " slope " << slope << " at " << level;
                    ASSERT_LE (value, 0.0);
                    ASSERT_LE (value, previous + 1.0e-12) << "reduction must not shrink as the level rises";
                    previous = value;
                }
            }
    }

    TEST_P (GainCurve, HardKneeWellAboveThreshold)
    {
        const auto& c = GetParam();

        // Slope 1, knee 0: the whole overshoot times the curve's factor (Punch adds its
        // 0.75 dB lead: the curve starts 0.75 dB below the threshold).
        const auto overshoot = 20.0;
        const auto lead = std::string (c.name) == "Punch" ? 0.75 : 0.0;
        EXPECT_NEAR (c.reduction (-20.0 + overshoot, -20.0, 0.0, 1.0), -c.hardSlopeFactor * (overshoot + lead), 1.0e-12) << c.name;
    }

    INSTANTIATE_TEST_SUITE_P (Styles, GainCurve, ::testing::ValuesIn (curves),
                              [] (const ::testing::TestParamInfo<Curve>& p) { return std::string (p.param.name); });

    //==============================================================================
    struct CurveValue
    {
        const char* what;
        double actual, expected;
    };

    TEST (GainCurves, TableOfValues)
    {
        // Threshold -20 dB throughout; o is the overshoot.
        const CurveValue values[] = {
            // Clean: -s o, knee -s (L - T + K)^2 / (4K)
            { "clean o=10 s=.5", cleanGainCurve (-10.0, -20.0, 0.0, 0.5), -5.0 },
            { "clean at knee centre", cleanGainCurve (-20.0, -20.0, 6.0, 0.5), -0.5 * 36.0 * 0.25 / 6.0 },
            { "clean at knee start", cleanGainCurve (-26.0, -20.0, 6.0, 0.5), 0.0 },
            { "clean at knee end", cleanGainCurve (-14.0, -20.0, 6.0, 0.5), -0.5 * 144.0 * 0.25 / 6.0 },
            { "clean slope above 1 unclamped", cleanGainCurve (-10.0, -20.0, 0.0, 2.0), -20.0 },
            // Warm: w = 1.35 K + 1.5; s'' = s + (1 - s) s 0.25 f / (f + 9)
            { "warm o=10 s=.5", warmGainCurve (-10.0, -20.0, 0.0, 0.5), -0.71 * (0.5 + 0.25 * 0.25 * 10.0 / 19.0) * 10.0 },
            { "warm knee 0 at threshold", warmGainCurve (-20.0, -20.0, 0.0, 1.0), 1.5 * 1.5 * 0.71 / -6.0 },
            { "warm knee 0 at -1.5", warmGainCurve (-21.5, -20.0, 0.0, 1.0), 0.0 },
            // Punch: u = o + 0.75; s'' = min (1.1 (s + (1 - s) s 0.12 u / (u + 8)), 1)
            { "punch o=10 s=.5", punchGainCurve (-10.0, -20.0, 0.0, 0.5), 1.1 * (0.5 + 0.25 * 0.12 * 10.75 / 18.75) * 10.75 },
            { "punch o=10 s=1", punchGainCurve (-10.0, -20.0, 0.0, 1.0), 10.75 },
            { "punch knee 0 below lead", punchGainCurve (-20.75, -20.0, 0.0, 1.0), 0.0 },
            { "punch knee 4 centre", punchGainCurve (-20.75, -20.0, 4.0, 0.5), 1.1 * 0.5 * 16.0 * 0.25 / 4.0 },
            // Vintage: 0.94 s o, knee 0.235 s (K + o)^2 / K
            { "vintage o=10 s=.5", vintageGainCurve (-10.0, -20.0, 0.0, 0.5), 4.7 },
            { "vintage knee 4 at threshold", vintageGainCurve (-20.0, -20.0, 4.0, 0.5), 0.5 * 16.0 * 0.235 / 4.0 },
            { "vintage slope clamped", vintageGainCurve (-10.0, -20.0, 0.0, 3.0), 9.4 },
            // Fat: s'' = s + (1 - s) min (2s, 1) 0.85 o / (o + 5)
            { "fat o=10 s=.25", fatGainCurve (-10.0, -20.0, 0.0, 0.25), -0.85 * (0.25 + 0.75 * 0.5 * 0.85 * 10.0 / 15.0) * 10.0 },
            { "fat o=10 s=1", fatGainCurve (-10.0, -20.0, 0.0, 1.0), -8.5 },
            { "fat knee 4 at threshold", fatGainCurve (-20.0, -20.0, 4.0, 1.0), -0.2125 * 16.0 / 4.0 },
        };

        for (const auto& v : values)
            EXPECT_NEAR (v.actual, v.expected, 1.0e-12) << v.what;
    }

    TEST (GainCurves, ExplicitKneeEdgesAreUsedAsGiven)
    {
        // The channel keeps the knee edges itself; the curve trusts them.
        EXPECT_EQ (cleanGainCurve (-21.0, -20.0, 2.0, 1.0, -22.0, -18.0), -1.0 * 0.25 / 2.0);
        EXPECT_EQ (cleanGainCurve (-21.0, -20.0, 2.0, 1.0, -30.0, -25.0), 0.0);
        EXPECT_EQ (fatGainCurve (-21.0, -20.0, 0.0, 1.0, -22.0, -18.0), 0.0);   // K = 0: hard knee anyway
    }

    //==============================================================================
    TEST (LevelCurve, EdgeValues)
    {
        const auto nan = std::numeric_limits<double>::quiet_NaN();
        const auto infinity = std::numeric_limits<double>::infinity();

        EXPECT_EQ (levelCurve (0.0), 0.0);
        EXPECT_EQ (levelCurve (-1.0), 0.0);
        EXPECT_EQ (levelCurve (-0.0), 0.0);
        EXPECT_EQ (levelCurve (nan), 0.0);
        EXPECT_EQ (levelCurve (infinity), 0.0);
        EXPECT_EQ (levelCurve (-infinity), 0.0);
        EXPECT_EQ (levelCurve (1.0e8), 2.5132741228718345);
        EXPECT_EQ (levelCurve (1.0e300), 2.5132741228718345);
        EXPECT_LT (levelCurve (9.9e7), 2.5132741228718345 + 1.0e-6);
    }

    TEST (LevelCurve, FollowsTheArctangentInBothPrecisions)
    {
        // Single precision between 1e-30 and 1e8, double below; both within the
        // polynomial's own accuracy (about 1e-5 of the arctangent) plus float rounding.
        for (double x = 1.0e-40; x < 1.0e8; x *= 1.07)
        {
            const auto exact = 1.6 * std::atan (x * (x + 1.0));
            ASSERT_NEAR (levelCurve (x), exact, 2.0e-6 * std::max (exact, 1.0e-30) + 1.0e-45) << x;
        }

        // The double branch below 1e-30 is exact to double rounding.
        EXPECT_DOUBLE_EQ (levelCurve (1.0e-35), 1.6 * 1.0e-35);
    }
}
