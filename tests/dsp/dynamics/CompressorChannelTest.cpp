/*
 * Tests one compressor channel piece by piece: the lookahead window, the reduction limit, the
 * static curve of each style, style changes, recovery from non-finite input and moving a channel.
 * Most tests take a channel from makeChannel, which is prepared, free of harmonics and given known
 * settings, so that results can be compared exactly or within a tight tolerance. Some then write
 * gainReductionDb and call applyGain to test the gain stage alone, while others send samples
 * through runSample, which feeds the envelope and then the style step. Expected values come from
 * simple models kept here, such as NaiveWindow and staticCurveDb.
 */
#include "dsp/dynamics/AlignmentDelay.h"
#include "dsp/dynamics/CompressorChannel.h"
#include "dsp/dynamics/StyleGainCurves.h"
#include "dsp/oversampling/CpuFeatures.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
    constexpr double pi = 3.141592653589793;
    constexpr double rate = 48000.0;
    const char* const styleNames[] = { "Clean", "Warm", "Punch", "Vintage", "Fat" };

    /** A channel prepared at `sampleRate`, quality 2, without harmonics, threshold -30 dB,
        ratio 2, knee 0, in style `style`. Heap-allocated: the channel is large. */
    std::unique_ptr<CompressorChannel> makeChannel (int style = 0, double sampleRate = rate)
    {
        auto c = std::make_unique<CompressorChannel>();
        c->prepare (sampleRate, 2);
        // Both the current amount and its target are set to 0, so that the output is the input
        // times the gain and can be compared with ==.
        c->harmonics.harmonicAmountTarget = c->harmonics.harmonicAmount = 0.0;
        c->slope = 0.5;
        c->setThreshold (-30.0, 0.0);
        c->requestedStyle = style;
        // The style has to be set after prepare, which puts the channel back into style 0.
        c->setStyle (style);
        return c;
    }

    /** Runs one sample as the band chain will: the envelope of the detector sample, then
        the style step. */
    double runSample (CompressorChannel& c, double x, double v, double h)
    {
        const auto o = c.envelope.process (v);
        // The envelope returns a complex value and the style step takes its magnitude. x is the
        // audio sample that gets the gain, v the sample that the detector hears.
        return c.styleStep (c.style, x, v, h, std::sqrt (o.re * o.re + o.im * o.im));
    }

    //==============================================================================
    TEST (CompressorChannel, LeafCountCoversTwentyFiveMilliseconds)
    {
        // The leaf count is the next power of two above 25 ms of samples: 48000 Hz gives 1200 and
        // so 2048, 8000 Hz gives 200 and so 256, 1000 Hz gives 25 and so 32.
        const std::pair<double, int> cases[] = { { 44100.0, 2048 }, { 48000.0, 2048 }, { 8000.0, 256 },
                                                 { 96000.0, 4096 }, { 192000.0, 8192 }, { 1000.0, 32 } };

        for (const auto& [sampleRate, leaves] : cases)
        {
            auto c = makeChannel (0, sampleRate);
            EXPECT_EQ (c->leafCount, leaves) << sampleRate;
            EXPECT_EQ (c->lookaheadTree.size(), (size_t) (2 * leaves));

            // Window lengths out of range are clamped rather than refused: 1 << 20 becomes leaves
            // - 2, which is 2046 at 48 kHz, and -5 becomes 0. One non-zero window is enough to
            // make the lookahead active.
            c->setLookaheadWindows (1 << 20, -5);
            EXPECT_EQ (c->windowLength, leaves - 2) << "the largest usable window";
            EXPECT_EQ (c->previousWindowLength, 0);
            EXPECT_TRUE (c->lookaheadActive);
        }
    }

    TEST (CompressorChannel, PrepareLeavesTheChannelAtRestInClean)
    {
        auto c = std::make_unique<CompressorChannel>();
        // Set before prepare, because prepare derives the Clean smoothing coefficient from it; the
        // check on cleanSmoothing below expects the value for 2 ms.
        c->cleanReleaseMs = 2.0;
        c->prepare (44100.0, 1);

        EXPECT_EQ (c->style, 0);
        EXPECT_TRUE (c->cleanActive);
        EXPECT_FALSE (c->transitionPending);
        EXPECT_FALSE (c->isStyleTransitioning());
        EXPECT_EQ (c->decibelTables, getDecibelTables());
        EXPECT_EQ (c->warmDetector.sampleRate, 44100.0);
        EXPECT_EQ (c->cleanDetector.sampleRate, 44100.0);
        EXPECT_EQ (c->cleanLowPass.getSectionCount(), 1);
        EXPECT_EQ (c->cleanLowPass.getFrequency(), 50.0);
        EXPECT_FALSE (c->cleanSmoothing.isSmoothing());
        EXPECT_EQ (c->cleanSmoothing.getCurrentValue(), smoothingCoefficient (44100.0, 2.0));
        // The second argument of prepare selects both the envelope design and the quality of the
        // harmonics.
        EXPECT_EQ (c->envelope.getActiveIndex(), 1);
        EXPECT_EQ (c->harmonics.quality, 1);
        EXPECT_EQ (c->lastCleanAttackMs, -1.0);
    }

    //==============================================================================
    struct LimitCase
    {
        // The limit is given as a positive depth and negated when it is passed on; reduction and
        // expected are negative dB values.
        double limit, knee, reduction, expected;
        bool limited;
    };

    class ReductionLimit : public ::testing::TestWithParam<LimitCase> {};

    void PrintTo (const LimitCase& c, std::ostream* os)
    {
        // Eight digits are needed to show -12.00005 in full, as the stream's default of six would
        // round it. The earlier precision is put back afterwards because the stream belongs to the
        // caller.
        const auto precision = os->precision (8);
        *os << "{limit " << c.limit << " dB, knee " << c.knee << " dB, reduction " << c.reduction << " -> " << c.expected
            << " dB, " << (c.limited ? "limited" : "not limited") << "}";
        os->precision (precision);
    }

    TEST_P (ReductionLimit, SoftLimitCurve)
    {
        const auto p = GetParam();
        auto c = makeChannel();
        c->setReductionLimit (-p.limit, p.knee);
        // applyReductionLimit reports through this member, so it starts cleared and the check
        // shows what this one call did.
        c->limited = false;

        EXPECT_NEAR (c->applyReductionLimit (p.reduction), p.expected, 1.0e-12);
        EXPECT_EQ (c->limited, p.limited);
    }

    INSTANTIATE_TEST_SUITE_P (Cases, ReductionLimit, ::testing::Values (
        LimitCase { 12.0, 0.0, -20.0, -12.0, true },
        LimitCase { 12.0, 0.0, -10.0, -10.0, false },
        LimitCase { 12.0, 0.0, -12.00005, -12.0, false },   // within the 1e-4 dB tolerance
        LimitCase { 12.0, 0.0, -12.001, -12.0, true },
        LimitCase { 12.0, 36.0, -8.0, -8.0, false },
        LimitCase { 12.0, 36.0, -12.0, -11.0, true },       // (16 - 12)^2 / 16 - 12
        LimitCase { 12.0, 36.0, -16.0, -12.0, true },
        LimitCase { 12.0, 36.0, -30.0, -12.0, true },
        LimitCase { 12.0, 100.0, -12.0, -11.0, true },       // the knee half-width is limited to 36
        LimitCase { 6.0, 18.0, -6.0, -5.75, true }),        // k = 1: (7 - 6)^2 / 4 - 6
        [] (const ::testing::TestParamInfo<LimitCase>& p)
        {
            // Test names must be unique and may not contain a minus sign or a point, so the
            // reduction is written as a positive count of thousandths of a dB: -12.001 becomes
            // At12001mdB, which keeps it apart from At12000mdB.
            return "Limit" + std::to_string ((int) p.param.limit) + "Knee" + std::to_string ((int) p.param.knee)
                 + "At" + std::to_string ((int) std::round (-p.param.reduction * 1000.0)) + "mdB";
        });

    TEST (CompressorChannel, LimitMembersFromTheCeiling)
    {
        auto c = makeChannel();
        c->setReductionLimit (-12.0, 36.0);
        EXPECT_EQ (c->limitDb, -12.0);
        EXPECT_EQ (c->limitCeilingDb, -12.0);
        EXPECT_FALSE (c->limitOff);
        // Between 8 and 16 dB the limited reduction is (16 - d)^2 * 0.0625 - 12 for a depth d. At
        // 8 dB this gives 4 - 12 = -8 and at 16 dB it gives -12, so the knee joins the unchanged
        // part and the flat part without a step.
        EXPECT_EQ (c->limitKneeStartDb, 8.0);
        EXPECT_EQ (c->limitKneeEndDb, 16.0);
        EXPECT_EQ (c->limitKneeCoefficient, 0.0625);

        c->setReductionLimit (c->noLimitDb, 6.0);
        EXPECT_TRUE (c->limitOff);
        EXPECT_EQ (c->applyReductionLimit (-100.0), -100.0);
        EXPECT_FALSE (c->limited);
    }

    TEST (CompressorChannel, HardLimitAfterTheLookahead)
    {
        auto c = makeChannel();
        c->setReductionLimit (-12.0, 0.0);
        c->gainReductionDb = -20.0;
        const auto y = c->applyGain (0.5);

        EXPECT_TRUE (c->limited);
        EXPECT_EQ (c->appliedGainReductionDb, -12.0);
        // The limited value is written back to gainReductionDb too, so a caller finds the
        // reduction that was applied and not the -20 it had set.
        EXPECT_EQ (c->gainReductionDb, -12.0);
        EXPECT_EQ (y, decibelsToGainFast (*getDecibelTables(), -12.0) * 0.5);
    }

    TEST (CompressorChannel, GainOfZeroDecibelsIsExactlyOne)
    {
        auto c = makeChannel();
        for (const auto x : { 0.37, -1.0, 1.0e-30, 12345.0 })
        {
            // Set anew for each input because applyGain may write to this member.
            c->gainReductionDb = 0.0;
            // The comparison is exact: at 0 dB the sample has to come back bit for bit, for very
            // small and very large inputs alike.
            EXPECT_EQ (c->applyGain (x), x);
            EXPECT_EQ (c->appliedGainReductionDb, 0.0);
        }

        c->gainReductionDb = -6.5;
        EXPECT_EQ (c->applyGain (0.25), decibelsToGainFast (*getDecibelTables(), -6.5) * 0.25);
        EXPECT_EQ (c->appliedGainReductionDb, -6.5);
    }

    TEST (CompressorChannel, StyleWeightOutsideTheHarmonicStylesIsZero)
    {
        auto c = makeChannel (1);
        c->warmDetector.styleWeight = 0.5;
        EXPECT_EQ (c->styleWeight (1), 0.5);
        // Clean has no weight of its own, and style numbers outside the range, negative ones
        // included, must read as 0 too.
        EXPECT_EQ (c->styleWeight (0), 0.0);
        EXPECT_EQ (c->styleWeight (7), 0.0);
        EXPECT_EQ (c->styleWeight (-1), 0.0);
    }

    //==============================================================================
    /** The naive lookahead: the largest reduction among the last w + 1 samples. */
    struct NaiveWindow
    {
        // Kept as float because the channel's window also rounds reductions to float; doubles here
        // would spoil the exact comparisons.
        std::deque<float> history;

        float push (float a, int w)
        {
            history.push_back (a);
            // 4096 entries are ample, since the widest window in use looks at 2046 + 1 values.
            while ((int) history.size() > 4096)
                history.pop_front();

            auto m = 0.0f;
            const auto n = std::min ((int) history.size(), w + 1);
            for (int i = 0; i < n; ++i)
                m = std::max (m, history[history.size() - 1 - (size_t) i]);
            return m;
        }
    };

    TEST (CompressorChannel, WindowAppliesTheLargestRecentReduction)
    {
        std::mt19937 random (21);
        std::uniform_real_distribution<double> reduction (0.0, 30.0);

        // The list runs from no window to the largest one at 48 kHz. The 6000 samples go round the
        // 2048 leaves nearly three times, so the wrap is covered as well.
        for (const int w : { 0, 1, 7, 240, 1000, 2046 })
        {
            auto c = makeChannel();
            c->setLookaheadWindows (w, w);
            NaiveWindow naive;

            for (int i = 0; i < 6000; ++i)
            {
                // Every 97th reduction may reach 30 dB while the rest stay within 3 dB. The rare
                // peaks tend to rule the maximum, so one that leaves the window a sample early or
                // late shows up.
                const auto r = (i % 97 == 0) ? reduction (random) : 0.1 * reduction (random);
                c->gainReductionDb = -r;
                c->applyGain (1.0);
                const auto expected = naive.push ((float) r, w);

                // Without a window the reduction passes untouched (not rounded to float).
                ASSERT_EQ (c->appliedGainReductionDb, w == 0 ? -r : -(double) expected) << "window " << w << " sample " << i;
            }
        }
    }

    TEST (CompressorChannel, WindowChangeFadesBetweenOldAndNewMaxima)
    {
        auto c = makeChannel();
        c->setLookaheadWindows (20, 5);
        NaiveWindow wide, narrow;
        std::mt19937 random (22);
        std::uniform_real_distribution<double> reduction (0.0, 20.0);

        for (int i = 0; i < 500; ++i)
        {
            // Goes through 0, 0.1 and so on up to 1 every 11 samples, so both ends of the fade are
            // reached again and again.
            c->windowFade = (float) (i % 11) / 10.0f;
            const auto r = reduction (random);
            c->gainReductionDb = -r;
            c->applyGain (1.0);

            const auto m1 = wide.push ((float) r, 20), m0 = narrow.push ((float) r, 5);
            // At a fade of 1 the new maximum is taken as it is, since m0 + (m1 - m0) may round to
            // another float. In between, m0 = 4, m1 = 10 and a fade of 0.5 give 7. The test
            // compares with ==, so the arithmetic has to stay in float and in this form.
            const auto expected = c->windowFade >= 1.0f ? m1 : m0 + (m1 - m0) * c->windowFade;
            ASSERT_EQ (c->appliedGainReductionDb, -(double) expected) << i;
        }
    }

    TEST (CompressorChannel, TurningAWindowOnCoversWhatWasWrittenWhileOff)
    {
        auto c = makeChannel();
        EXPECT_FALSE (c->lookaheadActive);

        for (int i = 0; i < 300; ++i)
        {
            // The sample processed after the switch has index 300 and looks back 80, to index 220,
            // so the -9 at 250 is in reach. This works only if reductions are recorded while both
            // windows are 0.
            c->gainReductionDb = i == 250 ? -9.0 : -1.0;
            c->applyGain (1.0);
            ASSERT_EQ (c->appliedGainReductionDb, c->gainReductionDb) << "both windows 0: unchanged";
        }

        c->setLookaheadWindows (80, 80);
        c->gainReductionDb = 0.0;
        c->applyGain (1.0);
        EXPECT_EQ (c->appliedGainReductionDb, -9.0);

        // Switched off again the reduction passes unchanged; lookaheadActive clears.
        c->setLookaheadWindows (0, 0);
        EXPECT_FALSE (c->lookaheadActive);
        c->gainReductionDb = -0.5;
        c->applyGain (1.0);
        EXPECT_EQ (c->appliedGainReductionDb, -0.5);
    }

    TEST (CompressorChannel, UnpreparedChannelSkipsTheLookahead)
    {
        auto c = std::make_unique<CompressorChannel>();
        c->setLookaheadWindows (100, 100);
        // Before prepare the requested window of 100 is clamped to 0, and asking for a window
        // maximum yields 0 instead of reading a tree that is not there.
        EXPECT_EQ (c->windowLength, 0);
        c->gainReductionDb = -3.0;
        c->harmonics.harmonicAmountTarget = c->harmonics.harmonicAmount = 0.0;
        // The gain lookup already works without prepare and gives the value of the shared tables,
        // about 0.708 for -3 dB.
        EXPECT_EQ (c->applyGain (1.0), decibelsToGainFast (*getDecibelTables(), -3.0));
        EXPECT_EQ (c->windowMaximum (0, 10), 0.0f);
    }

    //==============================================================================
    struct StaticCase
    {
        int style;
        double blend;   ///< detector mode h: 0 low-passed level, 1 raw level
    };

    /** The gain in dB that the style's static curve gives a settled sine of amplitude A
        at the detector: envelope A, e = 2A/pi (single precision), the level detectors
        settle on e, the gain-reduction detectors pass the curve's value. */
    double staticCurveDb (const CompressorChannel& c, int style, double amplitude, double h)
    {
        const auto e = (double) CompressorChannel::envelopeLevel (amplitude);
        const auto l = levelCurve (e) * 0.9345;
        const double offsets[] = { 0.15, 0.0, 0.45, 0.0, -0.7 };
        // The blend lowers the level slightly: the factor is 1.2 at h = 0 and 1.152 at h = 1,
        // which is 0.35 dB less. The offsets are indexed by style number.
        const auto level = 20.0 * std::log10 (l * 1.2 - l * h * 0.048) + offsets[style];
        const auto t = c.thresholdDb, k = c.kneeHalfWidthDb, s = c.slope;

        switch (style)
        {
            case 1:  return warmGainCurve (level, t, k, s);
            // The Punch and Vintage curves give the reduction as a positive number, hence the sign
            // change; the other three already return it as a negative gain.
            case 2:  return -punchGainCurve (level, t, k, s);
            case 3:  return -vintageGainCurve (level, t, k, s);
            case 4:  return fatGainCurve (level, t, k, s);
            default: return cleanGainCurve (level, t, k, s);
        }
    }

    class StaticCurve : public ::testing::TestWithParam<StaticCase> {};

    void PrintTo (const StaticCase& c, std::ostream* os)
    {
        *os << styleNames[c.style] << " {blend " << c.blend << ", " << (c.blend > 0.5 ? "raw" : "low-passed") << " level}";
    }

    TEST_P (StaticCurve, SteadyToneAboveThresholdSettlesOnTheCurve)
    {
        // Tolerance 0.01 dB: the envelope of a settled 1 kHz sine is within 3e-4 of its
        // amplitude (0.0026 dB), curve slopes are at most 1, the level detectors hold the
        // ripple's peaks rather than its mean, and Clean's single-precision attack stops
        // about 1e-5 short of its input (1e-4 dB). The gain lookup adds 2e-6 (2e-5 dB).
        const auto p = GetParam();

        for (const auto amplitude : { 0.5, 0.1 })
        {
            auto c = makeChannel (p.style);
            const auto expectedDb = staticCurveDb (*c, p.style, amplitude, p.blend);
            // Without real compression a channel that did nothing could come close to the expected
            // value and pass.
            ASSERT_LT (expectedDb, -3.0) << "the case must compress";

            // One second to settle, then 4800 samples, which hold 100 full cycles of the 1 kHz
            // tone.
            const int settle = (int) rate, measure = (int) (0.1 * rate);
            auto worst = 0.0;

            for (int i = 0; i < settle + measure; ++i)
            {
                const auto x = amplitude * std::sin (2.0 * pi * 1000.0 * i / rate);
                const auto y = runSample (*c, x, x, p.blend);

                // The gain is read as y / x, which is undefined where the sine passes through zero
                // and imprecise close to it, so only samples above 0.3 of the amplitude count.
                if (i >= settle && std::abs (x) > 0.3 * amplitude)
                    worst = std::max (worst, std::abs (20.0 * std::log10 (y / x) - expectedDb));
            }

            EXPECT_LT (worst, 0.01) << styleNames[p.style] << " amplitude " << amplitude << ", curve " << expectedDb << " dB";
            EXPECT_NEAR (c->appliedGainReductionDb, expectedDb, 0.01);
        }
    }

    TEST_P (StaticCurve, BelowThresholdTheGainIsExactlyOne)
    {
        const auto p = GetParam();
        auto c = makeChannel (p.style);

        for (int i = 0; i < (int) rate / 2; ++i)
        {
            // An amplitude of 0.001 is -60 dB, far below the threshold of -30 dB, so no style may
            // alter a single bit of the input, not even while its detectors start up.
            const auto x = 0.001 * std::sin (2.0 * pi * 1000.0 * i / rate);
            ASSERT_EQ (runSample (*c, x, x, p.blend), x) << styleNames[p.style] << " sample " << i;
        }

        EXPECT_EQ (c->appliedGainReductionDb, 0.0);
        EXPECT_FALSE (c->limited);
    }

    std::vector<StaticCase> staticCases()
    {
        std::vector<StaticCase> cases;
        // Five styles with two blends each give ten cases.
        for (int style = 0; style <= 4; ++style)
            for (const auto blend : { 0.0, 1.0 })
                cases.push_back ({ style, blend });
        return cases;
    }

    INSTANTIATE_TEST_SUITE_P (Styles, StaticCurve, ::testing::ValuesIn (staticCases()),
                              [] (const ::testing::TestParamInfo<StaticCase>& p)
                              { return std::string (styleNames[p.param.style]) + (p.param.blend > 0.5 ? "RawLevel" : "LowPassedLevel"); });

    //==============================================================================
    TEST (CompressorChannel, SetStyleSwitchesTheActiveFlags)
    {
        auto c = makeChannel();

        // The same channel goes through all the styles in turn, so each step also shows that the
        // flag of the previous style was cleared. In Clean none of the four is set.
        for (int s = 0; s <= 4; ++s)
        {
            c->setStyle (s);
            EXPECT_EQ (c->style, s);
            EXPECT_EQ (c->warmDetector.styleActive, s == 1);
            EXPECT_EQ (c->punchDetector.styleActive, s == 2);
            EXPECT_EQ (c->vintageDetector.styleActive, s == 3);
            EXPECT_EQ (c->fatDetector.styleActive, s == 4);
            EXPECT_EQ (c->harmonics.engineStyle, s);
        }
    }

    TEST (CompressorChannel, StyleTransitionConditions)
    {
        auto c = makeChannel();
        EXPECT_FALSE (c->isStyleTransitioning());

        // Three separate conditions keep the channel in transition, and each is raised in turn:
        // samples left to count down, a request that differs from the current style, and a style
        // weight that has not yet reached 1.
        c->transitionSamplesLeft = 3;
        EXPECT_TRUE (c->isStyleTransitioning());
        c->transitionSamplesLeft = 0;

        c->requestedStyle = 2;
        EXPECT_TRUE (c->isStyleTransitioning());

        // Committed to Punch: its weight must reach 1 before the channel is at rest.
        c->setStyle (2);
        EXPECT_TRUE (c->isStyleTransitioning());

        // 75 ms are 3600 samples at 48 kHz, with two more to spare. The weight moves only while
        // samples are processed, so waiting for it means running the channel.
        for (int i = 0; i < (int) (0.075 * rate) + 2; ++i)
            runSample (*c, 0.1, 0.1, 0.0);

        EXPECT_EQ (c->styleWeight (2), 1.0);
        EXPECT_FALSE (c->isStyleTransitioning());
    }

    TEST (CompressorChannel, ResettingVintageKeepsTheSharedLowPassForPunch)
    {
        auto c = makeChannel (2);
        for (int i = 0; i < 1000; ++i)
            runSample (*c, 0.4, 0.4, 0.0);

        const auto before = c->punchVintageLowPass.getSection (0).y1;
        // The shared filter must hold something other than 0, or the later checks could not tell a
        // kept state from a cleared one.
        ASSERT_NE (before, 0.0);

        // Both values are made non-zero so that the reset of Vintage's own state can be seen
        // beside the filter that it has to leave alone.
        c->vintageDetector.level = 3.0;
        c->vintageSmoothedDb = -3.0;
        c->resetStyle (3);
        EXPECT_EQ (c->punchVintageLowPass.getSection (0).y1, before);
        EXPECT_EQ (c->vintageDetector.level, 0.0);
        EXPECT_EQ (c->vintageSmoothedDb, 0.0);

        // With Fat active neither Punch nor Vintage is using the filter any more, so the same
        // reset now clears it.
        c->setStyle (4);
        c->resetStyle (3);
        EXPECT_EQ (c->punchVintageLowPass.getSection (0).y1, 0.0);

        c->resetStyle (0);
        EXPECT_FALSE (c->cleanActive);
        EXPECT_EQ (c->cleanSmoothedDb, 0.0);
    }

    TEST (CompressorChannel, NonFiniteDetectorInputDoesNotStickInTheClean)
    {
        auto c = makeChannel (0);
        const auto nan = std::numeric_limits<double>::quiet_NaN();
        const auto infinity = std::numeric_limits<double>::infinity();

        // The settled reduction is the reference: after the bad samples and another second of the
        // same input the channel has to return to within 0.01 dB of it. A NaN taken into a
        // recursive detector or smoother would stay there for good.
        for (int i = 0; i < (int) rate; ++i)
            runSample (*c, 0.5, 0.5, 0.0);
        const auto settled = c->appliedGainReductionDb;
        ASSERT_LT (settled, -3.0);

        // Through the envelope (read as silence) and straight into the step.
        runSample (*c, 0.5, nan, 0.0);
        runSample (*c, 0.5, infinity, 0.0);
        // These calls bypass the envelope, so the Clean step has to cope with NaN and infinity as
        // its level by itself.
        c->cleanStep (0.5, 0.5, 0.0, nan);
        c->cleanStep (0.5, 0.5, 0.0, infinity);

        for (int i = 0; i < (int) rate; ++i)
            runSample (*c, 0.5, 0.5, 0.0);

        EXPECT_TRUE (std::isfinite (c->cleanDetector.level));
        EXPECT_NEAR (c->appliedGainReductionDb, settled, 0.01);
    }

    //==============================================================================
    TEST (CompressorChannel, SmoothingCoefficientAndSaturationShape)
    {
        // The expected times fit a fifth of the argument held between 0.1 and 0.8 ms: 2.5 gives
        // 0.5, 10 ends at 0.8 and 0.1 at 0.1. For 2.5 ms at 48 kHz the coefficient is exp(-1 /
        // 24), about 0.959.
        EXPECT_DOUBLE_EQ (smoothingCoefficient (48000.0, 10.0), std::exp (-1000.0 / (48000.0 * 0.8)));
        EXPECT_DOUBLE_EQ (smoothingCoefficient (48000.0, 0.1), std::exp (-1000.0 / (48000.0 * 0.1)));
        EXPECT_DOUBLE_EQ (smoothingCoefficient (48000.0, 2.5), std::exp (-1000.0 / (48000.0 * 0.5)));
        // A sample rate of 0 counts as 1, which leaves exp(-2000), a value that underflows to 0.
        EXPECT_DOUBLE_EQ (smoothingCoefficient (0.0, 2.5), std::exp (-1000.0 / 0.5));

        // The amount passes unchanged at 0.5 and 0.75, is bent above that and stays at 0.92 from 1
        // onwards. Halfway through the bend, at 0.875, a quarter of the full 0.08 is taken off,
        // giving 0.855.
        const std::pair<double, double> shapes[] = { { -1.0, 0.0 }, { 0.0, 0.0 }, { 0.5, 0.5 }, { 0.75, 0.75 },
                                                     { 0.875, 0.875 - 0.08 * 0.25 }, { 1.0, 0.92 }, { 4.0, 0.92 } };
        for (const auto& [x, y] : shapes)
            EXPECT_DOUBLE_EQ (shapeSaturationAmount (x), y) << x;
    }

    TEST (AlignmentDelay, ResetClearsEverything)
    {
        AlignmentDelay delay;
        EXPECT_EQ (delay.writeIndex, 0);
        delay.rings[5][15] = 1.0f;
        delay.writeIndex = 9;
        delay.reset();
        EXPECT_EQ (delay.rings[5][15], 0.0f);
        EXPECT_EQ (delay.writeIndex, 0);
    }

    TEST (CompressorChannel, MovedChannelCarriesOn)
    {
        auto a = makeChannel (3);
        auto reference = makeChannel (3);
        a->setLookaheadWindows (100, 100);
        reference->setLookaheadWindows (100, 100);

        // Both channels hear the same 2000 samples, so the move takes place with filters,
        // detectors and the lookahead tree all in use.
        for (int i = 0; i < 2000; ++i)
        {
            const auto x = 0.6 * std::sin (0.05 * i);
            runSample (*a, x, x, 0.0);
            runSample (*reference, x, x, 0.0);
        }

        std::vector<CompressorChannel> channels;
        channels.reserve (2);
        channels.push_back (std::move (*a));
        // The tree's storage is handed over and not copied, which leaves the source without one,
        // so it must not be processed again.
        EXPECT_TRUE (a->lookaheadTree.empty());
        EXPECT_EQ (channels[0].lookaheadTree.size(), reference->lookaheadTree.size());

        for (int i = 2000; i < 4000; ++i)
        {
            const auto x = 0.6 * std::sin (0.05 * i);
            // Exact equality over another 2000 samples shows that no part of the running state was
            // lost in the move.
            ASSERT_EQ (runSample (channels[0], x, x, 0.0), runSample (*reference, x, x, 0.0));
        }
    }
}
