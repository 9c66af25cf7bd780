#include "ProcessorTestSupport.h"

#include "dsp/dynamics/StyleGainCurves.h"

#include <gtest/gtest.h>

using namespace processor_test;

namespace
{
    constexpr double rate = 48000.0;
    constexpr double minusSixDb = 0.5011872336272722;
    const char* const styleNames[] { "Clean", "Warm", "Punch", "Vintage", "Fat" };

    std::string styleName (const ::testing::TestParamInfo<int>& info) { return styleNames[info.param]; }

    /** The steady amplitude of a 1 kHz sine of the given amplitude after the sidechain EQ
        (its fixed pre-filter and the default bands), as the detector sees it. */
    double detectorAmplitude (double amplitude)
    {
        NewProjectAudioProcessor p;
        p.prepareToPlay (rate, 512);
        p.updateSidechainEq();
        const auto bands = p.getSidechainEqActiveBands();
        auto peak = 0.0;

        for (int i = 0; i < 24000; ++i)
        {
            auto l = amplitude * std::sin (juce::MathConstants<double>::twoPi * 1000.0 * i / rate), r = l;
            p.processSidechainEqSample (l, r, bands);

            if (i >= 12000)
                peak = std::max (peak, std::abs (l));
        }

        return peak;
    }

    /** The gain reduction (dB, negative) of each style's static curve for a steady sine
        whose detector amplitude is a: the envelope 2/pi a x 1.25 dB trim, the level curve,
        the style's level offset, then its gain curve at threshold -20 dB, knee 0, ratio 4.
        At rest every style's detector settles at that level and its gain at that curve. */
    double staticReduction (int style, double a)
    {
        const auto e = (double) (float) (a * 1.1547819846894583 * 0.6366197723675814);
        const double offsets[] { 0.15, 0.0, 0.45, 0.0, -0.7 };
        const auto level = 20.0 * std::log10 (levelCurve (e) * 0.9345 * 1.2) + offsets[style];
        const auto threshold = -20.0, slope = 0.75;

        switch (style)
        {
            case 0:  return cleanGainCurve (level, threshold, 0.0, slope);
            case 1:  return warmGainCurve (level, threshold, 0.0, slope);
            case 2:  return -punchGainCurve (level, threshold, 0.0, slope);
            case 3:  return -vintageGainCurve (level, threshold, 0.0, slope);
            default: return fatGainCurve (level, threshold, 0.0, slope);
        }
    }

    class StyleTest : public ::testing::TestWithParam<int> {};

    // A steady 1 kHz sine at -6 dBFS comes out lower by the static curve's amount. The
    // tolerance of 0.05 dB covers the envelope's ripple (within 0.0003 of the amplitude),
    // the detectors' residual ripple on a steady sine and the gain table (2e-6).
    TEST_P (StyleTest, SteadySineIsReducedByTheStaticCurve)
    {
        const auto style = GetParam();
        NewProjectAudioProcessor p;
        setMeasurable (p, style);
        p.prepareToPlay (rate, 512);

        const auto input = makeSignal (48000, sine (1000.0, minusSixDb, rate));
        const auto output = render (p, input, 512);
        const auto latency = p.reportedLatency.load();

        const auto expected = staticReduction (style, detectorAmplitude (minusSixDb));
        const auto measured = rmsDb (output, 0, 24000 + latency, 23000) - rmsDb (input, 0, 24000, 23000);

        EXPECT_LT (expected, -8.0) << "the sine is 14 dB over the threshold";
        EXPECT_NEAR (measured, expected, 0.05);
        EXPECT_NEAR (rmsDb (output, 1, 24000 + latency, 23000) - rmsDb (input, 1, 24000, 23000), expected, 0.05);
        EXPECT_NEAR (p.meterGainReduction[0].load(), expected, 0.05) << "the meter shows the reduction";
    }

    /** Each style turns the attack and release settings into its detector's own time
        constants (Clean squares the attack in ms, the others stretch long attacks; their
        releases are blends of two or three stages). The laws below are the dominant
        stage of each detector, as the time to 90 % (attack) and to 10 % (release). */
    double attackLawMs (int style, double a)
    {
        const auto g = std::min (4.0 * a, 1.0);

        switch (style)
        {
            case 0:  return a * a;
            case 1:  return std::max (0.3 * g, (0.243 * a + 1.107) * a);
            case 2:  return std::max (0.12 * g, (0.12 * a + 0.75) * a);
            case 3:  return std::max ((0.18 * a + 0.65) * a, 0.2 * g);
            default: return 0.18 * g + 0.7 * a;
        }
    }

    double releaseLawMs (int style, double r)
    {
        constexpr auto tenPercent = 2.302585092994046;   // time constants to 10 %

        switch (style)
        {
            case 0:  return (0.33 * r + 0.27) * 3.321928094887362;   // half-lives to 10 %
            case 1:  return tenPercent * std::max (0.315 * r, 2.25);
            case 2:  return tenPercent * (0.8 * std::max (0.17 * r, 1.2) + 0.2 * std::max (0.7 * r, 4.0));
            case 3:  return tenPercent * std::max (0.34 * r, 1.5);
            default: return tenPercent * (0.88 * std::max (0.28 * r, 0.875) + 0.12 * std::max (2.3625 * r, 13.125));
        }
    }

    struct StepTimes
    {
        double attackMs, releaseMs;
    };

    /** A 1 kHz sine stepping from -40 dBFS to -6 dBFS and back; the gain reduction as the
        output level over the input level in 1 ms windows: the time until it reaches 90 %
        of its settled value after the step up, and until it is back to 10 % after the step
        down. Lookahead 0 and the detector mode at 1 (the unfiltered level), so only the
        detector's own times show. */
    StepTimes measureStep (int style, float attackMs, float releaseMs)
    {
        NewProjectAudioProcessor p;
        setMeasurable (p, style);
        setParameter (p, "attack", attackMs);
        setParameter (p, "release", releaseMs);
        setParameter (p, "ahead", 0.0f);
        setParameter (p, "scDetectorMode", 1.0f);
        p.prepareToPlay (rate, 512);

        const int up = 24000, down = 24000 + 2 * (int) (0.001 * rate * attackLawMs (style, attackMs)) + 24000;
        const int n = down + 4 * (int) (0.001 * rate * releaseLawMs (style, releaseMs)) + 9600;
        const auto input = makeSignal (n, [&] (int i)
        {
            const auto a = i >= up && i < down ? minusSixDb : 0.01;
            return (float) (a * std::sin (juce::MathConstants<double>::twoPi * 1000.0 * i / rate));
        });

        const auto output = render (p, input, 512);
        const auto latency = p.reportedLatency.load();
        const auto reductionAt = [&] (int i) { return rmsDb (output, 0, i + latency, 48) - rmsDb (input, 0, i, 48); };
        const auto settled = reductionAt (down - 96);

        StepTimes times { -1.0, -1.0 };

        for (int i = up; i < down && times.attackMs < 0.0; i += 12)
            if (reductionAt (i) <= 0.9 * settled)
                times.attackMs = (i - up) * 1000.0 / rate;

        for (int i = down; i < n - 48 && times.releaseMs < 0.0; i += 12)
            if (reductionAt (i) >= 0.1 * settled)
                times.releaseMs = (i - down) * 1000.0 / rate;

        return times;
    }

    // The measured times follow each style's law within a factor of 2.5: the laws leave out
    // the other stages of each detector, the 0.1 .. 0.8 ms reduction smoothing and that
    // the 90 % and 10 % points are taken on the reduction in dB. Punch lets transients
    // through on purpose (its punch amount holds the attack back at a step): its attack
    // is slower than its law, but still within 100 ms.
    TEST_P (StyleTest, AttackAndReleaseOfALevelStepFollowTheSetTimes)
    {
        const auto style = GetParam();

        for (const auto& [attack, release] : { std::pair { 5.0f, 50.0f }, std::pair { 15.0f, 200.0f } })
        {
            SCOPED_TRACE ("attack " + std::to_string (attack) + " ms, release " + std::to_string (release) + " ms");
            const auto times = measureStep (style, attack, release);
            ASSERT_GT (times.attackMs, 0.0);
            ASSERT_GT (times.releaseMs, 0.0);

            if (style != 2)
            {
                EXPECT_GT (times.attackMs, 0.4 * attackLawMs (style, attack));
                EXPECT_LT (times.attackMs, 2.5 * attackLawMs (style, attack));
            }
            else
            {
                EXPECT_GT (times.attackMs, attackLawMs (style, attack));
                EXPECT_LT (times.attackMs, 100.0);
            }

            EXPECT_GT (times.releaseMs, 0.4 * releaseLawMs (style, release));
            EXPECT_LT (times.releaseMs, 2.5 * releaseLawMs (style, release));
        }
    }

    INSTANTIATE_TEST_SUITE_P (Styles, StyleTest, ::testing::Range (0, 5), styleName);
}
