/*
 * Checks five level detectors: the coefficients they derive from times and sample rate, and how
 * they behave over long runs. Each detector is prepared for a rate, may be given attack and
 * release times, and is then fed one sample per call, carrying its state along. The parameterised
 * tests reach the detectors through runner functions with one common signature, each holding a
 * static detector that a negative sample count prepares afresh. The other tests build their own
 * detectors and read the public fields directly.
 */
#include "dsp/dynamics/StyleDetectors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace
{
    constexpr double rate = 48000.0;

    // The share of the remaining distance covered per sample. Over ms milliseconds, which is ms *
    // n / 1000 samples, the exponents add up to -2.3026, so a tenth of the distance is left.
    double attackCoefficient (double ms, double n) { return 1.0 - std::exp (-2302.5850929999997 / (ms * n)); }
    // The same form, but with 1/e of the distance left after ms milliseconds. 50 ms at 48 kHz is
    // 2400 samples, which gives about 0.000417.
    double releaseCoefficient (double ms, double n) { return 1.0 - std::exp (-1000.0 / (ms * n)); }

    //==============================================================================
    TEST (StyleDetectors, PrepareUsesTheDetectorRateAndDefaultTimes)
    {
        WarmDetector warm;
        // The fields are set to non-default values first, so the zeros checked below can only come
        // from prepare.
        warm.styleWeight = 0.5;
        warm.depth = 0.3;
        warm.styleActive = true;
        warm.prepare (4000.0);

        // 4000 lies below the lowest rate this detector works at and is raised to 8000, which all
        // coefficients below then use.
        EXPECT_EQ (warm.sampleRate, 8000.0);
        // One step is 1/600 at this rate, so the weight crosses from 0 to 1 in 600 samples, or 75
        // ms.
        EXPECT_DOUBLE_EQ (warm.weightIncrement, 13.333333333333334 / 8000.0);
        EXPECT_EQ (warm.styleWeight, 0.0);
        EXPECT_EQ (warm.depth, 0.0);
        EXPECT_FALSE (warm.styleActive);
        // These remembered times are what a later setTimes call is compared with to decide whether
        // to recompute.
        EXPECT_EQ (warm.lastAttackMs, 10.0);
        EXPECT_EQ (warm.lastReleaseMs, 50.0);
        // The exponent corresponds to a time constant of a quarter of a second.
        EXPECT_DOUBLE_EQ (warm.depthRise, 1.0 - std::exp (-4.0 / 8000.0));
        // The usual one-pole coefficient for a corner at 180 Hz.
        EXPECT_DOUBLE_EQ (warm.lowSplit, 1.0 - std::exp (-2.0 * 3.141592653589793 * 180.0 / 8000.0));

        PunchDetector punch;
        punch.prepare (rate);
        // The three exponents correspond to time constants of 7 ms, 14 ms and 1 ms.
        EXPECT_DOUBLE_EQ (punch.releaseFloor1, 1.0 - std::exp (-142.85714285714286 / rate));
        EXPECT_DOUBLE_EQ (punch.releaseFloor2, 1.0 - std::exp (-71.42857142857143 / rate));
        EXPECT_DOUBLE_EQ (punch.punchRise, 1.0 - std::exp (-1000.0 / rate));

        CleanDetector clean;
        // Clean has a much lower floor than Warm: 0.25 becomes 1, not 8000.
        clean.prepare (0.25);
        EXPECT_EQ (clean.sampleRate, 1.0);
    }

    TEST (StyleDetectors, TimeTableAtOneSetting)
    {
        // Attack 5 ms, release 100 ms at 48 kHz: g = min (4a, 1) = 1.
        const double a = 5.0, r = 100.0, n = rate;

        WarmDetector warm;
        warm.prepare (rate);
        warm.setTimes (a, r);
        // The effective attack grows with the square of the setting: (0.063 * 5 + 0.287) * 5 =
        // 3.01 ms here, and 11.61 ms for the second stage.
        EXPECT_DOUBLE_EQ (warm.attack1, attackCoefficient ((0.063 * a + 0.287) * a, n));
        EXPECT_DOUBLE_EQ (warm.attack2, attackCoefficient ((0.243 * a + 1.107) * a, n));
        // The three releases come out at 10.5, 31.5 and 101.25 ms.
        EXPECT_DOUBLE_EQ (warm.release1, releaseCoefficient (0.105 * r, n));
        EXPECT_DOUBLE_EQ (warm.release2, releaseCoefficient (0.315 * r, n));
        EXPECT_DOUBLE_EQ (warm.release3, releaseCoefficient (1.0125 * r, n));

        PunchDetector punch;
        punch.prepare (rate);
        punch.setTimes (a, r);
        // Unlike in Warm, the second attack is the shorter one: 6.75 ms, then 4.3875 ms.
        EXPECT_DOUBLE_EQ (punch.attack1, attackCoefficient ((0.12 * a + 0.75) * a, n));
        EXPECT_DOUBLE_EQ (punch.attack2, attackCoefficient ((0.078 * a + 0.4875) * a, n));
        EXPECT_DOUBLE_EQ (punch.release1, releaseCoefficient (0.17 * r, n));
        EXPECT_DOUBLE_EQ (punch.release2, releaseCoefficient (0.7 * r, n));

        VintageDetector vintage;
        vintage.prepare (rate);
        vintage.setTimes (a, r);
        // 7.75 ms of attack for a setting of 5, and 34 ms of release for a setting of 100.
        EXPECT_DOUBLE_EQ (vintage.attackCoefficient, attackCoefficient ((0.18 * a + 0.65) * a, n));
        EXPECT_DOUBLE_EQ (vintage.releaseCoefficient, releaseCoefficient (0.34 * r, n));

        FatDetector fat;
        fat.prepare (rate);
        fat.setTimes (a, r);
        // Linear in the setting and with its own constant, so the helper does not fit: 0.18 + 0.7
        // * 5 = 3.68 ms, after which about 2 % of the distance is left.
        EXPECT_DOUBLE_EQ (fat.attackCoefficient, 1.0 - std::exp (-3889.72 / ((0.18 + 0.7 * a) * n)));
        EXPECT_DOUBLE_EQ (fat.release1, releaseCoefficient (0.28 * r, n));
        EXPECT_DOUBLE_EQ (fat.release2, releaseCoefficient (2.3625 * r, n));

        CleanDetector clean;
        clean.prepare (rate);
        clean.setTimes (2.0f, 30.0f);
        // These coefficients are the share kept per sample, not the share covered, so they lie
        // close to 1. 2 ms is 96 samples, and the 96th power gives 0.1. The release halves in 30
        // ms and the smoothing falls to 1/e in 6 ms.
        EXPECT_FLOAT_EQ (clean.attackCoefficient, (float) std::pow (0.1, 1.0 / (2.0 * 0.001 * rate)));
        EXPECT_FLOAT_EQ (clean.releaseCoefficient, (float) std::pow (0.5, 1.0 / (30.0 * 0.001 * rate)));
        EXPECT_FLOAT_EQ (clean.smoothingCoefficient, (float) std::exp (-1.0 / (6.0 * 0.001 * rate)));
    }

    TEST (StyleDetectors, TimesOutsideTheirRangesGiveTheLimits)
    {
        struct Pair { double attack, release; };
        // Each entry must act exactly like the entry of the same index in limits: attack is held
        // within 0.02 to 100 ms and release within 1 to 2000 ms, with negative times landing on
        // the lower ends.
        const Pair outside[] = { { 0.001, 0.1 }, { 500.0, 9000.0 }, { -3.0, -3.0 } };
        const Pair limits[] = { { 0.02, 1.0 }, { 100.0, 2000.0 }, { 0.02, 1.0 } };

        for (int i = 0; i < 3; ++i)
        {
            WarmDetector a, b;
            a.prepare (rate);
            b.prepare (rate);
            a.setTimes (outside[i].attack, outside[i].release);
            b.setTimes (limits[i].attack, limits[i].release);
            // Exact equality is fair here, because both sides run the same arithmetic on the same
            // clamped times.
            EXPECT_EQ (a.attack1, b.attack1) << i;
            EXPECT_EQ (a.release3, b.release3) << i;

            FatDetector f, g;
            f.prepare (rate);
            g.prepare (rate);
            f.setTimes (outside[i].attack, outside[i].release);
            g.setTimes (limits[i].attack, limits[i].release);
            EXPECT_EQ (f.attackCoefficient, g.attackCoefficient) << i;
            EXPECT_EQ (f.release2, g.release2) << i;
        }

        // Clean floors both at 1e-4 ms only.
        CleanDetector c, d;
        c.prepare (rate);
        d.prepare (rate);
        c.setTimes (0.0f, -5.0f);
        d.setTimes (1.0e-4f, 1.0e-4f);
        EXPECT_EQ (c.attackCoefficient, d.attackCoefficient);
        EXPECT_EQ (c.releaseCoefficient, d.releaseCoefficient);
        // 5000 ms is beyond the upper release limit of the other detectors, yet Clean uses it as
        // given.
        c.setTimes (500.0f, 5000.0f);
        EXPECT_FLOAT_EQ (c.releaseCoefficient, (float) std::pow (0.5, 1.0 / (5000.0 * 0.001 * rate)));
    }

    TEST (StyleDetectors, UnchangedTimesLeaveTheCoefficients)
    {
        PunchDetector punch;
        punch.prepare (rate);
        punch.setTimes (3.0, 80.0);
        punch.attack1 = 0.123;   // marker: an unchanged call must not recompute
        punch.setTimes (3.0, 80.0);
        EXPECT_EQ (punch.attack1, 0.123);
        // Only the release differs, yet attack1 must change: one new time is enough to recompute
        // the attack as well.
        punch.setTimes (3.0, 81.0);
        EXPECT_NE (punch.attack1, 0.123);

        // After prepare the remembered times are reset, so the same times compute again.
        VintageDetector vintage;
        vintage.prepare (rate);
        vintage.setTimes (10.0, 50.0);
        vintage.attackCoefficient = 0.5;
        vintage.prepare (rate);
        EXPECT_NE (vintage.attackCoefficient, 0.5);
    }

    //==============================================================================
    /** Runs each detector on a steady envelope and then on silence. */
    struct DetectorRun
    {
        const char* name;
        // Feeds input for the given number of samples, returns the last output and stores the
        // style weight. A negative count only prepares the detector and leaves weight unwritten.
        // State persists between calls, so a test has to begin with a negative count to drop what
        // an earlier one left.
        double (*run) (double input, int samples, bool active, double* weight);
    };

    // GoogleTest finds this by argument-dependent lookup and uses it to print the parameter,
    // instead of dumping the raw bytes of the struct.
    void PrintTo (const DetectorRun& d, std::ostream* os) { *os << d.name << " detector"; }

    // The second argument flips its sign on every sample, so its magnitude stays equal to the
    // steady envelope in the first.
    double runWarm (double input, int samples, bool active, double* weight)
    {
        static WarmDetector d;
        if (samples < 0) { d.prepare (rate); return 0.0; }
        d.styleActive = active;
        double out = 0.0;
        for (int i = 0; i < samples; ++i)
            out = d.process (input, input * ((i & 1) ? 1.0 : -1.0));
        *weight = d.styleWeight;
        return out;
    }

    // The first argument is a gain reduction of 20 times the input, so 0.4 asks for 8; the other
    // two carry the input itself.
    double runPunch (double input, int samples, bool active, double* weight)
    {
        static PunchDetector d;
        if (samples < 0) { d.prepare (rate); return 0.0; }
        d.styleActive = active;
        double out = 0.0;
        for (int i = 0; i < samples; ++i)
            out = d.process (20.0 * input, input, input);
        *weight = d.styleWeight;
        return out;
    }

    // The last argument is the ceiling. 140 is far above the 8 requested in the settling test, so
    // it does not take part there.
    double runVintage (double input, int samples, bool active, double* weight)
    {
        static VintageDetector d;
        if (samples < 0) { d.prepare (rate); return 0.0; }
        d.styleActive = active;
        double out = 0.0;
        for (int i = 0; i < samples; ++i)
            out = d.process (20.0 * input, 0.5, 140.0);
        *weight = d.styleWeight;
        return out;
    }

    double runFat (double input, int samples, bool active, double* weight)
    {
        static FatDetector d;
        if (samples < 0) { d.prepare (rate); return 0.0; }
        d.styleActive = active;
        double out = 0.0;
        for (int i = 0; i < samples; ++i)
            out = d.process (input);
        *weight = d.styleWeight;
        return out;
    }

    // Clean takes no active flag here, and a fixed weight of 1 is reported so that the caller's
    // variable is still set. The times are set explicitly after prepare.
    double runClean (double input, int samples, bool, double* weight)
    {
        static CleanDetector d;
        if (samples < 0) { d.prepare (rate); d.setTimes (10.0f, 50.0f); return 0.0; }
        double out = 0.0;
        for (int i = 0; i < samples; ++i)
            out = d.process ((float) input);
        *weight = 1.0;
        return out;
    }

    class DetectorBehaviour : public ::testing::TestWithParam<DetectorRun> {};

    TEST_P (DetectorBehaviour, SteadyInputSettlesOnItAndSilenceReturnsExactZero)
    {
        const auto& d = GetParam();
        // These two runners return a reduction and settle on 20 * 0.4 = 8, while the others settle
        // on the input of 0.4.
        const auto isGainReduction = std::string (d.name) == "Punch" || std::string (d.name) == "Vintage";
        double weight = 0.0;
        d.run (0.0, -1, false, &weight);

        // Clean runs in single precision: its attack stalls a few float steps short of the
        // input (about 1e-5 relative, 1e-4 dB).
        const auto settled = d.run (0.4, (int) rate, true, &weight);
        const auto target = isGainReduction ? 8.0 : 0.4;
        // The tolerance is relative to the target: 8e-9 for the reductions, 4e-10 for Warm and
        // Fat, and 8e-6 for Clean.
        EXPECT_NEAR (settled, target, target * (std::string (d.name) == "Clean" ? 2.0e-5 : 1.0e-9)) << d.name;

        // Eight seconds of silence (the slowest release, Fat's 118 ms at these times,
        // needs about 5.4 s to fall below 1e-20): every state flushes to exactly 0.
        EXPECT_EQ (d.run (0.0, 8 * (int) rate, true, &weight), 0.0) << d.name;
        // A further stretch of silence shows that the zero is a resting state and not a value
        // passed through once.
        EXPECT_EQ (d.run (0.0, 100, true, &weight), 0.0) << d.name;
    }

    class WeightedDetector : public ::testing::TestWithParam<DetectorRun> {};

    TEST_P (WeightedDetector, WeightRampsInAndOutIn75Ms)
    {
        const auto& d = GetParam();
        double weight = 0.0;
        d.run (0.0, -1, false, &weight);
        const auto rampSamples = (int) (0.075 * rate);   // 3600

        // 3598 steps of 1/3600 stop just short of 1. Three more make 3601, one beyond the end, so
        // rounding in the sum cannot leave the weight below 1, and the exact check also shows that
        // it stops there.
        d.run (0.1, rampSamples - 2, true, &weight);
        EXPECT_LT (weight, 1.0);
        d.run (0.1, 3, true, &weight);
        EXPECT_EQ (weight, 1.0);

        // The way down mirrors this: still above 0 after 3598 samples and exactly 0 after 3601.
        d.run (0.1, rampSamples - 2, false, &weight);
        EXPECT_GT (weight, 0.0);
        d.run (0.1, 3, false, &weight);
        EXPECT_EQ (weight, 0.0);
    }

    INSTANTIATE_TEST_SUITE_P (Styles, DetectorBehaviour,
                              ::testing::Values (DetectorRun { "Clean", runClean }, DetectorRun { "Warm", runWarm },
                                                 DetectorRun { "Punch", runPunch }, DetectorRun { "Vintage", runVintage },
                                                 DetectorRun { "Fat", runFat }),
                              [] (const ::testing::TestParamInfo<DetectorRun>& p) { return std::string (p.param.name); });

    // Clean is left out, because its runner reports a constant weight of 1 and could not pass a
    // ramp check.
    INSTANTIATE_TEST_SUITE_P (Styles, WeightedDetector,
                              ::testing::Values (DetectorRun { "Warm", runWarm }, DetectorRun { "Punch", runPunch },
                                                 DetectorRun { "Vintage", runVintage }, DetectorRun { "Fat", runFat }),
                              [] (const ::testing::TestParamInfo<DetectorRun>& p) { return std::string (p.param.name); });

    //==============================================================================
    TEST (StyleDetectors, NonFiniteInputsReadAsSilence)
    {
        const auto nan = std::numeric_limits<double>::quiet_NaN();
        const auto inf = std::numeric_limits<double>::infinity();

        WarmDetector warm;
        warm.prepare (rate);
        PunchDetector punch;
        punch.prepare (rate);
        VintageDetector vintage;
        vintage.prepare (rate);
        FatDetector fat;
        fat.prepare (rate);

        for (int i = 0; i < 1000; ++i)
        {
            // Infinity on even samples and NaN on odd ones. In a recursive filter a single NaN
            // would stay in the state for good, so the output is checked after every sample.
            const auto bad = (i & 1) ? nan : inf;
            EXPECT_EQ (warm.process (bad, bad), 0.0);
            EXPECT_EQ (punch.process (bad, bad, bad), 0.0);
            EXPECT_EQ (vintage.process (bad, 0.5, 140.0), 0.0);
            EXPECT_EQ (fat.process (bad), 0.0);
        }
    }

    TEST (StyleDetectors, EnvelopeInputIsLimitedTo16)
    {
        FatDetector fat;
        fat.prepare (rate);
        double out = 0.0;
        // The input is negative and far too large: its magnitude is taken and limited, so after
        // one second the output rests at +16, not at -16 or 1000.
        for (int i = 0; i < 48000; ++i)
            out = fat.process (-1000.0);
        EXPECT_NEAR (out, 16.0, 1.0e-9);
    }

    TEST (StyleDetectors, VintageHonoursItsCeiling)
    {
        VintageDetector vintage;
        vintage.prepare (rate);
        vintage.styleActive = true;
        double out = 0.0;
        // A reduction of 30 is requested against a ceiling of 12.
        for (int i = 0; i < 48000; ++i)
            out = vintage.process (30.0, 1.0, 12.0);
        EXPECT_NEAR (out, 12.0, 1.0e-9);
        // The tolerance above would let a tiny overshoot pass; this check does not.
        EXPECT_LE (out, 12.0);
    }

    TEST (StyleDetectors, PunchLetsTransientsThroughBeforeClamping)
    {
        // A sudden step of the envelope raises the punch amount, so the shaped reduction
        // lags the plain one at first; on a steady signal the amount decays to 0.
        PunchDetector punch;
        punch.prepare (rate);
        punch.setTimes (1.0, 100.0);

        // 100 ms at a low level lets the envelope settle, so that the jump to 0.8 afterwards
        // counts as a transient.
        for (int i = 0; i < 4800; ++i)
            punch.process (0.0, 0.01, 0.01);

        // 48 samples are 1 ms, short enough to catch the punch amount while it is still raised.
        for (int i = 0; i < 48; ++i)
            punch.process (12.0, 0.8, 0.8);
        EXPECT_GT (punch.punchAmount, 0.1);
        // The bound is 12 * 0.976 = 11.712, so the level must lag the requested reduction by more
        // than 2.4 %.
        EXPECT_LT (punch.level, 12.0 * (1.0 - 0.48 * 0.05));

        // After one second at the same level the amount has died away, and the full reduction of
        // 12 is reached.
        for (int i = 0; i < 48000; ++i)
            punch.process (12.0, 0.8, 0.8);
        EXPECT_LT (punch.punchAmount, 1.0e-6);
        EXPECT_NEAR (punch.level, 12.0, 1.0e-5);
    }

    TEST (StyleDetectors, CleanFollowsPeaksAndReleasesSmoothly)
    {
        CleanDetector clean;
        clean.prepare (rate);
        clean.setTimes (1.0f, 20.0f);

        float level = 0.0f;
        // 100 ms is a hundred times the attack setting, so the level has settled to within
        // single-precision accuracy.
        for (int i = 0; i < 4800; ++i)
            level = clean.process (0.5f);
        EXPECT_NEAR (level, 0.5f, 1.0e-6f);

        // The release never goes below the input and never rises.
        auto previous = level;
        // 24000 samples are 500 ms, or 25 release times of 20 ms. With the gap halving in each,
        // the 0.4 between the two levels shrinks far below the final tolerance.
        for (int i = 0; i < 24000; ++i)
        {
            level = clean.process (0.1f);
            // Compared with the sample before, starting from the settled attack level, so even a
            // single upward step in the release ends the test.
            ASSERT_LE (level, previous);
            ASSERT_GE (level, 0.1f);
            previous = level;
        }
        EXPECT_NEAR (level, 0.1f, 1.0e-4f);
    }
}
