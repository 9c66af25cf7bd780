/*
 * Exercises the harmonic engine one render call at a time and checks both the returned harmonics
 * and the fields that record its state. settledEngine supplies an engine whose start-up
 * transitions are over, and harmonicSpectrum measures its output for a 1 kHz tone. Tests of style
 * changes, the variant switch and sleeping count exact samples at 48 kHz, so they depend on the
 * order in which prepare, setStyle and render are called. The parameterised tests at the end cover
 * the four harmonic styles at four quality levels and compare the vector path with the scalar one.
 */
#include "dsp/dynamics/CompressorChannel.h"
#include "dsp/dynamics/HarmonicEngine.h"
#include "dsp/oversampling/CpuFeatures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
    constexpr double pi = 3.141592653589793;
    constexpr double rate = 48000.0;
    const char* const styleNames[] = { "Clean", "Warm", "Punch", "Vintage", "Fat" };

    /** An engine prepared at 48 kHz, past its one-off switch to design variant 1, in a
        settled style. Heap-allocated: the engine is large. */
    std::unique_ptr<HarmonicEngine> settledEngine (int style, int quality = 2, double saturation = 0.5)
    {
        auto e = std::make_unique<HarmonicEngine>();
        e->prepare (rate);
        e->setQuality (quality);
        e->harmonicAmountTarget = harmonicAmountCurve (shapeSaturationAmount (saturation));
        e->render (0.0, 1.0);   // Clean: the variant switches at once
        e->setStyle (style);

        // 24000 samples are 0.5 s and 500 whole periods of 48 samples, so a 1 kHz sine started at
        // phase 0 by harmonicSpectrum continues this one without a jump. The 130 ms of style hold
        // and ramp are long over by then.
        for (int i = 0; i < (int) rate / 2; ++i)
            e->render (0.5 * std::sin (2.0 * pi * 1000.0 * i / rate), 1.0);

        return e;
    }

    /** Magnitudes of the DFT at multiples of 1 kHz over a whole number of periods. */
    std::vector<double> harmonicSpectrum (HarmonicEngine& e, double amplitude, int maxHarmonic)
    {
        // 4800 samples are 100 periods of 48 samples, which puts the bins 10 Hz apart, so the
        // multiples of 1 kHz fall on exact bins and do not leak into one another.
        const int n = 4800;
        std::vector<double> y ((size_t) n);
        for (int i = 0; i < n; ++i)
            y[(size_t) i] = e.render (amplitude * std::sin (2.0 * pi * 1000.0 * i / rate), 1.0);

        std::vector<double> magnitudes ((size_t) maxHarmonic + 1);
        for (int k = 0; k <= maxHarmonic; ++k)
        {
            std::complex<double> sum;
            for (int i = 0; i < n; ++i)
                sum += y[(size_t) i] * std::polar (1.0, -2.0 * pi * 1000.0 * k * i / rate);
            // 2 / n turns the sum into a peak amplitude for k from 1 up; for k = 0 it gives twice
            // the mean. At 48 kHz k has to stay below 24, since harmonic 24 lies at half the rate.
            magnitudes[(size_t) k] = std::abs (sum) * 2.0 / n;
        }
        return magnitudes;
    }

    //==============================================================================
    TEST (HarmonicEngine, ConstructionAndPrepareState)
    {
        auto e = std::make_unique<HarmonicEngine>();
        EXPECT_EQ (e->quality, 2);
        EXPECT_EQ (e->harmonicAmount, harmonicAmountCurve (0.5));
        EXPECT_EQ (e->render (0.5, 1.0), 0.0);   // no table before prepare

        e->prepare (44100.0);
        EXPECT_EQ (e->quality, 2);
        // prepare leaves the switch pending: variant 0 is in use, variant 1 is asked for, and
        // render carries the change out.
        EXPECT_EQ (e->designVariant, 0);
        EXPECT_EQ (e->requestedDesignVariant, 1);
        EXPECT_EQ (e->styleFadeSamples, 4410);
        EXPECT_EQ (e->silenceUnit, 6615);
        EXPECT_EQ (e->duckHoldSamples, 265);   // round (264.6)
        EXPECT_NE (e->amplitudeTable, nullptr);
        EXPECT_EQ (e->quadrature[3].getActiveIndex(), 3);
        EXPECT_EQ (e->quadrature[0].getLowOrderDesignRecord (0).sectionCount, 6);
    }

    TEST (HarmonicEngine, CleanStyleAddsNothing)
    {
        auto e = settledEngine (0);
        for (int i = 0; i < 4800; ++i)
            ASSERT_EQ (e->render (0.8 * std::sin (0.05 * i), 1.0), 0.0);
    }

    TEST (HarmonicEngine, ZeroAmountSwitchesOffAndRendersExactZero)
    {
        auto e = settledEngine (2);
        // Shows that the engine is adding harmonics beforehand, so the zeros checked later come
        // from switching off.
        EXPECT_NE (e->render (0.5, 1.0), 0.0);

        e->harmonicAmountTarget = 0.0;
        int samples = 0;
        while (! e->idle && samples < 48000)
        {
            e->render (0.5 * std::sin (0.1 * samples), 1.0);
            ++samples;
        }

        // The amount ramps down at 1.46 per 25 ms, so 0.9145 takes about 16 ms.
        EXPECT_TRUE (e->idle);
        // 0.9145 / 1.46 x 25 ms is 15.7 ms, about 752 samples, which leaves some 48 samples of
        // margin.
        EXPECT_LT (samples, 800);

        for (int i = 0; i < 4800; ++i)
            ASSERT_EQ (e->render (0.9 * std::sin (0.1 * i), 1.0), 0.0);

        // Back on: the engine wakes, holds, and fades in again.
        e->harmonicAmountTarget = 0.5;
        e->render (0.5, 1.0);
        EXPECT_FALSE (e->idle);
        EXPECT_EQ (e->settledStyle, -1);
    }

    //==============================================================================
    class HarmonicSeries : public ::testing::TestWithParam<int> {};

    TEST_P (HarmonicSeries, WarmIsEvenOnlyTheOthersAreDense)
    {
        const auto style = GetParam();

        for (const int quality : { 0, 2 })
        {
            auto e = settledEngine (style, quality);
            const auto h = harmonicSpectrum (*e, 0.5, 20);

            auto strongestEven = 0.0, strongestOdd = 0.0;
            for (int k = 2; k <= 20; k += 2)
                strongestEven = std::max (strongestEven, h[(size_t) k]);
            // The fundamental h[1] takes part in this maximum. That cannot hide it: if h[1] were
            // the largest, the check below would ask for h[1] to be under a thousandth of itself
            // and fail.
            for (int k = 1; k <= 19; k += 2)
                strongestOdd = std::max (strongestOdd, h[(size_t) k]);

            const auto context = std::string (styleNames[style]) + " quality " + std::to_string (quality);
            EXPECT_LT (h[1], 1.0e-3 * std::max (strongestEven, strongestOdd)) << context << ": no fundamental";

            if (style == 1)
            {
                // The absolute floor is needed beside the ratio, because a ratio alone says little
                // about an engine whose output is close to silence.
                EXPECT_GT (strongestEven, 1.0e-4) << context;
                EXPECT_LT (strongestOdd, 1.0e-5 * strongestEven) << context;
            }
            else
            {
                EXPECT_GT (h[3], 1.0e-4) << context;
                EXPECT_GT (h[2], 1.0e-4 * h[3]) << context;
                EXPECT_GT (h[5], 1.0e-4 * h[3]) << context;
            }
        }
    }

    INSTANTIATE_TEST_SUITE_P (Styles, HarmonicSeries, ::testing::Values (1, 2, 3, 4),
                              [] (const ::testing::TestParamInfo<int>& p) { return std::string (styleNames[p.param]); });

    TEST (HarmonicEngine, DriveBringsInTheHigherGroups)
    {
        // F = drive + 0.02 (+ 0.11 for Vintage): the 12th-19th run from F = 0.19, the
        // 20th-23rd from 0.51, the 24th-31st (Vintage and Fat only) from 0.61.
        auto low = settledEngine (2, 2, 0.1);
        // Checks the precondition as well as the result: at saturation 0.1 the drive must sit
        // below the first threshold, or the stage flags that follow would prove nothing about it.
        EXPECT_LT (low->drive + 0.02, 0.19);
        EXPECT_FALSE (low->mainStage2On);
        EXPECT_FALSE (low->mainStage3On);

        auto punch = settledEngine (2, 2, 1.0);
        EXPECT_GT (punch->drive + 0.02, 0.51);
        EXPECT_TRUE (punch->mainStage2On);
        EXPECT_TRUE (punch->mainStage3On);
        // Stays off even at full saturation, since the fourth main stage is used by Vintage and
        // Fat but not by Punch.
        EXPECT_FALSE (punch->mainStage4On);

        auto vintage = settledEngine (3, 2, 1.0);
        EXPECT_GT (vintage->drive + 0.11, 0.61);
        EXPECT_TRUE (vintage->mainStage4On);

        auto warmLow = settledEngine (1, 2, 0.1);
        auto warmHigh = settledEngine (1, 2, 1.0);
        EXPECT_FALSE (warmLow->warmStage2On);
        EXPECT_TRUE (warmHigh->warmStage2On);

        // Turning the drive down again switches the stages off and clears their filters.
        punch->harmonicAmountTarget = harmonicAmountCurve (shapeSaturationAmount (0.1));
        for (int i = 0; i < (int) rate; ++i)
            punch->render (0.5 * std::sin (2.0 * pi * 500.0 * i / rate), 1.0);
        EXPECT_FALSE (punch->mainStage2On);
        // An exact 0.0 tells a cleared filter from one that was left as it stood or is still
        // decaying.
        EXPECT_EQ (punch->mainBand3.getActiveSection (0).s1[0], 0.0);
    }

    TEST (HarmonicEngine, OutputScalesWithTheCompressorGain)
    {
        auto a = settledEngine (3);
        auto b = std::make_unique<HarmonicEngine> (*a);

        for (int i = 0; i < 2000; ++i)
        {
            const auto x = 0.6 * std::sin (2.0 * pi * 440.0 * i / rate);
            // Halving is exact in binary floating point, so equality holds if the gain multiplies
            // the finished harmonics. A gain applied ahead of the nonlinear stages would change
            // the shape of the output, and a gain that fed the state would let the two engines
            // drift apart over the 2000 samples.
            ASSERT_EQ (b->render (x, 0.5), 0.5 * a->render (x, 1.0));
        }
    }

    //==============================================================================
    TEST (HarmonicEngine, StyleChangeHoldsThenRampsTheWeights)
    {
        auto e = settledEngine (0);
        e->setStyle (2);
        EXPECT_TRUE (e->isTransitioning());
        EXPECT_EQ (e->styleHoldLeft, e->styleFadeSamples);

        // The 100 ms hold: weights stay 0 and nothing is added.
        for (int i = 0; i < e->styleFadeSamples; ++i)
        {
            ASSERT_EQ (e->render (0.5 * std::sin (0.13 * i), 1.0), 0.0) << i;
            // styleWeights is indexed by style number minus one, so Punch, style 2, is entry 1.
            ASSERT_EQ (e->styleWeights[1], 0.0);
        }

        // Then 30 ms of ramp to 1, and the change settles.
        const auto ramp = (int) std::ceil (0.03 * rate);
        // 1439 of the 1440 ramp samples put the weight near 1439 / 1440 = 0.9993, inside the
        // window that the next two checks leave open.
        for (int i = 0; i < ramp - 1; ++i)
            e->render (0.5 * std::sin (0.13 * i), 1.0);
        EXPECT_GT (e->styleWeights[1], 0.99);
        EXPECT_LT (e->styleWeights[1], 1.0);

        e->render (0.5, 1.0);
        e->render (0.5, 1.0);
        EXPECT_EQ (e->styleWeights[1], 1.0);
        EXPECT_EQ (e->settledStyle, 2);
        EXPECT_FALSE (e->isTransitioning());
    }

    TEST (HarmonicEngine, ChangeBetweenHarmonicStylesCrossfades)
    {
        auto e = settledEngine (1);
        ASSERT_EQ (e->styleWeights[0], 1.0);

        e->setStyle (4);   // Warm to Fat: the main path starts from rest and holds first
        for (int i = 0; i < e->styleFadeSamples; ++i)
            e->render (0.5 * std::sin (0.13 * i), 1.0);
        EXPECT_EQ (e->styleWeights[0], 1.0);
        EXPECT_EQ (e->styleWeights[3], 0.0);

        // 720 samples are half of the 1440-sample ramp, so both weights stand near 0.5. The
        // further 800 bring the total to 1520, past the end.
        for (int i = 0; i < 720; ++i)
            e->render (0.5 * std::sin (0.13 * i), 1.0);
        EXPECT_NEAR (e->styleWeights[0], 0.5, 0.01);
        EXPECT_NEAR (e->styleWeights[3], 0.5, 0.01);
        EXPECT_NEAR (e->styleWeights[0] + e->styleWeights[3], 1.0, 1.0e-12);

        for (int i = 0; i < 800; ++i)
            e->render (0.5 * std::sin (0.13 * i), 1.0);
        EXPECT_EQ (e->styleWeights[0], 0.0);
        EXPECT_EQ (e->styleWeights[3], 1.0);
        EXPECT_EQ (e->settledStyle, 4);
    }

    TEST (HarmonicEngine, FirstActiveSampleSwitchesToTheSecondVariant)
    {
        auto e = std::make_unique<HarmonicEngine>();
        e->prepare (rate);
        e->setStyle (1);

        // Not silent: fade out over 8 ms (the repeated step may leave one rounding
        // step above 0), then switch, reset and fade in.
        const auto fade = (int) std::lround (0.008 * rate);
        int samples = 0;
        while (e->designVariant == 0 && samples < 1000)
        {
            e->render (0.3, 1.0);
            ++samples;
        }

        EXPECT_GE (samples, fade);
        EXPECT_LE (samples, fade + 1);
        EXPECT_EQ (e->designVariant, 1);
        EXPECT_EQ (e->fadeIn, e->fadeStep);   // restarted from 0 in this sample
        EXPECT_EQ (e->quadrature[2].getLowOrderDesign(), 1);
        EXPECT_EQ (e->quadrature[2].getSectionCount(), 6);

        // In Clean with no weights the switch is immediate.
        auto clean = std::make_unique<HarmonicEngine>();
        clean->prepare (rate);
        clean->render (0.3, 1.0);
        EXPECT_EQ (clean->designVariant, 1);
    }

    TEST (HarmonicEngine, SleepsAfterLongSilenceAndFadesInOnTheNextSound)
    {
        auto e = settledEngine (3);
        // 7 x 7200 = 50400 samples. settledEngine ends on a non-zero sample, so the count starts
        // with the first zero rendered here and sleep begins exactly on the last one.
        const auto sleepAfter = 7 * e->silenceUnit;   // 1.05 s

        for (int i = 0; i < sleepAfter - 1; ++i)
            e->render (0.0, 1.0);
        EXPECT_FALSE (e->asleep);

        e->render (0.0, 1.0);
        EXPECT_TRUE (e->asleep);
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ (e->render (0.0, 1.0), 0.0);

        e->render (0.5, 1.0);
        EXPECT_FALSE (e->asleep);
        EXPECT_NEAR (e->fadeIn, e->fadeStep, 1.0e-15);
    }

    TEST (HarmonicEngine, TransientsDuckTheHarmonics)
    {
        auto e = settledEngine (2);

        // Half a second at a constant 0.01 lets the running average, still raised by the settling
        // tone, come down to that level. The later samples then stand at 3 and about 50 times the
        // average.
        for (int i = 0; i < 24000; ++i)
            e->render (0.01, 1.0);
        EXPECT_EQ (e->duckTarget, 1.0);

        // Three times the average: no duck; eight times or more: down to 0.25.
        e->render (0.03, 1.0);
        EXPECT_EQ (e->duckTarget, 1.0);
        e->render (0.5, 1.0);
        EXPECT_EQ (e->duckTarget, 0.25);
        EXPECT_LT (e->duckGain, 1.0);
        EXPECT_EQ (e->duckHoldLeft, e->duckHoldSamples);
    }

    TEST (HarmonicEngine, SettingTheCurrentQualityChangesNothing)
    {
        auto e = settledEngine (2);
        // A marker value: a setQuality that restarted the engine would set it to 0, as the change
        // to another level does further down.
        e->fadeIn = 0.5;
        const auto countdown = e->updateCountdown;
        e->setQuality (2);
        EXPECT_EQ (e->fadeIn, 0.5);
        EXPECT_EQ (e->updateCountdown, countdown);

        // 7 is clamped to the top level 3, a real change from 2, so the fade restarts at 0. The
        // quadrature of that level must come up in design variant 1, which the engine had already
        // switched to.
        e->setQuality (7);
        EXPECT_EQ (e->quality, 3);
        EXPECT_EQ (e->fadeIn, 0.0);
        EXPECT_EQ (e->quadrature[3].getLowOrderDesign(), 1);
    }

    //==============================================================================
    struct EngineCase
    {
        int style;
        int quality;
    };

    class EngineModes : public ::testing::TestWithParam<EngineCase> {};

    void PrintTo (const EngineCase& c, std::ostream* os)
    {
        *os << styleNames[c.style] << " {quality " << c.quality << "}";
    }

    TEST_P (EngineModes, FiniteBoundedAndSilentForSilence)
    {
        const auto c = GetParam();
        auto e = settledEngine (c.style, c.quality, 1.0);

        std::mt19937 random (3);
        std::uniform_real_distribution<double> sample (-1.0, 1.0);
        auto peak = 0.0;

        for (int i = 0; i < 24000; ++i)
        {
            const auto y = e->render (2.0 * sample (random), 1.0);
            ASSERT_TRUE (std::isfinite (y));
            peak = std::max (peak, std::abs (y));
        }

        EXPECT_LT (peak, 1.0);

        // This engine does not go through settledEngine, so its start-up and its style change fall
        // into the silence, and neither may produce a sample other than 0.
        auto silent = std::make_unique<HarmonicEngine>();
        silent->prepare (rate);
        silent->setQuality (c.quality);
        silent->setStyle (c.style);
        for (int i = 0; i < 24000; ++i)
            ASSERT_EQ (silent->render (0.0, 1.0), 0.0);
    }

    TEST_P (EngineModes, VectorPathsAgreeWithTheScalarPath)
    {
        const auto c = GetParam();
        // Without AVX2 both engines would take the scalar path and the comparison would show
        // nothing.
        if (! getDetectedCpuFeatures().hasAvx2)
            GTEST_SKIP() << "no AVX2 on this processor";

        auto vector = settledEngine (c.style, c.quality, 0.9);
        std::unique_ptr<HarmonicEngine> scalar;
        {
            // The override ends with this block, while scalar keeps the path chosen during its
            // setup; the flag checks below rely on that.
            ScopedCpuFeaturesOverride baseline { CpuFeatures {} };
            scalar = settledEngine (c.style, c.quality, 0.9);
        }

        ASSERT_EQ (vector->useFourLaneBanks, true);
        ASSERT_EQ (scalar->useFourLaneBanks, false);
        ASSERT_FALSE (scalar->quadrature[c.quality].isUsingFma());

        // Only the quadrature's fused multiply-adds round differently; the single-
        // precision harmonic groups can turn such a difference into one float step.
        std::mt19937 random (4);
        std::uniform_real_distribution<double> sample (-1.0, 1.0);
        auto worst = 0.0, peak = 0.0;

        for (int i = 0; i < 24000; ++i)
        {
            const auto x = 0.7 * std::sin (2.0 * pi * 300.0 * i / rate) + 0.2 * sample (random);
            const auto a = vector->render (x, 0.8), b = scalar->render (x, 0.8);
            worst = std::max (worst, std::abs (a - b));
            peak = std::max (peak, std::abs (b));
        }

        // Without this floor two silent engines would pass, since the limit on worst scales with
        // peak.
        EXPECT_GT (peak, 1.0e-4);
        EXPECT_LE (worst, 1.0e-6 * peak) << styleNames[c.style] << " quality " << c.quality;
    }

    // Clean is left out: it renders exact zeros, so the floor on the peak in the path comparison
    // could not be met. Four styles by four levels give 16 cases.
    std::vector<EngineCase> engineCases()
    {
        std::vector<EngineCase> cases;
        for (int style = 1; style <= 4; ++style)
            for (int quality = 0; quality <= 3; ++quality)
                cases.push_back ({ style, quality });
        return cases;
    }

    INSTANTIATE_TEST_SUITE_P (AllModes, EngineModes, ::testing::ValuesIn (engineCases()),
                              [] (const ::testing::TestParamInfo<EngineCase>& p)
                              { return std::string (styleNames[p.param.style]) + "Quality" + std::to_string (p.param.quality); });
}
